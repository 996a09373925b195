// The main window's views: the list and the topology shown in turn, the refresh of the attached
// view and its pause, the document's notifications passed on to the views and tool dialogs, and the
// view filters.
#include <QMetaObject>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/UnitRef.h"
#include "views/OpenDialogRegistry.h"
#include "views/TopView.h"

// --- views -------------------------------------------------------------------------------------

void CMainFrame::SetListView(CMainListView* view) {
  m_pListView = view;
  if (view == nullptr) return;
  view->setProperty("childId", kFirstPaneId);
  m_pViews->addWidget(view);
  m_pViews->setCurrentWidget(view);
  m_pAttachedView = view;
}

void CMainFrame::ShowInitialView() {
  if (m_CurrentView == kViewTopology) {
    m_CurrentView = kViewList;
    SwitchView(kCmdTopologyView);
  } else {
    m_CurrentView = kViewList;
  }
  show();
  update();
}

void CMainFrame::UpdateAllViews(int hint) {
  m_LastViewHint = hint;
  ++m_ViewUpdates;
  if (m_pAttachedView != nullptr && m_pDoc != nullptr) m_pAttachedView->OnUpdate(nullptr, hint, nullptr);
  // The attached view takes its notifications; what no view takes would only pile up.
  DeviceNotification taken;
  while (NotificationQueue.PopFront(taken)) ++m_NotificationsTaken;
}

void CMainFrame::RefreshViews() {
  if (m_pTopView != nullptr) m_pTopView->BuildNodes();
  if (m_pListView != nullptr) m_pListView->RebuildList();
}

// --- the document's notifications --------------------------------------------------------------

void CMainFrame::OnUnitsChanged(CAccessPoint* unit, uint8_t kind) {
  if (m_pDoc == nullptr) return;
  RequestViewUpdate(kHintUnitChanged);
  if (unit == nullptr) return;
  // The unit may have been cleared away while the message waited: then the dialogs of every unit
  // still queued are told.
  ::DispatchApNotification(m_pDoc->ContainsAccessPoint(unit) ? unit : nullptr, kind);
}

void CMainFrame::QueueUnitsChanged(CAccessPoint* unit, uint8_t kind) {
  // While the views' pause runs, its end refreshes them with every change; with no tool dialog to
  // tell either, gathering the change would only wake this thread twice for nothing (a large site's
  // units answer every round). An open dialog that takes no unit's data of this kind (device
  // management, open for the whole session) is not told of it either.
  if (QThread::currentThread() == thread() && m_bViewUpdatePending && IsTimerRunning(kTimerViewPause) &&
      (unit != nullptr ? !::AnyOpenDialogTakes(kind) : ::OpenDialogCount() == 0)) {
    return;
  }
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(m_UnitChangesLock);
    first = m_UnitChanges.empty();
    m_UnitChanges.push_back({unit != nullptr ? unit->GetHandle() : 0u, kind});
  }
  if (!first) return;
  QMetaObject::invokeMethod(this, [this] {
    QTimer::singleShot(kUnitChangesGatherMs, this, [this] { TakeUnitsChanged(); });
  }, Qt::QueuedConnection);
}

void CMainFrame::TakeUnitsChanged() {
  std::vector<UnitChange> changes;
  {
    std::lock_guard<std::mutex> guard(m_UnitChangesLock);
    changes.swap(m_UnitChanges);
  }
  if (m_pDoc == nullptr || changes.empty()) return;
  RequestViewUpdate(kHintUnitChanged);
  for (const UnitChange& change : changes) {
    // With no tool dialog open nobody is told, and the unit list need not be walked to find out
    // whether the unit is still listed.
    if (change.unit == 0 || ::OpenDialogCount() == 0) continue;
    ::DispatchApNotification(CUnitRef::FromHandle(change.unit).Get(), change.kind);
  }
  // The emptied vector goes back for the next batch: a large site queues thousands of changes
  // between two takes, and growing a fresh vector each time copies them over and over.
  changes.clear();
  std::lock_guard<std::mutex> guard(m_UnitChangesLock);
  if (m_UnitChanges.empty() && m_UnitChanges.capacity() < changes.capacity()) m_UnitChanges.swap(changes);
}

void CMainFrame::OnUnitsRemoving() {
  ToolRegistry().NotifyUnitsRemoving();
  ::TellUnitsRemoved();
  CloseAllDialogs();
}

void CMainFrame::OnUnitsCleared() {
  CloseAllDialogs();
  RequestViewUpdate(kHintCleared);
}

void CMainFrame::RequestViewUpdate(int hint) {
  if (m_bViewUpdatePending && hint != kHintCleared) {
    // A rebuild is not lost in the pause: Clear All asks for one right after its own clear started
    // the pause, and the topology would miss this computer's node until something else rebuilt it.
    if (hint == kHintFirstFill) m_bViewRebuildPending = true;
    return;
  }
  if (hint == kHintFirstFill) m_bViewRebuildPending = false;
  UpdateAllViews(hint);
  m_bViewUpdatePending = true;
  SetTimer(kTimerViewPause, kViewRefreshPauseMs);
}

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
