// The tree-document writer interface: nodes holding named text values and byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Base/TreeDoc.h"

class ITreeOut : public ITreeDoc {
 public:
  virtual int GetKind() = 0;
  virtual int BeginNode(const char* name, int level) = 0;
  virtual int EndNode(int level) = 0;
  virtual void Value(const char* name, const char* text) = 0;
  virtual void Buffer(const char* name, const uint8_t* bytes, size_t length) = 0;
};
