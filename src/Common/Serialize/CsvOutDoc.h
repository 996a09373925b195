// The CSV tree writer: each node with values becomes one line of single-quoted fields joined by ", "
// (a text that would break its field or line takes the quoted form of CLineOutDoc::Value).
#pragma once

#include "Common/Serialize/LineOutDoc.h"

class CCsvOutDoc : public CLineOutDoc {
 public:
  explicit CCsvOutDoc(IFile* sink) : CLineOutDoc(sink, ", ", "'") {}
};
