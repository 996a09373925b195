// The common part of the CSV and text tree writers: each node with values becomes one line.
#pragma once

#include "Common/Base/File.h"
#include "Common/Base/TreeOut.h"

class CLineOutDoc : public ITreeOut {
 public:
  // Both line writers answer the CSV kind: callers treat them alike.
  int GetKind() override { return 2; }
  int BeginNode(const char* name, int level) override;
  int EndNode(int level) override { return 0; }
  // A line feed before the node's first value, the separator before the others; the text as it is,
  // between the quotes. A text that would break the line or its fields (one holding the separator,
  // a quote, an apostrophe or a line break) is written in the plan files' quoted form instead
  // (QuoteCsvField), which the program's CSV reader reads back as it was.
  void Value(const char* name, const char* text) override;
  void Buffer(const char* name, const uint8_t* bytes, size_t length) override {}

 protected:
  // `fieldSeparator`: the character that separates fields (the separator text's first).
  CLineOutDoc(IFile* sink, const char* separator, const char* quote)
      : m_pSink(sink), m_pszSeparator(separator), m_pszQuote(quote), m_FieldSeparator(separator[0]) {}

  IFile* m_pSink;     // not owned
  int m_Count = 0;    // values written since the current node began

 private:
  const char* m_pszSeparator;
  const char* m_pszQuote;
  char m_FieldSeparator;
};
