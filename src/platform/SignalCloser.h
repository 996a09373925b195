// Turns SIGTERM and SIGINT into a normal close of a window, so shut-down runs its usual path
// (the end of a desktop session reaches the program as SIGTERM).
#pragma once

#include <QObject>

#include <functional>

namespace platform {

// One process-wide route from the signals to the user-interface thread, with a closer per window
// that waits for them: the main window's, and one for each modal box open above it. A signal goes
// to the innermost closer; once that window has closed, the one below it gets the signal too, so a
// signal that answers a message box still ends the program through its normal exit path. The
// handlers are installed with the first closer and the default actions come back with the last.
// User-interface thread only.
class CSignalCloser : public QObject {
  Q_OBJECT
 public:
  // A signal then runs `onSignal` on the UI thread (the caller closes its window). The main
  // window's closer is `final`: the program ends with it. A signal that answered a box with no
  // window below it is kept for the next closer, so a box shown while the program starts does not
  // swallow the request to end it.
  CSignalCloser(QObject* parent, std::function<void()> onSignal, bool final = false);
  ~CSignalCloser() override;

 private:
  static void OnReadable();
  // Runs this closer's action for a signal.
  void Deliver();

  std::function<void()> m_onSignal;
  bool m_final;
  bool m_signalled = false;  // its window was asked to close by a signal
};

}  // namespace platform
