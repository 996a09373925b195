// The export archive tests' bench (ArchiveTest.cpp, ArchiveSettingsTest.cpp): a document written as
// an archive the way the export writes it, one unit's archive form, the fixtures' files, and the
// fixture that imports an archive into its document and builds a small network to write.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "Common/Serialize/MemFile.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "DocFixture.h"
#include "TableFixture.h"
#include "model/XmlParser.h"

namespace archive_test {

using doc_test::CDocTest;
using doc_test::Info;
using doc_test::InfoMsg;
using doc_test::Mac;

constexpr uint8_t kAllParts = kExportDetails | kExportTables | kExportSettings;

// The archive as the export writes it: root, "System" with the program version, the document.
inline std::string WriteArchive(CLumoraDoc& doc, uint8_t options, const char* version = "7.1.0.0") {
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
inline std::string WriteUnit(const CAccessPoint& unit, uint8_t options) {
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

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(WMXQV_SOURCE_DIR) + "/tests/model/fixtures/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool HasValue(const std::string& xml, const std::string& name) { return xml.find("<" + name + ">") != std::string::npos; }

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

}  // namespace archive_test
