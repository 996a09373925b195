// The foreign-AP detection dialog: construction, controls, timers, tree, commands, log, closing.
#include "foreignap/ForeignAPDlg.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "Common/Logging/Logging.h"
#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "foreignap/APTreeCtrl.h"
#include "foreignap/FapColorDlg.h"
#include "foreignap/ForAPSettingsDlg.h"
#include "foreignap/TreeRows.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/UnitSender.h"
#include "platform/ShellFolders.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReport.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"

// The environment the log's opener is started with.
extern char** environ;

namespace {

constexpr int kErrorWhitelistWrite = 147;
constexpr int kCountdownStepMs = 2000;
constexpr int kCountdownStep = kCountdownStepMs / 1000;
constexpr int kPassDelayMs = 1000;  // the units' scan replies arrive well within a second
constexpr int kOpenerPollMs = 100;  // how often the log's opener is looked at until it ends
constexpr int kExtraWidth = 70;      // the dialog is this much wider than its tree's columns
constexpr int kFirstHeight = 520;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
constexpr int kTreeLeft = 10;
constexpr int kTreeTop = 10;
constexpr const char* kWhitelistFolder = "Vardent";
constexpr const char* kWhitelistFile = "WhiteList.xml";
constexpr const char* kDefaultLogFolder = "/tmp";

struct SColumn {
  const char* heading;
  int width;
  int format;
};
constexpr SColumn kColumns[kTreeColumnCount] = {
    {"MAC", 170, 2},         {"SSID", 190, 2},          {"Channel", 70, 2},      {"RSSI", 40, 1},
    {"Detected By", 170, 2}, {"First Detected", 90, 1}, {"Last Detected", 90, 1}, {"Is VarDent", 65, 1},
    {"WMX2 Name", 110, 1},   {"WL Added", 80, 1},
};

enum ERoot { kRootForeign = 0, kRootConnected, kRootWhitelist, kRootActive, kRootNotScanned };

QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString JoinCells(const std::vector<std::string>& cells) {
  QString text;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += '\t';
    text += QString::fromStdString(cells[i]);
  }
  return text;
}

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  CBaseDlg::SetCtrlId(button, id);
  button->resize(80, 25);
  return button;
}

}  // namespace

CForeignAPDlg::CForeignAPDlg(const std::vector<CAccessPoint*>& units, CAppOptions* options)
    : CBaseDlg(units), m_pAppOptions(options) {
  m_pDlgInfo = DlgInfoTable[kOpForeignAp];
  if (m_pAppOptions == nullptr) {
    if (CApp* app = CApp::Instance()) m_pAppOptions = &app->Options();
  }
  if (m_pAppOptions != nullptr) {
    m_Engine.Options().m_Options = m_pAppOptions->m_ForeignApDlgOptions;
    m_Engine.Options().m_ScanPeriod = m_pAppOptions->m_ForeignApScanPeriod;
    m_LogFolder = m_pAppOptions->m_ForeignApLogDir;
  }
  if (m_LogFolder.empty()) m_LogFolder = kDefaultLogFolder;

  // The folder is made here without changing the working directory.
  const std::string folder = platform::UserAppDataFolder() + "/" + kWhitelistFolder;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
  m_WhitelistPath = folder + "/" + kWhitelistFile;

  m_Services.m_Now = [] { return static_cast<int64_t>(std::time(nullptr)); };
  m_Services.m_Units = [] { return AllDocumentUnits(); };
  m_Services.m_UnitMac = [](const CAccessPoint& unit) {
    const CHostIntf* first = unit.GetFirstInterface();
    return first != nullptr ? first->GetMac() : CMacAddr();
  };
  m_Services.m_RequestScanList = [](CAccessPoint& unit) {
    const IUiHost* host = UiHost();
    CNetwork* network = host != nullptr ? host->NetworkManager() : nullptr;
    return network != nullptr && CUnitSender(*network).SendCommand(unit, kScanListRequest);
  };
  m_Services.m_SetIndicator = [](int state) {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetForeignApIndicator(state);
  };
  m_Services.m_ChooseFolder = [this](const std::string& initial) {
    return BrowseForFolder(this, "Select Folder", initial.c_str());
  };
  m_Engine.SetAppInfoWriter([](ITreeOut& out) {
    if (const IUiHost* host = UiHost(); host != nullptr && host->HasAppInfo()) host->WriteAppInfo(out);
  });

  setWindowTitle("Foreign AP Detection");
  CreateControls();
}

CForeignAPDlg::~CForeignAPDlg() {
  // The rows point at the engine's entries: they go first.
  delete m_pTree;
  m_pTree = nullptr;
  m_Log.Close();
}

// ---- host of the engine -----------------------------------------------------------------------------

int64_t CForeignAPDlg::Now() const { return m_Services.m_Now(); }
std::vector<CAccessPoint*> CForeignAPDlg::DocumentUnits() { return m_Services.m_Units(); }
CMacAddr CForeignAPDlg::UnitMac(const CAccessPoint& unit) { return m_Services.m_UnitMac(unit); }
bool CForeignAPDlg::RequestScanList(CAccessPoint& unit) { return m_Services.m_RequestScanList(unit); }

void CForeignAPDlg::SetIndicator(int state) {
  if (m_Services.m_SetIndicator) m_Services.m_SetIndicator(state);
}

// ---- window ----------------------------------------------------------------------------------------

void CForeignAPDlg::CreateControls() {
  m_pTree = new CAPTreeCtrl(this);
  SetCtrlId(m_pTree, kIdcTree);
  m_pTree->move(kTreeLeft, kTreeTop);
  m_pTree->SetSortHandler([this](int column, bool ascending) { OnSortRequest(column, ascending); });
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  tree->setRootIsDecorated(true);
  tree->SetFullRowSelect(true);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, &CForeignAPDlg::ShowContextMenu);

  m_pStart = MakeButton(this, kIdcStart, "Start");
  m_pStop = MakeButton(this, kIdcStop, "Stop");
  m_pScanNow = MakeButton(this, kIdcScanNow, "Scan now");
  m_pSettings = MakeButton(this, kIdcSettings, "Settings...");
  m_pColours = MakeButton(this, kIdcColours, "Colours...");
  m_pLogFolderButton = MakeButton(this, kIdcLogFolder, "Log folder...");
  m_pLogFolderButton->resize(120, 25);
  m_pOpenLog = MakeButton(this, kIdcOpenLog, "Open log");
  m_pOpenLog->resize(100, 25);
  m_pOk = MakeButton(this, 1, "Close");
  m_pCountdownLabel = new QLabel("Next scan:", this);
  SetCtrlId(m_pCountdownLabel, kIdcCountdownLabel);
  m_pCountdownLabel->resize(60, 20);
  m_pCountdown = new QLabel(this);
  SetCtrlId(m_pCountdown, kIdcCountdown);
  m_pCountdown->resize(100, 20);
  m_pLogFileText = new QLabel(this);
  SetCtrlId(m_pLogFileText, kIdcLogFile);
  m_pLogFileText->resize(600, 20);

  connect(m_pStart, &QPushButton::clicked, this, &CForeignAPDlg::OnStart);
  connect(m_pStop, &QPushButton::clicked, this, &CForeignAPDlg::OnStop);
  connect(m_pScanNow, &QPushButton::clicked, this, &CForeignAPDlg::OnScanNow);
  connect(m_pSettings, &QPushButton::clicked, this, &CForeignAPDlg::OnSettings);
  connect(m_pColours, &QPushButton::clicked, this, &CForeignAPDlg::OnColours);
  connect(m_pLogFolderButton, &QPushButton::clicked, this, &CForeignAPDlg::OnChooseLogFolder);
  connect(m_pOpenLog, &QPushButton::clicked, this, &CForeignAPDlg::OnOpenLog);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  setMinimumSize(kMinWidth, kMinHeight);
}

bool CForeignAPDlg::OnInitDialog() {
  m_FirstRect = geometry();
  OpenLogFile();
  WriteLogLine(kDetectionLogHeader);
  const IUiHost* host = UiHost();
  WriteLogLine("ZI_Zuderiz_Version(" + (host != nullptr && host->HasAppInfo() ? host->VersionText() : std::string()) +
               ")");
  if (m_Engine.LoadWhitelist(m_WhitelistPath) < 0) {
    AppMessageBox("The whitelist file " + m_WhitelistPath +
                      " cannot be read. It is kept as it is and will not be written over.",
                  "Error");
  }
  const int width = InitTree();
  resize(width + kExtraWidth, std::max(height(), kFirstHeight));
  SetActive(false);
  m_Engine.SelectScanningUnits();
  RebuildTree(0x4);
  return true;
}

void CForeignAPDlg::resizeEvent(QResizeEvent* event) {
  CBaseDlg::resizeEvent(event);
  const int cx = event->size().width();
  const int cy = event->size().height();
  if (m_pTree == nullptr) return;
  m_pTree->setGeometry(kTreeLeft, kTreeTop, std::max(0, cx - kTreeLeft - 18), std::max(0, cy - kTreeTop - 80));
  struct SPlace {
    QWidget* control;
    int x, y;
  } places[] = {
      {m_pLogFolderButton, 15, cy - 36}, {m_pOpenLog, 145, cy - 36}, {m_pLogFileText, 256, cy - 29},
      {m_pStart, 15, cy - 70},           {m_pStop, 100, cy - 70},    {m_pScanNow, 185, cy - 70},
      {m_pCountdownLabel, 280, cy - 65}, {m_pCountdown, 345, cy - 65}, {m_pColours, cx - 130, cy - 70},
      {m_pSettings, cx - 250, cy - 70},  {m_pOk, cx - 95, cy - 36},
  };
  for (const SPlace& p : places) p.control->move(p.x, p.y);
}

void CForeignAPDlg::changeEvent(QEvent* event) {
  CBaseDlg::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) SetIndicator(m_bActive ? 1 : 0);
}

void CForeignAPDlg::RefreshControls() {
  m_pCountdown->setText(QString::fromStdString(m_CountdownText));
  m_pLogFileText->setText(QString::fromStdString("LogFile : " + m_Log.GetPath()));
}

void CForeignAPDlg::SetActive(bool on) {
  m_bActive = on;
  m_pStart->setEnabled(!on);
  m_pStop->setEnabled(on);
  m_pScanNow->setEnabled(on);
  m_pOk->setText(on ? "Hide" : "Close");
  m_CountdownText = on ? std::to_string(m_Engine.Options().m_ScanPeriod) + " secs" : "Disabled";
  RefreshControls();
}

// ---- detection --------------------------------------------------------------------------------------

void CForeignAPDlg::StartScan() {
  m_Engine.SelectScanningUnits();
  m_Engine.RequestScans();
  StartDlgTimer(kTimerPass, kPassDelayMs);
}

void CForeignAPDlg::OnStart() {
  SetActive(true);
  StartScan();
  m_Countdown = m_Engine.Options().m_ScanPeriod;
  StartDlgTimer(kTimerCountdown, kCountdownStepMs);
  SetIndicator(1);
}

void CForeignAPDlg::OnStop() {
  SetActive(false);
  KillDlgTimer(kTimerCountdown);
  SetIndicator(0);
}

void CForeignAPDlg::OnScanNow() {
  m_Countdown = m_Engine.Options().m_ScanPeriod;
  m_pScanNow->setEnabled(false);
  StartDlgTimer(kTimerScanNow, 1);
}

void CForeignAPDlg::OnTimerEvent(int timerId) {
  switch (timerId) {
    case kTimerCountdown:
      m_Countdown -= kCountdownStep;
      if (m_Countdown <= 0) {
        StartScan();
        m_Countdown = m_Engine.Options().m_ScanPeriod;
      }
      m_CountdownText = std::to_string(m_Countdown) + " secs";
      break;
    case kTimerPass:
      KillDlgTimer(kTimerPass);
      RunPass();
      break;
    case kTimerScanNow:
      KillDlgTimer(kTimerScanNow);
      StartScan();
      break;
    default:
      CBaseDlg::OnTimerEvent(timerId);
      return;
  }
  RefreshControls();
}

void CForeignAPDlg::OnUnitsRemoved() {
  m_Engine.ForgetUnits();
  CBaseDlg::OnUnitsRemoved();
  // The countdown goes on: the next cycle selects the scanning units of the document as it is then.
  if (m_bActive) StartDlgTimer(kTimerCountdown, kCountdownStepMs);
}

int CForeignAPDlg::RunPass() {
  QPointer<CForeignAPDlg> self(this);
  const int result = m_Engine.RunDetection();
  if (result != 0) ShowDetectedPopup((result & kPassForeign) != 0, (result & kPassUnits) != 0);
  if (self.isNull() || IsWindowGone()) return result;
  m_Engine.LinkWhitelist();
  RebuildTree(result);
  m_pScanNow->setEnabled(m_bActive);
  return result;
}

void CForeignAPDlg::ShowDetectedPopup(bool foreign, bool units) {
  const SPopupDecision decision = DecidePopup(m_Engine.Options().m_Options, foreign, units, m_bPopupOpen);
  SetIndicator(decision.m_Indicator);
  if (!decision.m_ShowBox) return;
  QPointer<CForeignAPDlg> self(this);
  m_bPopupOpen = true;
  AppMessageBox("New AP(s) have been detected\nPlease Resolve on the Foreign AP Dialog", kPopupCaption);
  if (self.isNull()) return;
  m_bPopupOpen = false;
  if (IsWindowGone()) return;
  show();
  raise();
  activateWindow();
  SetIndicator(1);
}

// ---- tree -------------------------------------------------------------------------------------------

int CForeignAPDlg::InitTree() {
  int total = 0;
  for (int i = 0; i < kTreeColumnCount; ++i) {
    m_pTree->InsertColumn(i, kColumns[i].heading, kColumns[i].format, kColumns[i].width);
    total += kColumns[i].width;
  }
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  auto root = [tree](const char* text, QTreeWidgetItem* parent) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    return item;
  };
  m_pRoots[kRootForeign] = root("Foreign APs", nullptr);
  QFont bold = m_pRoots[kRootForeign]->font(0);
  bold.setBold(true);
  m_pRoots[kRootForeign]->setFont(0, bold);
  m_pRoots[kRootConnected] = root("Connected WMX2s", nullptr);
  m_pRoots[kRootWhitelist] = root("White List APs", nullptr);
  m_pRoots[kRootActive] = root("Active", m_pRoots[kRootWhitelist]);
  m_pRoots[kRootNotScanned] = root("Not Scanned", m_pRoots[kRootWhitelist]);
  for (QTreeWidgetItem* item : m_pRoots) item->setExpanded(true);
  return total;
}

QTreeWidgetItem* CForeignAPDlg::Root(int index) const { return index >= 0 && index < 5 ? m_pRoots[index] : nullptr; }

void CForeignAPDlg::SetRowColour(QTreeWidgetItem* item, COLORREF colour) {
  if (CTreeEntry* entry = CAPTreeCtrl::EntryOf(item)) entry->m_Colour = colour;
  item->setBackground(0, QBrush(ToQColor(colour)));
}

void CForeignAPDlg::SetRowTexts(QTreeWidgetItem* item, const std::vector<std::string>& cells) {
  item->setText(0, JoinCells(cells));
}

QTreeWidgetItem* CForeignAPDlg::InsertApItem(CfAPentry* entry, QTreeWidgetItem* root) {
  auto* item = new QTreeWidgetItem(root);
  CAPTreeCtrl::SetEntry(item, entry);
  SetRowTexts(item, ApRowTexts(*entry, m_Engine.LastPassTime(), Now()));
  SetRowColour(item, ApRowColour(*entry, Now()));
  entry->m_pItem = item;
  entry->m_pParent = root;
  return item;
}

QTreeWidgetItem* CForeignAPDlg::InsertWhitelistItem(CWLentry* entry) {
  QTreeWidgetItem* root = m_pRoots[entry->IsLinked() ? kRootActive : kRootNotScanned];
  auto* item = new QTreeWidgetItem(root);
  CAPTreeCtrl::SetEntry(item, entry);
  SetRowTexts(item, WhitelistRowTexts(*entry, m_Engine.LastPassTime(), Now()));
  SetRowColour(item, WhitelistRowColour(*entry, Now()));
  entry->m_pItem = item;
  entry->m_pParent = root;
  return item;
}

void CForeignAPDlg::RebuildTree(int expandBits) {
  if (m_pRoots[0] == nullptr) return;
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  const bool expandForeign = m_pRoots[kRootForeign]->isExpanded() || (expandBits & 0x1) != 0;
  const bool expandConnected = m_pRoots[kRootConnected]->isExpanded() || (expandBits & 0x2) != 0;
  const bool expandActive = m_pRoots[kRootActive]->isExpanded() || (expandBits & 0x4) != 0;
  const bool expandNotScanned = m_pRoots[kRootNotScanned]->isExpanded();
  // The first row in view, by its MAC (17 characters), so that it stays in view.
  const QTreeWidgetItem* top = FirstVisibleRow();
  const QString topMac = top != nullptr ? top->text(0).left(17) : QString();

  tree->setUpdatesEnabled(false);
  for (const auto& e : m_Engine.Detected()) e->m_pItem = e->m_pParent = nullptr;
  for (const auto& e : m_Engine.Whitelist()) e->m_pItem = e->m_pParent = nullptr;
  for (int r : {kRootForeign, kRootConnected, kRootActive, kRootNotScanned}) qDeleteAll(m_pRoots[r]->takeChildren());

  QTreeWidgetItem* remembered = nullptr;
  auto check = [&](QTreeWidgetItem* row) {
    if (!topMac.isEmpty() && row->text(0).left(17) == topMac) remembered = row;
  };
  for (const auto& e : m_Engine.Detected()) {
    if (e->IsWhitelisted()) continue;
    check(InsertApItem(e.get(), m_pRoots[e->GetClass() == kClassUnit ? kRootConnected : kRootForeign]));
  }
  for (const auto& e : m_Engine.Whitelist()) check(InsertWhitelistItem(e.get()));
  if (m_pTree->RequestSort() == 1) m_pTree->UpdateArrows();

  if (expandForeign) m_pRoots[kRootForeign]->setExpanded(true);
  if (expandConnected) m_pRoots[kRootConnected]->setExpanded(true);
  if (expandActive) {
    m_pRoots[kRootWhitelist]->setExpanded(true);
    m_pRoots[kRootActive]->setExpanded(true);
  }
  if (expandNotScanned) {
    m_pRoots[kRootWhitelist]->setExpanded(true);
    m_pRoots[kRootNotScanned]->setExpanded(true);
  }
  tree->setUpdatesEnabled(true);
  if (remembered != nullptr) tree->scrollToItem(remembered, QAbstractItemView::PositionAtTop);
  tree->viewport()->update();
}

QTreeWidgetItem* CForeignAPDlg::FirstVisibleRow() const {
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  return tree->itemAt(QPoint(tree->viewport()->width() / 2, 1));
}

void CForeignAPDlg::OnSortRequest(int column, bool ascending) {
  for (int r : {kRootActive, kRootNotScanned, kRootForeign, kRootConnected}) {
    QList<QTreeWidgetItem*> rows = m_pRoots[r]->takeChildren();
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      return CompareEntries(CAPTreeCtrl::EntryOf(b), CAPTreeCtrl::EntryOf(a), column, ascending) == 1;
    });
    m_pRoots[r]->addChildren(rows);
  }
}

void CForeignAPDlg::DeleteRow(CTreeEntry* entry) {
  delete entry->m_pItem;
  entry->m_pItem = nullptr;
  entry->m_pParent = nullptr;
}

std::vector<CTreeEntry*> CForeignAPDlg::SelectedEntries() const {
  std::list<QTreeWidgetItem*> rows;
  m_pTree->GetTreeCtrl()->GetSelectedList(rows);
  std::vector<CTreeEntry*> entries;
  for (QTreeWidgetItem* row : rows) entries.push_back(CAPTreeCtrl::EntryOf(row));
  return entries;
}

uint8_t CForeignAPDlg::PrepareContextMenu(QTreeWidgetItem* row) {
  m_MenuBits = 0;
  if (row == nullptr || CAPTreeCtrl::EntryOf(row) == nullptr) return 0;
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  if (!(tree->GetSelectedCount() > 1 && tree->IsSelected(row))) {
    tree->SelectAll(false);
    tree->SetItemState(row, CMultiTree::kStateSelected | CMultiTree::kStateFocused,
                       CMultiTree::kStateSelected | CMultiTree::kStateFocused);
  }
  const std::vector<CTreeEntry*> selected = SelectedEntries();
  m_MenuBits = MenuEnableBits(std::vector<const CTreeEntry*>(selected.begin(), selected.end()), Now());
  return m_MenuBits;
}

void CForeignAPDlg::ShowContextMenu(const QPoint& pos) {
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  QTreeWidgetItem* row = tree->itemAt(pos);
  if (row == nullptr || CAPTreeCtrl::EntryOf(row) == nullptr) return;
  const uint8_t bits = PrepareContextMenu(row);
  QMenu menu(this);
  struct SItem {
    int command;
    uint8_t bit;
    const char* text;
  } items[] = {
      {kCmdFapAddToWhitelist, kMenuAddToWhitelist, "Add to Whitelist"},
      {kCmdFapRemoveFromWhitelist, kMenuRemoveFromWhitelist, "Remove from Whitelist"},
      {kCmdFapUpdateModified, kMenuUpdateModified, "Update Modified Whitelist Entry"},
      {kCmdFapRemoveInactive, kMenuRemoveInactive, "Remove Inactive Foreign AP"},
  };
  for (const SItem& item : items) {
    QAction* action = menu.addAction(item.text);
    action->setEnabled((bits & item.bit) != 0);
    action->setData(item.command);
  }
  QAction* chosen = menu.exec(tree->viewport()->mapToGlobal(pos));
  if (chosen != nullptr) OnCommand(chosen->data().toInt());
}

void CForeignAPDlg::OnCommand(int command) {
  const std::vector<CTreeEntry*> selected = SelectedEntries();
  switch (command) {
    case kCmdFapAddToWhitelist: {
      if ((m_MenuBits & kMenuAddToWhitelist) == 0) return;
      for (CTreeEntry* entry : selected) {
        if (entry == nullptr || entry->m_Kind != kEntryKindDetected) continue;
        auto* detected = static_cast<CfAPentry*>(entry);
        if (detected->IsWhitelisted()) continue;
        CWLentry* wl = m_Engine.AddToWhitelist(detected);
        SaveWhitelist();
        DeleteRow(detected);
        InsertWhitelistItem(wl);
      }
      m_pRoots[kRootWhitelist]->setExpanded(true);
      m_pRoots[kRootActive]->setExpanded(true);
      break;
    }
    case kCmdFapRemoveFromWhitelist: {
      if ((m_MenuBits & kMenuRemoveFromWhitelist) == 0) return;
      std::vector<CMacAddr> bssids;
      for (CTreeEntry* entry : selected) {
        if (entry == nullptr || entry->m_Kind != kEntryKindWhitelist) continue;
        if (std::find(bssids.begin(), bssids.end(), entry->m_Bssid) == bssids.end()) bssids.push_back(entry->m_Bssid);
      }
      for (const CMacAddr& bssid : bssids) {
        std::vector<CfAPentry*> linked;
        for (const auto& wl : m_Engine.Whitelist()) {
          if (wl->m_Bssid != bssid) continue;
          DeleteRow(wl.get());
          if (wl->m_pLinked != nullptr) linked.push_back(wl->m_pLinked);
        }
        m_Engine.RemoveWhitelistEntries(bssid);
        for (CfAPentry* detected : linked) {
          if (detected->m_pItem != nullptr || detected->IsWhitelisted()) continue;
          InsertApItem(detected, m_pRoots[detected->GetClass() == kClassUnit ? kRootConnected : kRootForeign]);
        }
        SaveWhitelist();
      }
      break;
    }
    case kCmdFapUpdateModified: {
      if ((m_MenuBits & kMenuUpdateModified) == 0) return;
      for (CTreeEntry* entry : selected) {
        if (entry == nullptr || entry->m_Kind != kEntryKindWhitelist) continue;
        auto* wl = static_cast<CWLentry*>(entry);
        m_Engine.AcceptModified(wl);
        SaveWhitelist();
        if (wl->m_pItem != nullptr) {
          const std::vector<std::string> cells = WhitelistRowTexts(*wl, m_Engine.LastPassTime(), Now());
          m_pTree->SetItemColumnText(wl->m_pItem, 1, QString::fromStdString(cells[1]));
          m_pTree->SetItemColumnText(wl->m_pItem, 2, QString::fromStdString(cells[2]));
          SetRowColour(wl->m_pItem, kEntryWhite);
        }
      }
      break;
    }
    case kCmdFapRemoveInactive: {
      if ((m_MenuBits & kMenuRemoveInactive) == 0) return;
      for (CTreeEntry* entry : selected) {
        if (entry == nullptr || entry->m_Kind != kEntryKindDetected) continue;
        auto* detected = static_cast<CfAPentry*>(entry);
        if (detected->IsWhitelisted() || !detected->IsInactive(Now())) continue;
        DeleteRow(detected);
        m_Engine.RemoveInactive(detected);
      }
      m_pRoots[kRootForeign]->setExpanded(true);
      break;
    }
    default:
      return;
  }
  m_MenuBits = 0;
  m_pTree->GetTreeCtrl()->viewport()->update();
}

// ---- whitelist --------------------------------------------------------------------------------------

int CForeignAPDlg::SaveWhitelist() {
  const int saved = m_Engine.SaveWhitelist(m_WhitelistPath);
  if (saved < 0) ReportAppError(ErrorReport{kErrorWhitelistWrite, nullptr, errno, this});
  return saved;
}

void CForeignAPDlg::DeleteAllWhitelist() {
  m_Engine.ClearWhitelist();
  SaveWhitelist();
  m_Engine.LinkWhitelist();
  RebuildTree(7);
}

bool CForeignAPDlg::ImportWhitelist() {
  if (!m_Engine.ImportWhitelist(m_ExportImportPath)) return false;
  SaveWhitelist();
  m_Engine.LinkWhitelist();
  RebuildTree(7);
  return true;
}

int CForeignAPDlg::ExportWhitelist() {
  std::error_code ec;
  std::filesystem::copy_file(m_WhitelistPath, m_ExportImportPath, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (!ec) return 0;
  AppMessageBox("Failed to Export WL file, try another filename or direcotry. err(" + std::to_string(ec.value()) + ")",
                "Error");
  return 2;
}

void CForeignAPDlg::OnSettings() {
  CForAPSettingsDlg dialog(&m_Engine.Options(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.Apply();
  if (m_pAppOptions != nullptr) {
    m_pAppOptions->m_ForeignApDlgOptions = m_Engine.Options().m_Options;
    m_pAppOptions->m_ForeignApScanPeriod = m_Engine.Options().m_ScanPeriod;
  }
}

void CForeignAPDlg::OnColours() {
  CFapColorDlg dialog(this);
  dialog.exec();
}

// ---- log --------------------------------------------------------------------------------------------

int CForeignAPDlg::OpenLogFile() {
  const std::string name = DetectionLogName(Now());
  while (!m_Log.Open(m_LogFolder, name)) {
    AppMessageBox("Unable to write to the current output directory (" + m_LogFolder +
                      "), please choose another directory before continuing",
                  "Error");
    const std::string chosen = m_Services.m_ChooseFolder ? m_Services.m_ChooseFolder(m_LogFolder) : std::string();
    if (chosen.empty()) {
      // The technician gave up: detection runs without a log until another folder is chosen.
      LOG_PRINTF(LogFlags(kLogError, kAreaApp), "No detection log: %s cannot be written.\n", m_LogFolder.c_str());
      RefreshControls();
      return 0;
    }
    m_LogFolder = chosen;
    if (m_pAppOptions != nullptr) m_pAppOptions->m_ForeignApLogDir = chosen;
  }
  RefreshControls();
  return 1;
}

void CForeignAPDlg::WriteLogLine(const std::string& text) { m_Log.WriteLine(text); }

void CForeignAPDlg::LogEvent(int eventId, const CTreeEntry& entry) {
  WriteLogLine(FormatEventLine(eventId, entry, Now()));
}

void CForeignAPDlg::OnChooseLogFolder() {
  const std::string chosen = m_Services.m_ChooseFolder ? m_Services.m_ChooseFolder(m_LogFolder) : std::string();
  if (!chosen.empty()) {
    m_LogFolder = chosen;
    if (m_pAppOptions != nullptr) m_pAppOptions->m_ForeignApLogDir = chosen;
    m_pLogFileText->setText(QString::fromStdString("LogFile : " + chosen));
  }
  if (OpenLogFile() == 1) WriteLogLine(kDetectionLogHeader);
}

void CForeignAPDlg::OnOpenLog() {
  const std::string path = m_Log.GetPath();
  if (path.empty()) {
    AppMessageBox("No detection log is open: choose a log folder first.", "Open Log");
    return;
  }
  const std::string viewer = QStandardPaths::findExecutable(kLogViewerProgram).toStdString();
  if (viewer.empty()) {
    AppMessageBox(LogViewerMissingText(path), "Open Log");
    return;
  }
  // The opener runs from an argument vector, never through a shell. It hands the file to the
  // desktop's viewer and ends; its end is looked for on this thread, not waited for.
  std::vector<std::string> arguments = {viewer, path};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    AppMessageBox(LogViewerMissingText(path), "Open Log");
    return;
  }
  // Not the dialog's child: the opener is reaped whenever it ends, also after the dialog went.
  auto* watch = new QTimer(qApp);
  QPointer<CForeignAPDlg> dialog(this);
  connect(watch, &QTimer::timeout, watch, [watch, pid, dialog, path] {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) return;
    watch->stop();
    watch->deleteLater();
    const int code = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 && dialog != nullptr) AppMessageBox(LogViewerFailedText(path, code), "Open Log");
  });
  watch->start(kOpenerPollMs);
}

// ---- closing ----------------------------------------------------------------------------------------

void CForeignAPDlg::WriteBackOptions() {
  if (m_pAppOptions == nullptr) return;
  m_pAppOptions->m_ForeignApDlgOptions = m_Engine.Options().m_Options;
  m_pAppOptions->m_ForeignApScanPeriod = m_Engine.Options().m_ScanPeriod;
  m_pAppOptions->m_ForeignApLogDir = m_LogFolder;
}

void CForeignAPDlg::OnOK() {
  SaveWhitelist();
  WriteBackOptions();
  if (m_bActive) {
    hide();
    return;
  }
  CBaseDlg::OnOK();
}

void CForeignAPDlg::OnCancel() {
  if (m_bActive) {
    AppMessageBox("Foreign AP Detection is currently active - The Dialog will just be hidden and can be reopened by "
                  "selecting the 'Foreign AP' menu options",
                  "Warning");
    hide();
    return;
  }
  SaveWhitelist();
  WriteBackOptions();
  CBaseDlg::OnCancel();
}
