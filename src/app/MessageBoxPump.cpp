// Message boxes from any thread, shown on the user-interface thread one at a time.
#include "app/MessageBoxPump.h"

#include <QCoreApplication>

#include "ui/AppNames.h"
#include "ui/PlainMessageBox.h"

CMessageBoxPump::CMessageBoxPump(QWidget* owner) : m_pOwner(owner) {}

void CMessageBoxPump::Post(const std::string& text, int group) {
  // postEvent may be called from any thread and takes ownership of the event, which must therefore
  // be heap-allocated.
  if (m_Queue.Queue(text, group)) QCoreApplication::postEvent(this, new QEvent(kShowMessageEvent));
}

void CMessageBoxPump::SetShowFunction(ShowFn show) { m_Show = std::move(show); }

bool CMessageBoxPump::event(QEvent* event) {
  if (event->type() != kShowMessageEvent) return QObject::event(event);
  OnShowMessage();
  return true;
}

void CMessageBoxPump::OnShowMessage() {
  std::string text;
  if (!m_Queue.TakeNext(text)) return;
  if (m_Show) {
    m_Show(text);
  } else {
    ShowPlainMessageBox(m_pOwner, text, kProgramTitle);
  }
  // An event delivered while this box was open was used up at the failed TakeNext, so without a
  // new one here its text would stay queued.
  if (m_Queue.Done(text)) QCoreApplication::postEvent(this, new QEvent(kShowMessageEvent));
}
