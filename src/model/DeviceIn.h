// The reader of an exported device archive: walks its interfaces, units and documents, and inside
// the element it stands on, that element's values and child elements. Every operation returns
// false when there is nothing more.
#pragma once

#include <string>

class IDeviceIn {
 public:
  virtual ~IDeviceIn() = default;

  // The next child of "Interfaces", "AccessPoints" or "Documents".
  virtual bool NextInterface(std::string& name) = 0;
  virtual bool NextAccessPoint(std::string& name) = 0;
  virtual bool NextDocument(std::string& name) = 0;
  // The name and text of the next value of the current element (for a value that is itself an
  // element, the text of its first child; empty when there is none).
  virtual bool NextValue(std::string& name, std::string& text) = 0;
  // Steps into the next child element of the element the walk stands on (after the previous
  // child, whether or not its values were all read); false at the end, back on that element.
  virtual bool NextChild(std::string& name) = 0;
  // Steps into the value element last read, so that NextValue and NextChild walk its own values
  // and children; false (and no step) when that value is no element. Once NextValue has given
  // its last value it returns false, and the walk is back on the element that holds it, after it.
  virtual bool EnterValue() = 0;
};
