// Fuzz target: what the option store makes of an options file's values. The store knows an option of
// each of the six types, as the program's defaults would give them; whatever the file says, every
// entry keeps the type the program gave it, its typed getter works, and the values saved read back
// the same into a store with the same defaults.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "Common/Serialize/XmlInDoc.h"
#include "Common/Serialize/XmlOutDoc.h"
#include "Common/System/OptionEntry.h"
#include "Common/System/Options.h"
#include "../Common/Serialize/MemFile.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Load(COptions& store, const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  CXmlInDoc reader(buffer.data(), text.size());
  store.Load(reader);
}

std::string Save(const COptions& store) {
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    const int level = out.BeginNode("Options", -1);
    store.Save(out);
    out.EndNode(level);
  }
  return file.m_Data;
}

void Add(COptions& store, const char* name, const boost::any& value) {
  COptionEntry entry(name);
  entry.SetValue(value);
  store.SetOrAdd(entry);
}

// One option of each type, named as the seeds name them.
void Defaults(COptions& store) {
  store.AddIntOption("int", -5);
  store.AddUIntOption("uint", 7);
  store.AddUShortOption("ushort", 9);
  Add(store, "schar", static_cast<signed char>(-3));
  Add(store, "text", std::string("default"));
  Add(store, "buffer", COptionBuffer{0x01, 0x02});
}

// The typed getter of the entry's type; true when it has a value of one of the six types.
bool ReadTyped(const COptionEntry& entry, std::string& shown) {
  const boost::any& value = entry.GetValue();
  if (value.empty()) return false;
  const std::string type = OptionTypeName(value);
  if (type == kOptionTypeUInt) {
    shown = std::to_string(entry.GetUInt());
  } else if (type == kOptionTypeUShort) {
    shown = std::to_string(entry.GetUShort());
  } else if (type == kOptionTypeInt) {
    shown = std::to_string(entry.GetInt());
  } else if (type == kOptionTypeSignedChar) {
    shown = std::to_string(entry.GetSignedChar());
  } else if (type == kOptionTypeString) {
    shown = "s:" + entry.GetString();
  } else if (type == kOptionTypeBuffer) {
    shown = "b:" + std::string(entry.GetBuffer().begin(), entry.GetBuffer().end());
  } else {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  COptions store;
  Defaults(store);
  COptions defaults;
  Defaults(defaults);
  Load(store, text);
  Check(store.GetCount() >= defaults.GetCount());

  // The program's own options keep their types.
  for (size_t i = 0; i < defaults.GetCount(); ++i) {
    Check(store.GetEntry(i)->GetName() == defaults.GetEntry(i)->GetName());
    Check(store.GetEntry(i)->GetValue().type() == defaults.GetEntry(i)->GetValue().type());
  }
  std::vector<std::string> values(store.GetCount());
  for (size_t i = 0; i < store.GetCount(); ++i) ReadTyped(*store.GetEntry(i), values[i]);

  // Saved and read back with the same defaults: the same entries, the same typed values.
  COptions again;
  Defaults(again);
  const std::string saved = Save(store);
  Load(again, saved);
  for (size_t i = 0; i < defaults.GetCount(); ++i) {
    std::string back;
    Check(ReadTyped(*again.GetEntry(i), back));
    Check(back == values[i]);
  }

  // Numbers: a value's decimal text reads back as the value.
  if (size >= 4) {
    uint32_t n = 0;
    for (int b = 0; b < 4; ++b) n = (n << 8) | data[b];
    Check(ParseOptionNumber(std::to_string(n).c_str()) == n);
    Check(ParseOptionNumber((" -" + std::to_string(n)).c_str()) == 0u - n);
  }
  return 0;
}
