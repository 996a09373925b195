// The common part of the CSV and text tree writers.
#include "Common/Serialize/LineOutDoc.h"

#include <string>

#include "Common/Base/CsvField.h"

int CLineOutDoc::BeginNode(const char* name, int level) {
  m_Count = 0;
  return 0;
}

void CLineOutDoc::Value(const char* name, const char* text) {
  m_pSink->WriteString(m_Count == 0 ? "\n" : m_pszSeparator);
  const std::string_view value = text != nullptr ? text : "";
  if (CsvFieldNeedsQuotes(value, m_FieldSeparator)) {
    m_pSink->WriteString(QuoteCsvField(value, m_FieldSeparator).c_str());
  } else {
    m_pSink->WriteString(m_pszQuote).WriteString(text != nullptr ? text : "").WriteString(m_pszQuote);
  }
  ++m_Count;
}
