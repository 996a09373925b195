// Base of every tree document (writers and readers).
#pragma once

class ITreeDoc {
 public:
  virtual ~ITreeDoc() = default;
};
