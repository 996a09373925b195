// The production test window and the bench its run works on.
#include "prodtest/ProdTestDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Common/System/IpAddr.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "model/AccessPoint.h"
#include "model/AddrEntry.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/TableText.h"
#include "model/UnitSender.h"
#include "model/UnitText.h"
#include "prodtest/AddNoteDlg.h"
#include "prodtest/ProdHistory.h"
#include "prodtest/ProdTestLink.h"
#include "prodtest/ProdThroughputDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"
#include "ui/UiHost.h"

namespace {

constexpr uint8_t kMasterNodeMask = 10;    // the master's address request
constexpr uint8_t kRepeaterNodeMask = 16;  // the repeaters'
constexpr unsigned kFirstQueryMs = 100;    // the first refresh of the unit list after opening
constexpr int kColumnUnits = 57;           // column widths are in 57ths of the list's width
constexpr int kFontPoints = 11;
constexpr int kRecordMacLength = 17;       // "xx.xx.xx.xx.xx.xx" at the start of a record's name

const char* const kColumns[CProdTestDlg::kColumnCount] = {"AP Name",    "MAC",   "Mode",   "Channel",
                                                          "Signal",     "Assoc Node", "Unadj RSSI", "Noise",
                                                          "Rssi A",     "Rssi B", "Rssi C"};
const int kColumnWidths[CProdTestDlg::kColumnCount] = {7, 10, 6, 4, 4, 8, 4, 4, 4, 4, 4};

std::string Format(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

ProdFilePicker& FilePicker() {
  static ProdFilePicker picker;
  return picker;
}

std::array<uint8_t, 6> MacBytes(const CAccessPoint* unit) {
  std::array<uint8_t, 6> mac{};
  const CHostIntf* first = unit != nullptr ? unit->GetFirstInterface() : nullptr;
  if (first != nullptr) std::copy(first->GetMac().Bytes(), first->GetMac().Bytes() + 6, mac.begin());
  return mac;
}
std::string ColonMac(const CAccessPoint* unit) { return FormatMac(MacBytes(unit).data()); }
std::string DottedMac(const CAccessPoint* unit) { return FormatMacDotted(MacBytes(unit).data()); }

std::string LocalTime(std::time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
  return text;
}

QColor ToQColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

CProdTestDlg* g_OpenTest = nullptr;  // the modal test window while it runs

}  // namespace

void SetProdFilePicker(ProdFilePicker picker) { FilePicker() = std::move(picker); }

std::string PickProdFile(QWidget* owner, const std::string& title, const std::string& initial,
                         const std::string& filter) {
  if (FilePicker()) return FilePicker()(owner, title, initial, filter);
  return QFileDialog::getOpenFileName(owner, QString::fromStdString(title), QString::fromStdString(initial),
                                      QString::fromStdString(filter))
      .toStdString();
}

const std::shared_ptr<CProdTestLink>& ProdTestLinkInstance() {
  // The hooks run while the document applies a reply; the window's work (which may write files or
  // show a box) follows once that is done, from the event queue.
  static const std::shared_ptr<CProdTestLink> link = CProdTestLink::Create([](std::function<void()> action) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, std::move(action), Qt::QueuedConnection);
    }
  });
  return link;
}

CProdTestDlg* CProdTestDlg::OpenInstance() { return g_OpenTest; }

CProdTestDlg::CProdTestDlg(const std::vector<CAccessPoint*>& units, QWidget* parent, CAppOptions* options)
    : QDialog(parent), m_pOptions(options) {
  if (m_pOptions == nullptr) {
    if (CApp* app = CApp::Instance()) m_pOptions = &app->Options();
  }
  setWindowTitle("Production Test");
  CAccessPoint* master = nullptr;
  CAccessPoint* uut = nullptr;
  CAccessPoint* reference = nullptr;
  for (CAccessPoint* unit : units) {
    if (unit->HasZeroIp()) {
      AppMessageBox("Selected AP's must have IP address assigned! ", "Error");
      m_bAbort = true;
      return;
    }
    const std::string name = unit->GetName();
    if (unit->IsMaster()) {
      master = unit;
    } else if (name == "WMX2Repeater" || name == "DOBKClient") {
      uut = unit;
    } else {
      reference = unit;
    }
  }
  if (master == nullptr || uut == nullptr || reference == nullptr) {
    AppMessageBox("Repeater Under Test not found, must be named WMX2Repeater or DOBKClient ", "Error");
    m_bAbort = true;
    return;
  }
  m_Master = CUnitRef(master);
  m_Uut = CUnitRef(uut);
  m_Reference = CUnitRef(reference);
  for (CAccessPoint* unit : {master, uut, reference}) unit->m_prodTest = this;
  m_RecordPath = RecordDir() + "/" + DottedMac(uut) + "_Production_Test_Record_000.csv";
  BuildPaths();
  TakeIperfSettings();
  m_bSaveLog = true;
}

CProdTestDlg::~CProdTestDlg() {
  Release();
  if (g_OpenTest == this) g_OpenTest = nullptr;
}

std::string CProdTestDlg::RecordDir() const { return ProdRecordFolder(m_pOptions != nullptr ? m_pOptions->m_RecordDir : ""); }

void CProdTestDlg::BuildPaths() {
  const CAccessPoint* uut = m_Uut.Get();
  if (uut == nullptr) return;
  m_LogPath = RecordDir() + "/" + DottedMac(uut) + "_Production_Test_Log.rtf";
  if (m_pLogPath != nullptr) m_pLogPath->setText(QString::fromStdString(m_LogPath));
}

void CProdTestDlg::TakeIperfSettings() {
  if (m_pOptions == nullptr) return;
  m_IperfServer = m_pOptions->m_Iperf3ServerAddr;
  m_IperfExe = m_pOptions->m_Iperf3Dir;
  m_IperfOptions = m_pOptions->m_Iperf3Options;
}

CAccessPoint* CProdTestDlg::Unit(EProdUnit which) const {
  switch (which) {
    case EProdUnit::kMaster: return m_Master.Get();
    case EProdUnit::kUut: return m_Uut.Get();
    default: return m_Reference.Get();
  }
}

bool CProdTestDlg::UnitsLive() const {
  return m_Master.Get() != nullptr && m_Uut.Get() != nullptr && m_Reference.Get() != nullptr;
}

QPushButton* CProdTestDlg::GetButton(int id) const {
  const auto it = m_Buttons.find(id);
  return it != m_Buttons.end() ? it->second : nullptr;
}

void CProdTestDlg::BuildControls() {
  QFont font("Courier", kFontPoints);
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  m_pList = new QTreeWidget(this);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setColumnCount(kColumnCount);
  QStringList headers;
  for (const char* column : kColumns) headers << column;
  m_pList->setHeaderLabels(headers);
  m_pList->setMinimumSize(900, 130);
  for (int c = 0; c < kColumnCount; ++c) m_pList->setColumnWidth(c, m_pList->minimumWidth() * kColumnWidths[c] / kColumnUnits);
  layout->addWidget(m_pList);

  m_pLogView = new QTextEdit(this);
  m_pLogView->setReadOnly(true);
  m_pLogView->setMinimumHeight(300);
  layout->addWidget(m_pLogView, 1);

  const auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setAutoDefault(false);
    m_Buttons[id] = b;
    return b;
  };
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(new QLabel("Log file", this));
  m_pLogPath = new QLineEdit(QString::fromStdString(m_LogPath), this);
  m_pLogPath->setReadOnly(true);
  logRow->addWidget(m_pLogPath, 1);
  m_pSaveLog = new QCheckBox("Save log", this);
  m_pSaveLog->setChecked(m_bSaveLog);
  logRow->addWidget(m_pSaveLog);
  logRow->addWidget(button(kIdChooseLog, "Log File..."));
  logRow->addWidget(button(kIdSaveLogNow, "Save Log"));
  logRow->addWidget(button(kIdAddNote, "Add Note"));
  layout->addLayout(logRow);

  auto* commandRow = new QHBoxLayout;
  commandRow->addWidget(button(kIdStart, "Start"));
  commandRow->addWidget(button(kIdStop, "Stop"));
  m_pChannel = new QComboBox(this);
  const auto addChannels = [this](int first, int last, int step) {
    for (int channel = first; channel <= last; channel += step) m_pChannel->addItem(QString::number(channel), channel);
  };
  addChannels(1, 11, 1);
  addChannels(40, 64, 4);
  addChannels(100, 140, 4);
  addChannels(149, 165, 4);
  commandRow->addWidget(m_pChannel);
  commandRow->addWidget(button(kIdSetChannel, "Set Channel"));
  commandRow->addWidget(button(kIdRecordFile, "Record File..."));
  commandRow->addWidget(button(kIdCalibrate, "Calibrate"));
  commandRow->addWidget(button(kIdSettings, "Settings"));
  commandRow->addWidget(button(kIdHistory, "History"));
  commandRow->addStretch(1);
  commandRow->addWidget(button(kIdClose, "Close"));
  QPushButton* ok = button(0, "OK");
  m_Buttons.erase(0);
  commandRow->addWidget(ok);
  layout->addLayout(commandRow);

  connect(GetButton(kIdStart), &QPushButton::clicked, this, [this] { OnStartTest(); });
  connect(GetButton(kIdStop), &QPushButton::clicked, this, [this] { OnStopTest(); });
  connect(GetButton(kIdSetChannel), &QPushButton::clicked, this, [this] { OnSetChannel(); });
  connect(GetButton(kIdRecordFile), &QPushButton::clicked, this, [this] { OnChooseRecordFile(); });
  connect(GetButton(kIdCalibrate), &QPushButton::clicked, this, [this] { OnCalibrate(); });
  connect(GetButton(kIdSettings), &QPushButton::clicked, this, [this] { OnSettings(); });
  connect(GetButton(kIdHistory), &QPushButton::clicked, this, [this] { OnShowHistory(); });
  connect(GetButton(kIdChooseLog), &QPushButton::clicked, this, [this] { OnChooseLogFile(); });
  connect(GetButton(kIdSaveLogNow), &QPushButton::clicked, this, [this] { OnSaveLog(); });
  connect(GetButton(kIdAddNote), &QPushButton::clicked, this, [this] { OnAddNote(); });
  connect(GetButton(kIdClose), &QPushButton::clicked, this, [this] { OnClose(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pSaveLog, &QCheckBox::clicked, this, [this] { OnToggleSaveLog(); });
}

bool CProdTestDlg::OnInitDialog() {
  if (m_bAbort) return false;
  if (!UnitsLive()) {
    m_bAbort = true;
    Release();
    return false;
  }
  for (CAccessPoint* unit : {Unit(EProdUnit::kMaster), Unit(EProdUnit::kUut), Unit(EProdUnit::kReference)}) {
    if (unit->GetPingResults() != nullptr) {
      AppMessageBox("Please close Ping Dialog before beginning Test!", "Error");
      m_bAbort = true;
      Release();
      return false;
    }
  }
  BuildControls();

  m_Log.LoadPrevious(m_LogPath);
  m_Log.Banner(ProdLogTime(std::time(nullptr)));
  ShowNewRuns();

  LoadAndSaveProdTestOptions(ProdTestOptionsFolder(), m_OptionStore, [this](const std::string& line) { Log(line); });

  if (m_pOptions != nullptr) {
    ProdCalibrationBlock::Decode(m_pOptions->m_CalData.data(), m_pOptions->m_CalData.size(), m_Calibration);
  }
  Log("Loading Calibration Data from non-volatile!! ");

  m_Settings = ReadProdTestSettings(m_OptionStore);
  for (const std::string& line : ProdTestSettingsReport(m_Settings)) Log(line);
  m_pSaveLog->setChecked(m_bSaveLog);

  // The application polls fast while the test is open, and the three units are queried at once.
  if (m_pOptions != nullptr) {
    m_SavedPoll = m_pOptions->m_ScanTimeout;
    m_pOptions->m_ScanTimeout = static_cast<int>(kTestPollMs);
    m_bPollChanged = true;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->StartPollTimer(false);
  }
  m_Link = ProdTestLinkInstance();
  ProdTestEvents events;
  events.unitUpdate = [this](EProdUnit unit) { OnUnitUpdate(unit); };
  events.pingResponse = [this](EProdUnit unit, uint32_t sequence) { OnPingResponse(unit, sequence); };
  events.channelChanged = [this](EProdUnit unit, uint16_t status) { OnChannelChanged(unit, status); };
  m_Link->Attach(std::move(events), m_Master, m_Uut, m_Reference);
  g_OpenTest = this;
  QueryUnits();
  ArmTimer(kQueryTimer, kFirstQueryMs);

  m_bRecordLoaded = LoadDeviceRecord();
  Log(Unit(EProdUnit::kUut)->IsBridgeClass() ? "Unit under test is detected as an DOBK."
                                              : "Unit under test is detected as an WMX2.");

  GetButton(kIdCalibrate)->setEnabled(true);
  m_bCalibrationValid = IsCalibrationValid();
  UpdateStartButton();
  GetButton(kIdStop)->setEnabled(false);
  if (m_bCalibrationValid) {
    Log("Loaded Calibration Data:");
    PrintCalibration();
  } else if (m_Calibration.numChannels != 0) {
    Log("Previous Calibration Data does not match current Configuration, Must Redo Calibration!!\n",
        EProdLogColour::kRed);
  } else {
    Log("No Calibration Data found must do a Calibration First!!\n", EProdLogColour::kRed);
  }

  Log("Throughput test - Iperf Settings");
  Log(Format(" Server IP address       - %s", m_IperfServer.c_str()));
  Log(Format(" Iperf3 exe location     - %s", m_IperfExe.c_str()));
  Log(Format(" Iperf3 option string    - \"%s\"\n", m_IperfOptions.c_str()));
  Log(Format("Please ensure Iperf3 server is running on IP (%s) before starting test.\nUse command \"iperf3 -s\"\n",
             m_IperfServer.c_str()),
      EProdLogColour::kBlue, 14);
  AutoSaveLog();
  m_bInitDone = true;
  if (m_bEndAfterInit) {
    m_bAbort = true;
    Release();
    return false;
  }
  return true;
}

int CProdTestDlg::DoModal() {
  if (!OnInitDialog()) {
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return exec();
}

// ---- the device record and the calibration ----

bool CProdTestDlg::LoadDeviceRecord() {
  const CAccessPoint* uut = m_Uut.Get();
  if (uut == nullptr) return false;
  const std::string dotted = DottedMac(uut);
  const std::string file = dotted + "_Production_Test_Record_XXX.csv";
  const ProdRecordLookup lookup = FindLatestRecord(RecordDir(), dotted);
  if (!lookup.found) {
    Log(Format("Could not find Production Test Record for Device Under Test\n File - %s", file.c_str()) +
            "\nPlease set correct directory in the Settings. ",
        EProdLogColour::kRed);
    m_bRecordLoaded = false;
    return false;
  }
  m_RecordPath = lookup.path;
  ProdDeviceRecord record;
  std::string message;
  const int code = ReadProdRecord(m_RecordPath, ColonMac(uut), record, message);
  if (code == 0) {
    m_bRecordLoaded = true;
    const std::string product = uut->m_product;
    if (record.productNum != product) {
      const std::string text =
          Format("The Product Number in the Device Record File (%s) does not match with the Unit under test (%s). File - ",
                 record.productNum.c_str(), product.c_str()) +
          file + "\nPlease check the configuration and the file";
      Log(text, EProdLogColour::kRed);
      AppMessageBox(text, "Error");
      if (m_bInitDone) {
        Finish(QDialog::Rejected);
      } else {
        m_bEndAfterInit = true;
      }
    }
    m_Device = record;
    Log(Format("Loaded Production Test Record for Unit under Test\n     from (%s)\n Mac        - %s\n CPU Serial - %s\n "
               "Radio Serial - %s\n Assembly Revision - %s\n Product Number - %s\n Rework Flags - %x\n Rework Notes  -%s\n",
               m_RecordPath.c_str(), ColonMac(uut).c_str(), m_Device.cpuSerial.c_str(), m_Device.radioSerial.c_str(),
               m_Device.assemblyRev.c_str(), m_Device.productNum.c_str(), static_cast<unsigned>(m_Device.reworkFlags),
               m_Device.reworkNotes.c_str()));
    m_TestRun = lookup.lastRun;
    return true;
  }
  if (code == 2 || code == 3 || code == 4) {
    const std::string text = message + "\n Please check the directory and file and try again!!" + "\n File - " + m_RecordPath;
    Log(text, EProdLogColour::kRed);
    AppMessageBox(text, "Error");
    if (m_bInitDone) {
      Finish(QDialog::Rejected);
    } else {
      m_bEndAfterInit = true;
    }
  } else if (code == 6) {
    Log(Format("Could not open Production Test Record for Device Under Test\n File - %s", file.c_str()) +
            "\nPlease set correct directory in the Settings. ",
        EProdLogColour::kRed);
  } else {
    Log(message + "\n Please check the directory and file and try again!!", EProdLogColour::kRed);
  }
  m_bRecordLoaded = false;
  return false;
}

bool CProdTestDlg::IsCalibrationValid() const {
  return ::IsCalibrationValid(m_Calibration, m_Settings, MacBytes(m_Master.Get()), MacBytes(m_Reference.Get()));
}

void CProdTestDlg::PrintCalibration() {
  Log(Format("Reference Master %s", FormatMac(m_Calibration.masterMac.data()).c_str()));
  Log(Format("Reference Repeater %s", FormatMac(m_Calibration.referenceMac.data()).c_str()));
  Log(Format("Calibration Date %s", LocalTime(static_cast<std::time_t>(m_Calibration.time)).c_str()));
  Log(Format("Num of Channels %d", static_cast<int>(m_Calibration.numChannels)));
  const int count = std::clamp(static_cast<int>(m_Calibration.numChannels), 0, static_cast<int>(kMaxTestChannels));
  for (int i = 0; i < count; ++i) {
    const ProdCalibrationChannel& c = m_Calibration.channels[i];
    Log(Format("Calibration Channel %d", static_cast<int>(c.channel)));
    Log(Format("  from master values   a:%d b:%d c:%d", c.master[0], c.master[1], c.master[2]));
    Log(Format("  from repeater values a:%d b:%d c:%d", c.reference[0], c.reference[1], c.reference[2]));
  }
  Log("");
}

void CProdTestDlg::UpdateStartButton() {
  if (QPushButton* start = GetButton(kIdStart)) start->setEnabled(m_bRecordLoaded && m_bCalibrationValid);
}

// ---- the unit list ----

void CProdTestDlg::InsertUnitRow(CAccessPoint* unit, const CAddrEntry* entry) {
  auto* item = new QTreeWidgetItem(m_pList);
  for (int c = 0; c < kColumnCount; ++c) item->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
  if (unit == nullptr) {
    for (int c = 0; c < 5; ++c) item->setText(c, "-");
  }
  UpdateUnitRow(m_pList->topLevelItemCount() - 1, unit, entry);
}

void CProdTestDlg::UpdateUnitRow(int row, CAccessPoint* unit, const CAddrEntry* entry) {
  QTreeWidgetItem* item = m_pList->topLevelItem(row);
  if (item == nullptr) return;
  if (unit != nullptr) {
    item->setText(0, QString::fromStdString(unit->GetName()));
    item->setText(1, QString::fromStdString(ColonMac(unit)));
    item->setText(2, QString::fromStdString(unit->GetModeText()));
    item->setText(3, QString::number(unit->m_channel));
    item->setText(4, unit->IsChildMode() ? QString::number(unit->GetRssiDbm()) : QString());
  }
  if (entry != nullptr) {
    const CAccessPoint* seen = entry->GetAccessPoint();
    item->setText(5, seen != nullptr ? QString::fromStdString(seen->GetDisplayName()) : QString());
    item->setText(6, QString::number(static_cast<int8_t>(entry->m_tlv15)));
    item->setText(7, QString::number(static_cast<int8_t>(entry->m_tlv16)));
    item->setText(8, QString::number(entry->m_tlv59));
    item->setText(9, QString::number(entry->m_tlv60));
    item->setText(10, QString::number(entry->m_tlv61));
  }
}

void CProdTestDlg::RefreshUnitList() {
  if (m_pList == nullptr || m_bReleased || !UnitsLive()) return;
  CAccessPoint* master = Unit(EProdUnit::kMaster);
  CAccessPoint* const others[] = {Unit(EProdUnit::kReference), Unit(EProdUnit::kUut)};
  if (m_pList->topLevelItemCount() != 4) {
    m_pList->clear();
    m_RowUnits = {};
    size_t made = 0;
    master->m_addrTable.ForEach([&](CAddrEntry& entry) {
      CAccessPoint* seen = entry.GetAccessPoint();
      if (made >= m_RowUnits.size() || seen == nullptr) return;
      m_RowUnits[made] = CUnitRef(seen);
      InsertUnitRow(made == 0 ? master : nullptr, &entry);
      ++made;
    });
    for (CAccessPoint* unit : others) {
      bool any = false;
      unit->m_addrTable.ForEach([&](CAddrEntry& entry) {
        if (entry.GetAccessPoint() != master) return;
        InsertUnitRow(unit, &entry);
        any = true;
      });
      if (!any) InsertUnitRow(unit, nullptr);
    }
    return;
  }
  for (int row = 0; row < 2; ++row) {
    bool found = false;
    master->m_addrTable.ForEach([&](CAddrEntry& entry) {
      if (found || !m_RowUnits[row].Names(entry.GetAccessPoint())) return;
      UpdateUnitRow(row, row == 0 ? master : nullptr, &entry);
      found = true;
    });
    if (!found && row == 0) UpdateUnitRow(row, master, nullptr);
  }
  int row = 2;
  for (CAccessPoint* unit : others) {
    bool found = false;
    unit->m_addrTable.ForEach([&](CAddrEntry& entry) {
      if (found || entry.GetAccessPoint() != master) return;
      UpdateUnitRow(row, unit, &entry);
      found = true;
    });
    if (!found) UpdateUnitRow(row, unit, nullptr);
    ++row;
  }
}

// ---- commands ----

void CProdTestDlg::SetRunning(bool running) {
  // Calibrate too: a calibration started under a run would replace it and leave its iperf3 and
  // timers behind.
  m_bRunning = running;
  for (int id : {kIdSetChannel, kIdStart, kIdSettings, kIdAddNote, kIdCalibrate}) GetButton(id)->setEnabled(!running);
  if (!running) UpdateStartButton();
  GetButton(kIdStop)->setEnabled(running);
}

void CProdTestDlg::OnStartTest() {
  if (m_bReleased || !m_bRecordLoaded || !m_bCalibrationValid || !UnitsLive()) return;
  if (m_IperfServer.empty() || m_IperfExe.empty()) {
    AppMessageBox("Please check/update Iperf Settings before starting the Test", "Error");
  }
  SetRunning(true);
  ++m_TestRun;
  ProdIperfSettings iperf{m_IperfExe, m_IperfOptions, m_IperfServer, RecordDir()};
  IProdTestBench& bench = *this;
  m_Run = std::make_unique<CProdTestRun>(bench, m_Settings, m_Calibration, iperf);
  m_Run->SetDeviceRecord(m_Device);
  m_Run->Start(m_TestRun);
}

void CProdTestDlg::OnStopTest() {
  ++m_IperfGeneration;
  m_Iperf.Kill();
  if (m_Run) {
    m_Run->Stop();
  } else {
    ArmTimer(kQueryTimer, m_Settings.queryUpdate);
    StopTimer(kPingTimer);
  }
  SetRunning(false);
}

void CProdTestDlg::OnSetChannel() {
  const int channel = m_pChannel->currentData().toInt();
  Log(Format("Set new channel %d", channel));
  ChangeChannel(static_cast<uint8_t>(channel));
}

void CProdTestDlg::OnChooseRecordFile() {
  const std::string chosen =
      PickProdFile(this, "Production Test Rec File", m_RecordPath, "CSV Files (*.csv);;AllFiles(*.*) (*)");
  if (chosen.empty()) return;
  const size_t slash = chosen.rfind('/');
  const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  // A record of another unit is passed over without a word.
  if (m_bReleased || !UnitsLive() || name.compare(0, kRecordMacLength, DottedMac(m_Uut.Get())) != 0) return;
  if (m_pOptions != nullptr) m_pOptions->m_RecordDir = slash == std::string::npos ? "." : chosen.substr(0, slash);
  m_bRecordLoaded = LoadDeviceRecord();
  UpdateStartButton();
}

void CProdTestDlg::OnCalibrate() {
  // Never during a run (the button is off then): a calibration replaces the run.
  if (m_bReleased || !UnitsLive() || m_bRunning) return;
  ProdCalibrationSetup setup;
  setup.masterMac = MacBytes(m_Master.Get());
  setup.referenceMac = MacBytes(m_Reference.Get());
  setup.uutMac = MacBytes(m_Uut.Get());
  for (unsigned i = 0; i < m_Settings.numChannels && i < kMaxTestChannels; ++i) setup.channels.push_back(m_Settings.channels[i]);
  setup.recordDir = RecordDir();
  IProdCalibrationHost& host = *this;
  CProdCalibrationDlg calibration(host, std::move(setup), this);
  m_pCalibration = &calibration;
  const int result = calibration.exec();
  m_pCalibration = nullptr;
  if (m_bReleased) return;
  if (result == QDialog::Accepted) {
    if (calibration.GetStatus() != CProdCalibrationDlg::kStatusCompleted) {
      OnStopTest();
      m_bCalibrationValid = false;
      UpdateStartButton();
      Log("\n\nCalibration Data Procedure not completed successfully, Please Try Again!\n\n", EProdLogColour::kRed);
    } else {
      m_Calibration = calibration.GetBlock();
      Log("Saving Calibration Data to registry\n");
      if (m_pOptions != nullptr) {
        const auto bytes = m_Calibration.Encode();
        std::copy(bytes.begin(), bytes.end(), m_pOptions->m_CalData.begin());
      }
      m_bCalibrationValid = true;
      UpdateStartButton();
      PrintCalibration();
      Log("Calibration Data loaded, may now begin testing \n");
    }
  }
  AutoSaveLog();
}

void CProdTestDlg::StartCalibrationRun() {
  if (m_bReleased) return;
  ProdIperfSettings iperf{m_IperfExe, m_IperfOptions, m_IperfServer, RecordDir()};
  IProdTestBench& bench = *this;
  m_Run = std::make_unique<CProdTestRun>(bench, m_Settings, m_Calibration, iperf);
  m_Run->StartCalibration();
}

void CProdTestDlg::CalibrationProgress(unsigned channelIndex) {
  if (m_pCalibration != nullptr) m_pCalibration->OnRunProgress(channelIndex);
}

void CProdTestDlg::CalibrationFinished(const std::vector<ProdRssiRecord>& readings) {
  if (m_pCalibration != nullptr) m_pCalibration->OnRunFinished(readings);
}

void CProdTestDlg::CalibrationFailed() {
  if (m_pCalibration != nullptr) m_pCalibration->OnRunFailed();
}

void CProdTestDlg::OnShowHistory() {
  if (m_bReleased || !UnitsLive()) return;
  // The window's calibration is the application's (or the one just completed and stored there).
  CProdHistory history(MacBytes(m_Uut.Get()), RecordDir(), m_Calibration, this);
  history.DoModal();
}

void CProdTestDlg::OnSettings() {
  if (m_bReleased || !UnitsLive()) return;
  CProdThroughput settings(m_pOptions, m_Uut.Get()->GetIp().ToString(), DottedMac(m_Uut.Get()), this);
  const int result = settings.exec();
  if (m_bReleased) return;  // the units went while the settings were open
  if (result == QDialog::Accepted) {
    TakeIperfSettings();
    Log("Production Test Settings Changed");
    Log(Format(" Prod Test Directory       - %s", RecordDir().c_str()));
    Log(Format(" Server IP address       - %s", m_IperfServer.c_str()));
    Log(Format(" Iperf3 exe location     - %s", m_IperfExe.c_str()));
    Log(Format(" Iperf3 option string    - \"%s\"\n", m_IperfOptions.c_str()));
    m_bRecordLoaded = LoadDeviceRecord();
    if (m_bReleased) return;  // the record ended the dialog
    UpdateStartButton();
    BuildPaths();
  }
  AutoSaveLog();
}

void CProdTestDlg::OnClose() {
  if (m_bReleased) {
    QDialog::done(QDialog::Rejected);
    return;
  }
  Release();
  if (m_bSaveLog && !SaveSessionLog()) AppMessageBox("Problem Saving Session Log", "Error");
  QDialog::done(QDialog::Rejected);
}

void CProdTestDlg::OnOK() { Finish(QDialog::Accepted); }

void CProdTestDlg::OnUnitsRemoved() {
  if (m_bReleased) return;
  Log("\nThe units were removed from the program: the test ends.\n", EProdLogColour::kRed);
  if (m_bRunning && m_Run) {
    ++m_IperfGeneration;
    m_Iperf.Kill();
    m_Run->Stop();
    SetRunning(false);
  }
  // A calibration window open over this one ends first; its caller finds this window released.
  if (m_pCalibration != nullptr) m_pCalibration->OnClose();
  Release();
  // Saved as Close saves it. A failure is reported like any other, but its box waits until the
  // removal is over: a box now would run an event loop while the document is in the middle of
  // clearing.
  if (m_bSaveLog) {
    Log("\nEnd Test Log ");
    if (!m_Log.WriteFile(m_LogPath)) ReportLogNotSaved(true);
  }
  QDialog::done(QDialog::Rejected);
}

void CProdTestDlg::Finish(int result) {
  Release();
  QDialog::done(result);
}

void CProdTestDlg::Release() {
  if (m_bReleased) return;
  m_bReleased = true;
  // The iperf3 child goes first: its end must find nothing to continue.
  ++m_IperfGeneration;
  m_Iperf.Kill();
  for (auto& [id, timer] : m_Timers) timer->stop();
  if (m_Link) m_Link->Detach();
  // Only the records that still live are told (through their handles).
  for (const CUnitRef* ref : {&m_Master, &m_Uut, &m_Reference}) {
    CAccessPoint* unit = ref->Get();
    if (unit != nullptr && unit->m_prodTest == this) unit->m_prodTest = nullptr;
  }
  if (g_OpenTest == this) g_OpenTest = nullptr;
  if (m_bPollChanged && m_pOptions != nullptr) {
    m_pOptions->m_ScanTimeout = m_SavedPoll;
    m_bPollChanged = false;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->StartPollTimer(false);
  }
}

// ---- the session log ----

void CProdTestDlg::Log(const std::string& text, EProdLogColour colour, int size) {
  ProdLogPiece piece;
  piece.text = text;
  piece.colour = colour;
  piece.size = size;
  Log(piece);
}

void CProdTestDlg::Log(const ProdLogPiece& piece) {
  m_Log.Append(piece);
  ShowNewRuns();
}

void CProdTestDlg::ShowNewRuns() {
  const std::vector<SRtfRun>& runs = m_Log.Runs();
  if (m_pLogView == nullptr) return;
  QTextCursor cursor(m_pLogView->document());
  cursor.movePosition(QTextCursor::End);
  for (; m_RunsShown < runs.size(); ++m_RunsShown) {
    const SRtfRun& run = runs[m_RunsShown];
    QTextCharFormat format;
    format.setForeground(ToQColor(run.m_Colour));
    format.setFontPointSize(run.m_HalfPoints > 0 ? run.m_HalfPoints / 2.0 : kFontPoints);
    format.setFontWeight(run.m_Bold ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(run.m_Underline);
    cursor.insertText(QString::fromStdString(run.m_Text), format);
  }
  // The newest lines stay in view.
  m_pLogView->verticalScrollBar()->setValue(m_pLogView->verticalScrollBar()->maximum());
}

std::string CProdTestDlg::GetLogText() const {
  std::string text;
  for (const SRtfRun& run : m_Log.Runs()) text += run.m_Text;
  return text;
}

bool CProdTestDlg::AutoSaveLog() {
  if (!m_bSaveLog) return true;
  if (m_Log.WriteFile(m_LogPath)) return true;
  ReportLogNotSaved(false);
  return false;
}

void CProdTestDlg::ReportLogNotSaved(bool later) {
  const std::string text = Format("Not able create/save log file to %s. \nCheck Current Directory", m_LogPath.c_str());
  if (!later) {
    AppMessageBox(text + "!", kProgramTitle);
  } else if (IUiHost* host = UiHost()) {
    host->QueueMessage(text + "!");  // the frame's boxes, one at a time, from its own event loop
  } else {
    QTimer::singleShot(0, qApp, [box = text + "!"] { AppMessageBox(box, kProgramTitle); });
  }
  Log("\n" + text + " or update folder in 'Settings' dialog.\n", EProdLogColour::kRed);
}

bool CProdTestDlg::SaveSessionLog() {
  if (!m_bSaveLog) return true;
  Log("\nEnd Test Log ");
  return AutoSaveLog();
}

bool CProdTestDlg::OnSaveLog() { return SaveSessionLog(); }

void CProdTestDlg::SetSaveLog(bool on) {
  if (m_pSaveLog != nullptr) m_pSaveLog->setChecked(on);
  OnToggleSaveLog();
}

void CProdTestDlg::OnToggleSaveLog() {
  m_bSaveLog = m_pSaveLog != nullptr && m_pSaveLog->isChecked();
  if (m_bSaveLog) {
    Log(Format("Setting changed to save output log file (%s)", m_LogPath.c_str()));
  } else {
    Log("Setting changed to Not save output log file !!");
  }
}

void CProdTestDlg::OnChooseLogFile() {
  const std::string chosen = PickProdFile(this, "Production Test Log File", m_LogPath, "RTF Files (*.rtf);;AllFiles(*.*) (*)");
  if (chosen.empty()) return;
  m_LogPath = chosen;
  m_pLogPath->setText(QString::fromStdString(m_LogPath));
}

void CProdTestDlg::OnAddNote() {
  CAddNoteDlg note(this);
  if (note.exec() != QDialog::Accepted) return;
  Log(Format("Added Note on %s", LocalTime(std::time(nullptr)).c_str()), EProdLogColour::kBlue);
  const std::string dashes(83, '-');
  Log(dashes);
  Log(note.GetNote());
  Log(dashes + "\n");
}

// ---- the document's events for the three units ----

void CProdTestDlg::OnUnitUpdate(EProdUnit unit) {
  RefreshUnitList();
  if (m_Run) m_Run->OnUnitUpdate(unit);
}

void CProdTestDlg::OnPingResponse(EProdUnit unit, uint32_t sequence) {
  if (m_Run) m_Run->OnPingResponse(unit, sequence);
}

void CProdTestDlg::OnChannelChanged(EProdUnit unit, uint16_t status) {
  Log(Format("Production Test : Channel Change completed - status %i", static_cast<int>(status)));
  if (m_Run) m_Run->OnChannelChanged(unit, status);
}

void CProdTestDlg::OnTimer(int id) {
  if (m_bReleased) return;
  if (id == kQueryTimer) {
    StopTimer(kQueryTimer);
    RefreshUnitList();
    QueryUnits();
    ArmTimer(kQueryTimer, m_Settings.queryUpdate);
    return;
  }
  if (id == kStepTimer) RefreshUnitList();
  if (m_Run) {
    m_Run->OnTimer(id);
  } else {
    StopTimer(id);
  }
}

// ---- the bench ----

void CProdTestDlg::ChangeChannel(uint8_t channel) {
  const IUiHost* host = UiHost();
  CAccessPoint* master = m_Master.Get();
  if (host == nullptr || host->NetworkManager() == nullptr || master == nullptr) return;
  CUnitSender(*host->NetworkManager()).SendChangeChannel(*master, {channel, 0, 0, 1});
}

void CProdTestDlg::QueryUnits() {
  const IUiHost* host = UiHost();
  if (host == nullptr || host->NetworkManager() == nullptr || !UnitsLive()) return;
  CUnitSender sender(*host->NetworkManager());
  sender.SendAddrRequestFull(*Unit(EProdUnit::kMaster), kMasterNodeMask);
  sender.SendAddrRequestFull(*Unit(EProdUnit::kUut), kRepeaterNodeMask);
  sender.SendAddrRequestFull(*Unit(EProdUnit::kReference), kRepeaterNodeMask);
}

void CProdTestDlg::SendPing(EProdUnit repeater, uint32_t sequence) {
  const IUiHost* host = UiHost();
  CAccessPoint* unit = Unit(repeater);
  if (host == nullptr || host->NetworkManager() == nullptr || unit == nullptr) return;
  // The repeater's number names the ping: 1 the unit under test, 2 the reference.
  const uint32_t number = repeater == EProdUnit::kUut ? 1 : 2;
  CUnitSender(*host->NetworkManager()).SendPing(*unit, number, sequence, 0, true);
}

void CProdTestDlg::ArmTimer(int id, unsigned ms) {
  if (m_bReleased) return;
  QTimer*& timer = m_Timers[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(static_cast<int>(ms));
}

void CProdTestDlg::StopTimer(int id) {
  const auto it = m_Timers.find(id);
  if (it != m_Timers.end()) it->second->stop();
}

ProdUnitView CProdTestDlg::ReadUnit(EProdUnit which) {
  // A value copy of what the run needs, taken here on the thread that owns the record.
  ProdUnitView view;
  CAccessPoint* unit = Unit(which);
  if (unit == nullptr) return view;
  view.unit = unit;
  view.name = unit->GetDisplayName();
  view.ownRssi = unit->GetRssiDbm();
  view.channel = unit->m_channel;
  view.dobk = unit->IsBridgeClass();
  view.dottedMac = DottedMac(unit);
  view.colonMac = ColonMac(unit);
  unit->m_addrTable.ForEach([&](CAddrEntry& entry) {
    ProdTableEntry e;
    e.seen = entry.GetAccessPoint();
    e.unadjRssi = static_cast<int8_t>(entry.m_tlv15);
    e.noiseFloor = static_cast<int8_t>(entry.m_tlv16);
    e.a = entry.m_tlv59;
    e.b = entry.m_tlv60;
    e.c = entry.m_tlv61;
    view.table.push_back(e);
  });
  return view;
}

void CProdTestDlg::StartIperf(const std::vector<std::string>& arguments) {
  const uint64_t generation = ++m_IperfGeneration;
  // The end is handed to this thread; one meant for an earlier start, or for a dialog that has
  // gone, is dropped (the dialog kills the run before it goes, and a killed run reports nothing).
  auto done = [this, generation](const IperfExit& exit) {
    m_UiQueue.Post([this, generation, exit] {
      if (generation == m_IperfGeneration && m_Run && !m_bReleased) m_Run->OnIperfEnded(exit);
    });
  };
  m_Iperf.Kill();
  if (!m_Iperf.Start(arguments, done)) {
    IperfExit busy;
    busy.error = "an earlier iperf3 run has not ended";
    done(busy);
  }
}

void CProdTestDlg::RunEnded(ProdTestState state) {
  ++m_EndedRuns;
  m_LastEnd = state;
  SetRunning(false);
  AutoSaveLog();
}

void CProdTestDlg::ShowWriteError(const std::string& text) { AppMessageBox(text, "Write Error"); }
