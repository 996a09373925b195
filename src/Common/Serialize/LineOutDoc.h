// The common part of the CSV and text tree writers: each node with values becomes one line.
#pragma once

#include <string>
#include <string_view>

#include "Common/Base/File.h"
#include "Common/Base/TreeOut.h"

class CLineOutDoc : public ITreeOut {
 public:
  // Both line writers answer the CSV kind: callers treat them alike.
  int GetKind() override { return 2; }
  int BeginNode(const char* name, int level) override;
  int EndNode(int level) override { return 0; }
  // A line feed before the node's first value, the separator before the others, then the value in
  // the writer's own form (FieldText).
  void Value(const char* name, const char* text) override;
  void Buffer(const char* name, const uint8_t* bytes, size_t length) override {}

 protected:
  CLineOutDoc(IFile* sink, const char* separator) : m_pSink(sink), m_pszSeparator(separator) {}

  // The text as this writer puts it between two separators.
  virtual std::string FieldText(std::string_view text) const = 0;

  IFile* m_pSink;     // not owned
  int m_Count = 0;    // values written since the current node began

 private:
  const char* m_pszSeparator;
};
