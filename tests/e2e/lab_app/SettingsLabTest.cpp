// The settings viewer in the program's own window against a radio lab of a master and five
// repeaters in two setting groups: opened from the main list and the topology, auto compare of the
// live settings, the archive it saves compared with the lab again after edits, and the reports it
// writes read back. Runs only on the lab's PC side, started by settings_lab.sh (it names the
// simulator's control socket in WMXQV_LAB_CTL; without it: exit 77, skipped).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Base/RtfText.h"
#include "app/App.h"
#include "app/FrameTools.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "inspect/InspectTool.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/XmlParser.h"
#include "settingsview/SettingsViewTool.h"
#include "settingsview/ViewConfigDlg.h"
#include "ui/CommandIds.h"
#include "views/TopView.h"

#include "LabSupport.h"

namespace {

constexpr int kSettingsWaitMs = 60000;  // discovery, the newer template, then each unit's settings
const std::vector<std::string> kLabUnits = {"ms1", "rp1", "rp2", "rp3", "rp4", "rp5"};

// The rows as indented text, two blanks a level, "name = value" for value rows.
void Dump(const CGridRow& row, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + row.m_Name;
  if (!row.m_IsGroup) out += " = " + row.m_Value;
  out += "\n";
  for (const auto& child : row.m_Children) Dump(*child, depth + 1, out);
}

std::string Dump(const CSettingsGrid& grid) {
  std::string out;
  for (const auto& row : grid.Rows()) Dump(*row, 0, out);
  return out;
}

void ExpectLinesInOrder(const std::string& dump, const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (const std::string& line : lines) {
    const size_t at = dump.find(line + "\n", pos);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: [" << line << "]\n" << dump;
    pos = at + line.size();
  }
}

// The archive's "AP" element of the named unit, tags included; empty when there is none.
std::string UnitElement(const std::string& xml, const std::string& name) {
  for (size_t at = xml.find("<AP>"); at != std::string::npos; at = xml.find("<AP>", at + 1)) {
    const size_t end = xml.find("</AP>", at);
    if (end == std::string::npos) break;
    const std::string element = xml.substr(at, end + 5 - at);
    if (element.find("<name>" + name + "</name>") != std::string::npos) return element;
  }
  return std::string();
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t at = text.find(open);
  if (at == std::string::npos) return std::string();
  const size_t end = text.find(close, at + open.size());
  return end == std::string::npos ? std::string() : text.substr(at + open.size(), end - at - open.size());
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

std::string RunsText(const std::string& rtf) {
  std::vector<SRtfRun> runs;
  EXPECT_TRUE(ReadRtf(rtf, runs));
  std::string text;
  for (const SRtfRun& run : runs) text += run.m_Text;
  return text;
}

size_t Count(const std::string& text, char what) {
  size_t n = 0;
  for (char c : text) n += c == what ? 1 : 0;
  return n;
}

class SettingsLabTest : public testing::Test {
 protected:
  void SetUp() override {
    SetSettingsFileChooser([this](QWidget*, const SSettingsFileAsk& ask) {
      m_Asks.push_back(ask);
      return m_Answer;
    });
    ToolRegistry().Clear();
    RegisterInspectTool(ToolRegistry());
    RegisterSettingsViewTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-settings-lab");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
  }
  void TearDown() override {
    CloseLabApp(m_pApp);
    SetSettingsFileChooser(nullptr);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CLumoraDoc& Doc() { return *m_pApp->Document(); }
  CAccessPoint* Unit(const std::string& name) {
    return Doc().FindAccessPointByName(name);
  }
  // Every lab unit is known and its settings decoded with the newest template.
  bool AllSettingsIn() {
    for (const std::string& name : kLabUnits) {
      const CAccessPoint* unit = Doc().FindAccessPointByName(name);
      if (unit == nullptr || unit->m_settingsTime == 0 || unit->m_settings.GetNodeCount() == 0) return false;
      if (unit->m_settings.GetDocTemplateVersion() != Doc().GetTemplateVersion()) return false;
    }
    return true;
  }
  CViewConfigDlg* Viewer() {
    CAccessPoint* self = Doc().GetAccessPoint(0);
    return qobject_cast<CViewConfigDlg*>(FindFrameTool(EFrameTool::kSettingsViewer, self));
  }
  // The viewer after its pending refresh.
  CViewConfigDlg* Refreshed() {
    CViewConfigDlg* viewer = Viewer();
    if (viewer == nullptr) return nullptr;
    // Settings arriving meanwhile empty the grid at once and rebuild it a moment later; while the
    // document's retrieval round lasts the viewer shows its waiting message.
    WaitUntil([&] {
      return !viewer->IsDlgTimerRunning(CViewConfigDlg::kRefreshTimer) && !viewer->Grid().Empty() &&
             !viewer->IsWaiting();
    }, 5000);
    return viewer;
  }

  CLabBoxes m_Boxes;
  std::vector<SSettingsFileAsk> m_Asks;
  std::string m_Answer;
  std::unique_ptr<CApp> m_pApp;
};

TEST_F(SettingsLabTest, AutoCompareImportCompareAndReportsOfTheLab) {
  ASSERT_TRUE(WaitUntil([&] { return AllSettingsIn(); }, kSettingsWaitMs)) << Boxes();
  const std::string work = Env("WMXQV_LAB_WORK");

  // From the main list, with nothing selected: one viewer for every unit.
  CMainFrame& frame = *m_pApp->MainFrame();
  frame.GetListView()->OnDeviceCommand(kCmdSettingsViewer);
  CViewConfigDlg* viewer = Refreshed();
  ASSERT_NE(viewer, nullptr) << Boxes();
  EXPECT_EQ(viewer->SsidBox()->count(), 1);
  EXPECT_EQ(viewer->SsidBox()->currentText().toStdString(), "plantnet");
  ExpectLinesInOrder(Dump(viewer->Grid()), {"ms1 - 10.213.1.20", "rp1 - 10.213.1.21", "rp5 - 10.213.1.25"});

  // Auto compare: the master alone; the three repeaters at the lab's rate are the reference, the
  // two at MCS8 group A with their own value first.
  viewer->ModeButton(kViewAutoCompare)->click();
  viewer = Refreshed();
  ExpectLinesInOrder(Dump(viewer->Grid()),
                     {"Masters", "  Reference Master", "    ms1 - 10.213.1.20 = ", "Repeaters/Clients",
                      "  Reference Repeaters/Clients - 3", "    Reference Repeater/Client Settings",
                      "          Radio Name = 'IGNORED'", "    rp1 - 10.213.1.21 = ", "    rp2 - 10.213.1.22 = ",
                      "    rp3 - 10.213.1.23 = ", "  Group A Repeaters/Clients different from reference units - 2",
                      "    Group A Repeater/Client settings differences", "          Max Data Rate = MCS8 - (MCS23)",
                      "    rp4 - 10.213.1.24 = ", "    rp5 - 10.213.1.25 = "});
  EXPECT_EQ(Unit("rp1")->m_settingsReference, 1);
  EXPECT_EQ(Unit("rp4")->m_settingsCompared, 1);
  EXPECT_EQ(Unit("rp4")->m_settingsReference, 0);

  m_Answer = work + "/compare.rtf";
  viewer->OnSaveReport();
  ASSERT_FALSE(m_Asks.empty());
  EXPECT_EQ(m_Asks.back().m_FileName.rfind("DUZ_Report_Compare_", 0), 0u);
  const std::string compare = RunsText(ReadFile(m_Answer));
  EXPECT_EQ(compare.rfind("Auto Compare Settings Report\n\nQV Zurazuz Version ( " + m_pApp->GetVersionText() + " )\n", 0),
            0u)
      << compare;
  // One page per role: a break between the masters and the repeaters, none after the last.
  ASSERT_EQ(Count(compare, '\f'), 1u) << compare;
  EXPECT_LT(compare.find("\tMasters\n"), compare.find('\f'));
  EXPECT_EQ(compare.find("\f\tRepeaters/Clients\n"), compare.find('\f'));
  EXPECT_NE(compare.find("\tMax Data Rate\t: MCS8 - (MCS23)\n"), std::string::npos);

  // From the topology the same viewer comes back, not a second one.
  frame.resize(1200, 800);
  frame.show();
  frame.SwitchView(kCmdTopologyView);
  ASSERT_NE(frame.GetTopView(), nullptr);
  frame.GetTopView()->OnDeviceCommand(kCmdSettingsViewer);
  EXPECT_EQ(Viewer(), viewer);

  // The archive of the lab, edited: rp5 left out (a new unit), an extra unit nobody has (missing),
  // and rp4 archived with rp1's settings (different).
  m_Answer = work + "/lab.settings";
  viewer->OnSaveArchive();
  std::string xml = ReadFile(m_Answer);
  ASSERT_NE(xml.find("<AppVersion>"), std::string::npos) << xml;
  const std::string rp1 = UnitElement(xml, "rp1");
  const std::string rp4 = UnitElement(xml, "rp4");
  const std::string rp5 = UnitElement(xml, "rp5");
  ASSERT_FALSE(rp1.empty());
  ASSERT_FALSE(rp4.empty());
  ASSERT_FALSE(rp5.empty());
  std::string rp4Edited = rp4;
  Replace(rp4Edited, Between(rp4, "<blob>", "</blob>"), Between(rp1, "<blob>", "</blob>"));
  std::string ghost = rp5;
  Replace(ghost, "<name>rp5</name>", "<name>rp9</name>");
  Replace(ghost, "02:5A:05:00:00:15", "02:5A:05:00:00:19");
  Replace(xml, rp4, rp4Edited);
  Replace(xml, rp5, ghost);
  const std::string edited = work + "/edited.settings";
  std::ofstream(edited, std::ios::binary) << xml;

  m_Answer = edited;
  viewer->ModeButton(kViewImportCompare)->click();
  viewer = Refreshed();
  EXPECT_TRUE(Boxes().empty()) << Boxes();
  EXPECT_EQ(viewer->ImportLabel()->text().toStdString(), "Import File: edited.settings");
  ExpectLinesInOrder(Dump(viewer->Grid()),
                     {"Units with Differences (1)", "  rp4 - 02:5A:05:00:00:14",
                      "        Max Data Rate = MCS8 - (MCS23)", "Missing Units (1)", "  rp9 - 02:5A:05:00:00:19",
                      "No Change in Settings (4)", "  ms1 - 02:5A:05:00:00:01", "  rp1 - 02:5A:05:00:00:11",
                      "  rp2 - 02:5A:05:00:00:12", "  rp3 - 02:5A:05:00:00:13", "New Units - Not in import (1)",
                      "  rp5 - 02:5A:05:00:00:15"});

  m_Answer = work + "/import.rtf";
  viewer->OnSaveReport();
  const std::string import = RunsText(ReadFile(m_Answer));
  EXPECT_EQ(import.rfind("Import Compare Settings Report\n\nQV Zurazuz Version ( ", 0), 0u) << import;
  EXPECT_EQ(Count(import, '\f'), 0u);
  EXPECT_NE(import.find("\tMissing Units (1)\n"), std::string::npos) << import;
  EXPECT_TRUE(Boxes().empty()) << Boxes();

  // The same file cut short in a copy, in the middle of rp4's settings, read again with Import: it
  // is refused before the records read from the whole file are replaced.
  const std::string grid = Dump(viewer->Grid());
  const std::string cut = work + "/cut.settings";
  std::ofstream(cut, std::ios::binary) << xml.substr(0, xml.find(Between(rp4Edited, "<blob>", "</blob>")) + 40);
  m_Answer = cut;
  viewer->ImportButton()->click();
  viewer = Refreshed();
  EXPECT_TRUE(m_Boxes.Has(kCutShortImportText)) << Boxes();
  EXPECT_EQ(viewer->ImportLabel()->text().toStdString(), "Import File: edited.settings");
  EXPECT_EQ(Dump(viewer->Grid()), grid);
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "settings_lab.sh"); }
