// The XML tree writer: nodes become elements and values child elements holding their text.
#pragma once

#include "Common/Base/File.h"
#include "Common/Base/TreeOut.h"
#include "Common/Serialize/XmlGen.h"

class CXmlOutDoc : public CXmlGen<IFile>, public ITreeOut {
 public:
  // Writes the declaration line at once. The sink stays the caller's to close.
  explicit CXmlOutDoc(IFile* sink);

  int GetKind() override;
  int BeginNode(const char* name, int level) override;
  int EndNode(int level) override;
  void Value(const char* name, const char* text) override;
  // Upper-case hex text, "(size is zero)" for no bytes.
  void Buffer(const char* name, const uint8_t* bytes, size_t length) override;
};
