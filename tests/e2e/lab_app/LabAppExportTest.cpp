// Export, import, the settings archive and the remote scan in the window lab (LabAppFixture.h), and
// the export on a French desktop.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Base/CrtFile.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "inspect/ScanDlg.h"
#include "model/Host.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/SettingsArchive.h"
#include "model/UnitText.h"
#include "model/XmlParser.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"

#include "LabAppFixture.h"
#include "support/FrenchLocale.h"

namespace {

// One field of a line of the simulator's record (flat JSON as Python writes it).
std::string RecordField(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\": ";
  size_t at = line.find(tag);
  if (at == std::string::npos) return "";
  at += tag.size();
  if (at < line.size() && line[at] == '"') {
    const size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  return line.substr(at, line.find_first_of(",}", at) - at);
}

// The types of the requests `unit` received from `since` (seconds since 1970) on, of the types
// wanted, in the order they came.
std::vector<int> RequestsTo(const std::string& unit, double since, const std::set<int>& types) {
  std::vector<int> seen;
  // Only whole lines: the simulator may be writing the last one while it is read.
  std::ostringstream text;
  text << std::ifstream(Env("WMXQV_LAB_WORK") + "/rx.jsonl").rdbuf();
  std::string whole = text.str();
  const size_t lastNewline = whole.rfind('\n');
  whole.resize(lastNewline == std::string::npos ? 0 : lastNewline + 1);
  std::istringstream record(whole);
  std::string line;
  while (std::getline(record, line)) {
    if (RecordField(line, "dir") != "in" || RecordField(line, "unit") != unit) continue;
    if (std::atof(RecordField(line, "time").c_str()) < since) continue;
    const std::string type = RecordField(line, "type");
    if (type.empty()) continue;
    const int t = std::atoi(type.c_str());
    if (types.count(t) != 0) seen.push_back(t);
  }
  return seen;
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct SUnitState {
  std::string m_Name;
  std::string m_Mac;
  int m_Kind = 0;
  int m_Level = 0;
  std::array<size_t, 3> m_Tables{};  // address, scan, port
  bool operator==(const SUnitState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SUnitState& u) {
  return out << u.m_Name << " " << u.m_Mac << " kind " << u.m_Kind << " level " << u.m_Level << " tables "
             << u.m_Tables[0] << "/" << u.m_Tables[1] << "/" << u.m_Tables[2];
}

std::vector<SUnitState> ModelOf(CLumoraDoc& doc) {
  std::vector<SUnitState> units;
  for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
    const CAccessPoint* unit = doc.GetAccessPoint(i);
    if (!CHost::IsRadio(unit)) continue;
    SUnitState s;
    s.m_Name = unit->GetName();
    s.m_Mac = unit->GetFirstInterface() != nullptr ? FormatMac(unit->GetFirstInterface()->GetMac().Bytes()) : "";
    s.m_Kind = unit->GetKind();
    s.m_Level = unit->GetInfoLevel();
    s.m_Tables = {unit->m_addrTable.GetCount(), unit->m_scanTable.GetCount(), unit->m_portTable.GetCount()};
    units.push_back(s);
  }
  std::sort(units.begin(), units.end(), [](const SUnitState& a, const SUnitState& b) { return a.m_Name < b.m_Name; });
  return units;
}

TEST_F(LabAppTest, ExportOfTheLabImportsBackIntoTheSameModel) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  // cl2 never answers a scan-list request; cl1 answers every request a second late, so its tables
  // come after its batch's time, while the retry step waits.
  ASSERT_TRUE(SimOk("set cl2 ignore_types [4]"));
  ASSERT_TRUE(SimOk("set cl1 reply_delay_ms 1000"));
  const std::string archive = Env("WMXQV_LAB_WORK") + "/lab-export.xml";
  CMainFrame& frame = *m_pApp->MainFrame();
  const double started = NowSeconds();
  const std::string log = ExportThroughDialog(frame, archive);
  ASSERT_TRUE(SimOk("set cl1 reply_delay_ms 0"));
  ASSERT_NE(log.find("Done!!"), std::string::npos) << log;
  EXPECT_EQ(frame.GetExportFile(), archive);
  EXPECT_NE(log.find("  retry AP - cl1 (10.213.1.11)"), std::string::npos) << log;
  EXPECT_NE(log.find("  retry AP - cl2 (10.213.1.12)"), std::string::npos) << log;
  EXPECT_NE(log.find("AP - cl2 (10.213.1.12) TABLES not available - No Response"), std::string::npos) << log;
  EXPECT_EQ(log.find("AP - cl1 (10.213.1.11) TABLES not available"), std::string::npos) << log;
  EXPECT_EQ(log.find("All AP's responded!"), std::string::npos) << log;
  // On the wire, for a unit that answers at once: its version, its scan list, then the port and
  // address tables the scan-list reply brings.
  const std::vector<int> ap1 = RequestsTo("ap1", started, {11, 4, 5, 2});
  ASSERT_GE(ap1.size(), 4u);
  EXPECT_EQ(std::vector<int>(ap1.begin(), ap1.begin() + 4), (std::vector<int>{11, 4, 5, 2}));
  EXPECT_EQ(std::count(ap1.begin(), ap1.end(), 4), 1);
  EXPECT_EQ(RequestsTo("cl2", started, {4}).size(), 2u);  // asked and retried

  // The settings archive of the same units, written and read back.
  CLumoraDoc& doc = *m_pApp->Document();
  const std::string settingsFile = Env("WMXQV_LAB_WORK") + "/lab.settings";
  {
    CCrtFile file;
    ASSERT_TRUE(file.OpenReplace(settingsFile));
    {
      std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, 1);
      WriteSettingsArchive(*out, doc, [this](ITreeOut& o) { m_pApp->WriteAppInfo(o); });
    }
    ASSERT_EQ(file.Close(), 0);
  }
  std::ifstream in(settingsFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  xml.push_back('\0');
  {
    CXmlParser parser(xml.data(), xml.size() - 1);
    ASSERT_EQ(CheckSettingsArchive(parser), ESettingsArchiveCheck::kReadable);
    SettingsRecords records;
    int mismatches = 0;
    ReadSettingsImport(parser, doc.GetTemplate(), records, [&](const CSettingsRecord&) { ++mismatches; });
    EXPECT_EQ(mismatches, 0);
    std::vector<std::string> names;
    for (const auto& r : records) {
      names.push_back(r->m_name);
      for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
        const CAccessPoint* unit = doc.GetAccessPoint(i);
        if (unit->GetName() == r->m_name) {
          EXPECT_EQ(r->m_blob, unit->m_settingsBlob) << r->m_name;
        }
      }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ap1", "cl1", "cl2"}));
  }

  // The archive cut short in a copy, in the middle of its second unit: refused before anything is
  // cleared, so the lab's units stay listed and polled.
  const std::vector<SUnitState> before = ModelOf(doc);
  ASSERT_EQ(before.size(), 3u);
  std::string chosenFile;
  frame.SetChooseImportFile([&](const std::string&, std::string& chosen) {
    chosen = chosenFile;
    return true;
  });
  {
    std::ifstream whole(archive, std::ios::binary);
    std::stringstream bytes;
    bytes << whole.rdbuf();
    const std::string exported = bytes.str();
    const size_t second = exported.find("<AP>", exported.find("<AP>", exported.find("<AccessPoints>")) + 1);
    ASSERT_NE(second, std::string::npos);
    chosenFile = Env("WMXQV_LAB_WORK") + "/lab-export-cut.xml";
    std::ofstream(chosenFile, std::ios::binary) << exported.substr(0, exported.find("<name>", second) + 8);
  }
  frame.OnCommand(kCmdImport);
  EXPECT_TRUE(m_Boxes.Has(kCutShortImportText)) << Boxes();
  EXPECT_FALSE(doc.IsImported());
  EXPECT_FALSE(doc.IsFrozen());
  EXPECT_EQ(ModelOf(doc).size(), 3u);
  EXPECT_TRUE(Listed({"ap1", "cl1", "cl2"})) << Joined(UnitNames());
  m_Boxes.Clear();

  // Imported whole through the frame's import, the archive gives the model it was written from.
  chosenFile = archive;
  frame.OnCommand(kCmdImport);
  EXPECT_TRUE(doc.IsFrozen());
  EXPECT_EQ(ModelOf(doc), before);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// The program on a French desktop: the toolkit sets the process's locale from the desktop before
// anything else runs, as here before the program is made.
class LabAppFrenchTest : public LabAppTest {
 protected:
  void SetUp() override {
    m_French = std::make_unique<test_support::CFrenchLocale>();
    ASSERT_TRUE(m_French->Active()) << m_French->Why();
    LabAppTest::SetUp();
  }
  void TearDown() override {
    LabAppTest::TearDown();
    m_French.reset();
  }
  std::unique_ptr<test_support::CFrenchLocale> m_French;
};

// The export of the lab on a French desktop is the ASCII its declaration says: the program's times
// in it keep their English day and month names.
TEST_F(LabAppFrenchTest, ExportOnAFrenchDesktopIsAscii) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  const std::string archive = Env("WMXQV_LAB_WORK") + "/lab-export-fr.xml";
  const std::string log = ExportThroughDialog(*m_pApp->MainFrame(), archive);
  ASSERT_NE(log.find("Done!!"), std::string::npos) << log;
  const std::string xml = ReadFile(archive);
  ASSERT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n", 0), 0u) << xml.substr(0, 80);
  EXPECT_NE(xml.find("<name>ap1</name>"), std::string::npos);
  for (size_t i = 0; i < xml.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(xml[i]), 128u) << "at " << i << ": " << xml.substr(i < 40 ? 0 : i - 40, 80);
  }
  const std::regex english(
      "<(AppExportTime|AppBuildTime)>(Mon|Tue|Wed|Thu|Fri|Sat|Sun),  [0-9]{2} (January|February|March|April|May|"
      "June|July|August|September|October|November|December) [0-9]{2}  \\([0-9]{2}:[0-9]{2}:[0-9]{2}\\)</");
  const auto times = std::distance(std::sregex_iterator(xml.begin(), xml.end(), english), std::sregex_iterator());
  EXPECT_EQ(times, 2) << xml.substr(0, 600);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(LabAppTest, RemoteScanSettingsReachTheProfileAndTheWire) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"ap1", "cl1", "cl2"}); }, kStartWaitMs)) << Joined(UnitNames());
  CMainFrame& frame = *m_pApp->MainFrame();
  int step = 0;
  RunModal([&] { frame.OnCommand(kCmdRemoteScan); },
           [&](QDialog& dialog) {
             if (step == 0) {
               dialog.findChild<QLineEdit*>("1032")->setText("10.213.1.30");
               dialog.findChild<QLineEdit*>("1033")->setText("10.213.1.20");
               dialog.findChild<QPushButton*>("1031")->click();
               for (const char* name : {"labhost", "nohost.invalid"}) {
                 dialog.findChild<QLineEdit*>("1046")->setText(name);
                 dialog.findChild<QPushButton*>("1036")->click();
               }
               step = 1;
               return;
             }
             // The names are resolved behind the window; their rows fill when the answers come.
             auto* scan = dynamic_cast<CScanDlg*>(&dialog);
             if (step != 1 || scan == nullptr || scan->PendingLookups() != 0) return;
             step = 2;
             dialog.findChild<QLineEdit*>("1044")->setText("2");
             dialog.findChild<QPushButton*>("IDOK")->click();  // refused: 2 s is too short
             dialog.findChild<QLineEdit*>("1044")->setText("5");
             dialog.findChild<QPushButton*>("IDOK")->click();
           },
           20000);
  EXPECT_EQ(Boxes(), "[This name (nohost.invalid) cannot be resolved!] "
                     "[Invalid scan time 2. Enter an integer between 5 and 3600] ");
  // The profile holds the lists as the options read them back.
  CAppOptions stored;
  stored.SetDefaults();
  stored.LoadFromRegistry();
  const uint32_t first = (10u << 24) | (213u << 16) | (1u << 8) | 20u;
  EXPECT_EQ(stored.m_ScanRanges, (std::vector<uint32_t>{first, first + 10}));
  EXPECT_EQ(stored.m_ScanHosts, (std::vector<CScanHost>{{"labhost", first - 8}, {"nohost.invalid", 0}}));
  EXPECT_EQ(stored.m_ScanTimeout, 5000);
  // Every address of the range is probed in the next scan round with the remote scan: the PC side
  // asks the lab's link for each of them.
  frame.OnCommand(kCmdScanNow);
  const auto probed = [] {
    const std::set<std::string> arp = ArpAddresses("10.213.1.");
    for (int host = 20; host <= 30; ++host) {
      if (arp.count("10.213.1." + std::to_string(host)) == 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil(probed, 15000)) << ArpAddresses("10.213.1.").size() << " neighbours";
}

}  // namespace
