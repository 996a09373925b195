// Export archives and the units' settings: the template an archive keeps replaces the document's
// whatever its version, and the settings of its units are decoded with it on import and in a merge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "Common/Base/HexText.h"
#include "SettingsBytes.h"
#include "model/SettingsBytes.h"

namespace {

using namespace archive_test;

// ---- settings and the template kept in an archive ---------------------------------------------

std::string Hex(const std::vector<uint8_t>& bytes) { return BytesToHex(bytes.data(), bytes.size()); }

// An archive of one unit (00:11:22:33:44:05) whose "Settings" node holds `settings`, and, unless
// `documents` is empty, a "Documents" node with it after the units, where the writer puts it.
std::string SettingsArchive(const char* version, const std::string& settings, const std::string& documents) {
  std::string xml = std::string("<Archive><System><AppVersion>") + version + "</AppVersion></System>" +
                    "<Interfaces><Interface><MAC>00:11:22:33:44:05</MAC><IP>10.0.0.5</IP></Interface></Interfaces>"
                    "<AccessPoints><AP><type>Vardent</type><level>ext4</level><MAC>00:11:22:33:44:05</MAC>"
                    "<name>mast</name><netmode>Master</netmode><ConfigSettings><Settings>" +
                    settings + "</Settings></ConfigSettings></AP></AccessPoints>";
  if (!documents.empty()) xml += "<Documents><Document>" + documents + "</Document></Documents>";
  return xml + "</Archive>";
}

std::string BlobValues(const std::vector<uint8_t>& blob, uint32_t numRecs) {
  return "<blob>" + Hex(blob) + "</blob><bloblen>" + std::to_string(blob.size()) + "</bloblen><numRecs>" +
         std::to_string(numRecs) + "</numRecs><templateVer>5</templateVer><settingsTime>1700000000</settingsTime>";
}

// The texts of a unit's decoded settings, in blob order.
std::vector<std::string> SettingTexts(CAccessPoint& unit) {
  std::vector<std::string> texts;
  for (CSettingNode* node = unit.m_settings.NextNode(true); node != nullptr; node = unit.m_settings.NextNode(false)) {
    texts.push_back(node->GetText());
  }
  return texts;
}

std::vector<uint8_t> WithVersion(std::vector<uint8_t> reply, uint32_t version) {
  reply[20] = static_cast<uint8_t>(version);
  return reply;
}

TEST_F(ArchiveTest, ArchiveTemplateIsTakenWhateverItsVersionAndDecodesTheSettings) {
  using settings_bytes::kSettingsBlob;
  using settings_bytes::kTemplateReply;
  std::vector<uint8_t> miscounted = WithVersion(kTemplateReply, 6);
  miscounted[16] = 4;  // the header counts 4 of the 5 records
  std::vector<uint8_t> noMagic = WithVersion(kTemplateReply, 7);
  noMagic[0] = 0;
  std::vector<uint8_t> cut = WithVersion(kTemplateReply, 7);
  cut.resize(cut.size() - 3);
  struct Case {
    const char* what;
    std::string documents;
    uint32_t version;                   // the document's template version after the import
    const std::vector<uint8_t>* reply;  // the reply the document keeps after it
    bool taken;                         // the archive's template was taken
  };
  // Clearing before an import brings the built-in template back over one of version 0.
  const std::vector<uint8_t> builtIn = doc->GetTemplateReply();
  const std::vector<uint8_t> older = WithVersion(kTemplateReply, 2);
  const Case cases[] = {
      {"version 5", "<tmpl_resp_blob>" + Hex(kTemplateReply) + "</tmpl_resp_blob>", 5, &kTemplateReply, true},
      {"older, any case", "<TMPL_Resp_Blob>" + Hex(older) + "</TMPL_Resp_Blob>", 2, &older, true},
      {"no magic", "<tmpl_resp_blob>" + Hex(noMagic) + "</tmpl_resp_blob>", 4, &builtIn, false},
      {"not hex", "<tmpl_resp_blob>12G4</tmpl_resp_blob>", 4, &builtIn, false},
      {"records cut", "<tmpl_resp_blob>" + Hex(cut) + "</tmpl_resp_blob>", 4, &builtIn, false},
      {"other name", "<tmpl_blob>" + Hex(WithVersion(kTemplateReply, 8)) + "</tmpl_blob>", 4, &builtIn, false},
      {"count differs", "<tmpl_resp_blob>" + Hex(miscounted) + "</tmpl_resp_blob>", 0, &miscounted, true},
  };
  for (const Case& c : cases) {
    host.messageBoxes.clear();
    Import(SettingsArchive("7.1.0.0", BlobValues(kSettingsBlob, 6), c.documents));
    EXPECT_EQ(doc->GetTemplateVersion(), c.version) << c.what;
    EXPECT_EQ(doc->GetTemplate().GetVersion(), c.version) << c.what;
    EXPECT_EQ(doc->GetTemplateReply(), *c.reply) << c.what;
    ASSERT_EQ(doc->GetAccessPointCount(), 2u) << c.what;
    doc->SetFrozen(false);
    if (!c.taken) continue;
    // Every template taken knows the settings: the unit's are decoded with it.
    CAccessPoint* unit = doc->GetAccessPoint(1);
    EXPECT_EQ(SettingTexts(*unit), (std::vector<std::string>{"", "11", "B", "unit", ""})) << c.what;
    EXPECT_EQ(unit->m_settings.GetRecordCount(), 6u) << c.what;  // the unknown record counts too
    EXPECT_EQ(unit->m_settings.GetTemplateVersion(), 5) << c.what;
    EXPECT_EQ(unit->m_settingsRecords, 6u) << c.what;
    EXPECT_TRUE(host.messageBoxes.empty()) << c.what;
    doc->SetFrozen(false);
  }
  // Written again, the archive carries the reply of the template its settings were decoded with.
  doc->SetExportOptions(kAllParts);
  EXPECT_NE(WriteArchive(*doc, kAllParts).find("<tmpl_resp_blob>" + Hex(miscounted) + "</tmpl_resp_blob>"),
            std::string::npos);
}

TEST_F(ArchiveTest, SettingsAreDecodedWithTheDocumentsTemplateInAMergeToo) {
  using settings_bytes::kSettingsBlob;
  // The template comes from an earlier import; a merged archive carries none of its own.
  Import(SettingsArchive("7.1.0.0", "", "<tmpl_resp_blob>" + Hex(settings_bytes::kTemplateReply) + "</tmpl_resp_blob>"));
  ASSERT_EQ(doc->GetTemplateVersion(), 5u);
  struct Case {
    const char* what;
    std::string settings;
    uint32_t records;
    size_t messages;
  };
  const Case cases[] = {
      {"whole", BlobValues(kSettingsBlob, 6), 6, 0},
      // The count may come before the blob: the node is decoded once it is read whole.
      {"count first", "<numRecs>6</numRecs><blob>" + Hex(kSettingsBlob) + "</blob>", 6, 0},
      {"fewer than named", BlobValues(kSettingsBlob, 9), 6, 1},
      {"no count", "<blob>" + Hex(kSettingsBlob) + "</blob>", 0, 0},
  };
  for (const Case& c : cases) {
    host.messageBoxes.clear();
    Import(SettingsArchive("7.0.20.0", c.settings, ""));
    ASSERT_EQ(doc->GetAccessPointCount(), 2u) << c.what;
    CAccessPoint* unit = doc->GetAccessPoint(1);
    EXPECT_EQ(unit->m_settingsRecords, c.records) << c.what;
    const std::vector<std::string> decoded = {"", "11", "B", "unit", ""};
    EXPECT_EQ(SettingTexts(*unit), c.records == 0 ? std::vector<std::string>() : decoded) << c.what;
    EXPECT_EQ(host.messageBoxes.size(), c.messages) << c.what;
    doc->SetFrozen(false);
  }
}

}  // namespace
