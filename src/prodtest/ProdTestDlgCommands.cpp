// The production test window's commands: start and stop, the channel, the record file, the
// calibration, the history and the settings; and the device record and the calibration they rest on.
#include "prodtest/ProdTestDlg.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <ctime>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "prodtest/ProdHistory.h"
#include "prodtest/ProdTestDlgParts.h"
#include "prodtest/ProdThroughputDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

using namespace prod_test_dlg;

namespace {

constexpr int kRecordMacLength = 17;       // "xx.xx.xx.xx.xx.xx" at the start of a record's name
// Where the application keeps the calibration block in the profile.
constexpr const char* kCalDataSection = "prodtest";
constexpr const char* kCalDataKey = "cal_data";

}  // namespace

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
      EndForRecordProblem(text);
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
    EndForRecordProblem(text);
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

void CProdTestDlg::EndForRecordProblem(const std::string& text) {
  Log(text, EProdLogColour::kRed);
  AppMessageBox(text, "Error", EBoxIcon::kError);
  if (m_bInitDone) {
    Finish(QDialog::Rejected);
  } else {
    m_bEndAfterInit = true;
  }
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
  // Never during a run: a second start would replace the run in the middle of a step.
  if (QPushButton* start = GetButton(kIdStart)) start->setEnabled(m_bRecordLoaded && m_bCalibrationValid && !m_bRunning);
}

// ---- commands ----

void CProdTestDlg::SetRunning(bool running) {
  // Calibrate too: a calibration started under a run would replace it and leave its iperf3 and
  // timers behind. Record File too: a record loaded under a run would change the unit's record and
  // enable Start.
  m_bRunning = running;
  for (int id : {kIdSetChannel, kIdStart, kIdSettings, kIdAddNote, kIdCalibrate, kIdRecordFile}) {
    GetButton(id)->setEnabled(!running);
  }
  if (!running) UpdateStartButton();
  GetButton(kIdStop)->setEnabled(running);
}

void CProdTestDlg::OnStartTest() {
  if (m_bReleased || m_bRunning || !m_bRecordLoaded || !m_bCalibrationValid || !UnitsLive()) return;
  if (m_IperfServer.empty() || m_IperfExe.empty()) {
    AppMessageBox("Please check/update Iperf Settings before starting the Test", "Error", EBoxIcon::kError);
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
    for (int id : {kStepTimer, kErrorTimer, kPingTimer}) StopTimer(id);
  }
  SetRunning(false);
}

void CProdTestDlg::OnSetChannel() {
  const int channel = m_pChannel->currentData().toInt();
  Log(Format("Set new channel %d", channel));
  ChangeChannel(static_cast<uint8_t>(channel));
}

void CProdTestDlg::OnChooseRecordFile() {
  // Not during a run (the button is off then): the record the run writes into must not change.
  if (m_bRunning) return;
  const std::string chosen =
      PickProdFile(this, "Production Test Rec File", m_RecordPath, "CSV Files (*.csv);;AllFiles(*.*) (*)");
  if (chosen.empty()) return;
  const size_t slash = chosen.rfind('/');
  const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  if (m_bReleased || m_bRunning || !UnitsLive()) return;
  const std::string dotted = DottedMac(m_Uut.Get());
  if (name.compare(0, kRecordMacLength, dotted) != 0) {
    // Nothing changes, and the technician learns why the choice was not taken.
    const std::string text = Format("The file %s is not a record of the Unit under test (its name does not start "
                                    "with %s): nothing was changed.",
                                    chosen.c_str(), dotted.c_str());
    Log(text, EProdLogColour::kRed);
    AppMessageBox(text, "Error");
    return;
  }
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
        // Written now: a crash or a kill before the program's end must not lose a two-run calibration.
        if (m_pOptions->SaveProfileValues(kCalDataSection, {kCalDataKey})) {
          Log("Calibration Data saved to registry\n");
        } else {
          Log("Calibration Data could not be saved to registry: it is used in this session only, unless saving "
              "works again before the program ends.\n",
              EProdLogColour::kRed);
        }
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
