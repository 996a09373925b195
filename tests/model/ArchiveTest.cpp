// Export archives: the document written as XML and read back through the device-archive reader into
// another document, the merge of old archives, awkward texts and the values a unit writes at each
// level. The settings and template an archive keeps are in ArchiveSettingsTest.cpp, the temporary
// host numbers in TempHostTest.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "Common/Base/HexText.h"
#include "SettingsBytes.h"
#include "model/SettingsBytes.h"

namespace {

using namespace archive_test;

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

// The program's other files carry "System" and "AppVersion" as an archive does: only an "Archive"
// root with both the "Interfaces" and "AccessPoints" lists is an exported network, which an
// import may clear the units for.
TEST_F(ArchiveTest, OnlyAnExportedNetworkIsADeviceArchive) {
  const std::string system = "<System><AppVersion>7.1.0.0</AppVersion></System>";
  struct Case {
    const char* what;
    std::string xml;
    std::string problem;  // empty: an archive
  } cases[] = {
      {"an export", "<Archive>" + system + "<Interfaces/><AccessPoints><AP/></AccessPoints></Archive>", ""},
      {"an export, lists the other way round", "<Archive>" + system + "<AccessPoints/><Interfaces/></Archive>", ""},
      {"a whitelist", "<WhiteList>" + system + "<WLEntry/></WhiteList>",
       "it is a file of another kind: its root element is \"WhiteList\", not \"Archive\"."},
      {"a settings file", "<Archive>" + system + "<AccessPoints><AP/></AccessPoints></Archive>",
       "it has no \"Interfaces\" list, so it is not an exported network (a settings file or a table export, for "
       "instance)."},
      {"an event-log export", "<Archive>" + system + "<AccessPoints/><EventLog/></Archive>",
       "it has no \"Interfaces\" list, so it is not an exported network (a settings file or a table export, for "
       "instance)."},
      {"lists only below another node", "<Archive>" + system + "<Rows><Interfaces/><AccessPoints/></Rows></Archive>",
       "it has no \"Interfaces\" list, so it is not an exported network (a settings file or a table export, for "
       "instance)."},
      {"no units", "<Archive>" + system + "<Interfaces/></Archive>",
       "it has no \"AccessPoints\" list, so it is not an exported network (a settings file or a table export, for "
       "instance)."},
  };
  for (const Case& c : cases) {
    std::string buffer = c.xml;
    buffer.push_back('\0');
    CXmlParser reader(buffer.data(), c.xml.size());
    ASSERT_TRUE(reader.IsValid()) << c.what;
    EXPECT_EQ(DeviceArchiveProblem(reader), c.problem) << c.what;
  }
  // The archive the program writes is one.
  std::string written = WriteArchive(*doc, kAllParts);
  const size_t size = written.size();
  written.push_back('\0');
  CXmlParser reader(written.data(), size);
  EXPECT_EQ(DeviceArchiveProblem(reader), "");
}

// What the reader walks in the list of units of `xml`: each unit's element name, then each of its
// values as "name=text"; `below` may walk on from the value just read (named `field`), noting what
// it meets. Only the list of units is in the archive.
using WalkBelow = std::function<void(CXmlParser& reader, const std::string& field, std::vector<std::string>& seen)>;
std::vector<std::string> WalkUnits(std::string xml, const WalkBelow& below) {
  xml.push_back('\0');
  CXmlParser reader(xml.data(), xml.size() - 1);
  EXPECT_TRUE(reader.IsValid());
  std::string name, value;
  std::vector<std::string> seen;
  while (reader.NextAccessPoint(name)) {
    seen.push_back(name);
    while (reader.NextValue(name, value)) {
      seen.push_back(name + "=" + value);
      below(reader, name, seen);
    }
  }
  EXPECT_FALSE(reader.NextInterface(name));
  EXPECT_FALSE(reader.NextDocument(name));
  return seen;
}

// Walks the children of the value just read: "child <name>" for each, then its values as " name=text".
void WalkChildren(CXmlParser& reader, std::vector<std::string>& seen) {
  std::string child, name, value;
  while (reader.NextChild(child)) {
    seen.push_back("child " + child);
    while (reader.NextValue(name, value)) seen.push_back(" " + name + "=" + value);
  }
}

TEST_F(ArchiveTest, ReaderWalksValuesAndOneLevelOfChildren) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<Archive><System><AppVersion>7.1.0.0</AppVersion></System>"
      "<AccessPoints><AP><name>a</name><scanTable><scan><x>1</x></scan><scan><x>2</x></scan></scanTable>"
      "<SSID>s</SSID></AP><Other/><AP><name>b</name></AP></AccessPoints></Archive>";
  const auto children = [](CXmlParser& reader, const std::string& field, std::vector<std::string>& seen) {
    if (field == "scanTable") WalkChildren(reader, seen);
  };
  EXPECT_EQ(WalkUnits(xml, children),
            (std::vector<std::string>{"AP", "name=a", "scanTable=", "child scan", " x=1", "child scan", " x=2",
                                      "SSID=s", "AP", "name=b"}));
}

// Stepping into a value walks its own values and children; after its last value the walk goes on
// with the values after it.
TEST_F(ArchiveTest, ReaderStepsIntoAValueAndBackOut) {
  const std::string xml =
      "<Archive><System><AppVersion>7.1.0.0</AppVersion></System><AccessPoints><AP><name>a</name>"
      "<Interface><MAC>m</MAC><Sightings><Sighting><t>1</t></Sighting><Sighting><t>2</t></Sighting></Sightings>"
      "<IP>i</IP></Interface><SSID>s</SSID></AP><AP><Interface/><name>b</name></AP></AccessPoints></Archive>";
  const auto inside = [](CXmlParser& reader, const std::string& field, std::vector<std::string>& seen) {
    if (field != "Interface" || !reader.EnterValue()) return;
    seen.push_back("{");
    std::string name, value;
    while (reader.NextValue(name, value)) {
      seen.push_back(name + "=" + value);
      if (name == "Sightings") WalkChildren(reader, seen);
    }
    seen.push_back("}");
  };
  EXPECT_EQ(WalkUnits(xml, inside),
            (std::vector<std::string>{"AP", "name=a", "Interface=", "{", "MAC=m", "Sightings=", "child Sighting",
                                      " t=1", "child Sighting", " t=2", "IP=i", "}", "SSID=s", "AP", "Interface=",
                                      "{", "}", "name=b"}));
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

// Older archives write a unit's interface inside the unit's own element. It becomes the unit's
// interface and a record of the document's map like every other one: merged into the record of its
// MAC when "Interfaces" listed it, whether the archive is read or merged.
TEST_F(ArchiveTest, AnInterfaceInsideAUnitBecomesItsInterfaceInTheDocumentsMap) {
  const std::string fixture = ReadFixture("archive_ap_interfaces.xml");
  for (const char* version : {"7.1.0.0", "7.0.20.0"}) {
    SCOPED_TRACE(version);
    std::string xml = fixture;
    xml.replace(xml.find("7.1.0.0"), 7, version);
    doc = std::make_unique<CLumoraDoc>(&host);
    Import(xml);
    ASSERT_EQ(doc->GetAccessPointCount(), 3u);
    const CAccessPoint* mast = doc->FindAccessPointByName("mast");
    const CAccessPoint* crane = doc->FindAccessPointByName("crane");
    ASSERT_NE(mast, nullptr);
    ASSERT_NE(crane, nullptr);
    EXPECT_TRUE(mast->IsMaster());
    EXPECT_EQ(mast->m_ssid, "plant");  // the values after the interface are read too
    EXPECT_EQ(crane->m_hops, 2);

    // A MAC new to the document: a record of the map, the unit's only interface, with its sightings.
    const CHostIntf* adapter = doc->FindHostIntf(Mac(1), false);
    CHostIntf* mastIntf = doc->FindHostIntf(Mac(5), false);
    ASSERT_NE(mastIntf, nullptr);
    ASSERT_EQ(mast->GetInterfaceCount(), 1u);
    EXPECT_EQ(mast->GetFirstInterface(), mastIntf);
    EXPECT_EQ(mastIntf->GetHost(), mast);
    EXPECT_EQ(mastIntf->GetIp(), CIpAddr(0x0A000005));
    EXPECT_EQ(mastIntf->GetGateway(), CIpAddr(0x0A000001));
    ASSERT_EQ(mastIntf->GetSightings().count(adapter), 1u);
    EXPECT_EQ(mastIntf->GetSightings().at(adapter), 3);

    // A MAC "Interfaces" listed: still one record, holding what the unit's element says.
    EXPECT_EQ(doc->GetHostIntfCount(), 3u);
    ASSERT_EQ(crane->GetInterfaceCount(), 1u);
    EXPECT_EQ(crane->GetFirstInterface(), doc->FindHostIntf(Mac(6), false));
    EXPECT_EQ(crane->GetFirstInterface()->GetHost(), crane);
    EXPECT_EQ(crane->GetFirstInterface()->GetIp(), CIpAddr(0x0A000006));
    EXPECT_EQ(crane->GetFirstInterface()->GetMask(), CIpAddr(0xFFFFFF00));
  }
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

}  // namespace
