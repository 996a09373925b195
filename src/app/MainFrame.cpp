// The main window: its timers, discovery rounds and the document's notifications.
#include "app/MainFrame.h"

#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <QTimerEvent>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/AppOptions.h"
#include "app/MainListView.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "network/HostIntf.h"

namespace {
CMainFrame* g_pMainFrame = nullptr;
constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 600;
}  // namespace

CMainFrame::CMainFrame(IAppNetwork* network, CLumoraDoc* doc, const CAppOptions* options, QWidget* parent)
    : QMainWindow(parent), m_pNetwork(network), m_pDoc(doc), m_pOptions(options) {
  setWindowTitle("Wavimorph QV Zurazuz");
  resize(kDefaultWidth, kDefaultHeight);
  m_ScanTimer.setSingleShot(true);
  connect(&m_ScanTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerScan); });
  g_pMainFrame = this;
  StartPollTimer(false);
}

CMainFrame::~CMainFrame() {
  for (const auto& [id, qtId] : m_Timers) killTimer(qtId);
  m_Timers.clear();
  if (m_HostRefresh.joinable()) m_HostRefresh.join();
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

CMainFrame* CMainFrame::Instance() { return g_pMainFrame; }

void CMainFrame::SetListView(CMainListView* view) {
  m_pListView = view;
  setCentralWidget(view);
}

void CMainFrame::ShowInitialView() {
  show();
  update();
}

// --- timers ----------------------------------------------------------------------------------

void CMainFrame::SetTimer(uint32_t id, uint32_t milliseconds) {
  KillTimer(id);
  const int qtId = startTimer(static_cast<int>(milliseconds));
  if (qtId != 0) m_Timers[id] = qtId;
}

void CMainFrame::KillTimer(uint32_t id) {
  const auto it = m_Timers.find(id);
  if (it == m_Timers.end()) return;
  killTimer(it->second);
  m_Timers.erase(it);
}

void CMainFrame::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtId] : m_Timers) {
    if (qtId == event->timerId()) {
      OnTimer(id);
      return;
    }
  }
  QMainWindow::timerEvent(event);
}

void CMainFrame::StartPollTimer(bool first) {
  const int interval = m_pOptions != nullptr ? m_pOptions->m_ScanTimeout : 0;
  if (interval == 0) return;
  m_bFirstPollTick = first;
  SetTimer(kTimerPollTick, static_cast<uint32_t>(first ? kFirstPollTickMs : interval));
  m_PollTimeMs = 0;
}

void CMainFrame::StartScanRound(int mode) {
  ++m_ScanRounds;
  if (m_pNetwork != nullptr) m_pNetwork->DiscoveryRound();
  m_bRoundInProgress = true;
  if (m_pOptions != nullptr) SetTimer(kTimerResponseWindow, static_cast<uint32_t>(m_pOptions->m_ResponseWindowMs));
  if (mode == 1 && m_pNetwork != nullptr) m_pNetwork->StartScan();
}

void CMainFrame::RefreshScanHostsAndScan() {
  if (m_pNetwork == nullptr) return;
  // The previous refresh has had the whole host-refresh period to finish.
  if (m_HostRefresh.joinable()) m_HostRefresh.join();
  IAppNetwork* network = m_pNetwork;
  QPointer<CMainFrame> frame(this);
  // Name look-ups may block, so they run aside; the scan itself is paced by timer 106 here.
  m_HostRefresh = std::thread([network, frame] {
    network->ResolveScanHosts();
    QMetaObject::invokeMethod(frame.data(), [frame] {
      if (frame && frame->m_pNetwork != nullptr) frame->m_pNetwork->StartScan();
    }, Qt::QueuedConnection);
  });
}

void CMainFrame::OnTimer(uint32_t id) {
  if (m_pDoc == nullptr || m_pOptions == nullptr) return;
  switch (id) {
    case kTimerPollTick: {
      const int interval = m_pOptions->m_ScanTimeout;
      if (m_bFirstPollTick) {
        m_bFirstPollTick = false;
        SetTimer(kTimerPollTick, static_cast<uint32_t>(interval));
        m_PollTimeMs += kFirstPollTickMs;
      } else {
        m_PollTimeMs += interval;
      }
      if (m_PollTimeMs < kHostRefreshPollMs) {
        StartScanRound(0);
      } else {
        m_PollTimeMs = 0;
        StartScanRound(2);
        RefreshScanHostsAndScan();
      }
      break;
    }
    case kTimerResponseWindow:
      KillTimer(kTimerResponseWindow);
      m_bRoundInProgress = false;
      m_pDoc->CountMisses();
      m_pDoc->UpdateAllViewsNow(nullptr, kHintUnitChanged, nullptr);
      if (m_pOptions->m_LogFileMode != 0) m_pDoc->WriteStatusLog();
      break;
    case kTimerScan:
      if (m_pNetwork != nullptr) m_pNetwork->ScanNext();
      break;
    // The template and signature retrievals need the per-unit requests; until they are here the
    // timers only end.
    case kTimerTemplate:
    case kTimerSignatures:
      KillTimer(id);
      break;
    case kTimerViewPause:
      KillTimer(kTimerViewPause);
      m_pDoc->EndViewUpdatePause();
      m_pDoc->UpdateAllViewsNow(nullptr, kHintUnitChanged, nullptr);
      break;
    default:
      break;
  }
}

void CMainFrame::SetScanTimer(int milliseconds) { m_ScanTimer.start(milliseconds); }

void CMainFrame::KillScanTimer() { m_ScanTimer.stop(); }

// --- the document's notifications --------------------------------------------------------------

void CMainFrame::OnDeviceNotification(uint8_t kind, CAccessPoint* unit) {
  if (m_pDoc == nullptr) return;
  // The unit may have been cleared away while the message waited.
  m_pDoc->OnNotification(m_pDoc->ContainsAccessPoint(unit) ? unit : nullptr, kind);
}

void CMainFrame::UpdateAllViews(int hint) {
  m_LastViewHint = hint;
  // The views that show single units come later; until then their share of the queue is taken here.
  DeviceNotification taken;
  while (NotificationQueue.PopFront(taken)) ++m_NotificationsTaken;
  if (m_pListView != nullptr && m_pDoc != nullptr) m_pListView->OnUpdate(nullptr, hint, nullptr);
}

void CMainFrame::SetStatusText(const std::string& text) { statusBar()->showMessage(QString::fromStdString(text)); }

// --- view filters ----------------------------------------------------------------------------

bool CMainFrame::IsDeviceShown(const CAccessPoint* unit) const {
  if (unit == nullptr) return false;
  if (m_pDoc != nullptr && m_pDoc->GetAccessPointCount() > 0 && m_pDoc->GetAccessPoint(0) == unit) return true;
  if (unit->IsLost()) return m_bFilterLost;
  switch (unit->GetKind()) {
    case kUnitBasic:
    case kUnitVardent:
    case kUnitTrain:
      return m_bFilterRepeaters;
    case kUnitUtility:
      return m_bFilterUtilities;
    default:
      return m_bFilterDevices;
  }
}

bool CMainFrame::IsInterfaceShown(const CHostIntf* intf) const {
  if (intf == nullptr) return false;
  if (intf->IsLocalInterface()) return true;
  if (const auto* unit = dynamic_cast<const CAccessPoint*>(intf->GetHost())) return IsDeviceShown(unit);
  return m_bFilterDevices;
}
