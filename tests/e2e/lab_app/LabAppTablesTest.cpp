// The unit tables in the window lab (LabAppFixture.h): filled from multi-record replies, opened for
// one unit and for two and refreshed, and opened from the topology.
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "inspect/NodeDlg.h"
#include "inspect/PortTableDlg.h"
#include "inspect/ScanTableDlg.h"
#include "topology/Node.h"
#include "ui/CommandIds.h"
#include "views/OpenDialogRegistry.h"
#include "views/TopView.h"

#include "LabAppFixture.h"

namespace {

TEST_F(LabAppTest, UnitTablesFillFromMultiRecordReplies) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* ap = UnitRow("ap1").m_pUnit;
  ASSERT_NE(ap, nullptr);
  {
    // What a table dialog asks for: the scan list and parameters, and with the refresh flag set the
    // port and address tables after the scan reply; and the event log, which comes in parts.
    ap->m_tableRefresh = 1;
    ap->RequestScanAndParams();
    ap->RequestEvents(-1);
  }
  const auto counts = [ap, this] {
    return std::array<size_t, 4>{ap->m_portTable.GetCount(), ap->m_addrTable.GetCount(),
                                 ap->m_eventTable.GetCount(), ap->m_eventTable.GetReplyCount()};
  };
  const bool filled = WaitUntil([&] {
    const std::array<size_t, 4> c = counts();
    return c[0] >= 2 && c[1] >= 2 && c[2] >= 150;
  }, 10000);
  const std::array<size_t, 4> c = counts();
  EXPECT_TRUE(filled) << "ports " << c[0] << ", addresses " << c[1] << ", events " << c[2];
  // 150 records do not fit one reply: the rest came after "more data" answers.
  EXPECT_GT(c[3], 1u) << "event replies";
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, UnitTablesOfOneAndTwoUnitsFillAndRefresh) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* ap = UnitRow("ap1").m_pUnit;
  CAccessPoint* cl = UnitRow("cl1").m_pUnit;
  ASSERT_TRUE(ap != nullptr && cl != nullptr);
  // The list's command opens all four tables of the selected unit.
  SelectUnits({"ap1"});
  List().OnDeviceCommand(kCmdAllTables);
  auto* clients = FindOpenDialog<CClientDlg>(ap);
  auto* nodes = FindOpenDialog<CNodeDlg>(ap);
  auto* scans = FindOpenDialog<CScanTableDlg>(ap);
  auto* ports = FindOpenDialog<CPortTableDlg>(ap);
  ASSERT_TRUE(clients != nullptr && nodes != nullptr && scans != nullptr && ports != nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return Rows(clients) == 2 && Rows(nodes) == 1 && Rows(ports) >= 2; }, 10000))
      << "clients " << Rows(clients) << ", nodes " << Rows(nodes) << ", ports " << Rows(ports);
  EXPECT_EQ(Column(clients, 1), (std::vector<std::string>{"10.213.1.11", "10.213.1.12"}));
  EXPECT_EQ(Column(nodes, 1), std::vector<std::string>{"10.213.1.99"});
  EXPECT_EQ(clients->windowTitle().toStdString(), "Client list for ap1");
  EXPECT_EQ(ports->windowTitle().toStdString(), "Port list for ap1  -  ROOT");
  EXPECT_EQ(scans->windowTitle().toStdString(), "Scan list for ap1 (a star indicates an alternate path)");
  EXPECT_FALSE(clients->GetExportButton()->isVisible());

  // The unit's table changes; the refresh button asks again and the rows follow.
  ASSERT_TRUE(SimOk("set ap1 addr_table [{\"unit\": \"cl1\"}]"));
  clients->OnRefreshNow();
  EXPECT_TRUE(WaitUntil([&] { return Rows(clients) == 1; }, 10000)) << Rows(clients);

  // Two units in one scan list: each row names its unit, and a refresh of one leaves the other's.
  SelectUnits({"cl1", "cl2"});
  List().OnDeviceCommand(kCmdScanTable);
  CScanTableDlg* both = nullptr;
  for (QWidget* open : OpenDialogsInOrder()) {
    auto* scan = dynamic_cast<CScanTableDlg*>(open);
    if (scan != nullptr && scan->GetUnitCount() == 2) both = scan;
  }
  ASSERT_NE(both, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return Rows(both) == 2; }, 10000)) << Rows(both);
  std::vector<std::string> owners = Column(both, 0);
  std::sort(owners.begin(), owners.end());
  EXPECT_EQ(owners, (std::vector<std::string>{"cl1", "cl2"}));
  EXPECT_EQ(Column(both, 2), (std::vector<std::string>{"ap1", "ap1"}));
  EXPECT_EQ(both->windowTitle().toStdString(), "Scan list for multiple AP's (a star indicates an alternate path)");
  both->OnNotify(cl);
  EXPECT_EQ(Rows(both), 2);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, UnitTablesOpenFromTheTopology) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CAccessPoint* unit = UnitRow("cl2").m_pUnit;
  ASSERT_NE(unit, nullptr);
  CMainFrame* frame = m_pApp->MainFrame();
  frame->resize(1200, 800);
  frame->show();
  frame->SwitchView(kCmdTopologyView);
  CTopView* top = frame->GetTopView();
  ASSERT_NE(top, nullptr) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return top->FindNode(unit) != nullptr; }, 10000));
  const CNode* node = top->FindNode(unit);
  const QPoint radio = top->NodeClientPoint(*node) +
                       QPoint(node->GetRadio().m_x - node->m_x + 20, 20) * top->GetZoom() / 100;
  QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, radio);
  ASSERT_EQ(top->GetSelectedNode(), node);
  top->OnDeviceCommand(kCmdAllTables);
  EXPECT_NE(FindOpenDialog<CClientDlg>(unit), nullptr);
  EXPECT_NE(FindOpenDialog<CNodeDlg>(unit), nullptr);
  auto* scans = FindOpenDialog<CScanTableDlg>(unit);
  ASSERT_NE(scans, nullptr);
  EXPECT_NE(FindOpenDialog<CPortTableDlg>(unit), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Rows(scans) == 1; }, 10000)) << Rows(scans);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace
