// The production test window offscreen: the units sorted into their roles and the refusals, Start
// enabled only with a device record (a new unit's run 000 too) and a matching calibration, the poll
// interval and the main window's polling put back, a record of another unit passed over, the unit
// list's rows, and the settings window with its own run's record folder. A run's controls and its end
// are tested in ProdTestDlgRunTest.cpp.
#ifdef WMXQV_PRODTEST_WINDOWS

#include <gtest/gtest.h>

#include "ProdTestDlgFixture.h"
#include "app/MainFrame.h"
#include "model/LumoraDoc.h"
#include "support/IdleNetwork.h"
#include "ui/ResCont.h"

namespace {

using namespace prod_test_fixture;

TEST_F(ProdTestDlgTest, UnitsAreSortedIntoRolesOrRefused) {
  CAccessPoint* second = AddUnit("master2", CMacAddr(std::array<uint8_t, 6>{2, 0x5a, 0, 0, 0, 9}.data()), kModeMaster,
                                 0x0a000009);
  CAccessPoint* noIp = AddUnit("WMX2Repeater", CMacAddr(std::array<uint8_t, 6>{2, 0x5a, 0, 0, 0, 8}.data()),
                               kModeRepeater, 0);
  CAccessPoint* dobk = AddUnit("DOBKClient", CMacAddr(std::array<uint8_t, 6>{2, 0x5a, 0, 0, 0, 7}.data()),
                               kModeRepeater, 0x0a000007);
  const std::string kNoUut = "Repeater Under Test not found, must be named WMX2Repeater or DOBKClient ";
  const std::string kNoIp = "Selected AP's must have IP address assigned! ";
  const struct {
    std::vector<CAccessPoint*> selected;
    std::string box;  // "" when accepted
    CAccessPoint* uut;
  } cases[] = {
      {{reference, uut, master}, "", uut},
      {{uut, master, reference}, "", uut},
      {{master, dobk, reference}, "", dobk},
      {{master, second, uut}, kNoUut, nullptr},  // the later master replaces the earlier: no reference
      {{master, reference, second}, kNoUut, nullptr},
      {{master, noIp, reference}, kNoIp, nullptr},
  };
  for (const auto& c : cases) {
    boxes.clear();
    CProdTestDlg& dlg = Open(c.selected);
    if (c.box.empty()) {
      EXPECT_TRUE(opened);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_EQ(dlg.GetMaster(), master);
      EXPECT_EQ(dlg.GetUut(), c.uut);
      for (CAccessPoint* unit : c.selected) EXPECT_EQ(unit->m_prodTest, &dlg);
      // A "DOBKClient" of the radio hardware class is announced, and tested, as a WMX2.
      EXPECT_TRUE(Logged("Unit under test is detected as an WMX2."));
      dlg.OnOK();
      for (CAccessPoint* unit : c.selected) EXPECT_EQ(unit->m_prodTest, nullptr);
    } else {
      EXPECT_FALSE(opened);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], c.box);
      EXPECT_EQ(icons.back(), EBoxIcon::kError);
      for (CAccessPoint* unit : c.selected) EXPECT_EQ(unit->m_prodTest, nullptr);
      EXPECT_EQ(options.m_ScanTimeout, 60000);
    }
    dialog.reset();
  }
  // A unit in use by a ping window.
  boxes.clear();
  uut->SetPingResults(reinterpret_cast<CPingResults*>(this));
  Open();
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Please close Ping Dialog before beginning Test!");
  EXPECT_EQ(icons.back(), EBoxIcon::kError);
  EXPECT_EQ(uut->m_prodTest, nullptr);
  uut->SetPingResults(nullptr);
}

TEST_F(ProdTestDlgTest, StartNeedsADeviceRecordAndAMatchingCalibration) {
  const struct {
    bool record;
    bool calibration;
    bool ofThisMaster;
    bool start;
    const char* logged;
  } cases[] = {
      {false, false, false, false, "Could not find Production Test Record for Device Under Test"},
      {true, false, false, false, "No Calibration Data found must do a Calibration First!!"},
      {true, true, false, false, "Previous Calibration Data does not match current Configuration"},
      {false, true, true, false, "Loaded Calibration Data:"},
      {true, true, true, true, "Reference Master 02:5A:00:00:00:01"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir / "records");
    fs::create_directories(dir / "records");
    if (c.record) SeedRecord(dir / "records", std::string(kUutDotted) + "_Production_Test_Record_100.csv");
    options.m_CalData.fill(0);
    if (c.calibration) SeedCalibration(c.ofThisMaster ? kMasterMac : kUutMac);
    CProdTestDlg& dlg = Open();
    ASSERT_TRUE(opened);
    EXPECT_EQ(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled(), c.start) << c.logged;
    EXPECT_FALSE(dlg.GetButton(CProdTestDlg::kIdStop)->isEnabled());
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
    EXPECT_EQ(dlg.IsRecordLoaded(), c.record);
    if (c.record) {
      EXPECT_EQ(dlg.GetDeviceRecord().cpuSerial, "CPU-77");
      EXPECT_EQ(dlg.GetTestRun(), 100);
      EXPECT_TRUE(Logged("CPU Serial - CPU-77"));
    }
    EXPECT_TRUE(boxes.empty());
    dlg.OnOK();
    dialog.reset();
  }
  // The options file was written for the station, each option once.
  const fs::path file = dir / "common" / "Vardent" / "prod_test.xml";
  const std::string text = ReadAll(file);
  EXPECT_EQ(text.find("<prodtest.numchannels>"), text.rfind("<prodtest.numchannels>"));
  // The station's own options count: a calibration of its two channels enables Start.
  {
    fs::remove(file);  // else the store would take the file's six channels back
    CProdTestOptions store;
    COptionEntry channels("prodtest.numchannels");
    channels.SetValue(static_cast<unsigned short>(2));
    store.SetOrAdd(channels);
    ASSERT_TRUE(LoadAndSaveProdTestOptions((dir / "common" / "Vardent").string(), store, [](const std::string&) {}));
  }
  SeedCalibration(kMasterMac, 2);
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(Logged("Loaded options from options file."));
  EXPECT_TRUE(dlg.IsCalibrationOk());
  EXPECT_TRUE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
}

// A new unit as it comes to the bench: the Production Device dialog has written its device record,
// run 000, and the folder holds nothing else of it. However the window reaches that folder (as it
// opens, by Record File, or by the folder changed in Settings), the record is loaded, Start comes on
// with the calibration, and the first test is run 001.
TEST_F(ProdTestDlgTest, ANewUnitsDeviceRecordLetsItsFirstTestStart) {
  enum class EReach { kAtOpen, kRecordFile, kSettings };
  const struct {
    const char* what;
    EReach reach;
  } ways[] = {
      {"the record folder as the window opens", EReach::kAtOpen},
      {"the record chosen with Record File", EReach::kRecordFile},
      {"the folder changed in Settings", EReach::kSettings},
  };
  options.m_Iperf3Dir = SlowIperf(dir).string();
  SeedCalibration(kMasterMac);
  const std::string name = std::string(kUutDotted) + "_Production_Test_Record_000.csv";
  for (const auto& w : ways) {
    SCOPED_TRACE(w.what);
    const fs::path records = dir / "records";
    const fs::path newUnit = dir / "new unit";
    fs::remove_all(records);
    fs::remove_all(newUnit);
    fs::create_directories(records);
    fs::create_directories(newUnit);
    const fs::path folder = w.reach == EReach::kAtOpen ? records : newUnit;
    {
      options.m_RecordDir = folder.string();
      CProdDeviceDlg device(nullptr, nullptr, &options);
      device.OnInitDialog();
      device.MacEdit()->setText(kUutColon);
      device.CpuSerialEdit()->setText("CPU-0101");
      device.RadioSerialEdit()->setText("RAD-0202");
      device.AssemblyRevEdit()->setText("A");
      device.ProductCombo()->setCurrentIndex(0);  // the unit's own product
      device.OnOK();
      ASSERT_EQ(device.result(), QDialog::Accepted) << (boxes.empty() ? "" : boxes.back());
    }
    ASSERT_TRUE(fs::exists(folder / name));
    options.m_RecordDir = records.string();
    CProdTestDlg& dlg = Open();
    ASSERT_TRUE(opened);
    if (w.reach == EReach::kRecordFile) {
      EXPECT_TRUE(Logged("Could not find Production Test Record for Device Under Test"));
      pick = (folder / name).string();
      dlg.OnChooseRecordFile();
    } else if (w.reach == EReach::kSettings) {
      EXPECT_TRUE(Logged("Could not find Production Test Record for Device Under Test"));
      bool shown = false;
      QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if (auto* settings = dynamic_cast<CProdThroughput*>(top); settings != nullptr && settings->isVisible()) {
            shown = true;
            settings->Field(CProdThroughput::kIdFolder)->setText(QString::fromStdString(folder.string()));
            settings->OnOK();
          }
        }
      });
      dlg.OnSettings();
      EXPECT_TRUE(shown);
    } else {
      EXPECT_FALSE(Logged("Could not find Production Test Record"));
    }
    EXPECT_EQ(options.m_RecordDir, folder.string());
    EXPECT_TRUE(dlg.IsRecordLoaded());
    EXPECT_EQ(dlg.GetRecordPath(), (folder / name).string());
    EXPECT_EQ(dlg.GetDeviceRecord().cpuSerial, "CPU-0101");
    EXPECT_EQ(dlg.GetTestRun(), 0);
    EXPECT_TRUE(Logged("Loaded Production Test Record for Unit under Test\n     from (" + (folder / name).string() + ")"));
    EXPECT_TRUE(Logged("Radio Serial - RAD-0202"));
    ASSERT_TRUE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
    dlg.GetButton(CProdTestDlg::kIdStart)->click();
    EXPECT_EQ(dlg.GetTestRun(), 1);
    EXPECT_TRUE(dlg.GetButton(CProdTestDlg::kIdStop)->isEnabled());
    dlg.OnStopTest();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    dlg.OnOK();
    dialog.reset();
  }
}

TEST_F(ProdTestDlgTest, ARecordOfAnotherProductEndsTheDialog) {
  SeedRecord(dir / "records", std::string(kUutDotted) + "_Production_Test_Record_100.csv", kUutColon, "DOBK-KV4-A");
  SeedCalibration(kMasterMac);
  Open();
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The Product Number in the Device Record File (DOBK-KV4-A) does not match"), std::string::npos);
  EXPECT_EQ(icons.back(), EBoxIcon::kError);
  EXPECT_EQ(options.m_ScanTimeout, 60000);
  EXPECT_EQ(uut->m_prodTest, nullptr);
}

TEST_F(ProdTestDlgTest, PollIntervalIsFastWhileOpenAndPutBackByCloseAndOk) {
  for (bool ok : {false, true}) {
    options.m_ScanTimeout = 45000;
    CProdTestDlg& dlg = Open();
    ASSERT_TRUE(opened);
    EXPECT_EQ(options.m_ScanTimeout, 1000);
    // A save of the options meanwhile (the remote-scan names' refresh saves them) keeps the user's.
    ASSERT_TRUE(options.SaveToRegistry());
    EXPECT_EQ(platform::GetProfileInt("scan", "timeout", 0), 45000u);
    const fs::path log = dlg.GetLogPath();
    EXPECT_EQ(log, dir / "records" / (std::string(kUutDotted) + "_Production_Test_Log.rtf"));
    if (ok) {
      dlg.OnOK();
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
    } else {
      dlg.OnClose();
      EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(options.m_ScanTimeout, 45000);
    // Close saves the session with its end line; OK does not (the start-up's save is all there is).
    std::vector<SRtfRun> runs;
    ASSERT_TRUE(ReadRtf(ReadAll(log), runs));
    std::string text;
    for (const SRtfRun& run : runs) text += run.m_Text;
    EXPECT_NE(text.find("Begin Test Log"), std::string::npos);
    EXPECT_EQ(text.find("End Test Log") != std::string::npos, !ok) << ok;
    dialog.reset();
    EXPECT_EQ(options.m_ScanTimeout, 45000);
    fs::remove(log);
  }
}

// While the test is open the main window polls every second; when it ends, by Close or by OK, the
// window polls at the user's interval again, or not at all when the user had turned polling off.
TEST_F(ProdTestDlgTest, TheMainWindowPollsAtTheUsersIntervalAgainOnceTheTestEnds) {
  CResCont res;
  ASSERT_TRUE(res.Load(WMXQV_PROGRAM_RCC));
  ASSERT_TRUE(res.SetResourceHandle());
  support::CIdleNetwork network;
  CLumoraDoc doc;
  const struct {
    int interval;  // the user's poll period in ms; 0 is no periodic polling
    bool ok;       // ended by OK, else by Close
  } cases[] = {{45000, false}, {45000, true}, {0, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << (c.ok ? " OK" : " Close"));
    options.m_ScanTimeout = c.interval;
    CMainFrame frame(&network, &doc, &options);
    ASSERT_EQ(frame.IsPolling(), c.interval != 0);
    CProdTestDlg& dlg = Open();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(frame.IsPolling());
    EXPECT_EQ(frame.TimerPeriod(kTimerPollTick), 1000u);
    if (c.ok) {
      dlg.OnOK();
    } else {
      dlg.OnClose();
    }
    EXPECT_EQ(options.m_ScanTimeout, c.interval);
    EXPECT_EQ(frame.IsPolling(), c.interval != 0);
    if (c.interval != 0) {
      EXPECT_EQ(frame.TimerPeriod(kTimerPollTick), static_cast<uint32_t>(c.interval));
    }
    dialog.reset();
    EXPECT_EQ(frame.IsPolling(), c.interval != 0);
  }
}

TEST_F(ProdTestDlgTest, NotesAreLoggedAsTypedAndSavingOffWritesNothing) {
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  // The note window is modal: it is answered from inside its loop.
  const auto answerNote = [](const std::string& text, bool ok) {
    QTimer::singleShot(0, [text, ok] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* note = dynamic_cast<CAddNoteDlg*>(top); note != nullptr && note->isVisible()) {
          note->GetNoteField()->setPlainText(QString::fromStdString(text));
          ok ? note->OnOK() : note->reject();
        }
      }
    });
  };
  answerNote("first line\nsecond, with a comma", true);
  dlg.OnAddNote();
  const std::string dashes(83, '-');
  EXPECT_TRUE(Logged("Added Note on "));
  EXPECT_TRUE(Logged(dashes + "\nfirst line\nsecond, with a comma\n" + dashes + "\n\n"));
  const std::string before = dlg.GetLogText();
  answerNote("never logged", false);
  dlg.OnAddNote();
  EXPECT_EQ(dlg.GetLogText(), before);

  // With saving off neither the save command nor closing writes the file.
  const fs::path log = dlg.GetLogPath();
  const std::string saved = ReadAll(log);
  ASSERT_FALSE(saved.empty());  // the start-up's save
  dlg.SetSaveLog(false);
  EXPECT_TRUE(Logged("Setting changed to Not save output log file !!"));
  EXPECT_TRUE(dlg.OnSaveLog());
  dlg.OnClose();
  EXPECT_EQ(ReadAll(log), saved);
  EXPECT_TRUE(boxes.empty());
}

// The unit's log from earlier sessions cannot be read: the file-error box says so as the window
// opens, naming the file and why; the session goes on, and the file keeps what it held.
TEST_F(ProdTestDlgTest, AnEarlierLogThatCannotBeReadIsReportedAtStart) {
  const fs::path log = dir / "records" / (std::string(kUutDotted) + "_Production_Test_Log.rtf");
  const std::string history = "a technician's notes, but no rich text";
  std::ofstream(log) << history;
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "A file error occurred while reading the production test log " + log.string() +
                          ": it is not a rich text (RTF) file.\nIts earlier sessions are left as they are, and this "
                          "session's log is not saved over them; choose another file with Log File... to save it.");
  EXPECT_TRUE(Logged("Begin Test Log"));
  dlg.OnClose();
  EXPECT_EQ(ReadAll(log), history);
}

TEST_F(ProdTestDlgTest, ACalibrationClosedBeforeItCompletedLeavesStartOff) {
  SeedRecord(dir / "records", std::string(kUutDotted) + "_Production_Test_Record_100.csv");
  SeedCalibration(kMasterMac);
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  ASSERT_TRUE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
  ASSERT_TRUE(dlg.GetButton(CProdTestDlg::kIdCalibrate)->isEnabled());
  bool seen = false;
  QTimer::singleShot(0, [&] {
    CProdCalibrationDlg* calibration = dlg.GetCalibrationDlg();
    seen = calibration != nullptr && calibration->isVisible();
    if (calibration != nullptr) calibration->OnClose();
  });
  dlg.OnCalibrate();
  EXPECT_TRUE(seen);
  EXPECT_EQ(dlg.GetCalibrationDlg(), nullptr);
  EXPECT_FALSE(dlg.IsCalibrationOk());
  EXPECT_FALSE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
  EXPECT_TRUE(Logged("Calibration Data Procedure not completed successfully, Please Try Again!"));
  // The stored calibration is kept for the next session.
  ProdCalibrationBlock stored;
  ASSERT_TRUE(ProdCalibrationBlock::Decode(options.m_CalData.data(), options.m_CalData.size(), stored));
  EXPECT_EQ(stored.numChannels, 6);
}

TEST_F(ProdTestDlgTest, HistoryOpensForTheUnitUnderTest) {
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  ASSERT_TRUE(dlg.GetButton(CProdTestDlg::kIdHistory)->isEnabled());
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* history = dynamic_cast<CProdHistory*>(top); history != nullptr && history->isVisible()) {
        seen = true;
        history->reject();
      }
    }
  });
  dlg.GetButton(CProdTestDlg::kIdHistory)->click();
  EXPECT_TRUE(seen);
}

TEST_F(ProdTestDlgTest, ARecordFileOfAnotherUnitChangesNothing) {
  fs::create_directories(dir / "other");
  SeedRecord(dir / "other", "02.5a.00.00.00.09_Production_Test_Record_100.csv", "02:5A:00:00:00:09");
  SeedRecord(dir / "other", std::string(kUutDotted) + "_Production_Test_Record_200.csv");
  SeedCalibration(kMasterMac);
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  EXPECT_FALSE(dlg.IsRecordLoaded());
  pick = (dir / "other" / "02.5a.00.00.00.09_Production_Test_Record_100.csv").string();
  dlg.OnChooseRecordFile();
  EXPECT_EQ(options.m_RecordDir, (dir / "records").string());
  EXPECT_FALSE(dlg.IsRecordLoaded());
  EXPECT_FALSE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
  // Nothing changes, and the technician is told why.
  const std::string said = "The file " + pick + " is not a record of the Unit under test (its name does not start with " +
                           kUutDotted + "): nothing was changed.";
  EXPECT_EQ(boxes, std::vector<std::string>{said});
  EXPECT_TRUE(Logged(said));
  boxes.clear();
  // The unit's own record in that folder: the folder is taken and Start comes on.
  pick = (dir / "other" / (std::string(kUutDotted) + "_Production_Test_Record_200.csv")).string();
  dlg.OnChooseRecordFile();
  EXPECT_EQ(options.m_RecordDir, (dir / "other").string());
  EXPECT_TRUE(dlg.IsRecordLoaded());
  EXPECT_EQ(dlg.GetTestRun(), 200);
  EXPECT_TRUE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
}

// The station's options file is damaged: the technician is told as the window opens, before the
// file is written again, and the damaged file is kept beside it.
TEST_F(ProdTestDlgTest, ADamagedOptionsFileIsToldBeforeTheSessionWritesItAgain) {
  const fs::path folder = dir / "common" / "Vardent";
  fs::create_directories(folder);
  const std::string damaged = "<Options><prodtest.numchannels><type>unsigned short</type><val";
  std::ofstream(folder / "prod_test.xml") << damaged;
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("The production test options file " + (folder / "prod_test.xml").string() + " is damaged", 0),
            0u)
      << boxes[0];
  const std::string log = dlg.GetLogText();
  const size_t told = log.find(boxes[0]);
  ASSERT_NE(told, std::string::npos);
  EXPECT_LT(told, log.find("Saved options file  at"));
  EXPECT_EQ(ReadAll(folder / "prod_test.xml.bad"), damaged);
  EXPECT_NE(ReadAll(folder / "prod_test.xml").find("<prodtest.adjDOBK.ch7.UM.rssib>"), std::string::npos);
}

// Readings of a calibration run on every channel of the default list: run 2 with the antennas
// swapped (offsets that fit a signed byte).
std::vector<ProdRssiRecord> CalibrationReadings(bool swapped) {
  std::vector<ProdRssiRecord> out;
  for (size_t i = 0; i < ProdTestSettings{}.numChannels; ++i) {
    for (int kind = 0; kind < kRecordsPerChannel; ++kind) {
      ProdRssiRecord r;
      r.noiseFloor = -95;
      r.a = r.b = r.c = 50;
      if (kind == kMasUut && !swapped) r.a = 54;
      out.push_back(r);
    }
  }
  return out;
}

// A completed calibration reaches the profile at once (a crash before the program's end keeps it),
// and the window says whether it did.
TEST_F(ProdTestDlgTest, ACompletedCalibrationIsSavedAtOnceAndTheWindowSaysHowItWent) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked);
    fs::remove_all(dir / "config");
    if (blocked) {
      fs::create_directories(dir / "config");
      std::ofstream(dir / "config" / "Vardent Technology") << "not a folder";  // no settings file can be made
    }
    CProdTestDlg& dlg = Open();
    ASSERT_TRUE(opened);
    QTimer::singleShot(0, [&] {
      CProdCalibrationDlg* calibration = dlg.GetCalibrationDlg();
      ASSERT_NE(calibration, nullptr);
      auto* start = calibration->findChild<QPushButton*>(QString::number(CProdCalibrationDlg::kIdStart));
      start->click();
      calibration->OnRunFinished(CalibrationReadings(false));
      start->click();
      calibration->OnRunFinished(CalibrationReadings(true));
      calibration->OnClose();
    });
    dlg.OnCalibrate();
    ASSERT_TRUE(dlg.IsCalibrationOk());
    ProdCalibrationBlock kept;
    ASSERT_TRUE(ProdCalibrationBlock::Decode(options.m_CalData.data(), options.m_CalData.size(), kept));
    EXPECT_EQ(kept.channels[0].master[0], 2);
    std::vector<uint8_t> stored;
    EXPECT_EQ(platform::GetProfileBinary("prodtest", "cal_data", stored), !blocked);
    if (!blocked) {
      EXPECT_TRUE(std::equal(stored.begin(), stored.end(), options.m_CalData.begin(), options.m_CalData.end()));
      EXPECT_TRUE(Logged("Saving Calibration Data to registry\n\nCalibration Data saved to registry\n"));
    } else {
      EXPECT_TRUE(Logged("Saving Calibration Data to registry\n\nCalibration Data could not be saved to registry: it is "
                         "used in this session only"));
    }
    EXPECT_TRUE(Logged("Calibration Data loaded, may now begin testing"));
    dlg.OnOK();
    dialog.reset();
  }
  fs::remove_all(dir / "config");
}

TEST_F(ProdTestDlgTest, UnitListHasThreeRowsForOneAssociationAndFourForTwo) {
  AddEntry(master, kRefMac, static_cast<uint8_t>(-95), 50);
  AddEntry(reference, kMasterMac, static_cast<uint8_t>(-96), 49);
  AddEntry(uut, kMasterMac, static_cast<uint8_t>(-97), 48);
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  dlg.RefreshUnitList();
  QTreeWidget* list = dlg.GetUnitList();
  ASSERT_EQ(list->columnCount(), CProdTestDlg::kColumnCount);
  EXPECT_EQ(list->headerItem()->text(6).toStdString(), "Unadj RSSI");
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(Cell(0, 0), "master");
  EXPECT_EQ(Cell(0, 5), "reference");
  EXPECT_EQ(Cell(0, 6), "-41");
  EXPECT_EQ(Cell(0, 7), "-95");
  EXPECT_EQ(Cell(0, 4), "");  // a master shows no signal of its own
  EXPECT_EQ(Cell(1, 0), "reference");
  EXPECT_EQ(Cell(1, 4), "-40");
  EXPECT_EQ(Cell(1, 7), "-96");
  EXPECT_EQ(Cell(2, 0), "WMX2Repeater");
  EXPECT_EQ(Cell(2, 8), "48");
  dlg.RefreshUnitList();  // rebuilt, still three
  EXPECT_EQ(list->topLevelItemCount(), 3);

  AddEntry(master, kUutMac, static_cast<uint8_t>(-94), 47);
  dlg.RefreshUnitList();
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(Cell(1, 0), "-");
  EXPECT_EQ(Cell(1, 5), "WMX2Repeater");
  EXPECT_EQ(Cell(1, 8), "47");
  // Four rows are updated in place.
  QTreeWidgetItem* first = list->topLevelItem(0);
  uut->m_channel = 64;
  dlg.RefreshUnitList();
  EXPECT_EQ(list->topLevelItem(0), first);
  EXPECT_EQ(Cell(3, 3), "64");
  EXPECT_EQ(dlg.GetChannelBox()->count(), 11 + 7 + 11 + 5);
  EXPECT_EQ(dlg.GetChannelBox()->itemData(11).toInt(), 40);
}

TEST_F(ProdTestDlgTest, ThroughputSettingsRebuildTheOptionsAndCheckTheAddress) {
  CProdThroughput settings(&options, "10.0.0.2", kUutDotted);
  EXPECT_EQ(settings.GetSeconds(), "15");
  EXPECT_EQ(settings.GetWindow(), "250k");
  EXPECT_EQ(settings.GetPreview(), "-t15 -w250k -i1 -fk --client 127.0.0.1");
  settings.Field(CProdThroughput::kIdServer)->setText("10.1.2.3");
  EXPECT_EQ(settings.GetOptions(), "-t15 -w250k");
  EXPECT_EQ(settings.GetPreview(), "-t15 -w250k -i1 -fk --client 10.1.2.3");
  settings.Field(CProdThroughput::kIdSeconds)->setText("20");
  EXPECT_EQ(settings.GetOptions(), "-t20 -w250k");
  // A bad address keeps the dialog open and stores nothing.
  settings.Field(CProdThroughput::kIdServer)->setText("10.1.2");
  settings.OnOK();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Server IP Address is not a valid address format ddd.ddd.ddd.ddd ");
  EXPECT_EQ(icons.back(), EBoxIcon::kError);
  EXPECT_EQ(options.m_Iperf3ServerAddr, "127.0.0.1");
  settings.Field(CProdThroughput::kIdServer)->setText("10.1.2.4");
  settings.Field(CProdThroughput::kIdFolder)->setText("/srv/records");
  settings.OnOK();
  EXPECT_EQ(settings.result(), QDialog::Accepted);
  EXPECT_EQ(options.m_Iperf3ServerAddr, "10.1.2.4");
  EXPECT_EQ(options.m_Iperf3Options, "-t20 -w250k");
  EXPECT_EQ(options.m_RecordDir, "/srv/records");

  // Start Test refuses a bad address with the same box as OK, and runs nothing.
  {
    CProdThroughput run(&options, "10.0.0.2", kUutDotted);
    run.Field(CProdThroughput::kIdServer)->setText("10.1.2");
    boxes.clear();
    icons.clear();
    run.OnStartTest();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Server IP Address is not a valid address format ddd.ddd.ddd.ddd ");
    EXPECT_EQ(icons[0], EBoxIcon::kError);
    EXPECT_TRUE(run.GetStartButton()->isEnabled());
    EXPECT_EQ(options.m_Iperf3ServerAddr, "10.1.2.4");
  }

  // Its own run: a stand-in that succeeds, and one that fails.
  options.m_RecordDir = (dir / "records").string();
  for (int code : {0, 2}) {
    const fs::path fake = dir / "fake iperf3";
    std::ofstream(fake) << "#!/bin/sh\nexit " << code << "\n";
    ::chmod(fake.c_str(), 0755);
    CProdThroughput run(&options, "10.0.0.2", kUutDotted);
    run.Field(CProdThroughput::kIdExe)->setText(QString::fromStdString(fake.string()));
    run.OnStartTest();
    EXPECT_FALSE(run.GetStartButton()->isEnabled());
    EXPECT_EQ(run.GetStartButton()->text().toStdString(), "Running");
    ASSERT_TRUE(WaitUntil([&] { return run.GetStartButton()->isEnabled(); }, 5000));
    EXPECT_EQ(run.GetResultText(), code == 0 ? "Throughput Test - Succeeded!!\nClose Dialog to continue."
                                             : "Throughput Test - Failed!!\nPlease Check Server and Retry.");
    EXPECT_EQ(run.GetResultsFile().rfind((dir / "records").string() + "/Production_Test_Throughput_Results_" +
                                             kUutDotted + "-",
                                         0),
              0u);
  }

  // No record folder in the options (a fresh profile): the home folder, as for the test's own runs,
  // never the root of the file system.
  const fs::path home = dir / "home";
  fs::create_directories(home);
  const char* savedHome = std::getenv("HOME");
  const std::string keptHome = savedHome != nullptr ? savedHome : "";
  ::setenv("HOME", home.c_str(), 1);
  options.m_RecordDir.clear();
  {
    const fs::path fake = dir / "fake iperf3";
    CProdThroughput run(&options, "10.0.0.2", kUutDotted);
    EXPECT_EQ(run.Field(CProdThroughput::kIdFolder)->text().toStdString(), home.string());
    run.Field(CProdThroughput::kIdExe)->setText(QString::fromStdString(fake.string()));
    run.OnStartTest();
    ASSERT_TRUE(WaitUntil([&] { return run.GetStartButton()->isEnabled(); }, 5000));
    EXPECT_EQ(run.GetResultsFile().rfind(home.string() + "/Production_Test_Throughput_Results_", 0), 0u)
        << run.GetResultsFile();
  }
  if (savedHome != nullptr) {
    ::setenv("HOME", keptHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(ProdTestDlgTest, RegistrationOpensTheTestFromTheListCommand) {
  ToolRegistry().Clear();
  RegisterProdTestTool(ToolRegistry());
  ASSERT_TRUE(ToolRegistry().FrameCommands().m_ProductionTest);
  EXPECT_TRUE(ToolRegistry().DocHooks().m_ProdTestUnitUpdate);
  EXPECT_TRUE(ToolRegistry().DocHooks().m_ProdTestPingResponse);
  EXPECT_TRUE(ToolRegistry().DocHooks().m_ProdTestChannelChanged);
  // Refused selections end at once, without a modal loop.
  uut->SetName("not a unit under test");
  ToolRegistry().FrameCommands().m_ProductionTest(nullptr, Three());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(uut->m_prodTest, nullptr);
  ToolRegistry().Clear();
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#endif  // WMXQV_PRODTEST_WINDOWS
