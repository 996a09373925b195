// The binary tree writer: accepts every call and writes nothing.
#pragma once

#include "Common/Base/CrtFile.h"
#include "Common/Base/TreeOut.h"

class CBinOutDoc : public ITreeOut, public CCrtFile {
 public:
  int GetKind() override;
  int BeginNode(const char* name, int level) override;
  int EndNode(int level) override;
  // Hands the text with its terminating zero to Buffer.
  void Value(const char* name, const char* text) override;
  void Buffer(const char* name, const uint8_t* bytes, size_t length) override;
};
