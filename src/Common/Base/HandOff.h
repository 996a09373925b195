// A call handed to another thread through Qt's event queue, seen as such by ThreadSanitizer. The
// queue's own locks live in Qt's libraries, which are not built with the sanitizer, so it cannot
// see that the posting thread wrote the call's captures before the receiving thread reads them.
// HandOff(call) marks the call's last write on the posting side and its first read on the
// receiving side; without ThreadSanitizer it is the bare call and the marks compile to nothing.
//   QMetaObject::invokeMethod(obj, HandOff([copy] { ... }), Qt::QueuedConnection);
#pragma once

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define WMX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WMX_THREAD_SANITIZER 1
#endif
#endif

#ifdef WMX_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
// Everything this thread wrote before WMX_HAPPENS_BEFORE(x) is seen by the thread that then runs
// WMX_HAPPENS_AFTER(x) on the same address.
#define WMX_HAPPENS_BEFORE(addr) __tsan_release(const_cast<void*>(static_cast<const volatile void*>(addr)))
#define WMX_HAPPENS_AFTER(addr) __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(addr)))
#else
#define WMX_HAPPENS_BEFORE(addr) static_cast<void>(addr)
#define WMX_HAPPENS_AFTER(addr) static_cast<void>(addr)
#endif

#ifdef WMX_THREAD_SANITIZER
// The call with the marks: each copy marks its own address as written once it is complete (the
// queue keeps the last copy), and the receiving thread takes the mark before it reads the copy,
// runs it or frees it. The run marks it again: the queue may free the copy on the posting thread,
// once both threads have let go of it.
template <class Call>
class CHandOff {
 public:
  explicit CHandOff(Call call) : m_Call(std::move(call)) { WMX_HAPPENS_BEFORE(this); }
  CHandOff(const CHandOff& other) : m_Call(other.m_Call) { WMX_HAPPENS_BEFORE(this); }
  CHandOff(CHandOff&& other) noexcept(std::is_nothrow_move_constructible_v<Call>) : m_Call(std::move(other.m_Call)) {
    WMX_HAPPENS_BEFORE(this);
  }
  CHandOff& operator=(const CHandOff&) = delete;
  CHandOff& operator=(CHandOff&&) = delete;
  ~CHandOff() { WMX_HAPPENS_AFTER(this); }

  auto operator()() {
    WMX_HAPPENS_AFTER(this);
    struct SRan {
      CHandOff* self;
      ~SRan() { WMX_HAPPENS_BEFORE(self); }
    } ran{this};
    return m_Call();
  }

 private:
  Call m_Call;
};

template <class Call>
CHandOff<std::decay_t<Call>> HandOff(Call&& call) {
  return CHandOff<std::decay_t<Call>>(std::forward<Call>(call));
}
#else
template <class Call>
std::decay_t<Call> HandOff(Call&& call) {
  return std::forward<Call>(call);
}
#endif
