// Every message box of the start-up and the application object goes through here, so a test can
// take the texts instead of a modal window.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

class QWidget;

// The icon a box shows; kWarning is the exclamation mark.
enum class EBoxIcon { kNone, kError, kWarning, kInformation, kQuestion };

// The button that Enter answers in a two-button question: the first (Yes, OK) or the second (No,
// Cancel).
enum class EBoxDefault { kFirst, kSecond };

// A test hook for a box: takes the box's texts and its look. A hook that only wants the texts may
// take the two texts alone; null is the real box.
template <class Result, class... Look>
class CBoxHook {
 public:
  using Fn = std::function<Result(const std::string& text, const std::string& caption, Look...)>;

  CBoxHook() = default;
  CBoxHook(std::nullptr_t) {}
  template <class F>
    requires std::invocable<F&, const std::string&, const std::string&, Look...>
  CBoxHook(F fn) : m_Fn(std::move(fn)) {}
  template <class F>
    requires(!std::invocable<F&, const std::string&, const std::string&, Look...> &&
             std::invocable<F&, const std::string&, const std::string&>)
  CBoxHook(F fn)
      : m_Fn([fn = std::move(fn)](const std::string& text, const std::string& caption, Look...) mutable -> Result {
          if constexpr (std::is_void_v<Result>) {
            fn(text, caption);
          } else {
            return fn(text, caption);
          }
        }) {}

  explicit operator bool() const { return static_cast<bool>(m_Fn); }
  Result operator()(const std::string& text, const std::string& caption, Look... look) const {
    return m_Fn(text, caption, look...);
  }

 private:
  Fn m_Fn;
};

// Shows `text` with `caption`, `icon` and an OK button; returns when the box is closed.
using AppMessageBoxFn = CBoxHook<void, EBoxIcon>;

// The default shows a Qt message box and also writes the text to standard error, where a box that
// nobody can see (no display, a service manager's log) still leaves a trace; SIGTERM or SIGINT
// closes it like its OK button. Null restores it.
void SetAppMessageBox(AppMessageBoxFn fn);
void AppMessageBox(const std::string& text, const std::string& caption, EBoxIcon icon = EBoxIcon::kNone);
// The same box owned by `owner` (null: none), which it stays over; the hook sees no difference.
void AppMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                   EBoxIcon icon = EBoxIcon::kNone);

// Asks `question` with Yes and No buttons; true for Yes. SIGTERM or SIGINT answers No.
using AppAskYesNoFn = CBoxHook<bool, EBoxIcon, EBoxDefault>;
void SetAppAskYesNo(AppAskYesNoFn fn);
bool AppAskYesNo(const std::string& question, const std::string& caption, EBoxIcon icon = EBoxIcon::kQuestion,
                 EBoxDefault defaultButton = EBoxDefault::kFirst);

// Asks `question` with OK and Cancel buttons; true for OK. SIGTERM or SIGINT answers Cancel.
using AppAskOkCancelFn = AppAskYesNoFn;
void SetAppAskOkCancel(AppAskOkCancelFn fn);
bool AppAskOkCancel(const std::string& question, const std::string& caption, EBoxIcon icon = EBoxIcon::kQuestion,
                    EBoxDefault defaultButton = EBoxDefault::kFirst);
