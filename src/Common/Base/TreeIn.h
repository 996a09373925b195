// The tree-document reader interface: walks a document node by node, handing out name/text pairs.
#pragma once

#include <string>

#include "Common/Base/TreeDoc.h"

class ITreeIn : public ITreeDoc {
 public:
  virtual int GetKind() = 0;
  // Moves to the next node at `level` (-1: the current depth); false when there is none.
  virtual bool ReadNode(std::string& name, int level) = 0;
  // The next child of the node last reached: its name and text; false when there is none.
  virtual bool ReadValue(std::string& name, std::string& value) = 0;
};
