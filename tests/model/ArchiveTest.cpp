// Export archives: the document written as XML and read back through the device-archive reader into
// another document, the merge of old archives, the template an archive keeps and the units' settings
// decoded on import, awkward texts, the values a unit writes at each level, and the temporary host
// numbers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Serialize/MemFile.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "Common/Base/HexText.h"
#include "DocFixture.h"
#include "SettingsBytes.h"
#include "TableFixture.h"
#include "model/SettingsBytes.h"
#include "model/XmlParser.h"
#include "network/IpInterface.h"

namespace {

using doc_test::CDocTest;
using doc_test::Info;
using doc_test::InfoMsg;
using doc_test::Mac;

constexpr uint8_t kAllParts = kExportDetails | kExportTables | kExportSettings;

// The archive as the export writes it: root, "System" with the program version, the document.
std::string WriteArchive(CLumoraDoc& doc, uint8_t options, const char* version = "7.1.0.0") {
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    out.BeginNode("Archive", 0);
    out.BeginNode("System", 1);
    out.Value("AppVersion", version);
    out.EndNode(1);
    doc.SetExportOptions(options);
    doc.WriteTree(out);
    out.EndNode(0);
  }
  return file.m_Data;
}

// One unit's archive form alone.
std::string WriteUnit(const CAccessPoint& unit, uint8_t options) {
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    out.BeginNode("Archive", 0);
    out.BeginNode("AccessPoints", 1);
    unit.WriteTo(out, options);
    out.EndNode(0);
  }
  return file.m_Data;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(WMXQV_SOURCE_DIR) + "/tests/model/fixtures/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasValue(const std::string& xml, const std::string& name) { return xml.find("<" + name + ">") != std::string::npos; }

class ArchiveTest : public CDocTest {
 protected:
  // Reads `xml` into the test's document the way the import command does.
  void Import(std::string xml, const std::string& fileName = "archive.xml") {
    text = std::move(xml);
    text.push_back('\0');
    parser = std::make_unique<CXmlParser>(text.data(), text.size() - 1);
    ASSERT_TRUE(parser->IsValid());
    doc->ImportArchive(*parser, parser->GetAppVersion(), fileName);
  }

  // A master with its tables and settings, a client under it with awkward texts, and an interface
  // that the master saw.
  void BuildSmallNetwork() {
    info_fixture::CInfoBytes master = Info(7, 5);
    master.Mode(6).Name("mast").Ssid("plant").MsgVersions(4, 1).Product("WMX2-US").UpTime(3600);
    master.RadioSoftware({0x09, 0x01, 0x02, 0x03, 0x00, 0x00});
    doc->OnResponse(InfoMsg(master));
    info_fixture::CInfoBytes client = Info(4, 6);
    client.Mode(1).Name("c<1> & \"q\" 'x'").Ssid("a&amp;b<").Hops(2).Master({0x00, 0x11, 0x22, 0x33, 0x44, 5});
    doc->OnResponse(InfoMsg(client));
    ASSERT_EQ(doc->GetAccessPointCount(), 3u);
    CAccessPoint* unit = doc->GetAccessPoint(1);
    using namespace table_fixture;
    ASSERT_TRUE(unit->m_addrTable.UpdateFromResponse(AddrReplyBytes(
        3, {Station({0x00, 0x11, 0x22, 0x33, 0x44, 6}, {Tlv(40, {2}), Tlv(41, {0xC9}), Tlv(51, {10, 0, 0, 6})})})));
    ASSERT_EQ(unit->m_addrTable.GetCount(), 1u);
    ASSERT_TRUE(unit->m_scanTable.UpdateFromResponse(
        ScanReplyBytes({Scan{{0x00, 0x11, 0x22, 0x33, 0x44, 7}, "far&away"}}), 1700000000));
    ASSERT_TRUE(unit->m_portTable.UpdateFromResponse(PortReplyBytes({Port{{0x00, 0x11, 0x22, 0x33, 0x44, 8}}})));
    unit->m_settingsBlob = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x2A};  // setting 1 = 42
    unit->m_settingsRecords = 1;
    unit->m_templateVersion = 4;
    unit->m_settingsTime = 1700000000;
    doc->FindHostIntf(Mac(9), true)->AddImportedSighting(doc->FindHostIntf(Mac(5), false));
  }

  std::string text;
  std::unique_ptr<CXmlParser> parser;
};

TEST_F(ArchiveTest, SmallDocumentGivesTheFixtureBytes) {
  BuildSmallNetwork();
  EXPECT_EQ(WriteArchive(*doc, kAllParts), ReadFixture("archive_small.xml"));
}

TEST_F(ArchiveTest, AnArchivesTemplateReplacesTheDocumentsWhateverItsVersion) {
  // The exporting program had a version-5 template; this document has the built-in version 4. The
  // archive's reply is kept with its template, so a new export decodes as the archive did.
  ASSERT_TRUE(doc->TakeTemplateReply(settings_bytes::kTemplateReply));
  const std::string written = WriteArchive(*doc, kAllParts);
  doc.reset();
  doc = std::make_unique<CLumoraDoc>(&host);
  ASSERT_EQ(doc->GetTemplateVersion(), 4u);
  Import(written);
  EXPECT_EQ(doc->GetTemplateVersion(), 5u);
  EXPECT_NE(doc->GetTemplate().Find(0x1F4), nullptr);
  EXPECT_EQ(doc->GetTemplate().Find(0x0C4), nullptr);  // a built-in row the archive's template lacks
  EXPECT_EQ(doc->GetTemplateReply(), settings_bytes::kTemplateReply);

  // A count that does not match the records read leaves the version at 0, so the next template a
  // unit delivers replaces it; text that is not hexadecimal is ignored.
  std::string lying = written;
  const size_t at = lying.find("<tmpl_resp_blob>") + std::string("<tmpl_resp_blob>").size();
  lying.replace(at + 32, 4, "0600");  // the count at offset 16: 6 records
  Import(lying);
  EXPECT_EQ(doc->GetTemplateVersion(), 0u);
  EXPECT_NE(doc->GetTemplate().Find(0x1F4), nullptr);
  std::string notHex = written;
  notHex.replace(at, 2, "ZZ");
  doc->ClearAll();  // the built-in template comes back over one of version 0
  ASSERT_EQ(doc->GetTemplateVersion(), 4u);
  Import(notHex);
  EXPECT_EQ(doc->GetTemplateVersion(), 4u);
}

TEST_F(ArchiveTest, ArchiveReadIntoAnEmptyDocumentGivesTheSameUnitsInterfacesAndTables) {
  BuildSmallNetwork();
  const std::string written = WriteArchive(*doc, kAllParts);
  const size_t intfCount = doc->GetHostIntfCount();

  Import(written, "small.xml");
  EXPECT_TRUE(doc->IsImported());
  EXPECT_EQ(doc->GetImportFileName(), "small.xml");
  EXPECT_TRUE(doc->IsFrozen());
  EXPECT_EQ(doc->GetHostIntfCount(), intfCount);
  // This computer's entry stays first; the archive's units follow, its own entry included.
  ASSERT_EQ(doc->GetAccessPointCount(), 4u);
  const CAccessPoint* client = doc->GetAccessPoint(3);
  EXPECT_EQ(client->GetName(), "c<1> & \"q\" 'x'");
  EXPECT_EQ(client->m_ssid, "a&amp;b<");
  EXPECT_EQ(client->GetFirstInterface()->GetHost(), client);
  EXPECT_EQ(doc->GetClientTotal(), 1);
  EXPECT_EQ(doc->GetAccessPointTotal(), 1);
  const CAccessPoint* master = doc->GetAccessPoint(2);
  EXPECT_EQ(master->m_addrTable.GetCount(), 1u);
  EXPECT_EQ(master->m_scanTable.GetCount(), 1u);
  EXPECT_EQ(master->m_portTable.GetCount(), 1u);
  EXPECT_EQ(master->m_settingsBlob, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x2A}));
  EXPECT_EQ(master->m_settingsRecords, 1u);
  EXPECT_EQ(master->m_settingsTime, 1700000000);
  const CHostIntf* seen = doc->FindHostIntf(Mac(9), false);
  ASSERT_NE(seen, nullptr);
  ASSERT_EQ(seen->GetSightings().size(), 1u);
  EXPECT_EQ(seen->GetSightings().begin()->first, doc->FindHostIntf(Mac(5), false));
  EXPECT_EQ(seen->GetSightings().begin()->second, 255);

  // Written again, the imported document is the archive with this computer's entry once more in
  // front of the archive's own (both are the same computer here).
  std::string expected = written;
  const size_t apStart = expected.find("\t<AP>");
  const size_t apEnd = expected.find("\t<AP>", apStart + 1);
  expected.insert(apStart, expected.substr(apStart, apEnd - apStart));
  EXPECT_EQ(WriteArchive(*doc, kAllParts), expected);
}

TEST_F(ArchiveTest, RepliesWaitForTheImportAndAreDroppedAfterIt) {
  BuildSmallNetwork();
  const std::string written = WriteArchive(*doc, kAllParts);
  const uint32_t oldHandle = doc->GetAccessPoint(1)->GetHandle();
  Import(written);
  // A reply for a replaced unit finds nothing; an info message does not add a live unit to the
  // imported ones.
  EXPECT_EQ(doc->OnResponse(doc_test::Msg(doc_test::Reply(4, 0, oldHandle, 0, 0), "10.0.0.5")), nullptr);
  EXPECT_EQ(doc->OnResponse(InfoMsg(Info(7, 20))), nullptr);
  EXPECT_EQ(doc->GetAccessPointCount(), 4u);
}

TEST_F(ArchiveTest, ProgramVersionDecidesBetweenImportAndMerge) {
  struct Case {
    const char* version;
    bool merge;
  };
  const Case cases[] = {
      {"7.0.27.255", true}, {"7.0.28.0", false}, {"6.5.0.0", false},  // 6 reads as 10
      {"3.0.27.0", true},   {"3.0.28.0", false}, {"23.0.27.0", false}, {"0.0.0.0", true},  // 0 reads as 4
  };
  for (const Case& c : cases) {
    uint32_t version = 0;
    ASSERT_TRUE(ParseAppVersion(c.version, version)) << c.version;
    EXPECT_EQ(CLumoraDoc::IsMergeVersion(version), c.merge) << c.version;
  }
}

TEST_F(ArchiveTest, AnImportedNameIsCutLikeAnInfoMessagesName) {
  BuildSmallNetwork();
  std::string written = WriteArchive(*doc, kAllParts);
  const std::string longName(100000, 'n');
  const size_t at = written.find("<name>mast</name>");
  ASSERT_NE(at, std::string::npos);
  written.replace(at, 17, "<name>" + longName + "</name>");
  doc.reset();
  doc = std::make_unique<CLumoraDoc>(&host);
  Import(written);
  ASSERT_GE(doc->GetAccessPointCount(), 2u);
  bool found = false;
  for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) {
    if (doc->GetAccessPoint(i)->GetName() == longName.substr(0, 32)) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(ArchiveTest, ReaderNeedsSystemWithAReadableVersion) {
  struct Case {
    std::string xml;
    bool valid;
    uint32_t version;
  };
  const Case cases[] = {
      {"<Archive><System><AppVersion>3.1.4.15</AppVersion></System></Archive>", true, 0x0301040F},
      {"<Archive><System><AppVersion></AppVersion></System></Archive>", false, 0},
      {"<Archive><System><AppVersion>7.1.0</AppVersion></System></Archive>", false, 0},
      {"<Archive><System><AppVersion>7.1.0.256</AppVersion></System></Archive>", false, 0},
      {"<Archive><Sys><AppVersion>7.1.0.0</AppVersion></Sys></Archive>", false, 0},
      {"not xml at all", false, 0},
      {"", false, 0},
      // A zero byte would cut the file short there: not a valid archive, however good the start.
      {std::string("<Archive><System><AppVersion>3.1.4.15</AppVersion></System>\0<AccessPoints/></Archive>", 85),
       false, 0},
  };
  for (const Case& c : cases) {
    std::string buffer = c.xml;
    buffer.push_back('\0');
    CXmlParser reader(buffer.data(), c.xml.size());
    EXPECT_EQ(reader.IsValid(), c.valid) << c.xml;
    std::string name;
    if (c.valid) {
      EXPECT_EQ(reader.GetAppVersion(), c.version);
    } else {
      EXPECT_FALSE(reader.NextAccessPoint(name));
    }
  }
}

TEST_F(ArchiveTest, ReaderWalksValuesAndOneLevelOfChildren) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<Archive><System><AppVersion>7.1.0.0</AppVersion></System>"
      "<AccessPoints><AP><name>a</name><scanTable><scan><x>1</x></scan><scan><x>2</x></scan></scanTable>"
      "<SSID>s</SSID></AP><Other/><AP><name>b</name></AP></AccessPoints></Archive>";
  xml.push_back('\0');
  CXmlParser reader(xml.data(), xml.size() - 1);
  ASSERT_TRUE(reader.IsValid());
  std::string name, value;
  std::vector<std::string> seen;
  while (reader.NextAccessPoint(name)) {
    seen.push_back(name);
    while (reader.NextValue(name, value)) {
      seen.push_back(name + "=" + value);
      if (name != "scanTable") continue;
      while (reader.NextChild(name)) {
        seen.push_back("child " + name);
        while (reader.NextValue(name, value)) seen.push_back(" " + name + "=" + value);
      }
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"AP", "name=a", "scanTable=", "child scan", " x=1", "child scan",
                                            " x=2", "SSID=s", "AP", "name=b"}));
  EXPECT_FALSE(reader.NextInterface(name));
  EXPECT_FALSE(reader.NextDocument(name));
}

TEST_F(ArchiveTest, OldArchiveMerges) {
  // Written by an older program: interfaces without sightings, the exporting computer's adapter
  // known only by its description, and that computer listed as a utility of this computer's name.
  const std::string old =
      "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n"
      "<Archive>\n<System>\n\t<AppVersion>7.0.20.0</AppVersion>\n</System>\n"
      "<Interfaces>\n"
      "<Interface>\n\t<MAC>00:11:22:33:44:01</MAC>\n\t<IP>10.0.0.99</IP>\n\t<description>eth0</description>\n"
      "</Interface>\n<Interface>\n\t<MAC>00:11:22:33:44:05</MAC>\n\t<IP>10.0.0.5</IP>\n\t<description></description>\n"
      "</Interface>\n</Interfaces>\n"
      "<AccessPoints>\n"
      "<AP>\n\t<type>Utility</type>\n\t<level>utility</level>\n\t<MAC>00:11:22:33:44:01</MAC>\n"
      "\t<name>pc-host</name>\n"
      "</AP>\n<AP>\n\t<type>Vardent</type>\n\t<level>ext4</level>\n\t<MAC>00:11:22:33:44:05</MAC>\n"
      "\t<name>mast</name>\n\t<netmode>Master</netmode>\n\t<hops>1</hops>\n"
      "</AP>\n</AccessPoints>\n</Archive>\n";
  Import(old);
  // The utility of this computer's name folds into entry 0; the radio is appended.
  ASSERT_EQ(doc->GetAccessPointCount(), 2u);
  const CAccessPoint* self = doc->GetAccessPoint(0);
  EXPECT_TRUE(self->IsLocalInterface());
  ASSERT_EQ(self->GetInterfaceCount(), 1u);
  EXPECT_EQ(self->GetFirstInterface()->GetMac(), Mac(1));
  const CAccessPoint* radio = doc->GetAccessPoint(1);
  EXPECT_EQ(radio->GetName(), "mast");
  EXPECT_TRUE(radio->IsMaster());
  // The adapter with a description became this computer's; the radio's interface was seen by it.
  const CHostIntf* adapter = doc->FindHostIntf(Mac(1), false);
  const CHostIntf* radioIntf = doc->FindHostIntf(Mac(5), false);
  EXPECT_TRUE(adapter->IsLocalInterface());
  EXPECT_FALSE(radioIntf->IsLocalInterface());
  ASSERT_EQ(radioIntf->GetSightings().size(), 1u);
  EXPECT_EQ(radioIntf->GetSightings().at(adapter), 255);
  EXPECT_TRUE(adapter->GetSightings().empty());
}

TEST_F(ArchiveTest, SameMacTwiceGivesOneRecordAndUnknownMacsAreLogged) {
  const std::string xml =
      "<Archive><System><AppVersion>7.1.0.0</AppVersion></System><Interfaces>"
      "<Interface><MAC>00:11:22:33:44:05</MAC><IP>10.0.0.5</IP></Interface>"
      "<Interface><MAC>00-11-22-33-44-05</MAC></Interface>"
      "<Interface><MAC>0.11.22.33.44.5</MAC><IP>10.0.0.6</IP></Interface></Interfaces>"
      "<AccessPoints><AP><type>Vardent</type><level>ext</level><MAC>00:11:22:33:44:77</MAC>"
      "<name>ghost</name></AP></AccessPoints></Archive>";
  Import(xml);
  // "00-11-..." is read as one field: a record of its own for 00:00:00:00:00:00.
  EXPECT_EQ(doc->GetHostIntfCount(), 2u);
  EXPECT_EQ(doc->FindHostIntf(Mac(5), false)->GetIp(), CIpAddr(0x0A000006));
  EXPECT_TRUE(LogContains(m_Log, "Error importing AP - MAC doesn't exist (00:11:22:33:44:77)."));
  // A unit without interfaces is kept (nothing to validate it by).
  EXPECT_EQ(doc->GetAccessPointCount(), 2u);
}

TEST_F(ArchiveTest, ValuesWrittenForEachLevel) {
  struct Case {
    int level;
    uint8_t mode;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {1, 0, {"WebVersion", "KernelDate"}, {"ServerVersion", "master", "RSSI", "car", "Flags"}},
      {2, 0, {"ServerVersion", "software", "bootver"}, {"master", "SSID", "WebVersion", "RSSI"}},
      {3, 6, {"master", "hops", "resolved", "WEP", "TxThroughput", "WebVersion"}, {"RSSI", "car", "Flags"}},
      {6, 6, {"RSSI", "car", "network", "server"}, {"Flags", "TxPktThput"}},
      {7, 6, {"RSSI", "Flags", "Product", "NSSTxRate", "MsgOptVersion"}, {"car", "TxPktThput"}},
      {8, 6, {"Flags", "TxPktThput", "RxPktThput", "TxPwrLmt"}, {"car"}},
  };
  for (const Case& c : cases) {
    info_fixture::CInfoBytes b = Info(c.level, 30);
    if (c.level >= 3) b.Mode(c.mode);
    const CAccessPoint unit(b.data(), b.size());
    const std::string xml = WriteUnit(unit, kExportDetails);
    for (const std::string& key : c.present) EXPECT_TRUE(HasValue(xml, key)) << c.level << " " << key;
    for (const std::string& key : c.absent) EXPECT_FALSE(HasValue(xml, key)) << c.level << " " << key;
    // Without the details bit only the identity; without the settings bit no settings.
    const std::string bare = WriteUnit(unit, 0);
    EXPECT_FALSE(HasValue(bare, "WebVersion"));
    EXPECT_FALSE(HasValue(bare, "ConfigSettings"));
  }
  // A unit without settings writes an empty blob and no count of records beyond 0.
  info_fixture::CInfoBytes b = Info(7, 31);
  const CAccessPoint unit(b.data(), b.size());
  const std::string xml = WriteUnit(unit, kExportSettings);
  EXPECT_NE(xml.find("\t\t<ConfigSettings>\n\t\t\t<Settings>\n\t\t\t\t<blob>empty</blob>\n"
                     "\t\t\t\t<numRecs>0</numRecs>\n\t\t\t</Settings>\n\t\t</ConfigSettings>\n"),
            std::string::npos)
      << xml;
}

TEST_F(ArchiveTest, SettingsFormAndSummaryForm) {
  info_fixture::CInfoBytes b = Info(7, 5);
  b.Mode(6).Name("mast").Ssid("plant");
  CAccessPoint* unit = doc->OnResponse(InfoMsg(b));
  ASSERT_NE(unit, nullptr);
  auto write = [](const std::function<void(ITreeOut&)>& body) {
    CMemFile file;
    {
      CXmlOutDoc out(&file);
      out.BeginNode("Archive", 0);
      out.BeginNode("AccessPoints", 1);
      body(out);
    }
    return file.m_Data.substr(file.m_Data.find("<AccessPoints>\n") + 15);
  };
  const std::string identity =
      "\t<AP>\n\t\t<type>Vardent</type>\n\t\t<level>ext4</level>\n\t\t<MAC>00:11:22:33:44:05</MAC>\n"
      "\t\t<name>mast</name>\n";
  EXPECT_EQ(write([&](ITreeOut& out) { unit->WriteSummary(out); }), identity);
  EXPECT_EQ(write([&](ITreeOut& out) { unit->WriteWithSettings(out); }),
            identity +
                "\t\t<SSID>plant</SSID>\n\t\t<ConfigSettings>\n\t\t\t<Settings>\n\t\t\t\t<blob>empty</blob>\n"
                "\t\t\t\t<bloblen>0</bloblen>\n\t\t\t\t<numRecs>0</numRecs>\n\t\t\t\t<templateVer>0</templateVer>\n"
                "\t\t\t</Settings>\n\t\t</ConfigSettings>\n\t</AP>\n");
  unit->m_settingsBlob = {0xAB};
  unit->m_settingsRecords = 1;
  unit->m_templateVersion = 4;
  unit->m_settingsTime = 7;
  EXPECT_NE(write([&](ITreeOut& out) { unit->WriteWithSettings(out); })
                .find("<blob>AB</blob>\n\t\t\t\t<bloblen>1</bloblen>\n\t\t\t\t<numRecs>1</numRecs>\n"
                      "\t\t\t\t<templateVer>4</templateVer>\n\t\t\t\t<settingsTime>7</settingsTime>\n"),
            std::string::npos);
  // Only units that allow the settings tools are listed.
  unit->SetFeatureMask(1u << 17);
  EXPECT_NE(write([&](ITreeOut& out) { doc->WriteAccessPoints(out); }).find("<name>mast</name>"), std::string::npos);
  unit->SetFeatureMask(0);
  EXPECT_EQ(write([&](ITreeOut& out) { doc->WriteAccessPoints(out); }).find("<name>mast</name>"), std::string::npos);
}

TEST_F(ArchiveTest, ValuesReadBack) {
  const std::string xml =
      "<Archive><System><AppVersion>7.1.0.0</AppVersion></System><AccessPoints><AP>"
      "<TYPE>train</TYPE><Level>train</Level><Features>1010</Features><me>no</me>"
      "<WEP>WEP128, TKIP</WEP><KernelDate>n/a</KernelDate><WebVersion>N/A</WebVersion>"
      "<connection>Pick Me</connection><server>YES</server><car>12</car><hops>300</hops>"
      "<ImageVer>0123456789012345678901234567890</ImageVer>"
      "<ConfigSettings><Settings><blob>ABC</blob><bloblen>9</bloblen><numRecs>3</numRecs></Settings>"
      "</ConfigSettings><misses>x</misses></AP></AccessPoints></Archive>";
  Import(xml);
  ASSERT_EQ(doc->GetAccessPointCount(), 2u);
  const CAccessPoint* unit = doc->GetAccessPoint(1);
  EXPECT_EQ(unit->GetKind(), kUnitTrain);
  EXPECT_EQ(unit->GetInfoLevel(), 6);
  EXPECT_EQ(unit->GetFeatureMask(), 0x5u);
  EXPECT_TRUE(unit->IsLocalInterface());
  EXPECT_EQ(unit->m_security, 0x02 | 0x04 | 0x10);
  EXPECT_EQ(unit->m_kernelDate, "");
  EXPECT_EQ(unit->GetKernelDate(), "n/a");
  EXPECT_EQ(unit->m_webVersion, "N/A");
  EXPECT_EQ(unit->m_connState, 4);  // the train states apply: "Pick Me"
  EXPECT_EQ(unit->m_serverFlag, 1);
  EXPECT_EQ(unit->m_carNumber, 12u);
  EXPECT_EQ(unit->m_hops, 44);  // 8 bits
  EXPECT_EQ(unit->m_imageVer.size(), 28u);
  EXPECT_EQ(unit->m_settingsBlob, (std::vector<uint8_t>{0x0A, 0xBC}));
  // No record fits in two bytes: the user is told, and the count is what decoded.
  EXPECT_EQ(unit->m_settingsRecords, 0u);
  EXPECT_EQ(host.messageBoxes, std::vector<std::string>{"Import Error: Error Parsing input file"});
  EXPECT_EQ(unit->GetMissCount(), 0);
}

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

TEST_F(ArchiveTest, AwkwardTextsSurviveTheRoundTrip) {
  const std::string texts[] = {
      "a<b>&c",      "\"quoted\" 'single'", "&amp; &#38; &lt;", "]]> <![CDATA[x]]> <!-- c -->",
      "  lead and trail  ", "tab\there", "two\nlines", "cr\rlf\r\n", "caf\xE9 \x80\xFF", "?>",
  };
  for (const std::string& t : texts) {
    doc->ClearAll();
    CAccessPoint* unit = AddUnit(5, 6);
    ASSERT_NE(unit, nullptr);
    unit->SetName(t);
    unit->m_ssid = t.substr(0, 32);
    unit->m_networkName = t;
    doc->FindHostIntf(Mac(5), false)->SetDescription(t);
    Import(WriteArchive(*doc, kAllParts));
    ASSERT_EQ(doc->GetAccessPointCount(), 3u) << t;
    const CAccessPoint* back = doc->GetAccessPoint(2);
    EXPECT_EQ(back->GetName(), t);
    EXPECT_EQ(back->m_ssid, t.substr(0, 32));
    EXPECT_EQ(back->m_networkName, t);
    EXPECT_EQ(doc->FindHostIntf(Mac(5), false)->GetDescription(), t);
    doc->SetFrozen(false);
  }
}

// ---- temporary host numbers --------------------------------------------------------------------

class TempHostTest : public CDocTest {
 protected:
  void SetUp() override {
    app = std::make_unique<QCoreApplication>(argc, argv);  // the adapters' sockets need one
    CDocTest::SetUp();
    unit = doc->OnResponse(InfoMsg(Info(7, 5)));
    ASSERT_NE(unit, nullptr);
  }
  void TearDown() override {
    if (adapter) {
      DetachLocalAdapter(*doc, adapter.get());
      adapter->Close();
    }
    adapter.reset();
    CDocTest::TearDown();
    app.reset();
  }
  // An adapter on loopback with the mask; real sockets when `open`.
  void UseAdapter(uint32_t mask, bool open) {
    CAdapterInfo info;
    info.mac = Mac(1);
    info.address = CIpAddr(0x7F000001);
    info.mask = CIpAddr(mask);
    adapter = CIpInterface::Create(info, 0, nullptr, open);
    unit->SetLocalInterface(adapter.get());
  }
  std::vector<int> Draw(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(doc->NextHostNumber(*unit));
    return numbers;
  }

  CAccessPoint* unit = nullptr;
  std::shared_ptr<CIpInterface> adapter;
  int argc = 1;
  char name[11] = "test_model";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
};

TEST_F(TempHostTest, CountsDownToSixteenAndStartsAgainAtTheTop) {
  UseAdapter(0xFFFFFF00, true);
  ASSERT_TRUE(adapter->IsOpen());
  EXPECT_EQ(Draw(2), (std::vector<int>{254, 253}));
  std::vector<int> all = Draw(254 - 16 - 1);
  EXPECT_EQ(all.back(), 16);
  EXPECT_EQ(Draw(2), (std::vector<int>{254, 253}));
  // Down to 16 once more, and then the adapter's socket closes: nothing below 16 is handed out.
  EXPECT_EQ(Draw(252 - 16 + 1).back(), 16);
  adapter->Close();
  EXPECT_EQ(Draw(20), std::vector<int>(20, 0));
}

TEST_F(TempHostTest, NeverZeroOrBelowForAHostAddress) {
  struct Case {
    const char* what;
    bool withAdapter;
    uint32_t mask;
    bool open;
    uint32_t error;
  };
  const Case cases[] = {
      {"no adapter", false, 0, false, 0},
      {"closed adapter", true, 0xFFFFFF00, false, 0},
  };
  for (const Case& c : cases) {
    adapter.reset();
    unit->SetLocalInterface(nullptr);
    if (c.withAdapter) UseAdapter(c.mask, c.open);
    for (int n : Draw(40)) EXPECT_EQ(n, 0) << c.what;
  }
}

TEST_F(TempHostTest, UnusableMasksGiveNoNumber) {
  struct Case {
    uint32_t mask;
    std::vector<int> numbers;
    size_t errors;
  };
  const Case cases[] = {
      {0xFFFF00FF, {0, 0}, 2},                // holes: error 223 each time
      {0xFFFFFFFE, {0, 0}, 0},                // /31: no host number to give
      {0xFFFFFFFC, {2, 2, 2}, 0},             // /30: below 16 from the start, so always the top
      {0xFFFFFFF0, {14, 14}, 0},
  };
  for (const Case& c : cases) {
    if (adapter) {
      DetachLocalAdapter(*doc, adapter.get());
      adapter->Close();
    }
    UseAdapter(c.mask, true);
    ASSERT_TRUE(adapter->IsOpen());
    host.errors.clear();
    std::vector<int> drawn = Draw(static_cast<int>(c.numbers.size()));
    EXPECT_EQ(drawn, c.numbers) << std::hex << c.mask;
    EXPECT_EQ(host.errors.size(), c.errors) << std::hex << c.mask;
    for (const auto& e : host.errors) EXPECT_EQ(e.first, 223u);
  }
}

// An assignment engine that records the host numbers it was asked to assign.
class CRecordingAssigner : public IIpAssigner {
 public:
  CRecordingAssigner(bool init, std::vector<int>& assigned, int& alive)
      : m_init(init), m_assigned(assigned), m_alive(alive) {
    ++m_alive;
  }
  ~CRecordingAssigner() override { --m_alive; }
  bool Init() override { return m_init; }
  bool AssignNext(int hostNumber) override {
    m_assigned.push_back(hostNumber);
    return true;
  }
  int CheckTemporaryIp() override { return 1; }

 private:
  bool m_init;
  std::vector<int>& m_assigned;
  int& m_alive;
};

class CAssignerHost : public doc_test::CFakeDocHost {
 public:
  std::unique_ptr<IIpAssigner> CreateIpAssigner(CAccessPoint&) override {
    ++made;
    if (!engines) return nullptr;
    return std::make_unique<CRecordingAssigner>(initOk, assigned, alive);
  }
  bool engines = true;
  bool initOk = true;
  int made = 0;
  int alive = 0;  // engines not yet freed
  std::vector<int> assigned;
};

TEST_F(TempHostTest, AllocTempIpAssignsTheNextHostNumberThroughAnEngine) {
  // A document of its own, whose host makes the engines.
  doc.reset();
  CAssignerHost assignerHost;
  doc = std::make_unique<CLumoraDoc>(&assignerHost);
  unit = doc->OnResponse(InfoMsg(Info(7, 5)));
  ASSERT_NE(unit, nullptr);
  UseAdapter(0xFFFFFF00, true);

  // Nothing here waits on the window's thread: the settling wait is the caller's timer.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(doc->AllocTempIp(*unit), 1);
  EXPECT_EQ(doc->AllocTempIp(*unit), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
  EXPECT_EQ(assignerHost.assigned, (std::vector<int>{254, 253}));
  // Readied, the engine has its number and sends nothing until told.
  int host = 0;
  std::unique_ptr<IIpAssigner> readied = doc->PrepareTempIp(*unit, host);
  ASSERT_TRUE(readied);
  EXPECT_EQ(host, 252);
  EXPECT_EQ(assignerHost.assigned.size(), 2u);
  EXPECT_TRUE(readied->AssignNext(host));
  EXPECT_EQ(assignerHost.assigned.back(), 252);
  readied.reset();
  // Each engine goes once its request is out: none is kept for the rest of the run.
  EXPECT_EQ(assignerHost.alive, 0);
  assignerHost.initOk = false;
  EXPECT_EQ(doc->AllocTempIp(*unit), 0);  // the engine could not start: no number is used
  assignerHost.engines = false;
  EXPECT_EQ(doc->AllocTempIp(*unit), 0);
  EXPECT_EQ(assignerHost.made, 5);
  EXPECT_EQ(doc->NextHostNumber(*unit), 251);
  DetachLocalAdapter(*doc, adapter.get());
  adapter->Close();
  adapter.reset();
  doc.reset();
}

}  // namespace
