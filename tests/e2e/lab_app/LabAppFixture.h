// The window lab tests' bench (LabAppTest.cpp, LabAppTablesTest.cpp, LabAppAuthTest.cpp,
// LabAppExportTest.cpp): the application built as the program builds it, with its real network side
// and the inspection tools registered, and its main list read row by row while the units answer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListModel.h"
#include "app/MainListText.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "inspect/InspectTool.h"
#include "model/AccessPoint.h"

#include "LabSupport.h"

// What the main list shows of one unit, read from its row.
struct SUnitRow {
  bool m_Found = false;
  std::string m_Name;
  std::string m_Misses;
  bool m_Lost = false;
  CAccessPoint* m_pUnit = nullptr;
};

class LabAppTest : public testing::Test {
 protected:
  void SetUp() override {
    // The tools the program registers at start-up, before the document exists: the frame's export
    // and remote-scan commands open the inspection tools, as in the program.
    ToolRegistry().Clear();
    RegisterInspectTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-lab-app");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ASSERT_NE(m_pApp->MainFrame()->GetListView(), nullptr);
  }
  void TearDown() override {
    CloseLabApp(m_pApp);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CMainListView& List() const { return *m_pApp->MainFrame()->GetListView(); }
  const CMainListRow* LabInterfaceRow() const { return ::LabInterfaceRow(List()); }
  // The names of the rows under the lab's interface, in list order.
  std::vector<std::string> UnitNames() const {
    std::vector<std::string> names;
    if (const CMainListRow* lab = LabInterfaceRow()) {
      for (const auto& child : lab->m_Children) names.push_back(child->m_Cells.at(kColName));
    }
    return names;
  }
  SUnitRow UnitRow(const std::string& name) const {
    SUnitRow seen;
    const CMainListRow* lab = LabInterfaceRow();
    if (lab == nullptr) return seen;
    for (const auto& child : lab->m_Children) {
      if (child->m_Cells.at(kColName) != name) continue;
      seen.m_Found = true;
      seen.m_Name = name;
      seen.m_Misses = child->m_Cells.at(kColMisses);
      seen.m_pUnit = List().GetDeviceAt(child.get());
      seen.m_Lost = seen.m_pUnit != nullptr && seen.m_pUnit->IsLost();
    }
    return seen;
  }
  void SelectUnits(const std::vector<std::string>& names) { ::SelectUnits(List(), names); }
  bool Listed(const std::vector<std::string>& wanted) const {
    const std::vector<std::string> names = UnitNames();
    for (const std::string& name : wanted) {
      if (std::find(names.begin(), names.end(), name) == names.end()) return false;
    }
    return true;
  }

  CLabBoxes m_Boxes;
  std::unique_ptr<CApp> m_pApp;
};

inline std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

// The lab subnet's addresses that the PC side's neighbour table holds (complete or not).
inline std::set<std::string> ArpAddresses(const std::string& prefix) {
  std::set<std::string> seen;
  std::ifstream arp("/proc/net/arp");
  std::string line;
  std::getline(arp, line);  // headings
  while (std::getline(arp, line)) {
    std::istringstream fields(line);
    std::string ip;
    fields >> ip;
    if (ip.rfind(prefix, 0) == 0) seen.insert(ip);
  }
  return seen;
}
