// The many-unit firmware dialog and its run, offscreen: the rows in hop order and their moves, the
// units counted, a stuck unit cancelled, closing during a run, and what a failed upload says.
#include <gtest/gtest.h>

#include "FirmwareDialogsFixture.h"
#include "support/LogCapture.h"
#include "support/StoringFtpServer.h"

namespace {

using namespace firmware_fixture;

// The program's internet session for the one-unit upload, for real, while it lives.
class CSessionHost : public ITransferHost {
 public:
  CSessionHost() { SetTransferHost(this); }
  ~CSessionHost() override { SetTransferHost(nullptr); }
  platform::CInetSession* SharedSession() override { return &session; }
  platform::CInetSession session;
};

// The one-unit firmware dialog accepted once with `path`, then cancelled; the status window's close
// goes into `events` when given.
struct COnceHost : IFirmwareOpHost {
  int RunModal(QDialog& dialog) override {
    if (runs++ > 0) return QDialog::Rejected;
    dialog.findChild<QLineEdit*>(QString::number(CUpdfwDlg::kIdPath))->setText(QString::fromStdString(path));
    dialog.accept();
    return QDialog::Accepted;
  }
  void CloseStatusDialog() override {
    if (events != nullptr) events->push_back("status closed");
  }
  std::string path;
  int runs = 0;
  std::vector<std::string>* events = nullptr;
};

TEST_F(FirmwareDialogsTest, RowsGoFurthestUnitFirstAndMoveWithinTheList) {
  CAccessPoint* one = Unit("one", "10.0.0.1", 1);
  CAccessPoint* three = Unit("three", "10.0.0.3", 3);
  CAccessPoint* two = Unit("two", "10.0.0.2", 2);
  std::vector<UpdateUnitRow> rows = BuildUpdateRows({one, three, two});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].m_Name, "three");
  EXPECT_EQ(rows[1].m_Name, "two");
  EXPECT_EQ(rows[2].m_Name, "one");
  EXPECT_EQ(rows[0].m_IpAddress, "10.0.0.3");

  // Move up on the first row and down on the last change nothing.
  EXPECT_EQ(MoveUpdateRowUp(rows, 0), -1);
  EXPECT_EQ(MoveUpdateRowDown(rows, 2), -1);
  EXPECT_EQ(MoveUpdateRowUp(rows, -1), -1);
  EXPECT_EQ(MoveUpdateRowDown(rows, 0), 1);
  EXPECT_EQ(rows[1].m_Name, "three");
  EXPECT_FALSE(RemoveUpdateRow(rows, -1));
  EXPECT_TRUE(RemoveUpdateRow(rows, 0));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].m_Name, "three");

  // A first-hop unit names no parent.
  const std::vector<std::string> texts = UpdateRowTexts(rows[1]);
  ASSERT_EQ(texts.size(), static_cast<size_t>(kUpdateRowColumns));
  EXPECT_EQ(texts[2], "No");
  EXPECT_EQ(texts[3], "00:30:1A:0B:00:01");
  EXPECT_EQ(texts[5], "");
  EXPECT_EQ(texts[6], "1");
}

TEST_F(FirmwareDialogsTest, ManyUnitsOpenTheMultiDialogWithTheCapableOnes) {
  CAccessPoint* near = Unit("near", "10.0.0.1", 1);
  CAccessPoint* far = Unit("far", "10.0.0.3", 3);
  CAccessPoint* unable = Unit("unable", "10.0.0.4", 4);
  unable->SetFeatureMask(0);
  RememberedPaths().m_FtpFirmware = "/fw/start.img";
  ScriptedHost host;
  std::vector<std::string> listed;
  std::string offeredPath;
  host.steps = {[&](QDialog& dialog) {
    auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
    for (int i = 0; i < list->topLevelItemCount(); ++i) listed.push_back(list->topLevelItem(i)->text(0).toStdString());
    offeredPath = TextOf(dialog, CUpdFwMulti::kIdPath);
    return Accept({{CUpdFwMulti::kIdPath, "/fw/chosen.img"}})(dialog);
  }};
  EXPECT_EQ(FirmwareUpdateOperation({near, unable, far}, host), 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"far", "near"}));
  EXPECT_EQ(offeredPath, "/fw/start.img");
  EXPECT_EQ(RememberedPaths().m_FtpFirmware, "/fw/chosen.img");
  EXPECT_TRUE(host.uploads.empty());
}

TEST_F(FirmwareDialogsTest, MultiRunCountsOnlyConfirmedUnitsAndTellsWhichBoxToShow) {
  CAccessPoint* a = Unit("a", "10.0.0.1", 3);
  CAccessPoint* b = Unit("b", "10.0.0.2", 2);
  CAccessPoint* c = Unit("c", "10.0.0.3", 1);
  CUpdFwMulti dialog({c, a, b});
  dialog.OnInitDialog();
  std::mutex lock;
  std::vector<std::string> order;
  std::vector<std::string> asked;
  dialog.SetRequestInfo([&asked](CAccessPoint& unit) { asked.push_back(unit.GetName()); });
  dialog.SetUploader([&](const TransferUnitFacts& unit, const std::string& path, const std::string& password,
                         const TransferControlPtr&, const QPointer<QObject>&, std::string& reply) {
    {
      std::lock_guard<std::mutex> guard(lock);
      order.push_back(unit.m_Name + "|" + unit.m_Address + "|" + path + "|" + password);
    }
    if (unit.m_Name == "a") {
      reply = "Transfer Succeeded (226 Transfer complete).";
      return 1;
    }
    if (unit.m_Name == "b") {
      reply = "426 Connection closed; transfer aborted.";
      return 1;
    }
    reply = "Connection refused";
    return 0;
  });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText("fw/x.img");
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPassword)->setText("pw");
  // Start runs from its timer, after the click; the uploads run behind the window.
  Control<QPushButton>(dialog, CUpdFwMulti::kIdStart)->click();
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(RunEvents([&] { return !m_Boxes.empty(); }));
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(order, (std::vector<std::string>{"a|10.0.0.1|fw/x.img|pw", "b|10.0.0.2|fw/x.img|pw",
                                             "c|10.0.0.3|fw/x.img|pw"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
  const std::string log = dialog.LogText();
  EXPECT_NE(log.find("Starting to update firmware on devices\n"), std::string::npos);
  EXPECT_NE(log.find("Updating firmware on AP a IP 10.0.0.1\n"), std::string::npos);
  EXPECT_NE(log.find("FTP returned Error : Connection refused\n"), std::string::npos);
  // Only the unit that confirmed the image completed its update.
  EXPECT_NE(log.find("Completed Firmware Update on AP a\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Firmware Update failed on AP b\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Firmware Update failed on AP c\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Completed Firmware Update on AP b"), std::string::npos) << log;
  EXPECT_EQ(log.find("Completed Firmware Update on AP c"), std::string::npos) << log;
  // The rows' lines come before the summary.
  EXPECT_LT(log.find("Firmware Update failed on AP c"), log.find("Success on 1 out of 3 APs."));
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, "Error");
  EXPECT_EQ(m_Boxes[0].icon, EBoxIcon::kError);

  // Every row confirmed: the summary in a success box.
  dialog.SetUploader([](const TransferUnitFacts&, const std::string&, const std::string&, const TransferControlPtr&,
                        const QPointer<QObject>&, std::string& reply) {
    reply = "Transfer Succeeded (226 Transfer complete).";
    return 1;
  });
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return m_Boxes.size() == 2; }));
  EXPECT_EQ(dialog.LastResult().m_Successes, 3);
  EXPECT_EQ(m_Boxes[1].caption, "Success");
  EXPECT_EQ(m_Boxes[1].icon, EBoxIcon::kInformation);
  EXPECT_NE(m_Boxes[1].text.find("Success on 3 out of 3 APs."), std::string::npos);

  // A unit another tool is transferring to is not sent a second transfer: its row fails with the
  // tool named, and the run goes on with the others.
  std::string refusal;
  UnitClaimPtr held = ClaimUnitTransfer(*b, "Device Management", refusal);
  ASSERT_TRUE(held);
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return m_Boxes.size() == 3; }));
  EXPECT_EQ(dialog.LastResult().m_Successes, 2);
  const std::string refused = dialog.LogText();
  const size_t line = refused.find("FTP returned Error : b (00:30:1A:0B:00:");
  ASSERT_NE(line, std::string::npos) << refused;
  EXPECT_NE(refused.find(") is in a transfer of Device Management: a unit takes one transfer at a time", line),
            std::string::npos)
      << refused;
  EXPECT_EQ(UnitTransferHolder(held->Mac()), "Device Management");
}

// A unit that never answers holds only its own row: Cancel ends its upload at once (logged as
// cancelled, never counted), the run goes on with the next unit, and the window keeps working.
TEST_F(FirmwareDialogsTest, CancelEndsTheStuckUnitAndTheRunGoesOn) {
  CUpdFwMulti dialog({Unit("stuck", "10.0.0.1", 2), Unit("good", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  std::atomic<bool> started{false};
  dialog.SetUploader([&](const TransferUnitFacts& unit, const std::string&, const std::string&,
                         const TransferControlPtr& control, const QPointer<QObject>&, std::string& reply) {
    if (unit.m_Name == "stuck") {
      started = true;
      while (!control->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      reply = "The transfer was cancelled.";
      return 0;
    }
    reply = "Transfer Succeeded (226 Transfer complete).";
    return 1;
  });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText("fw/x.img");
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return started.load(); }));
  EXPECT_TRUE(dialog.IsRunning());
  EXPECT_FALSE(Control<QPushButton>(dialog, CUpdFwMulti::kIdStart)->isEnabled());
  auto* cancel = Control<QPushButton>(dialog, CUpdFwMulti::kIdCancelTransfer);
  ASSERT_TRUE(cancel->isEnabled());
  const auto clicked = std::chrono::steady_clock::now();
  cancel->click();
  ASSERT_TRUE(RunEvents([&] { return !m_Boxes.empty(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(1));
  EXPECT_EQ(dialog.LastResult().m_Successes, 1);
  EXPECT_EQ(dialog.LastResult().m_Cancelled, 1);
  const std::string log = dialog.LogText();
  EXPECT_NE(log.find("FTP returned Error : Transfer cancelled by the user."), std::string::npos) << log;
  EXPECT_NE(log.find("Completed Firmware Update on AP good"), std::string::npos) << log;
  EXPECT_NE(log.find("Success on 1 out of 2 APs."), std::string::npos) << log;
  EXPECT_EQ(m_Boxes[0].caption, "Error");
}

// Closing the window during a run asks first; No keeps the run, Yes cancels it and closes the window
// once the current upload has ended, without the run's result box.
TEST_F(FirmwareDialogsTest, ClosingDuringARunAsksThenCancels) {
  CUpdFwMulti dialog({Unit("one", "10.0.0.1", 2), Unit("two", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  std::atomic<int> uploads{0};
  dialog.SetUploader([&](const TransferUnitFacts&, const std::string&, const std::string&,
                         const TransferControlPtr& control, const QPointer<QObject>&, std::string& reply) {
    ++uploads;
    while (!control->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reply = "cancelled";
    return 0;
  });
  std::vector<std::string> asked;
  bool answer = false;
  CTransferProgressDlg::SetConfirm([&](const std::string& question) {
    asked.push_back(question);
    return answer;
  });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText("fw/x.img");
  dialog.show();
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return uploads.load() == 1; }));
  dialog.reject();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.IsRunning());
  answer = true;
  dialog.reject();
  ASSERT_TRUE(RunEvents([&] { return !dialog.isVisible(); }));
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(uploads.load(), 1) << "the second unit was not started";
  EXPECT_TRUE(m_Boxes.empty());
  EXPECT_NE(dialog.LogText().find("Firmware Transfers cancelled by the user."), std::string::npos);
  CTransferProgressDlg::SetConfirm({});
}

// The columns are shared out over the list's width once the window is laid out, not before.
TEST_F(FirmwareDialogsTest, ManyUnitColumnsFollowTheLaidOutWidth) {
  CUpdFwMulti dialog({Unit("a", "10.0.0.1", 2), Unit("b", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  dialog.show();
  ASSERT_TRUE(RunEvents([&] { return dialog.isVisible(); }));
  auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
  const int share = list->viewport()->width() / 27;
  ASSERT_GT(share, 10);
  EXPECT_EQ(list->columnWidth(0), 3 * share);
  EXPECT_EQ(list->columnWidth(3), 4 * share);
  EXPECT_GT(list->columnWidth(2), 26);
}

// At the window's default size the shares show whole addresses: the widest IPv4 address and MACs
// with letters in them, in the font in use.
TEST_F(FirmwareDialogsTest, ManyUnitAddressColumnsShowWholeAddressesAtTheDefaultSize) {
  std::vector<CAccessPoint*> selected = {Unit("a", "255.255.255.255", 3), Unit("b", "10.0.0.2", 2)};
  // The fixture's MACs end in the unit's number; one of letters too.
  const uint8_t letters[6] = {0xAB, 0xCD, 0xEF, 0xDB, 0xCA, 0xFE};
  CHostIntf& intf = m_Intfs.emplace_back(CMacAddr(letters));
  intf.SetIp(CIpAddr(0xC0A80101u));
  CAccessPoint& unit = m_Units.emplace_back();
  unit.SetName("c");
  unit.SetFeatureMask(1u << kOpFirmwareUpdate);
  unit.SetHopCount(1);
  unit.AddInterface(&intf);
  selected.push_back(&unit);
  CUpdFwMulti dialog(selected);
  const QSize defaultSize = dialog.size();
  dialog.OnInitDialog();
  dialog.show();
  ASSERT_TRUE(RunEvents([&] { return dialog.isVisible(); }));
  ASSERT_EQ(dialog.size(), defaultSize);
  auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
  ASSERT_EQ(list->topLevelItem(0)->text(kUpdateRowIpColumn), "255.255.255.255");
  ASSERT_EQ(list->topLevelItem(2)->text(kUpdateRowMacColumn), "AB:CD:EF:DB:CA:FE");
  const auto& view = static_cast<const QAbstractItemView&>(*list);
  for (int column : {kUpdateRowIpColumn, kUpdateRowMacColumn}) {
    EXPECT_GE(list->columnWidth(column), view.sizeHintForColumn(column)) << column;
  }
}

TEST_F(FirmwareDialogsTest, MultiRunWithoutImageReportsEachRowAndListButtonsFollowTheSelection) {
  CUpdFwMulti dialog({Unit("a", "10.0.0.1", 3), Unit("b", "10.0.0.2", 2), Unit("c", "10.0.0.3", 1)});
  dialog.OnInitDialog();
  std::atomic<int> uploads{0};
  dialog.SetUploader([&uploads](const TransferUnitFacts&, const std::string&, const std::string&,
                                const TransferControlPtr&, const QPointer<QObject>&, std::string&) {
    ++uploads;
    return 1;
  });
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return !m_Boxes.empty(); }));
  EXPECT_EQ(dialog.LastResult().m_Successes, 0);
  EXPECT_EQ(uploads.load(), 0);
  // One report per row, all with the error's own text, so they make one box in the main window.
  ASSERT_EQ(m_Errors.size(), 3u);
  for (const std::string& error : m_Errors) EXPECT_EQ(error, m_Errors[0]);
  EXPECT_EQ(m_Errors[0].rfind("text 173", 0), 0u) << m_Errors[0];
  EXPECT_NE(dialog.LogText().find("Success on 0 out of 3 APs."), std::string::npos);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, "Error");

  auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
  auto* up = Control<QPushButton>(dialog, CUpdFwMulti::kIdMoveUp);
  auto* down = Control<QPushButton>(dialog, CUpdFwMulti::kIdMoveDown);
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_FALSE(up->isEnabled());
  EXPECT_TRUE(down->isEnabled());
  down->click();
  EXPECT_EQ(dialog.Rows()[1].m_Name, "a");
  EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "a");
  EXPECT_TRUE(up->isEnabled());
  down->click();
  EXPECT_EQ(dialog.Rows()[2].m_Name, "a");
  EXPECT_FALSE(down->isEnabled());
  Control<QPushButton>(dialog, CUpdFwMulti::kIdRemove)->click();
  EXPECT_EQ(dialog.Rows().size(), 2u);
  EXPECT_EQ(list->topLevelItemCount(), 2);
}

// The one-unit upload, for real, to a unit whose FTP port refuses the connection:
// it runs behind a progress window, the status window closes before the result is shown (it would
// still read "Connection close!"), and the box says what failed in the technician's words, without
// the library's own text.
TEST_F(FirmwareDialogsTest, AFailedUploadSaysWhatFailedAfterTheStatusWindowCloses) {
  CSessionHost transferHost;
  COnceHost host;
  std::vector<std::string> events;
  host.events = &events;
  host.path = (m_Dir / "fw" / "real.img").string();
  WriteFirmwareImage(host.path, 200 * 1024);
  SetAppMessageBox([&](const std::string& text, const std::string&) { events.push_back("box: " + text); });
  CAccessPoint* unit = Unit("mast", "127.0.0.1", 1);
  FirmwareUpdateOperation({unit}, host);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "status closed");
  EXPECT_EQ(events[1].rfind("box: The unit at 127.0.0.1 did not accept an FTP connection on port 21", 0), 0u)
      << events[1];
  for (const std::string& e : events) EXPECT_EQ(e.find("Couldn't connect"), std::string::npos) << e;
  EXPECT_EQ(host.runs, 2) << "no connection: the dialog is shown again";
}

// The one-unit upload, for real, to a unit that takes the image's bytes and then refuses to store
// it: the error after the upload is shown by its number alone ("Error Code %d"), the system's words
// for it go to the program log, and the unit's own answer follows in a box of its own.
TEST_F(FirmwareDialogsTest, AnErrorAfterTheUploadShowsItsNumberAndLogsItsText) {
  support::CStoringFtpServer server("127.84.7.9", "552 No space left on the unit.");
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  CSessionHost transferHost;
  COnceHost host;
  host.path = (m_Dir / "fw" / "refused.img").string();
  WriteFirmwareImage(host.path, 64 * 1024);
  std::vector<std::string> boxes;
  SetAppMessageBox([&](const std::string& text, const std::string&) { boxes.push_back(text); });
  CLogCapture log;
  FirmwareUpdateOperation({Unit("mast", "127.84.7.9", 1)}, host);
  EXPECT_EQ(server.Received(), 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Error Code 12003\n");
  EXPECT_EQ(boxes[1], "552 No space left on the unit.");
  EXPECT_TRUE(LogContains(log, "error code 12003 - The unit at 127.84.7.9 refused the image."));
  EXPECT_EQ(host.runs, 1) << "the unit answered: the dialog is not shown again";
}

// A file that is no firmware image (random bytes, a missing file) is refused before any connection, in
// the technician's words naming the file: the one-unit dialog comes back, the many-unit run does not
// start.
TEST_F(FirmwareDialogsTest, AFileThatIsNoFirmwareImageIsRefusedBeforeAnyTransfer) {
  const std::string random = (m_Dir / "random.img").string();
  { std::ofstream(random, std::ios::binary) << std::string(200 * 1024, '\x5a'); }
  const std::string shortFile = (m_Dir / "short.img").string();
  { std::ofstream(shortFile, std::ios::binary) << "ImageStr"; }
  const std::string missing = (m_Dir / "gone.img").string();
  struct Case {
    std::string path;
    const char* said;
  } cases[] = {{random, "is not a firmware image"}, {shortFile, "is not a firmware image"},
               {missing, "cannot be read"}};
  for (const Case& c : cases) {
    m_Boxes.clear();
    CAccessPoint* unit = Unit("mast", "10.0.0.7", 1);
    ScriptedHost host;
    host.steps = {Accept({{CUpdfwDlg::kIdPath, c.path}}), Cancel()};
    FirmwareUpdateOperation({unit}, host);
    EXPECT_TRUE(host.uploads.empty()) << c.path;
    EXPECT_EQ(host.statusOpened, 0) << c.path;
    EXPECT_EQ(host.shown.size(), 2u) << "the dialog comes back: " << c.path;
    ASSERT_EQ(m_Boxes.size(), 1u) << c.path;
    EXPECT_NE(m_Boxes[0].text.find(c.said), std::string::npos) << m_Boxes[0].text;
    EXPECT_NE(m_Boxes[0].text.find(c.path), std::string::npos) << m_Boxes[0].text;
  }

  m_Boxes.clear();
  CUpdFwMulti dialog({Unit("a", "10.0.0.1", 2), Unit("b", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  int uploads = 0;
  dialog.SetUploader([&](const TransferUnitFacts&, const std::string&, const std::string&, const TransferControlPtr&,
                         const QPointer<QObject>&, std::string&) { return ++uploads, 1; });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText(QString::fromStdString(random));
  dialog.RunUpdates();
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(uploads, 0);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_NE(m_Boxes[0].text.find("is not a firmware image"), std::string::npos) << m_Boxes[0].text;
  EXPECT_NE(dialog.LogText().find("is not a firmware image"), std::string::npos);
}

}  // namespace
