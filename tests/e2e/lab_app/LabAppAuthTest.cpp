// Authentication against a simulated unit in the window lab (LabAppFixture.h), and the sniffing
// tool it opens: start, suspend, resume and stop.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "inspect/SniffDlg.h"
#include "model/AuthState.h"
#include "ui/CommandIds.h"
#include "views/AuthDlg.h"
#include "views/OpenDialogRegistry.h"

#include "LabAppFixture.h"

namespace {

constexpr char kSimPassword[] = "radiolab";   // the simulated units' own password
constexpr int kAuthWaitMs = 10000;            // a few request/reply exchanges, under load too

// The dialog as the dispatcher opens it, talking to the simulated unit through the program's network.
class CLabAuth {
 public:
  explicit CLabAuth(CAccessPoint* unit) : m_Dlg({unit}) {
    m_bRequested = m_Dlg.RequestData();
    RegisterOpenDialog({unit}, &m_Dlg);
    m_bStarted = m_Dlg.OnInitDialog();
    m_Dlg.show();
  }
  std::string Status() const { return m_Dlg.GetStatusLabel()->text().toStdString(); }
  bool WaitStatus(const std::string& wanted) {
    return WaitUntil([&] { return Status() == wanted; }, kAuthWaitMs);
  }
  bool WaitForPassword() {
    return WaitUntil([&] { return m_Dlg.GetPasswordEdit()->isEnabled() && m_Dlg.GetMainButton()->isEnabled(); },
                     kAuthWaitMs);
  }
  void Try(const char* password) {
    m_Dlg.GetPasswordEdit()->clear();
    QTest::keyClicks(m_Dlg.GetPasswordEdit(), password);
    m_Dlg.GetMainButton()->click();
  }

  CAuthDlg m_Dlg;
  bool m_bRequested = false;
  bool m_bStarted = false;
};

TEST_F(LabAppTest, AuthenticationAgainstASimulatedUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  // A fresh profile has no default password yet: the user is asked at once. cl1 refuses a wrong
  // answer, takes the lab's password, and that password is kept as the default for the session.
  {
    CAccessPoint* unit = UnitRow("cl1").m_pUnit;
    ASSERT_NE(unit, nullptr);
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.m_bRequested) << "the unit does not offer authentication";
    ASSERT_TRUE(auth.m_bStarted);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "Please enter the password.");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());

    auth.Try("radiolab-not");
    EXPECT_EQ(auth.Status(), "Trying password...");
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "Authentication rejected.  Enter the password.");
    EXPECT_EQ(auth.m_Dlg.GetMainButton()->text(), "Authenticate");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());

    auth.Try(kSimPassword);
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded.")) << auth.Status() << " " << Boxes();
    EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
    EXPECT_EQ(auth.m_Dlg.GetMainButton()->text(), "OK");
    ASSERT_TRUE(auth.m_Dlg.GetKeepBox()->isEnabled());
    auth.m_Dlg.GetKeepBox()->setChecked(true);
    QTest::keyClicks(auth.m_Dlg.GetPasswordEdit(), kSimPassword);
    auth.m_Dlg.GetMainButton()->click();
    EXPECT_EQ(auth.m_Dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(auth.m_Dlg.GetPasswordEdit()->text().isEmpty());
  }
  // cl2 has the same password: the kept default answers for the user.
  {
    CAccessPoint* unit = UnitRow("cl2").m_pUnit;
    ASSERT_NE(unit, nullptr);
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.m_bStarted);
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded with default password.")) << auth.Status() << " " << Boxes();
    EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
    EXPECT_FALSE(auth.m_Dlg.GetKeepBox()->isEnabled());
    auth.m_Dlg.GetMainButton()->click();
  }
  // ap1 has a password of its own and calls a wrong answer a security failure: the default fails,
  // then a wrong typed one, then its own succeeds.
  {
    CAccessPoint* unit = UnitRow("ap1").m_pUnit;
    ASSERT_NE(unit, nullptr);
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.m_bStarted);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "Please enter the password.");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());
    auth.Try(kSimPassword);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    EXPECT_EQ(auth.Status(), "The password failed.  Enter a new one.");
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());
    auth.Try("Tarn-7-Vessel");
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded.")) << auth.Status() << " " << Boxes();
    EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
    auth.m_Dlg.GetMainButton()->click();
  }
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, SniffingStartSuspendResumeAndStopAfterAuthentication) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* unit = UnitRow("cl1").m_pUnit;
  ASSERT_NE(unit, nullptr);
  {
    CLabAuth auth(unit);
    ASSERT_TRUE(auth.WaitForPassword()) << auth.Status() << " " << Boxes();
    auth.Try(kSimPassword);
    ASSERT_TRUE(auth.WaitStatus("Authentication succeeded.")) << auth.Status() << " " << Boxes();
    auth.m_Dlg.GetMainButton()->click();
  }
  ASSERT_TRUE(unit->GetAuthState().IsAuthenticated());
  // The unit is authenticated: the command opens the sniffing tool without asking again.
  SelectUnits({"cl1"});
  List().OnDeviceCommand(kCmdSniffing);
  auto* sniff = FindOpenDialog<CSniffDlg>(unit);
  ASSERT_NE(sniff, nullptr) << Boxes();
  EXPECT_EQ(sniff->windowTitle().toStdString(), "Packet Sniffing Control Dialog");
  // The first status reply sets the tool to the unit's tuning: 20 MHz on 5180 MHz.
  ASSERT_TRUE(WaitUntil([&] {
    return sniff->GetChannelBox()->currentText() == "5180 MHz (channel 36)" &&
           sniff->GetBandwidthBox()->currentText() == "20 MHz";
  }, 10000)) << sniff->GetChannelBox()->currentText().toStdString() << ", "
             << sniff->GetBandwidthBox()->currentText().toStdString();
  EXPECT_EQ(sniff->GetMainButton()->text().toStdString(), "Start Sniffing");
  EXPECT_EQ(sniff->GetCounter(1)->text().toStdString(), " - ");

  sniff->GetBandwidthBox()->setCurrentIndex(sniff->GetBandwidthBox()->findText("10 MHz"));
  sniff->GetTargetEdit()->setText("02:5A:04:00:00:01");  // ap1, a unit the document knows
  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Suspend"; }, 10000)) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetCounter(1)->text().toInt() > 0; }, 10000))
      << sniff->GetCounter(1)->text().toStdString();
  const std::string started = SimControl("sniffer cl1");
  EXPECT_NE(started.find("\"target\": \"025a04000001\""), std::string::npos) << started;
  EXPECT_NE(started.find("\"channel_code\": 21564"), std::string::npos) << started;  // 2 x 8192 + 5180

  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Resume"; }, 10000)) << Boxes();
  sniff->GetMainButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Suspend"; }, 10000)) << Boxes();
  // Closing the tool while the unit sniffs stops the sniffer.
  CloseOpenDialog(sniff);
  ASSERT_TRUE(WaitUntil([&] { return SimControl("sniffer cl1").find("\"state\": 0") != std::string::npos; }, 10000))
      << SimControl("sniffer cl1");
  const std::string modes = SimControl("sniffer cl1");
  EXPECT_NE(modes.find("1, 4"), std::string::npos) << modes;
  EXPECT_NE(modes.find("2, "), std::string::npos) << modes;
  EXPECT_NE(modes.find("3, "), std::string::npos) << modes;
  EXPECT_NE(modes.find(", 0]"), std::string::npos) << modes;

  // The unit's answers now come late: a start is still unanswered when the tool closes. The unit
  // started sniffing all the same, and is told to close as a running sniffer is.
  SelectUnits({"cl1"});
  List().OnDeviceCommand(kCmdSniffing);
  sniff = FindOpenDialog<CSniffDlg>(unit);
  ASSERT_NE(sniff, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Start Sniffing"; }, 10000)) << Boxes();
  SimControl("set cl1 reply_delay_ms 5000");
  sniff->GetTargetEdit()->setText("02:5A:04:00:00:01");
  sniff->GetMainButton()->click();
  EXPECT_FALSE(sniff->GetMainButton()->isEnabled());  // the start's answer is awaited
  ASSERT_TRUE(WaitUntil([&] { return SimControl("sniffer cl1").find("\"state\": 1") != std::string::npos; }, 10000))
      << SimControl("sniffer cl1");
  CloseOpenDialog(sniff);
  ASSERT_TRUE(WaitUntil([&] { return SimControl("sniffer cl1").find("\"state\": 0") != std::string::npos; }, 10000))
      << SimControl("sniffer cl1");
  EXPECT_NE(SimControl("sniffer cl1").find(", 1, 0]"), std::string::npos) << SimControl("sniffer cl1");
  SimControl("set cl1 reply_delay_ms 0");
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace
