// The common part of the CSV and text tree writers.
#include "Common/Serialize/LineOutDoc.h"

int CLineOutDoc::BeginNode(const char* name, int level) {
  m_Count = 0;
  return 0;
}

void CLineOutDoc::Value(const char* name, const char* text) {
  m_pSink->WriteString(m_Count == 0 ? "\n" : m_pszSeparator);
  m_pSink->WriteString(FieldText(text != nullptr ? text : "").c_str());
  ++m_Count;
}
