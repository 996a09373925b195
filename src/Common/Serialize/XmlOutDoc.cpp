// The XML tree writer.
#include "Common/Serialize/XmlOutDoc.h"

#include "Common/Base/HexText.h"

CXmlOutDoc::CXmlOutDoc(IFile* sink) : CXmlGen<IFile>(sink) { WriteDeclaration(); }

int CXmlOutDoc::GetKind() { return 1; }

int CXmlOutDoc::BeginNode(const char* name, int level) { return BeginElement(name, level); }

int CXmlOutDoc::EndNode(int level) { return EndElements(level); }

void CXmlOutDoc::Value(const char* name, const char* text) { WriteElement(name, text); }

void CXmlOutDoc::Buffer(const char* name, const uint8_t* bytes, size_t length) {
  WriteElement(name, BytesToHex(bytes, length).c_str());
}
