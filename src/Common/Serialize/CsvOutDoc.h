// The CSV tree writer: each node with values becomes one line of single-quoted fields joined by ", ".
#pragma once

#include "Common/Serialize/LineOutDoc.h"

class CCsvOutDoc : public CLineOutDoc {
 public:
  explicit CCsvOutDoc(IFile* sink) : CLineOutDoc(sink, ", ") {}

 protected:
  // 'text', the text unchanged between apostrophes (one inside it included). Only a text that
  // would split its field or its line (a comma or a line break) is written in the plan files'
  // quoted form instead (QuoteCsvField), which the program's CSV reader reads back as it was.
  std::string FieldText(std::string_view text) const override;
};
