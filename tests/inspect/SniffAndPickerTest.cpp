// The sniffing tool against a unit whose replies the test writes, and the device picker over a
// document of its own.
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/App.h"
#include "inspect/DeviceDlg.h"
#include "inspect/SniffDlg.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/WireBytes.h"
#include "ui/AppMessageBox.h"
#include "ui/OperationKinds.h"
#include "views/ListCfg.h"
#include "support/IdleNetwork.h"
#include "support/LogCapture.h"
#include "views/ViewsTestSupport.h"

namespace {

std::vector<uint8_t> StatusReply(uint16_t status, uint8_t state, uint16_t code, uint32_t counter) {
  std::vector<uint8_t> reply(kControlMessageSize, 0);
  wire::Put16(reply.data(), offsetof(DeviceMsgHeader, status), status);
  reply[kControlSubtypeOffset] = kSniffStatus;
  reply[kSniffStateOffset] = state;
  wire::Put16(reply.data(), kSniffOptionsOffset, 0x7);
  wire::Put16(reply.data(), kSniffChannelCodeOffset, code);
  wire::Put32(reply.data(), kSniffCounter1Offset, counter);
  wire::Put32(reply.data(), kSniffCounter2Offset, counter / 2);
  return reply;
}

class SniffDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    SetSniffSender([this](CAccessPoint& unit, uint8_t mode) {
      m_Modes.push_back(mode);
      // As the real sender does, the request is built in the unit's control buffer.
      unit.GetSniffState().BuildRequest(unit.GetHandle(), unit.GetAuthState(), mode,
                                        [](const uint8_t*, size_t, uint8_t digest[16]) { std::memset(digest, 0, 16); });
      return true;
    });
    SetAppAskOkCancel([this](const std::string& question, const std::string&) {
      m_Questions.push_back(question);
      return m_bAnswerOk;
    });
    m_Unit.SetName("cl1");
    m_Unit.SetFeatureMask(1u << kOpSniffing);
  }
  void TearDown() override {
    SetSniffSender(nullptr);
    SetAppAskOkCancel(nullptr);
  }
  void Reply(CSniffDlg& dlg, uint16_t status, uint8_t state, uint16_t code, uint32_t counter) {
    m_Unit.GetSniffState().OnReply(StatusReply(status, state, code, counter));
    dlg.OnNotify(&m_Unit);
  }
  // A 5 GHz unit on channel 36 with 20 and 40 MHz, its sniff window open with a target set and the
  // start's question answered OK; null when the window could not be made.
  CSniffDlg* OpenOnChannel36() {
    m_Unit.SetRadioCaps(0x0002 | 0x0400 | 0x0200);
    m_Unit.m_channel = 36;
    auto* dlg = new CSniffDlg({&m_Unit});
    if (!dlg->RequestData() || !dlg->CreateModeless()) {
      delete dlg;
      return nullptr;
    }
    dlg->GetTargetEdit()->setText("0A:0B:0C:0D:0E:0F");
    m_bAnswerOk = true;
    return dlg;
  }

  CViewsScratch m_Scratch;
  CBoxRecorder m_Boxes;
  CAccessPoint m_Unit;
  std::vector<uint8_t> m_Modes;
  std::vector<std::string> m_Questions;
  bool m_bAnswerOk = false;
};

TEST_F(SniffDlgTest, OffersTheUnitsBandsTakesItsTuningOnceAndDrivesTheSniffer) {
  m_Unit.m_channel = 6;
  m_Unit.SetRadioCaps(0x0001 | 0x0400 | 0x0200);  // 2.4 GHz; 20 and 40 MHz
  auto* dlg = new CSniffDlg({&m_Unit});
  ASSERT_TRUE(dlg->RequestData());
  ASSERT_TRUE(dlg->CreateModeless());
  EXPECT_EQ(m_Modes, std::vector<uint8_t>{kSniffStatus});
  EXPECT_EQ(dlg->GetChannelBox()->count(), 14);
  EXPECT_EQ(dlg->GetChannelBox()->currentText().toStdString(), "2437 MHz (channel 6)");
  EXPECT_EQ(dlg->GetBandwidthBox()->count(), 2);
  EXPECT_EQ(dlg->GetBandwidthBox()->currentText().toStdString(), "20 MHz");
  EXPECT_TRUE(dlg->GetRadio(2)->isChecked());

  // The first status reply sets the tool to the unit's tuning: 40 MHz on 2412 MHz; later ones do not.
  Reply(*dlg, 0, kSniffIdle, 4 * 8192 + 2412, 0);
  EXPECT_EQ(dlg->GetChannelBox()->currentText().toStdString(), "2412 MHz (channel 1)");
  EXPECT_EQ(dlg->GetBandwidthBox()->currentText().toStdString(), "40 MHz");
  EXPECT_EQ(dlg->GetCounter(1)->text().toStdString(), " - ");
  dlg->GetChannelBox()->setCurrentIndex(5);
  Reply(*dlg, 0, kSniffIdle, 3 * 8192 + 2412, 0);
  EXPECT_EQ(dlg->GetChannelBox()->currentIndex(), 5);

  // A target the document does not know: Cancel sends nothing.
  dlg->GetTargetEdit()->setText("0A:0B:0C:0D:0E:0F");
  dlg->GetMainButton()->click();
  ASSERT_EQ(m_Questions.size(), 1u);
  EXPECT_EQ(m_Questions.front(), "The target device that you specified (0a.0b.0c.0d.0e.0f) is not known.\nUse it anyway?");
  EXPECT_EQ(m_Modes.size(), 1u);
  // OK: the start request carries the target and the chosen tuning, and status queries follow.
  m_bAnswerOk = true;
  dlg->GetMainButton()->click();
  ASSERT_EQ(m_Modes.back(), kSniffStart);
  const SniffView start = m_Unit.GetSniffState().View();
  EXPECT_EQ(start.m_ChannelCode, 4 * 8192 + 2437);
  EXPECT_EQ(start.m_Target[5], 0x0F);
  EXPECT_TRUE(dlg->IsDlgTimerRunning(CBaseDlg::kBaseTimerId));

  Reply(*dlg, 0, kSniffRunning, 0, 120);
  EXPECT_EQ(dlg->GetMainButton()->text().toStdString(), "Suspend");
  EXPECT_EQ(dlg->GetCounter(1)->text().toStdString(), "120");
  EXPECT_FALSE(dlg->GetTargetEdit()->isEnabled());
  // A refused reply keeps the counters and the state.
  Reply(*dlg, 12, kSniffIdle, 0, 0);
  EXPECT_EQ(dlg->GetCounter(1)->text().toStdString(), "120");
  EXPECT_EQ(dlg->GetMainButton()->text().toStdString(), "Suspend");

  dlg->GetMainButton()->click();
  EXPECT_EQ(m_Modes.back(), kSniffStop);
  EXPECT_FALSE(dlg->IsDlgTimerRunning(CBaseDlg::kBaseTimerId));
  Reply(*dlg, 0, kSniffSuspended, 0, 120);
  EXPECT_EQ(dlg->GetMainButton()->text().toStdString(), "Resume");
  dlg->GetMainButton()->click();
  EXPECT_EQ(m_Modes.back(), kSniffResume);
  // Going away while the unit sniffs stops the sniffer.
  Reply(*dlg, 0, kSniffRunning, 0, 130);
  dlg->DestroyWindow();
  EXPECT_EQ(m_Modes.back(), kSniffClose);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SniffDlgTest, ARadioThatRefusesTheChosenTuningSaysSoInTheDialog) {
  CSniffDlg* dlg = OpenOnChannel36();
  ASSERT_NE(dlg, nullptr);
  const auto replyTo = [&](uint8_t mode, uint16_t status, uint8_t state) {
    std::vector<uint8_t> reply = StatusReply(status, state, 3 * 8192 + 5180, 0);
    reply[kControlSubtypeOffset] = mode;
    m_Unit.GetSniffState().OnReply(reply);
    dlg->OnNotify(&m_Unit);
  };
  const auto problem = [&] {
    return dlg->GetProblemText()->isHidden() ? std::string() : dlg->GetProblemText()->text().toStdString();
  };
  // The first status reply is tuned to a bandwidth the unit does not offer (5 MHz): said in the dialog.
  std::vector<uint8_t> tuned = StatusReply(0, kSniffIdle, 1 * 8192 + 5180, 0);
  m_Unit.GetSniffState().OnReply(tuned);
  dlg->OnNotify(&m_Unit);
  EXPECT_EQ(problem(), CSniffDlg::kUnsupportedBandwidth);
  dlg->GetBandwidthBox()->setCurrentIndex(1);  // 40 MHz

  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, uint16_t>> replies;  // mode and status, the state staying idle
    bool tick;                                          // a status query goes out before the replies
    std::string shown;
  } cases[] = {
      {"the start answered, the sniffer idle", {{kSniffStart, 0}}, false,
       "The unit did not start sniffing on 5180 MHz (channel 36), 40 MHz: its radio cannot use this channel or "
       "bandwidth. Choose another and start again."},
      {"the start refused with a status", {{kSniffStart, 10}}, false,
       "The unit refused to start sniffing on 5180 MHz (channel 36), 40 MHz (status 10: authentication rejected)."},
      {"a status reply sent before the start proves nothing", {{kSniffStatus, 0}}, false, ""},
      {"another message of the unit before the answer proves nothing", {}, false, ""},
      {"a status reply to a query after the start", {{kSniffStatus, 0}}, true,
       "The unit did not start sniffing on 5180 MHz (channel 36), 40 MHz: its radio cannot use this channel or "
       "bandwidth. Choose another and start again."},
  };
  bool awaited = false;  // the last start has no answer yet
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t sent = m_Modes.size();
    dlg->GetMainButton()->click();
    if (awaited) {
      // The start before is still unanswered: pressing again sends nothing.
      EXPECT_EQ(m_Modes.size(), sent);
    } else {
      ASSERT_EQ(m_Modes.size(), sent + 1);
      ASSERT_EQ(m_Modes.back(), kSniffStart);
    }
    EXPECT_EQ(problem(), "");
    if (c.tick) dlg->OnTimerEvent(CBaseDlg::kBaseTimerId);
    for (const auto& [mode, status] : c.replies) replyTo(mode, status, kSniffIdle);
    if (c.replies.empty()) dlg->OnNotify(&m_Unit);  // an info message of the unit, say
    EXPECT_EQ(problem(), c.shown);
    // A refusal ends the status queries; the dialog is ready for another start.
    awaited = c.shown.empty();
    EXPECT_EQ(dlg->IsDlgTimerRunning(CBaseDlg::kBaseTimerId), awaited);
    EXPECT_EQ(dlg->GetMainButton()->text().toStdString(), "Start Sniffing");
    EXPECT_EQ(dlg->GetMainButton()->isEnabled(), !awaited);
  }
  // A start the unit takes clears what was shown.
  dlg->GetMainButton()->click();
  replyTo(kSniffStart, 0, kSniffRunning);
  EXPECT_EQ(problem(), "");
  replyTo(kSniffClose, 0, kSniffIdle);
  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The target is read as it has always been (up to six fields of two hexadecimal digits), and only a
// MAC that no host of the document has is asked about, however it was typed. A text that does not
// read whole (six fields of one or two hexadecimal digits) is named in the log with its MAC.
TEST_F(SniffDlgTest, OnlyATargetNoHostHasIsAskedAboutAndALooseOneIsLogged) {
  CLogCapture log;
  CAppSetup setup;
  setup.m_ResourceFile = WMXQV_PROGRAM_RCC;
  setup.m_MakeNetwork = [] { return std::make_unique<support::CIdleNetwork>(); };
  setup.m_InstanceName = "wmxqv-test-sniff-" + std::to_string(::getpid());
  CApp app(setup);
  ASSERT_TRUE(app.InitInstance());
  ASSERT_NE(app.Document(), nullptr);
  const uint8_t known[CMacAddr::kSize] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
  ASSERT_NE(app.Document()->FindHostIntf(CMacAddr(known), true), nullptr);
  const struct Case {
    const char* text;
    bool asked;
    const char* readAs;  // the MAC named in the log; null when the text reads whole
  } cases[] = {
      {"00:01:02:03:04:05", false, nullptr},  // a known host, as six full pairs
      {"00.01.02.03.04.05", false, nullptr},
      {"0:1:2:3:4:5", false, nullptr},        // the known host in single digits: whole
      {"00:01:02:03:04:05:06", false, "00:01:02:03:04:05"},  // a seventh field, read as the known host
      {"00:01:02:03:04:050", false, "00:01:02:03:04:05"},    // a field of three digits, read as 05
      {"00:01:02:03:04", true, "00:01:02:03:04:00"},         // five fields: no host has what it reads as
      {"0A:0B:0C:0D:0E:0F", true, nullptr},   // six full pairs of no known host
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CSniffDlg* dlg = OpenOnChannel36();
    ASSERT_NE(dlg, nullptr);
    m_Questions.clear();
    log.Clear();
    m_bAnswerOk = false;
    dlg->GetTargetEdit()->setText(c.text);
    dlg->GetMainButton()->click();
    EXPECT_EQ(m_Questions.size(), c.asked ? 1u : 0u);
    // Cancel sends no start; no question sends it at once.
    EXPECT_EQ(m_Modes.back() == kSniffStart, !c.asked);
    const std::vector<std::string> expected =
        c.readAs == nullptr ? std::vector<std::string>{}
                            : std::vector<std::string>{"Sniff target \"" + std::string(c.text) + "\" of cl1 read as " +
                                                       c.readAs + ". "};
    EXPECT_EQ(log.TextsAt(kLogWarn), expected);
    dlg->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_Modes.clear();
  }
}

// A start waits for the unit's answer: a second press in the meantime sends no other start with
// whatever the settings show then, and the settings stay as they were sent. A unit that answers
// nothing at all is given up after a while, and a start can be tried again.
TEST_F(SniffDlgTest, ASecondStartWaitsForTheUnitsAnswer) {
  CSniffDlg* dlg = OpenOnChannel36();
  ASSERT_NE(dlg, nullptr);
  dlg->GetMainButton()->click();
  ASSERT_EQ(m_Modes.back(), kSniffStart);
  const uint16_t sentCode = m_Unit.GetSniffState().View().m_ChannelCode;
  const size_t sent = m_Modes.size();
  // Locked while the answer is awaited.
  EXPECT_FALSE(dlg->GetMainButton()->isEnabled());
  EXPECT_FALSE(dlg->GetChannelBox()->isEnabled());
  EXPECT_FALSE(dlg->GetBandwidthBox()->isEnabled());
  EXPECT_FALSE(dlg->GetRadio(2)->isEnabled());
  // Pressed all the same (a click that was queued), after the settings changed: nothing goes out.
  dlg->GetChannelBox()->setCurrentIndex(dlg->GetChannelBox()->currentIndex() + 1);
  dlg->OnMainButton();
  EXPECT_EQ(m_Modes.size(), sent);
  EXPECT_EQ(m_Unit.GetSniffState().View().m_Mode, kSniffStart);
  EXPECT_EQ(m_Unit.GetSniffState().View().m_ChannelCode, sentCode);

  // Status queries go out; none is answered: given up after kStartAnswerQueries.
  for (int i = 0; i < CSniffDlg::kStartAnswerQueries; ++i) dlg->OnTimerEvent(CBaseDlg::kBaseTimerId);
  EXPECT_EQ(m_Modes.size(), sent + CSniffDlg::kStartAnswerQueries);
  EXPECT_TRUE(dlg->GetProblemText()->isHidden());
  dlg->OnTimerEvent(CBaseDlg::kBaseTimerId);
  EXPECT_FALSE(dlg->IsDlgTimerRunning(CBaseDlg::kBaseTimerId));
  EXPECT_NE(dlg->GetProblemText()->text().toStdString().find("The unit did not answer the request to start sniffing"),
            std::string::npos);
  EXPECT_TRUE(dlg->GetMainButton()->isEnabled());
  EXPECT_TRUE(dlg->GetChannelBox()->isEnabled());
  dlg->GetMainButton()->click();
  EXPECT_EQ(m_Modes.back(), kSniffStart);
  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window goes while its start waits for the unit's answer: the unit may have started its
// sniffer all the same (the answer is on its way), so it is told to close as a running one is,
// whichever way the window goes; the close goes out once.
TEST_F(SniffDlgTest, AWindowThatGoesWhileItsStartIsAwaitedClosesTheSniffer) {
  const struct {
    const char* how;
    std::function<void(CSniffDlg&)> close;
  } cases[] = {
      {"its X, or the program's exit", [](CSniffDlg& dlg) { dlg.close(); }},
      {"OK, or Close dialogs", [](CSniffDlg& dlg) { dlg.OnOK(); }},
      {"Escape", [](CSniffDlg& dlg) { dlg.reject(); }},
      {"Clear All, then its X",
       [](CSniffDlg& dlg) {
         dlg.OnUnitsRemoved();
         dlg.close();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    CSniffDlg* dlg = OpenOnChannel36();
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    dlg->GetMainButton()->click();
    ASSERT_EQ(m_Modes.back(), kSniffStart);
    ASSERT_EQ(m_Unit.GetSniffState().View().m_State, kSniffIdle);  // nothing answered yet
    m_Modes.clear();
    const QPointer<CSniffDlg> alive(dlg);
    c.close(*dlg);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(m_Modes, std::vector<uint8_t>{kSniffClose});
  }
}

TEST_F(SniffDlgTest, UnitsRemovedCloseARunningSnifferAndTheDialogLetsGoOfTheUnit) {
  auto unit = std::make_unique<CAccessPoint>();
  unit->SetFeatureMask(1u << kOpSniffing);
  unit->SetRadioCaps(0x0001 | 0x0400);
  auto* dlg = new CSniffDlg({unit.get()});
  ASSERT_TRUE(dlg->RequestData());
  ASSERT_TRUE(dlg->CreateModeless());
  unit->GetSniffState().OnReply(StatusReply(0, kSniffRunning, 3 * 8192 + 2412, 7));
  dlg->OnNotify(unit.get());
  m_Modes.clear();
  dlg->OnUnitsRemoved();
  EXPECT_EQ(m_Modes, std::vector<uint8_t>{kSniffClose});
  EXPECT_FALSE(dlg->IsDlgTimerRunning(CBaseDlg::kBaseTimerId));
  // The record goes; the dialog's buttons and its end touch nothing of it.
  unit.reset();
  dlg->GetMainButton()->click();
  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(m_Modes, std::vector<uint8_t>{kSniffClose});
}

TEST_F(SniffDlgTest, AUnitWithoutBandwidthsIsToldSoAndThisComputerIsNeverAsked) {
  m_Unit.SetRadioCaps(0x0001);
  CSniffDlg dlg({&m_Unit});
  ASSERT_TRUE(dlg.RequestData());
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(m_Boxes.m_Texts, std::vector<std::string>{CSniffDlg::kNoBandwidth});
  EXPECT_EQ(dlg.GetChannelBox()->count(), 0);
  dlg.GetMainButton()->click();
  EXPECT_EQ(m_Modes, std::vector<uint8_t>{kSniffStatus});  // nothing to start on

  CAccessPoint self;
  self.SetFeatureMask(1u << kOpSniffing);
  self.SetThisComputer(true);
  CSniffDlg local({&self});
  EXPECT_FALSE(local.RequestData());
}

constexpr const char* kDeviceLayout =
    "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n"
    "<ListData view=\"DeviceDlg\" ver=\"2\" images=\"yes\">\n"
    "<Col><Heading>MAC Address</Heading><Alignment>left</Alignment><Width>120</Width><Pos>0</Pos></Col>\n"
    "<Col><Heading>IP Address</Heading><Alignment>left</Alignment><Width>100</Width><Pos>1</Pos>"
    "<SortPos>0</SortPos></Col>\n"
    "<Col><Heading>Name</Heading><Alignment>left</Alignment><Width>150</Width><Pos>2</Pos></Col>\n"
    "<Col><Heading>Device Type</Heading><Alignment>left</Alignment><Width>110</Width><Pos>3</Pos></Col>\n"
    "</ListData>\n";

std::vector<std::string> Column(const QTreeWidget* list, int column) {
  std::vector<std::string> cells;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    cells.push_back(list->topLevelItem(row)->text(column).toStdString());
  }
  return cells;
}

TEST(DeviceDlgTest, FilterSortChoiceAndAnEmptyChoice) {
  CViewsScratch scratch;
  CListCfg layout;
  ASSERT_EQ(layout.LoadWithUserDataFromText(kDeviceLayout, 197), 1);
  CLumoraDoc doc;
  const uint8_t a[6] = {2, 0, 0, 0, 0, 0x0A};
  const uint8_t b[6] = {2, 0, 0, 0, 0, 0x0B};
  const uint8_t c[6] = {2, 0, 0, 0, 0, 0x0C};
  CHostIntf* printer = doc.FindHostIntf(CMacAddr(a), true);
  printer->SetIp(CIpAddr(0x0AD50163u));
  printer->SetDescription("printer");
  CHostIntf* laptop = doc.FindHostIntf(CMacAddr(b), true);
  laptop->SetIp(CIpAddr(0x0AD50102u));
  laptop->SetDescription("laptop");
  doc.FindHostIntf(CMacAddr(c), true);  // no address: filtered out

  CDeviceDlg dlg(nullptr, &layout, &doc);
  dlg.SetTitle("Device List");
  dlg.SetPrompt("Double click a device to select its MAC address.");
  dlg.SetFilter([](const CHostIntf& intf) { return !(intf.GetIp() == CIpAddr()); });
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Device List");
  // Sorted by address as dotted numbers: 10.213.1.2 before 10.213.1.99.
  EXPECT_EQ(Column(dlg.GetListCtrl(), 2), (std::vector<std::string>{"laptop", "printer"}));
  EXPECT_EQ(Column(dlg.GetListCtrl(), 3), (std::vector<std::string>{"Unknown", "Unknown"}));
  // Two clicks on the name heading: one way, then the other.
  dlg.OnHeaderClick(2);
  EXPECT_EQ(Column(dlg.GetListCtrl(), 2), (std::vector<std::string>{"laptop", "printer"}));
  dlg.OnHeaderClick(2);
  EXPECT_EQ(Column(dlg.GetListCtrl(), 2), (std::vector<std::string>{"printer", "laptop"}));

  // OK without a selected row chooses nothing.
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.GetChosenMac().has_value());
  dlg.GetListCtrl()->topLevelItem(1)->setSelected(true);
  dlg.OnOK();
  ASSERT_TRUE(dlg.GetChosenMac().has_value());
  EXPECT_EQ(*dlg.GetChosenMac(), CMacAddr(b));
}

}  // namespace
