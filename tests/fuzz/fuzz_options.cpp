// Fuzz target: an options file through the whole-document check and the option store: every entry
// loads with its type and number rules, saves, and the saved text loads again.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Serialize/XmlInDoc.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "Common/Serialize/XmlWellFormed.h"
#include "Common/System/Options.h"
#include "../Common/Serialize/MemFile.h"

namespace {

void Load(COptions& store, const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  CXmlInDoc reader(buffer.data(), text.size());
  store.Load(reader);
}

std::string Save(const COptions& store, size_t& written) {
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    const int level = out.BeginNode("Options", -1);
    written = store.Save(out);
    out.EndNode(level);
  }
  return file.m_Data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  IsWholeXmlDocument(text);
  COptions store;
  // A few entries the program knows, so that the file's types meet kept ones.
  store.AddIntOption("a", 1);
  store.AddUIntOption("b", 2);
  store.AddUShortOption("c", 3);
  Load(store, text);
  size_t written = 0;
  const std::string saved = Save(store, written);
  if (written > store.GetCount()) __builtin_trap();
  IsWholeXmlDocument(saved);
  COptions again;
  Load(again, saved);
  return 0;
}
