// The program's bounded text formatter, with conversions for IPv4 and MAC addresses, counted byte
// strings and sample arrays that the runtime's printf does not have.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr size_t kFormatTextVSize = 8192;  // the buffer FormatTextV and FormatTextF write into

// Where the formatter takes its arguments from: one argument per conversion, read as the
// conversion needs it (32-bit integer, character, or pointer).
class IFormatArgs {
 public:
  virtual ~IFormatArgs() = default;
  virtual uint32_t NextU32() = 0;
  virtual const void* NextPtr() = 0;
};

// Reads a va_list (the caller's variadic arguments).
class CVaFormatArgs : public IFormatArgs {
 public:
  explicit CVaFormatArgs(va_list args) { va_copy(m_args, args); }
  ~CVaFormatArgs() override { va_end(m_args); }
  uint32_t NextU32() override { return va_arg(m_args, uint32_t); }
  const void* NextPtr() override { return va_arg(m_args, const void*); }

 private:
  va_list m_args;
};

// Reads an array of 64-bit slots (event texts packed from records); past the end every read is 0.
class CSlotFormatArgs : public IFormatArgs {
 public:
  CSlotFormatArgs(const uint64_t* slots, size_t count) : m_slots(slots), m_count(count) {}
  uint32_t NextU32() override { return m_next < m_count ? static_cast<uint32_t>(m_slots[m_next++]) : 0; }
  const void* NextPtr() override {
    return m_next < m_count ? reinterpret_cast<const void*>(static_cast<uintptr_t>(m_slots[m_next++])) : nullptr;
  }

 private:
  const uint64_t* m_slots;
  size_t m_count;
  size_t m_next = 0;
};

// Formats into `out`, storing at most `size` characters; returns the count stored (a terminating
// zero follows only when the text is shorter than `size`).
int FormatText(char* out, size_t size, const char* format, IFormatArgs& args);
int FormatText(char* out, size_t size, const char* format, va_list args);
// FormatText with size kFormatTextVSize.
int FormatTextV(char* out, const char* format, va_list args);
int FormatTextF(char* out, const char* format, ...);
