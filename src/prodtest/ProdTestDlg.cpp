// The production test window: its opening (the three units sorted, the session's paths and
// options), the bench's units, and its closing. The controls and the unit list are in
// ProdTestDlgControls.cpp, the commands with the device record and the calibration in
// ProdTestDlgCommands.cpp, the session log in ProdTestDlgLog.cpp, and the bench the run works on in
// ProdTestDlgBench.cpp.
#include "prodtest/ProdTestDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <ctime>

#include "app/App.h"
#include "app/MainFrame.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "prodtest/ProdTestDlgParts.h"
#include "prodtest/ProdTestLink.h"
#include "prodtest/ProdThroughputDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"

using namespace prod_test_dlg;

namespace {

constexpr unsigned kFirstQueryMs = 100;  // the first refresh of the unit list after opening

ProdFilePicker& FilePicker() {
  static ProdFilePicker picker;
  return picker;
}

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
      AppMessageBox("Selected AP's must have IP address assigned! ", "Error", EBoxIcon::kError);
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
    AppMessageBox("Repeater Under Test not found, must be named WMX2Repeater or DOBKClient ", "Error",
                  EBoxIcon::kError);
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

bool CProdTestDlg::OnInitDialog() {
  if (m_bAbort) return false;
  if (!UnitsLive()) {
    m_bAbort = true;
    Release();
    return false;
  }
  for (CAccessPoint* unit : {Unit(EProdUnit::kMaster), Unit(EProdUnit::kUut), Unit(EProdUnit::kReference)}) {
    if (unit->GetPingResults() != nullptr) {
      AppMessageBox("Please close Ping Dialog before beginning Test!", "Error", EBoxIcon::kError);
      m_bAbort = true;
      Release();
      return false;
    }
  }
  BuildControls();

  if (!m_Log.LoadPrevious(m_LogPath)) ReportLogNotRead();
  m_Log.Banner(ProdLogTime(std::time(nullptr)));
  ShowNewRuns();

  // A station's options that cannot be read are said at once, before the file is written again.
  LoadAndSaveProdTestOptions(
      ProdTestOptionsFolder(), m_OptionStore, [this](const std::string& line) { Log(line); },
      [this](const std::string& problem) {
        Log(problem, EProdLogColour::kRed);
        AppMessageBox(problem, kProgramTitle);
      });

  if (m_pOptions != nullptr) {
    ProdCalibrationBlock::Decode(m_pOptions->m_CalData.data(), m_pOptions->m_CalData.size(), m_Calibration);
  }
  Log("Loading Calibration Data from non-volatile!! ");

  m_Settings = ReadProdTestSettings(m_OptionStore);
  for (const std::string& line : ProdTestSettingsReport(m_Settings)) Log(line);
  m_pSaveLog->setChecked(m_bSaveLog);

  // The application polls fast while the test is open (the profile keeps the user's interval), and
  // the three units are queried at once.
  if (m_pOptions != nullptr) {
    m_pOptions->BeginPollOverride(static_cast<int>(kTestPollMs));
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

// ---- closing ----

void CProdTestDlg::OnClose() {
  if (m_bReleased) {
    QDialog::done(QDialog::Rejected);
    return;
  }
  Release();
  if (m_bSaveLog && !SaveSessionLog()) AppMessageBox("Problem Saving Session Log", "Error", EBoxIcon::kError);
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
    m_pOptions->EndPollOverride();
    m_bPollChanged = false;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->StartPollTimer(false);
  }
}
