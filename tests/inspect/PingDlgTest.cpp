// The ping dialog against units whose replies the test hands in as the document applies them: its
// counts, its session log and late checks, the units' removal, and the ping options dialog's
// limits and default.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "inspect/PingDlg.h"
#include "inspect/PingOptionsDlg.h"
#include "model/AccessPoint.h"
#include "platform/Registry.h"
#include "support/LogCapture.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"
#include "views/ViewsTestSupport.h"

namespace {

class PingDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    SetPingSender([this](CAccessPoint&, uint32_t session, uint32_t sequence, uint16_t) -> std::optional<int64_t> {
      m_Sent.push_back({session, sequence});
      if (m_Refuse) return std::nullopt;
      return m_Now;
    });
    for (CAccessPoint* unit : {&m_A, &m_B}) unit->SetFeatureMask(1u << kOpPing);
    m_A.SetName("a");
    m_B.SetName("b");
  }
  void TearDown() override { SetPingSender(nullptr); }
  static void Close(CPingDlg* dlg) {
    dlg->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Unit a's echo of ping `sequence`, as the document applies it: it carries back the session of
  // the ping (by default the session pinged last).
  void Echo(int64_t receiveTime, uint32_t sequence, std::optional<uint32_t> session = std::nullopt) {
    DeliverPingResponse(m_A, receiveTime, session ? *session : m_Sent.back().first, sequence);
  }

  CViewsScratch m_Scratch;
  CBoxRecorder m_Boxes;
  CAccessPoint m_A;
  CAccessPoint m_B;
  std::vector<std::pair<uint32_t, uint32_t>> m_Sent;  // every ping handed to the sender
  int64_t m_Now = 1000000;
  bool m_Refuse = false;  // the pings handed over cannot leave this PC
};

TEST_F(PingDlgTest, CountsTimesWindowsAndUnitsTakenByAnotherDialog) {
  auto* dlg = new CPingDlg({&m_A});
  ASSERT_TRUE(dlg->RequestData());
  ASSERT_TRUE(dlg->CreateModeless());
  EXPECT_EQ(dlg->GetSessionText()->text().toStdString(), "    Options : interval=1000 ms, buffer=100 bytes");
  // The unit is pinged by this dialog: another leaves it out and opens nothing.
  CPingDlg other({&m_A});
  EXPECT_FALSE(other.RequestData());

  dlg->GetStartButton()->click();
  EXPECT_EQ(dlg->GetStartButton()->text().toStdString(), "End Session");
  ASSERT_EQ(m_Sent.size(), 1u);
  const uint32_t session = m_Sent[0].first;
  EXPECT_EQ(m_Sent[0].second, 0u);
  dlg->RequestUnit(0);
  dlg->RequestUnit(0);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "3 (none received).");

  // A first response of 12,345 ticks: 1234 us everywhere.
  Echo(m_Now + 12345, 1);
  dlg->OnNotify(&m_A);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "3 / 1  (lost 2 - 66.67%) ");
  EXPECT_EQ(dlg->GetTimes()->text().toStdString(), "1234 / 1234 / 1234 (1234)");

  // The last 10 of 25 pings, the reply to ping 1 having left that window.
  for (int i = 0; i < 22; ++i) dlg->RequestUnit(0);
  dlg->GetWindowBox()->setCurrentIndex(1);
  dlg->OnWindowChanged(1);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "25 (none received).");
  Echo(m_Now + 500, 24);
  Echo(m_Now + 500, 2);  // late: counted for the session only
  dlg->OnNotify(&m_A);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "10 / 1  (lost 9 - 90.00%) ");
  dlg->OnWindowChanged(0);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "25 / 3  (lost 22 - 88.00%) ");

  dlg->GetStartButton()->click();
  EXPECT_TRUE(dlg->IsStopped());
  // After the session the results stay attached: a late reply is still taken.
  Echo(m_Now + 700, 3);
  EXPECT_EQ(dlg->GetResults(0)->GetResponses(), 4u);

  // Session numbers continue across dialogs.
  Close(dlg);
  EXPECT_EQ(m_A.GetPingResults(), nullptr);
  Echo(m_Now + 700, 4);  // nothing attached any more: dropped
  m_Sent.clear();
  auto* next = new CPingDlg({&m_A, &m_B});
  ASSERT_TRUE(next->RequestData());
  ASSERT_TRUE(next->CreateModeless());
  EXPECT_TRUE(next->GetUnitBox()->isEnabled());
  next->GetStartButton()->click();
  ASSERT_EQ(m_Sent.size(), 2u);
  EXPECT_EQ(m_Sent[0].first, session + 1);
  EXPECT_EQ(m_Sent[1].first, session + 2);
  EXPECT_EQ(next->GetSessionText()->text().toStdString(),
            "Session #" + std::to_string(session + 1) + " : interval=1000 ms, buffer=100 bytes");
  Close(next);
  EXPECT_EQ(m_B.GetPingResults(), nullptr);
}

// The ids of the ping events logged, in order, and the texts of some.
struct PingEvents {
  std::vector<uint32_t> ids;
  std::vector<std::string> texts;
};
PingEvents EventsOf(const CLogCapture& log) {
  PingEvents events;
  for (const CLogCapture::SItem& item : log.Items()) {
    const uint32_t id = item.m_Flags & 0xFFFF;
    if (id < 68 || id > 75) continue;
    events.ids.push_back(id);
    events.texts.push_back(item.m_Text);
  }
  return events;
}

// Every session numbers its pings from 0: an echo of the last session's ping 1 that comes late,
// once the next session has sent its own ping 1, carries the old session's number. It answers
// nothing of the new session (no round trip from the new send, no lost ping counted as received,
// the real echo no duplicate) and is not logged under it; the next session is started in the same
// window or in a window opened anew on the unit. Echoes that come late within their own session
// still count, also after it ended.
TEST_F(PingDlgTest, ASessionCountsTheEchoesOfItsOwnPingsOnly) {
  struct Case {
    const char* how;
    std::function<CPingDlg*(CPingDlg*)> nextSession;  // after the first one ended
  };
  const auto open = [this] {
    auto* dlg = new CPingDlg({&m_A});
    EXPECT_TRUE(dlg->RequestData());
    EXPECT_TRUE(dlg->CreateModeless());
    dlg->Options().SetFlag(CPingOptions::kLogResponse, true);
    dlg->Options().SetFlag(CPingOptions::kLogLate, false);
    return dlg;
  };
  const Case cases[] = {
      {"End Session, Start Session",
       [](CPingDlg* dlg) {
         dlg->GetStartButton()->click();
         return dlg;
       }},
      {"the window closed and opened again",
       [&](CPingDlg* dlg) {
         Close(dlg);
         CPingDlg* next = open();
         next->GetStartButton()->click();
         return next;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    CLogCapture log;
    m_Now = 1'000'000;
    CPingDlg* dlg = open();
    dlg->GetStartButton()->click();  // ping 0
    dlg->RequestUnit(0);             // ping 1
    dlg->RequestUnit(0);             // ping 2
    const uint32_t first = dlg->GetSession(0);
    Echo(m_Now + 1000, 0);
    dlg->GetStartButton()->click();
    Echo(m_Now + 2000, 2);  // late, after the session ended: still its own
    EXPECT_EQ(dlg->GetResults(0)->GetResponses(), 2u);

    m_Now = 5'000'000;
    dlg = c.nextSession(dlg);  // ping 0
    dlg->RequestUnit(0);       // ping 1, never answered
    const uint32_t second = dlg->GetSession(0);
    ASSERT_NE(second, first);
    Echo(m_Now + 50, 1, first);  // the first session's ping 1, very late
    Echo(m_Now + 8000, 0);
    Echo(m_Now + 60, 2, first);
    dlg->OnNotify(&m_A);
    EXPECT_EQ(dlg->GetResults(0)->GetResponses(), 1u);
    EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "2 / 1  (lost 1 - 50.00%) ");
    EXPECT_EQ(dlg->GetTimes()->text().toStdString(), "800 / 800 / 800 (800)");
    const std::string second_text = "session #" + std::to_string(second) + ",";
    std::vector<std::string> responses;
    for (const std::string& text : EventsOf(log).texts) {
      if (text.find(second_text) != std::string::npos) responses.push_back(text);
    }
    EXPECT_EQ(responses, (std::vector<std::string>{"Received a ping response for " + second_text +
                                                   " with seq#0 and an RTT of 800usec.\n"}));
    EXPECT_TRUE(LogContains(log, "Received a ping response of session #" + std::to_string(first) + " in session #" +
                                     std::to_string(second) + " (1)."));
    Close(dlg);
  }
}

// Pings this PC could not send (no adapter to the unit, the socket refused them) never reached the
// link: they are counted apart, take no sequence number, are neither sent nor lost, and are not
// logged as sent.
TEST_F(PingDlgTest, PingsThisPcCouldNotSendAreCountedApart) {
  CLogCapture log;
  auto* dlg = new CPingDlg({&m_A});
  ASSERT_TRUE(dlg->RequestData());
  ASSERT_TRUE(dlg->CreateModeless());
  dlg->Options().SetFlag(CPingOptions::kLogLate, true);
  dlg->Options().SetFlag(CPingOptions::kLogSend, true);
  EXPECT_EQ(dlg->GetNotSent()->text().toStdString(), "0");
  dlg->GetStartButton()->click();  // ping 0 goes
  m_Refuse = true;
  dlg->RequestUnit(0);
  dlg->RequestUnit(0);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "1 (none received).");
  EXPECT_EQ(dlg->GetNotSent()->text().toStdString(), "2");
  m_Refuse = false;
  dlg->RequestUnit(0);  // ping 1 goes, with the number the refused ones were offered
  const std::vector<std::pair<uint32_t, uint32_t>> offered = {{dlg->GetSession(0), 0}, {dlg->GetSession(0), 1},
                                                              {dlg->GetSession(0), 1}, {dlg->GetSession(0), 1}};
  EXPECT_EQ(m_Sent, offered);
  Echo(m_Now + 1000, 0);
  Echo(m_Now + 1000, 1);
  dlg->OnNotify(&m_A);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "2 / 2  (lost 0 - 0.00%) ");
  EXPECT_EQ(dlg->GetNotSent()->text().toStdString(), "2");
  EXPECT_EQ(dlg->GetResults(0)->GetSent(), 2u);
  EXPECT_EQ(dlg->GetResults(0)->GetNotSent(), 2u);
  const std::string session = std::to_string(dlg->GetSession(0));
  std::vector<std::string> logged;
  const PingEvents events = EventsOf(log);
  for (size_t i = 0; i < events.ids.size(); ++i) {
    if (events.ids[i] == 70) logged.push_back(events.texts[i]);
  }
  EXPECT_EQ(logged, (std::vector<std::string>{"Sending a ping with session #" + session + " and seq#0.\n",
                                              "Sending a ping with session #" + session + " and seq#1.\n"}));
  // A new session counts anew.
  dlg->GetStartButton()->click();
  dlg->GetStartButton()->click();
  EXPECT_EQ(dlg->GetNotSent()->text().toStdString(), "0");
  Close(dlg);
}

TEST_F(PingDlgTest, OptionsDialogLimitsAndTheSharedLateBox) {
  CPingOptions options;
  options.SetFlag(CPingOptions::kMakeDef, false);
  CPingOptionsDlg dlg(options);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.GetIntervalBox()->count(), 5);  // 1000, then the other four presets
  EXPECT_EQ(dlg.GetIntervalBox()->itemText(0).toStdString(), "1000");
  // A number past the limits is replaced by the limit with a message; one past 32 or 64 bits is
  // past the limit too, never wrapped round to a small value; a text that is no number is kept for
  // correcting, with a message, and OK does not take it.
  struct Case {
    bool interval;
    const char* entered;
    const char* kept;
    bool message;
    bool number = true;
  } cases[] = {
      {true, "10", "10", false},         {true, "420000", "420000", false}, {true, "9", "10", true},
      {true, "420001", "420000", true},  {true, "-1", "420000", true},      {false, "1438", "1438", false},
      {false, "1439", "1438", true},     {false, "-5", "0", true},          {false, "0", "0", false},
      {true, "4294967306", "420000", true},  {true, "-4294967286", "420000", true},
      {true, "99999999999999999999999", "420000", true},
      {true, "abc", "abc", true, false}, {true, "12ms", "12ms", true, false}, {true, "", "", true, false},
      {false, "65546", "1438", true},    {false, "99999999999999999999", "1438", true},
      {false, "abc", "abc", true, false}, {false, "1e3", "1e3", true, false},
  };
  for (const Case& c : cases) {
    QComboBox* box = c.interval ? dlg.GetIntervalBox() : dlg.GetBufSizeBox();
    m_Boxes.m_Texts.clear();
    box->setEditText(c.entered);
    const bool number = c.interval ? dlg.CheckInterval() : dlg.CheckBufSize();
    EXPECT_EQ(number, c.number) << c.entered;
    EXPECT_EQ(box->currentText().toStdString(), c.kept) << c.entered;
    EXPECT_EQ(m_Boxes.m_Texts.size(), c.message ? 1u : 0u) << c.entered;
  }
  // OK with a text that is no number keeps the dialog open and stores nothing.
  dlg.GetIntervalBox()->setEditText("250");
  dlg.GetBufSizeBox()->setEditText("lots");
  m_Boxes.m_Texts.clear();
  dlg.OnOK();
  EXPECT_EQ(options.GetInterval(), 1000u);
  EXPECT_EQ(options.GetBufSize(), 100u);
  ASSERT_EQ(m_Boxes.m_Texts.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Texts[0], CPingOptionsDlg::kBufferNotNumber);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  dlg.GetIntervalBox()->setEditText("250");
  dlg.GetBufSizeBox()->setEditText("64");
  dlg.GetBox(1114)->setChecked(false);
  dlg.OnOK();
  EXPECT_EQ(options.GetInterval(), 250u);
  EXPECT_EQ(options.GetBufSize(), 64u);
  EXPECT_FALSE(options.IsSet(CPingOptions::kLogMiss));
  EXPECT_FALSE(options.IsSet(CPingOptions::kLogLate));
  EXPECT_TRUE(options.IsSet(CPingOptions::kLogStart));
}

TEST_F(PingDlgTest, SessionLogFollowsTheLoggingOptions) {
  struct Case {
    const char* what;
    bool logStart, logSend, logResponse, logMiss;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"everything", true, true, true, true, {68, 70, 70, 70, 71, 72, 71, 71, 69}},
      {"the defaults", true, false, false, true, {68, 72, 71, 69}},
      {"responses only", false, false, true, false, {71, 71, 71}},
      {"nothing", false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLogCapture log;
    auto* dlg = new CPingDlg({&m_A});
    ASSERT_TRUE(dlg->RequestData());
    ASSERT_TRUE(dlg->CreateModeless());
    dlg->Options().SetFlag(CPingOptions::kLogStart, c.logStart);
    dlg->Options().SetFlag(CPingOptions::kLogSend, c.logSend);
    dlg->Options().SetFlag(CPingOptions::kLogResponse, c.logResponse);
    dlg->Options().SetFlag(CPingOptions::kLogMiss, c.logMiss);
    dlg->Options().SetFlag(CPingOptions::kLogLate, false);
    dlg->GetStartButton()->click();  // ping 0
    dlg->RequestUnit(0);
    dlg->RequestUnit(0);
    Echo(m_Now + 1000, 0);
    Echo(m_Now + 3000, 2);  // overtakes ping 1: out of order
    Echo(m_Now + 2000, 1);
    dlg->GetStartButton()->click();
    const PingEvents events = EventsOf(log);
    EXPECT_EQ(events.ids, c.ids);
    const std::string session = std::to_string(dlg->GetSession(0));
    if (c.logStart) {
      // Three of three answered, 1000, 3000 and 2000 ticks: 200 usec on average.
      EXPECT_EQ(events.texts.back(),
                "Stopping ping session #" + session + " - received 3 of 3 with an avg RTT of 200 usec's.\n");
    }
    if (c.logResponse) {
      EXPECT_NE(std::find(events.texts.begin(), events.texts.end(),
                          "Received a ping response for session #" + session + ", with seq#2 and an RTT of 300usec.\n"),
                events.texts.end());
    }
    Close(dlg);
  }
}

TEST_F(PingDlgTest, LateCheckReportsEachUnansweredPingOnceAndNeverThePreviousOne) {
  CLogCapture log;
  auto* dlg = new CPingDlg({&m_A});
  ASSERT_TRUE(dlg->RequestData());
  ASSERT_TRUE(dlg->CreateModeless());
  dlg->Options().SetFlag(CPingOptions::kLogStart, false);
  dlg->Options().SetFlag(CPingOptions::kLogMiss, false);
  dlg->Options().SetFlag(CPingOptions::kLogLate, true);
  const auto sendAt = [&](int64_t time) {
    m_Now = time;
    if (dlg->IsStopped()) {
      dlg->GetStartButton()->click();
    } else {
      dlg->RequestUnit(0);
    }
  };
  const auto late = [&] {
    std::vector<std::string> handles;
    for (const std::string& text : EventsOf(log).texts) {
      const size_t at = text.find("sequence ");
      if (at != std::string::npos) handles.push_back(text.substr(at + 9, text.find(')', at) - at - 9));
    }
    return handles;
  };
  // No round trip known yet: 0.2 s (2,000,000 ticks) is late.
  sendAt(0);
  sendAt(1'000'000);
  EXPECT_TRUE(late().empty());  // ping 0 is the one before: never judged yet
  sendAt(3'000'000);
  EXPECT_EQ(late(), (std::vector<std::string>{"0"}));
  sendAt(3'500'000);
  EXPECT_EQ(late(), (std::vector<std::string>{"0", "1"}));
  // Ping 2 is answered (a round trip of 600,000 ticks: now twice that is late) before it is judged.
  Echo(3'600'000, 2);
  sendAt(10'000'000);
  sendAt(10'100'000);
  EXPECT_EQ(late(), (std::vector<std::string>{"0", "1", "3"}));
  // Ping 4 is not late yet when ping 6 goes; it is when ping 7 goes, together with ping 5.
  sendAt(10'200'000);
  EXPECT_EQ(late(), (std::vector<std::string>{"0", "1", "3"}));
  sendAt(20'000'000);
  EXPECT_EQ(late(), (std::vector<std::string>{"0", "1", "3", "4", "5"}));
  sendAt(20'100'000);
  EXPECT_EQ(late(), (std::vector<std::string>{"0", "1", "3", "4", "5", "6"}));
  Close(dlg);
}

TEST_F(PingDlgTest, StoredIntervalIsHeldToTheDialogsLimits) {
  struct Case {
    unsigned stored, used;
  } cases[] = {{0, 10}, {9, 10}, {10, 10}, {1000, 1000}, {420000, 420000}, {420001, 420000},
               {static_cast<unsigned>(INT_MAX) + 1u, 420000}, {UINT_MAX, 420000}};
  for (const Case& c : cases) {
    CPingOptions options;
    options.SetInterval(c.stored);
    EXPECT_EQ(options.GetInterval(), c.used) << c.stored;
  }
  auto* dlg = new CPingDlg({&m_A});
  ASSERT_TRUE(dlg->RequestData());
  dlg->Options().SetInterval(0);
  ASSERT_TRUE(dlg->CreateModeless());
  dlg->GetStartButton()->click();
  EXPECT_NE(dlg->GetSessionText()->text().toStdString().find("interval=10 ms"), std::string::npos);
  Close(dlg);
}

TEST_F(PingDlgTest, UnitsRemovedDuringASessionEndItAndLetGoOfTheUnits) {
  CLogCapture log;
  auto unit = std::make_unique<CAccessPoint>();
  unit->SetFeatureMask(1u << kOpPing);
  auto* dlg = new CPingDlg({unit.get()});
  ASSERT_TRUE(dlg->RequestData());
  ASSERT_TRUE(dlg->CreateModeless());
  dlg->GetStartButton()->click();
  ASSERT_NE(unit->GetPingResults(), nullptr);
  dlg->OnUnitsRemoved();
  // The session ended (and says so), and nothing of the dialog is left on the unit.
  EXPECT_TRUE(dlg->IsStopped());
  EXPECT_EQ(EventsOf(log).ids.back(), 69u);
  EXPECT_EQ(unit->GetPingResults(), nullptr);
  // The record goes; the dialog's timer, its requests and its end touch nothing of it.
  unit.reset();
  m_Sent.clear();
  dlg->RequestUnit(0);
  dlg->OnTimerEvent(CBaseDlg::kBaseTimerId);
  EXPECT_TRUE(m_Sent.empty());
  Close(dlg);
}

// A network that only counts how often the ping switches are taken again.
class CSwitchCountingNetwork : public IAppNetwork {
 public:
  explicit CSwitchCountingNetwork(int& refreshes) : m_Refreshes(refreshes) {}
  void GetLocalHostName() override {}
  bool Start() override { return true; }
  void Stop() override {}
  bool DispatchNext() override { return false; }
  void RefreshPeerSwitches() override { ++m_Refreshes; }
  void DiscoveryRound() override {}
  void StartScan() override {}
  void ScanNext() override {}

 private:
  int& m_Refreshes;
};

TEST_F(PingDlgTest, MadeDefaultOptionsReachTheNetworksCopiesAtOnce) {
  int refreshes = 0;
  CAppSetup setup;
  setup.m_MakeNetwork = [&refreshes] { return std::make_unique<CSwitchCountingNetwork>(refreshes); };
  setup.m_InstanceName = "wmxqv-test-ping-" + std::to_string(::getpid());
  CApp app(setup);
  for (bool makeDefault : {false, true}) {
    SCOPED_TRACE(makeDefault);
    CPingOptions options;
    options.SetFlag(CPingOptions::kMakeDef, makeDefault);
    CPingOptionsDlg dlg(options);
    dlg.OnInitDialog();
    dlg.GetBox(1111)->setChecked(false);  // this computer stops answering the units' pings
    dlg.OnOK();
    EXPECT_EQ(refreshes, makeDefault ? 1 : 0);
    COptionEntry response("ping.response");
    EXPECT_EQ(app.Options().GetEntryValue(response) && response.GetInt() == 0, makeDefault);
  }
}

// "Make default" with a profile that can or cannot be written: the values become the program's
// either way; a failed write is told in the window.
TEST_F(PingDlgTest, MakeDefaultSaysWhenTheProfileCannotBeWritten) {
  int refreshes = 0;
  CAppSetup setup;
  setup.m_MakeNetwork = [&refreshes] { return std::make_unique<CSwitchCountingNetwork>(refreshes); };
  setup.m_InstanceName = "wmxqv-test-ping-profile-" + std::to_string(::getpid());
  CApp app(setup);
  struct Case {
    bool makeDefault;
    bool writable;
    bool told;
    unsigned interval;  // a value of its own, to see whether it reached the program's options
  } cases[] = {{true, true, false, 2000}, {true, false, true, 3000}, {false, false, false, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.makeDefault << c.writable);
    platform::SetRegistryWritableCheck([&c](const std::string&) { return c.writable; });
    m_Boxes.m_Texts.clear();
    CPingOptions options;
    options.SetFlag(CPingOptions::kMakeDef, c.makeDefault);
    options.SetInterval(c.interval);
    CPingOptionsDlg dlg(options);
    dlg.OnInitDialog();
    dlg.OnOK();
    platform::SetRegistryWritableCheck(nullptr);
    ASSERT_EQ(m_Boxes.m_Texts.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(m_Boxes.m_Texts[0], CPingOptionsDlg::kDefaultsNotSaved);
    }
    COptionEntry interval("ping.interval");
    EXPECT_EQ(app.Options().GetEntryValue(interval) && interval.GetUInt() == options.GetInterval(), c.makeDefault);
  }
}

}  // namespace
