// The text tree writer: each node with values becomes one line of tab-separated texts.
#pragma once

#include "Common/Serialize/LineOutDoc.h"

class CTxtOutDoc : public CLineOutDoc {
 public:
  explicit CTxtOutDoc(IFile* sink) : CLineOutDoc(sink, "\t") {}

 protected:
  // The text as it is, unquoted: only a tab or a line end (CR LF, CR or LF) in it becomes one
  // blank, so that every value stays in its own column of its own line.
  std::string FieldText(std::string_view text) const override;
};
