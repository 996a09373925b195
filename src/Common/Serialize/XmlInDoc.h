// The XML tree-document reader: parses a text held in memory and walks it node by node, one cursor
// per depth, handing out each node's values as name and text pairs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Common/Base/TreeIn.h"
#include "Common/Serialize/PugXml.h"
#include "Common/Serialize/XmlReadCursor.h"

class CXmlInDoc : public pug::xml_parser, public ITreeIn {
 public:
  // Parses `text` in place: it must be writable, end with a zero byte and outlive the reader. The
  // zero byte ends the text; the length is not needed to find it.
  CXmlInDoc(char* text, size_t length);
  ~CXmlInDoc() override;

  int GetKind() override { return kKindXml; }
  // Level 0 walks the top-level elements, 1 their children, and so on; -1 keeps the current depth.
  bool ReadNode(std::string& name, int level) override;
  // The next child of the node last reached: its name and the text of its first child.
  bool ReadValue(std::string& name, std::string& value) override;

  static constexpr int kKindXml = 1;

 private:
  void SetDepth(int level);

  std::vector<XmlReadCursor> m_cursors;  // index = depth
  int m_depth = 0;
};
