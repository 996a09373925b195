// The ping dialog against units whose replies the test hands in as the polling thread would, and
// the ping options dialog's limits.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "inspect/PingDlg.h"
#include "inspect/PingOptionsDlg.h"
#include "model/AccessPoint.h"
#include "ui/OperationKinds.h"
#include "views/ViewsTestSupport.h"

namespace {

class PingDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    SetPingSender([this](CAccessPoint&, uint32_t session, uint32_t sequence, uint16_t) {
      m_Sent.push_back({session, sequence});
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

  CViewsScratch m_Scratch;
  CBoxRecorder m_Boxes;
  CAccessPoint m_A;
  CAccessPoint m_B;
  std::vector<std::pair<uint32_t, uint32_t>> m_Sent;
  int64_t m_Now = 1000000;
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
  DeliverPingResponse(m_A, m_Now + 12345, 1);
  dlg->OnNotify(&m_A);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "3 / 1  (lost 2 - 66.67%) ");
  EXPECT_EQ(dlg->GetTimes()->text().toStdString(), "1234 / 1234 / 1234 (1234)");

  // The last 10 of 25 pings, the reply to ping 1 having left that window.
  for (int i = 0; i < 22; ++i) dlg->RequestUnit(0);
  dlg->GetWindowBox()->setCurrentIndex(1);
  dlg->OnWindowChanged(1);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "25 (none received).");
  DeliverPingResponse(m_A, m_Now + 500, 24);
  DeliverPingResponse(m_A, m_Now + 500, 2);  // late: counted for the session only
  dlg->OnNotify(&m_A);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "10 / 1  (lost 9 - 90.00%) ");
  dlg->OnWindowChanged(0);
  EXPECT_EQ(dlg->GetCounts()->text().toStdString(), "25 / 3  (lost 22 - 88.00%) ");

  dlg->GetStartButton()->click();
  EXPECT_TRUE(dlg->IsStopped());
  // After the session the results stay attached: a late reply is still taken.
  DeliverPingResponse(m_A, m_Now + 700, 3);
  EXPECT_EQ(dlg->GetResults(0)->GetResponses(), 4u);

  // Session numbers continue across dialogs.
  Close(dlg);
  EXPECT_EQ(m_A.GetPingResults(), nullptr);
  DeliverPingResponse(m_A, m_Now + 700, 4);  // nothing attached any more: dropped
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

TEST_F(PingDlgTest, OptionsDialogLimitsAndTheSharedLateBox) {
  CPingOptions options;
  options.SetFlag(CPingOptions::kMakeDef, false);
  CPingOptionsDlg dlg(options);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.GetIntervalBox()->count(), 5);  // 1000, then the other four presets
  EXPECT_EQ(dlg.GetIntervalBox()->itemText(0).toStdString(), "1000");
  struct Case {
    bool interval;
    const char* entered;
    const char* kept;
    bool message;
  } cases[] = {
      {true, "10", "10", false},         {true, "420000", "420000", false}, {true, "9", "10", true},
      {true, "420001", "420000", true},  {true, "-1", "420000", true},      {false, "1438", "1438", false},
      {false, "1439", "1438", true},     {false, "-5", "0", true},          {false, "0", "0", false},
  };
  for (const Case& c : cases) {
    QComboBox* box = c.interval ? dlg.GetIntervalBox() : dlg.GetBufSizeBox();
    m_Boxes.m_Texts.clear();
    box->setEditText(c.entered);
    if (c.interval) {
      dlg.CheckInterval();
    } else {
      dlg.CheckBufSize();
    }
    EXPECT_EQ(box->currentText().toStdString(), c.kept) << c.entered;
    EXPECT_EQ(m_Boxes.m_Texts.size(), c.message ? 1u : 0u) << c.entered;
  }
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

}  // namespace
