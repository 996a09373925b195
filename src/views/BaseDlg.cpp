// The tool-dialog base: pending flags, the order of requests and window, closing and help.
#include "views/BaseDlg.h"

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTimerEvent>

#include <algorithm>

#include "model/AccessPoint.h"
#include "platform/Assert.h"
#include "platform/OutermostLoopDelete.h"
#include "ui/HelpPopup.h"
#include "ui/HelpWindow.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"
#include "views/OpenDialogRegistry.h"

namespace {
constexpr const char* kCtrlIdProperty = "wmxCtrlId";
constexpr uint32_t kHelpContextShift = 16;  // a control's help context: template id in the high half
}  // namespace

CBaseDlg::CBaseDlg(const std::vector<CAccessPoint*>& units, QWidget* parent)
    : QDialog(parent), m_Units(units), m_Pending(units.size(), 0) {
  WMX_ASSERT(!units.empty());
  m_pFirstUnit = units.front();
  // Help on a control: F1, or the title bar's help button and a click on the control.
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

CBaseDlg::~CBaseDlg() {
  m_Timers.KillAll();
  WindowGone();
}

void CBaseDlg::OnUnitsRemoved() {
  m_Timers.KillAll();
  m_Units.clear();
  m_Pending.clear();
  m_pFirstUnit = nullptr;
  m_bUnitsRemoved = true;
}

bool CBaseDlg::ServesUnit(const CAccessPoint* unit) const {
  return std::find(m_Units.rbegin(), m_Units.rend(), unit) != m_Units.rend();
}

bool CBaseDlg::IsForDataType(uint8_t kind) const {
  return m_pDlgInfo != nullptr && kind == m_pDlgInfo->GetDataType();
}

bool CBaseDlg::RequestData() {
  if (m_pDlgInfo == nullptr) return false;
  bool any = false;
  for (size_t i = 0; i < m_Units.size(); ++i) {
    if (m_Units[i] != nullptr && m_Units[i]->CanSend(static_cast<uint32_t>(m_pDlgInfo->m_Kind))) {
      m_Pending[i] = 1;
      any = true;
    }
  }
  return any;
}

int CBaseDlg::RequestWhere(bool local) {
  for (size_t i = 0; i < m_Units.size(); ++i) {
    if (m_Pending[i] != 0 && m_Units[i] != nullptr && m_Units[i]->IsLocalInterface() == local) RequestUnit(i);
  }
  return static_cast<int>(m_Units.size());
}

bool CBaseDlg::CreateModeless() {
  // The radios are asked before the window exists; this computer answers at once, so its entry
  // waits for RequestLocal.
  RequestWhere(false);
  if (QWidget* main = UiMainWindow(); main != nullptr && parentWidget() != main) {
    setParent(main, windowFlags() | Qt::Dialog);
  }
  setModal(false);
  m_bHadWindow = true;
  if (!OnInitDialog()) return false;
  m_bCreated = true;
  return true;
}

void CBaseDlg::MoveTo(const QPoint& point) {
  move(point);
  update();
}

int CBaseDlg::RequestLocal() { return RequestWhere(true); }

bool CBaseDlg::OnDeviceData(CAccessPoint* unit) {
  bool noneLeft = true;
  if (unit != nullptr) {
    for (size_t i = 0; i < m_Units.size(); ++i) {
      if (m_Units[i] == unit) m_Pending[i] = 0;
    }
    noneLeft = std::all_of(m_Pending.begin(), m_Pending.end(), [](uint32_t flag) { return flag == 0; });
  }
  if (noneLeft) EndDialog(0);
  return noneLeft;
}

void CBaseDlg::OnTimerEvent(int) { RequestPending(); }

int CBaseDlg::RequestPending() {
  for (size_t i = 0; i < m_Units.size(); ++i) {
    if (m_Pending[i] != 0) RequestUnit(i);
  }
  return static_cast<int>(m_Units.size());
}

int CBaseDlg::GetUnitCount() const { return static_cast<int>(m_Units.size()); }

std::string CBaseDlg::GetFirstUnitName() const { return m_pFirstUnit ? m_pFirstUnit->GetName() : std::string(); }

std::string CBaseDlg::GetFirstUnitDisplayName() const {
  return m_pFirstUnit ? m_pFirstUnit->GetDisplayName() : std::string();
}

int CBaseDlg::GetDataType() const { return m_pDlgInfo ? m_pDlgInfo->GetDataType() : 0; }

bool CBaseDlg::OnInitDialog() {
  m_bHadWindow = true;
  return true;
}

bool CBaseDlg::IsModalTool() const { return m_pDlgInfo != nullptr && m_pDlgInfo->IsModal(); }

void CBaseDlg::OnOK() {
  if (IsModalTool()) {
    QDialog::accept();
  } else {
    DestroyWindow();
  }
}

void CBaseDlg::OnCancel() {
  if (IsModalTool()) {
    QDialog::reject();
  } else {
    DestroyWindow();
  }
}

int CBaseDlg::DoModal() {
  if (QWidget* main = UiMainWindow(); main != nullptr && parentWidget() != main) {
    const QPoint at = pos();  // where the opener placed it
    setParent(main, windowFlags() | Qt::Dialog);
    move(at);
  }
  m_bHadWindow = true;
  if (!OnInitDialog()) return -1;
  m_bCreated = true;
  return exec();
}

void CBaseDlg::done(int result) {
  QDialog::done(result);
  DestroyWindow();
}

void CBaseDlg::DestroyWindow() {
  if (m_bDestroyed) return;
  if (isVisible()) hide();
  m_Timers.KillAll();
  // Closed as a window: its end runs whatever way it was brought up.
  EndWindow(true);
  // A modal dialog belongs to whoever ran it; a modeless one goes with its window, but only once
  // control is back in the main loop: a box or picker of its own may still be running below this
  // call (the program told to end while it is open), and its code goes on after the box returns.
  if (!IsModalTool()) platform::DeleteInOutermostLoop(this);
}

void CBaseDlg::WindowGone() { EndWindow(m_bHadWindow); }

void CBaseDlg::EndWindow(bool windowEnds) {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  // The window's end is for a tool whose window was made: one built and dropped by its opener (an
  // open one found, a unit that cannot, nobody to ask) must leave the open one, the units, the
  // document and the layouts as they are.
  if (windowEnds) {
    OnDestroy();
  } else {
    UnregisterOpenDialog(this);
  }
}

void CBaseDlg::OnDestroy() { UnregisterOpenDialog(this); }

void CBaseDlg::SetCtrlId(QWidget* control, int ctrlId) {
  if (control == nullptr) return;
  control->setProperty(kCtrlIdProperty, ctrlId);
  // The dialogs' controls go by their ids as object names too.
  if (control->objectName().isEmpty()) control->setObjectName(QString::number(ctrlId));
}

int CBaseDlg::GetCtrlId(const QWidget* control) {
  if (control == nullptr) return -1;
  const QVariant id = control->property(kCtrlIdProperty);
  if (id.isValid()) return id.toInt();
  bool number = false;
  const int named = control->objectName().toInt(&number);
  return number ? named : -1;
}

bool CBaseDlg::OnHelpInfo(QWidget* control, const QPoint& globalPos) {
  // The nearest control with an id of its own: a click may land on a part of one.
  while (control != nullptr && control != this && GetCtrlId(control) <= 0) control = control->parentWidget();
  SHelpInfo info;
  info.m_CtrlId = control != nullptr && control != this ? GetCtrlId(control) : -1;
  if (info.m_CtrlId > 0 && m_pDlgInfo != nullptr) {
    info.m_ContextId = (static_cast<uint32_t>(m_pDlgInfo->m_Template) << kHelpContextShift) +
                       static_cast<uint32_t>(info.m_CtrlId);
  }
  info.m_MousePos = globalPos;
  return ShowHelpPopup(info, this);
}

void CBaseDlg::StartDlgTimer(int timerId, int ms) { m_Timers.Start(static_cast<uint32_t>(timerId), ms); }

void CBaseDlg::KillDlgTimer(int timerId) { m_Timers.Kill(static_cast<uint32_t>(timerId)); }

void CBaseDlg::timerEvent(QTimerEvent* event) {
  if (const std::optional<uint32_t> id = m_Timers.Find(event->timerId())) {
    OnTimerEvent(static_cast<int>(*id));
    return;
  }
  QDialog::timerEvent(event);
}

void CBaseDlg::keyPressEvent(QKeyEvent* event) {
  // F1 opens the tool's page of the help; a control's own short help comes with the title bar's
  // help button and a click on the control.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelpForWindow(this);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CBaseDlg::event(QEvent* event) {
  // However it was brought up, a tool that was shown had its window.
  if (event->type() == QEvent::Show) m_bHadWindow = true;
  // What's-this clicks on a control reach the dialog when the control has no text of its own.
  if (event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) {
    auto* help = static_cast<QHelpEvent*>(event);
    QWidget* control = childAt(help->pos());
    if (event->type() == QEvent::QueryWhatsThis) {
      event->setAccepted(control != nullptr);
      return true;
    }
    OnHelpInfo(control, help->globalPos());
    return true;
  }
  return QDialog::event(event);
}
