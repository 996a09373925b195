// The reader of an exported device archive: parses the XML text and walks its interfaces, units and
// documents through the device-archive reader interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Serialize/PugXml.h"
#include "Common/Serialize/XmlReadCursor.h"
#include "model/DeviceIn.h"

class CXmlParser : public pug::xml_parser, public IDeviceIn {
 public:
  // Parses `text` in place: it must be writable, end with a zero byte and outlive the reader. The
  // zero byte ends the text; the length is not needed to find it.
  CXmlParser(char* text, size_t length);
  ~CXmlParser() override;

  // False when the text has no "System" with a readable "AppVersion".
  bool IsValid() const { return m_valid; }
  // True when the root element is not closed at the end of the text: a file cut short (in a copy,
  // say), whose units after the cut, and the last one only in part, would be missing.
  bool IsCutShort() const { return m_cutShort; }
  // "AppVersion" as four dotted numbers, the first in the top byte (3.1.4.15 gives 0x0301040F).
  uint32_t GetAppVersion() const { return m_appVersion; }
  // The name of the document's root element ("" when it has none).
  const std::string& GetRootName() const { return m_rootName; }
  // Whether the root element holds a child element of this name.
  bool HasRootChild(const char* name) const;

  bool NextInterface(std::string& name) override;
  bool NextAccessPoint(std::string& name) override;
  bool NextDocument(std::string& name) override;
  bool NextValue(std::string& name, std::string& text) override;
  bool NextChild(std::string& name) override;
  bool EnterValue() override;

 private:
  // A walk below the list element: over the children of a value element (NextChild), or over the
  // values of one value element (EnterValue).
  struct Level {
    XmlReadCursor cursor;
    bool entered = false;
  };

  bool StepList(XmlReadCursor& cursor, std::string& name);
  // The cursor whose element NextValue walks; null when there is none.
  XmlReadCursor* Current();

  bool m_valid = false;
  bool m_cutShort = true;
  uint32_t m_appVersion = 0;
  std::string m_rootName;
  std::vector<std::string> m_rootChildren;  // the names of the root element's child elements
  XmlReadCursor m_interfaces;
  XmlReadCursor m_units;
  XmlReadCursor m_documents;
  XmlReadCursor* m_list = nullptr;  // the list cursor whose element the walk started on
  std::vector<Level> m_levels;      // the walks below it, innermost last
};

// Four dotted decimal numbers of at most 255 each, the first in the top byte; false for any other
// text.
bool ParseAppVersion(const std::string& text, uint32_t& version);

// Why a valid parse is not an export archive of the network, in words for the technician; empty
// when it is one. The program's other files (a whitelist, a settings file, a table or event-log
// export) carry "System" and "AppVersion" too, but not the archive's "Archive" root with both its
// "Interfaces" and "AccessPoints" lists, without which an import reads no unit.
std::string DeviceArchiveProblem(const CXmlParser& parser);

// What the technician is told of a file cut short (IsCutShort), before anything is cleared.
constexpr const char* kCutShortImportText =
    "The import file is cut short: its root element is not closed at its end, so the units after the cut "
    "would be missing and the last one read only in part. Nothing was read.";
