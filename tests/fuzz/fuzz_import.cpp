// Fuzz target: an import archive through the archive reader and the document's import, as a damaged
// or hostile export file chosen by the user reaches them: the units, the host records and their
// sightings, the table rows, the settings and texts. The document is then written out again and the
// written archive must import once more.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Serialize/MemFile.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "Common/Serialize/XmlWellFormed.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/XmlParser.h"

namespace {
[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

constexpr uint8_t kAllParts = kExportDetails | kExportTables | kExportSettings;

CLumoraDoc& Document() {
  static CLumoraDoc* doc = [] {
    char folder[] = "/tmp/wmxqv-fuzz-import-XXXXXX";
    if (::mkdtemp(folder) == nullptr) Broken();
    const std::string root(folder);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", (root + "/common").c_str(), 1);
    return new CLumoraDoc(nullptr, nullptr);  // lives for the whole run
  }();
  return *doc;
}

// Reads the text as the import command does; false when the reader refuses it.
bool Import(CLumoraDoc& doc, const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  CXmlParser parser(buffer.data(), text.size());
  if (!parser.IsValid()) return false;
  doc.ImportArchive(parser, parser.GetAppVersion(), "fuzz.xml");
  return true;
}

std::string Export(CLumoraDoc& doc) {
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    out.BeginNode("Archive", 0);
    out.BeginNode("System", 1);
    out.Value("AppVersion", "7.1.0.0");
    out.EndNode(1);
    doc.SetExportOptions(kAllParts);
    doc.WriteTree(out);
    out.EndNode(0);
  }
  return file.m_Data;
}

void CheckDocument(CLumoraDoc& doc) {
  Check(doc.GetAccessPointCount() >= 1);
  for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
    const CAccessPoint* unit = doc.GetAccessPoint(i);
    for (const CHostIntf* intf : unit->GetInterfaces()) Check(intf != nullptr);
    (void)unit->GetDisplayName();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLumoraDoc& doc = Document();
  doc.SetFrozen(false);
  doc.ClearAll();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (Import(doc, text)) {
    CheckDocument(doc);
    const std::string written = Export(doc);
    Check(IsWholeXmlDocument(written));
    doc.SetFrozen(false);
    doc.ClearAll();
    Check(Import(doc, written));
    CheckDocument(doc);
  }
  NotificationQueue.Clear();
  return 0;
}
