// The registry store: where keys land, typed values, modes, access and deletion.
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/DamagedCopy.h"
#include "platform/Profile.h"
#include "platform/Scratch.h"

using namespace platform;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_Scratch.Root().empty());
    m_Scratch.SetEnv("XDG_CONFIG_HOME", m_Scratch.Path("user"));
    m_Scratch.SetEnv("XDG_CONFIG_DIRS", m_Scratch.Path("machine") + ":" + m_Scratch.Path("other"));
    m_Scratch.SetEnv("HOME", m_Scratch.Path("home"));
  }
  void TearDown() override { SetRegistryWritableCheck(nullptr); }

  CScratch m_Scratch;
};

TEST_F(RegistryTest, KeyPathsMapToIniFilesAndGroups) {
  struct Case {
    ERegHive hive;
    const char* path;
    const char* file;   // below the scratch folder; empty for the software key itself
    const char* group;
  };
  const Case cases[] = {
      {ERegHive::kCurrentUser, "Software\\Vardent Technology\\Wavimorph QV Zurazuz\\scan",
       "user/Vardent Technology/Wavimorph QV Zurazuz.ini", "scan"},
      {ERegHive::kLocalMachine, "SOFTWARE\\Morwen Datacom\\log0", "machine/Morwen Datacom/log0.ini", ""},
      {ERegHive::kLocalMachine, "SOFTWARE\\Morwen Datacom\\", "machine/Morwen Datacom.ini", ""},
      {ERegHive::kCurrentUser, "software\\A\\B\\C\\D", "user/A/B.ini", "C/D"},
      {ERegHive::kCurrentUser, "\\Software\\\\A\\B\\", "user/A/B.ini", ""},
      {ERegHive::kCurrentUser, "Software", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CRegLocation location;
    ASSERT_TRUE(MapRegistryKey(c.hive, c.path, location));
    EXPECT_EQ(location.m_File, c.file[0] ? m_Scratch.Path(c.file) : "");
    EXPECT_EQ(location.m_Group, c.group);
  }
  for (const char* bad : {"", "SYSTEM\\A", "Software\\..\\x", "Software\\a/b\\c", "Software\\A\\.\\B"}) {
    SCOPED_TRACE(bad);
    CRegLocation location;
    EXPECT_FALSE(MapRegistryKey(ERegHive::kCurrentUser, bad, location));
  }
}

TEST_F(RegistryTest, DefaultRootsFollowTheFreedesktopRules) {
  m_Scratch.UnsetEnv("XDG_CONFIG_HOME");
  m_Scratch.UnsetEnv("XDG_CONFIG_DIRS");
  EXPECT_EQ(RegistryRoot(ERegHive::kCurrentUser), m_Scratch.Path("home") + "/.config");
  EXPECT_EQ(RegistryRoot(ERegHive::kLocalMachine), "/etc/xdg");
  m_Scratch.SetEnv("XDG_CONFIG_HOME", "relative/ignored");
  m_Scratch.SetEnv("XDG_CONFIG_DIRS", "relative:/etc/first:/etc/second");
  EXPECT_EQ(RegistryRoot(ERegHive::kCurrentUser), m_Scratch.Path("home") + "/.config");
  EXPECT_EQ(RegistryRoot(ERegHive::kLocalMachine), "/etc/first");
}

TEST_F(RegistryTest, ProfileValueLandsInTheUsersIniFile) {
  SetProfileRegistryKey("Vardent Technology");
  SetProfileAppName("Wavimorph QV Zurazuz");
  ASSERT_TRUE(WriteProfileInt("scan", "timeout", 60000));

  const std::string file = m_Scratch.Path("user/Vardent Technology/Wavimorph QV Zurazuz.ini");
  EXPECT_EQ(CScratch::ReadFile(file), "[scan]\ntimeout=60000\n");
  EXPECT_EQ(CScratch::Mode(file), 0600u);
  EXPECT_EQ(CScratch::Mode(m_Scratch.Path("user/Vardent Technology")), 0700u);
  EXPECT_EQ(GetProfileInt("scan", "timeout", 5), 60000u);

  // Other types, defaults, and the framework's deletion rules.
  EXPECT_EQ(GetProfileInt("scan", "missing", 7), 7u);
  EXPECT_EQ(GetProfileString("scan", "timeout", "dflt"), "dflt");  // a number is not text
  ASSERT_TRUE(WriteProfileString("user", "name", "60000"));
  EXPECT_EQ(GetProfileString("user", "name"), "60000");
  EXPECT_EQ(GetProfileInt("user", "name", 3), 3u);
  const uint8_t id[] = {0x00, 0x10, 0xFF, 0x7F};
  ASSERT_TRUE(WriteProfileBinary("user", "id", id, sizeof(id)));
  std::vector<uint8_t> read;
  ASSERT_TRUE(GetProfileBinary("user", "id", read));
  EXPECT_EQ(read, std::vector<uint8_t>(id, id + sizeof(id)));
  EXPECT_EQ(GetProfileInt("scan", "timeout", 0), 60000u);

  ASSERT_TRUE(WriteProfileString("user", "name", nullptr));
  EXPECT_EQ(GetProfileString("user", "name", "gone"), "gone");
  EXPECT_TRUE(GetProfileBinary("user", "id", read));
  ASSERT_TRUE(WriteProfileString("user", nullptr, nullptr));
  EXPECT_FALSE(GetProfileBinary("user", "id", read));
  EXPECT_EQ(GetProfileInt("scan", "timeout", 0), 60000u);
  EXPECT_EQ(CScratch::Mode(file), 0600u);
}

TEST_F(RegistryTest, ADamagedFileIsKeptBesideAndRewrittenWithWhatCouldBeRead) {
  // A hand-typed line without "=" makes the INI reader refuse the file; left alone, no value of
  // the file could ever be written again.
  SetProfileRegistryKey("Vardent Technology");
  SetProfileAppName("Wavimorph QV Zurazuz");
  const std::string damaged = "timeout\n[scan]\ntimeout=60000\n[user]\nname=joe\n";
  m_Scratch.WriteFile("user/Vardent Technology/Wavimorph QV Zurazuz.ini", damaged);
  const std::string file = m_Scratch.Path("user/Vardent Technology/Wavimorph QV Zurazuz.ini");
  ::chmod(file.c_str(), 0600);

  EXPECT_EQ(GetProfileInt("scan", "timeout", 5), 60000u);
  EXPECT_EQ(GetProfileString("user", "name"), "joe");
  ASSERT_TRUE(WriteProfileInt("scan", "interval", 1200));
  EXPECT_EQ(GetProfileInt("scan", "interval", 5), 1200u);
  EXPECT_EQ(GetProfileInt("scan", "timeout", 5), 60000u);
  EXPECT_EQ(CScratch::ReadFile(file + ".bad"), damaged);
  EXPECT_EQ(CScratch::Mode(file), 0600u);
}

// A damaged file is kept under the first free name beside it and rewritten with what could be
// read; the notice names the copy. A second damaged file never overwrites the first copy, and a
// file of which no copy can be kept is left as it is and not written while the program runs.
TEST_F(RegistryTest, EveryDamagedFileIsKeptUnderAFreeNameOrLeftAsItIs) {
  SetProfileRegistryKey("Vardent Technology");
  const std::string damaged = "timeout\n[scan]\ntimeout=60000\n";
  enum class EBefore { kNothing, kEarlierCopy, kFolder, kSameBytes, kAllTaken };
  const struct {
    const char* app;
    EBefore before;      // what stands at the copy's names beforehand
    const char* keptAs;  // the copy's suffix, "" when none can be kept
    const char* says;
  } cases[] = {
      {"fresh", EBefore::kNothing, ".bad", "was damaged: it is kept as "},
      {"earlier", EBefore::kEarlierCopy, ".bad.2", "was damaged: it is kept as "},
      {"blocked", EBefore::kFolder, ".bad.2", "was damaged: it is kept as "},
      {"again", EBefore::kSameBytes, ".bad", "was damaged: it was kept before as "},
      {"full", EBefore::kAllTaken, "", "is damaged and no copy of it could be kept beside it (File exists)"},
  };
  SetProfileAppName("start");
  ASSERT_TRUE(WriteProfileInt("scan", "timeout", 1));  // saving works, whatever an earlier test left
  std::vector<CProfileNotice> notices;
  SetProfileNoticeHandler([&notices](const CProfileNotice& n) { notices.push_back(n); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app);
    notices.clear();
    SetProfileAppName(c.app);
    const std::string relative = std::string("user/Vardent Technology/") + c.app + ".ini";
    const std::string file = m_Scratch.Path(relative);
    m_Scratch.WriteFile(relative, damaged);
    const std::string bad = file + ".bad";
    if (c.before == EBefore::kEarlierCopy) m_Scratch.WriteFile(relative + ".bad", "an earlier copy\n");
    if (c.before == EBefore::kFolder) std::filesystem::create_directories(bad);
    if (c.before == EBefore::kSameBytes) m_Scratch.WriteFile(relative + ".bad", damaged);
    if (c.before == EBefore::kAllTaken) {
      for (int n = 1; n <= kMaxDamagedCopies; ++n) std::filesystem::create_directories(DamagedCopyName(file, n));
    }
    const bool kept = *c.keptAs != 0;

    EXPECT_EQ(GetProfileInt("scan", "timeout", 5), 60000u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].m_Kind, kept ? EProfileNotice::kDamagedFileRepaired : EProfileNotice::kDamagedFileLeft);
    EXPECT_EQ(notices[0].m_File, file);
    EXPECT_NE(notices[0].m_Text.find(c.says + (kept ? file + c.keptAs : std::string())), std::string::npos)
        << notices[0].m_Text;
    if (kept) {
      EXPECT_EQ(CScratch::ReadFile(file + c.keptAs), damaged);
      EXPECT_TRUE(WriteProfileInt("scan", "interval", 1200));
      EXPECT_EQ(CScratch::ReadFile(file), "[scan]\ninterval=1200\ntimeout=60000\n");
      EXPECT_EQ(notices.size(), 1u);
    } else {
      // Writes fail and say so once; the file keeps every line, the one the reader could not take too.
      EXPECT_FALSE(WriteProfileInt("scan", "interval", 1200));
      EXPECT_FALSE(WriteProfileString("scan", "timeout", nullptr));
      EXPECT_FALSE(WriteProfileString("scan", nullptr, nullptr));
      EXPECT_EQ(CScratch::ReadFile(file), damaged);
      ASSERT_EQ(notices.size(), 2u);
      EXPECT_EQ(notices[1].m_Kind, EProfileNotice::kWriteFailed);
      EXPECT_EQ(notices[1].m_File, file);
      for (int n = 1; n <= kMaxDamagedCopies; ++n) std::filesystem::remove(DamagedCopyName(file, n));
    }
    if (c.before == EBefore::kEarlierCopy) { EXPECT_EQ(CScratch::ReadFile(bad), "an earlier copy\n"); }
    if (c.before == EBefore::kFolder) { EXPECT_TRUE(std::filesystem::is_directory(bad)); }
  }
  SetProfileNoticeHandler(nullptr);
}

// Every write of the profile, one at a time or in a batch, gives whether it reached the file; a
// run of failures is told once, and saving that works again once.
TEST_F(RegistryTest, FailedProfileWritesAreToldOnceAndTheirReturnIsTrueToFact) {
  SetProfileRegistryKey("Vardent Technology");
  SetProfileAppName("Wavimorph QV Zurazuz");
  ASSERT_TRUE(WriteProfileInt("scan", "timeout", 1));  // saving works, whatever an earlier test left
  std::vector<CProfileNotice> notices;
  SetProfileNoticeHandler([&notices](const CProfileNotice& n) { notices.push_back(n); });
  const std::string folder = m_Scratch.Path("user/Vardent Technology");
  const std::string file = folder + "/Wavimorph QV Zurazuz.ini";
  // The folder of the profile gives way to a plain file (root may write anywhere, but never into a
  // file), and comes back.
  const auto block = [&] {
    std::filesystem::rename(folder, folder + ".away");
    m_Scratch.WriteFile("user/Vardent Technology", "not a folder");
  };
  const auto unblock = [&] {
    std::filesystem::remove(folder);
    std::filesystem::rename(folder + ".away", folder);
  };

  // A batch takes the values, and its commit tells that the file was not written.
  {
    CRegistryWriteBatch batch;
    ASSERT_TRUE(WriteProfileInt("scan", "timeout", 2));
    ASSERT_TRUE(WriteProfileString("scan", "names", "a"));
    EXPECT_TRUE(notices.empty());
    block();
    EXPECT_FALSE(batch.Commit());
    EXPECT_FALSE(batch.Commit());  // asked again: the same answer
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].m_Kind, EProfileNotice::kWriteFailed);
  EXPECT_EQ(notices[0].m_File, file);
  EXPECT_NE(notices[0].m_Text.find("could not be saved to " + file), std::string::npos) << notices[0].m_Text;

  // Single writes fail as well, and are not told again.
  EXPECT_FALSE(WriteProfileInt("scan", "timeout", 3));
  EXPECT_FALSE(WriteProfileBinary("user", "id", reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_FALSE(WriteProfileString("scan", "names", "b"));
  {
    CRegistryWriteBatch batch;
    EXPECT_FALSE(WriteProfileInt("scan", "timeout", 4));  // the file cannot even be made
    EXPECT_TRUE(batch.Commit());                           // nothing was taken, nothing failed here
  }
  EXPECT_EQ(notices.size(), 1u);

  unblock();
  {
    CRegistryWriteBatch outer;
    {
      CRegistryWriteBatch inner;
      ASSERT_TRUE(WriteProfileInt("scan", "timeout", 5));
      EXPECT_TRUE(inner.Commit());  // left to the outer batch
    }
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(outer.Commit());
  }
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].m_Kind, EProfileNotice::kWritesWorkAgain);
  EXPECT_EQ(GetProfileInt("scan", "timeout", 0), 5u);
  ASSERT_TRUE(WriteProfileInt("scan", "timeout", 6));
  EXPECT_EQ(notices.size(), 2u);
  SetProfileNoticeHandler(nullptr);
}

TEST_F(RegistryTest, AWriteBatchWritesEachFileOnceAtItsEnd) {
  SetProfileRegistryKey("Vardent Technology");
  SetProfileAppName("Wavimorph QV Zurazuz");
  ASSERT_TRUE(WriteProfileInt("scan", "timeout", 1));
  const std::string file = m_Scratch.Path("user/Vardent Technology/Wavimorph QV Zurazuz.ini");
  const std::string before = CScratch::ReadFile(file);
  {
    CRegistryWriteBatch outer;
    {
      CRegistryWriteBatch inner;  // batches nest: only the outermost writes
      for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(WriteProfileInt("many", ("v" + std::to_string(i)).c_str(), i));
      }
      ASSERT_TRUE(WriteProfileString("scan", "names", "a"));
    }
    EXPECT_EQ(CScratch::ReadFile(file), before);  // nothing on disk yet
    // Reads in between see what was written.
    EXPECT_EQ(GetProfileInt("many", "v1999", 0), 1999u);
    EXPECT_EQ(GetProfileString("scan", "names"), "a");
    EXPECT_EQ(GetProfileInt("scan", "timeout", 0), 1u);
  }
  const std::string after = CScratch::ReadFile(file);
  EXPECT_NE(after.find("timeout=1\n"), std::string::npos);
  EXPECT_NE(after.find("v1999=1999\n"), std::string::npos);
  EXPECT_EQ(CScratch::Mode(file), 0600u);
  EXPECT_EQ(GetProfileInt("many", "v0", 5), 0u);
  // Without a batch each value reaches the file at once again.
  ASSERT_TRUE(WriteProfileInt("scan", "timeout", 2));
  EXPECT_NE(CScratch::ReadFile(file).find("timeout=2\n"), std::string::npos);
}

TEST_F(RegistryTest, ProfileWithoutRegistryKeyStoresNothing) {
  SetProfileRegistryKey("");
  SetProfileAppName("Wavimorph QV Zurazuz");
  EXPECT_FALSE(WriteProfileInt("scan", "timeout", 1));
  EXPECT_EQ(GetProfileInt("scan", "timeout", 9), 9u);
}

TEST_F(RegistryTest, TypedValuesRoundTripAndRefuseOtherTypes) {
  CRegistryKey key;
  ASSERT_TRUE(key.Create(ERegHive::kCurrentUser, "Software\\Test\\App\\values"));
  const std::vector<CRegValue> values = {
      CRegValue::Text("plain"),     CRegValue::Text("60000"),   CRegValue::Text("sz:marked"),
      CRegValue::Text(""),          CRegValue::Text("@at"),     CRegValue::Text("a, b; c=d"),
      CRegValue::Text("  spaced "), CRegValue::Text("h\xC3\xA9llo\nline"), CRegValue::Text("4294967296"),
      CRegValue::Dword(0),          CRegValue::Dword(60000),    CRegValue::Dword(0xFFFFFFFFu),
      CRegValue::Binary({}),        CRegValue::Binary({0, 1, 0xFF, '\n', '('}),
  };
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(key.SetValue("v" + std::to_string(i), values[i])) << i;
  }
  CRegistryKey reader;
  ASSERT_TRUE(reader.Open(ERegHive::kCurrentUser, "Software\\Test\\App\\values", ERegAccess::kRead));
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string name = "v" + std::to_string(i);
    CRegValue read;
    ASSERT_TRUE(reader.QueryValue(name, read));
    EXPECT_EQ(read, values[i]);
    std::string text;
    uint32_t dword = 0;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(reader.ReadString(name, text), values[i].m_Type == kRegSz);
    EXPECT_EQ(reader.ReadDword(name, dword), values[i].m_Type == kRegDword);
    EXPECT_EQ(reader.ReadBinary(name, bytes), values[i].m_Type == kRegBinary);
  }
  EXPECT_EQ(reader.ValueType("missing"), kRegNone);
  EXPECT_EQ(reader.LastError(), ENOENT);
}

TEST_F(RegistryTest, HandWrittenMachineFileReadsWithTypes) {
  m_Scratch.WriteFile("machine/Morwen Datacom/log0.ini",
                      "[General]\ntype=1\nlevel=info\nport=sz:20247\nlist=a, b\nbig=99999999999\n"
                      "rect=@Rect(1 2 3 4)\nzeros=007\n");
  CRegistryKey key;
  ASSERT_TRUE(key.Open(ERegHive::kLocalMachine, "SOFTWARE\\Morwen Datacom\\log0", ERegAccess::kRead));
  const struct {
    const char* name;
    uint32_t type;
  } expected[] = {{"type", kRegDword}, {"level", kRegSz}, {"port", kRegSz},   {"list", kRegMultiSz},
                  {"big", kRegSz},     {"rect", kRegNone}, {"zeros", kRegDword}};
  for (const auto& e : expected) EXPECT_EQ(key.ValueType(e.name), e.type) << e.name;
  uint32_t type = 0;
  std::string text;
  EXPECT_TRUE(key.ReadDword("type", type));
  EXPECT_EQ(type, 1u);
  EXPECT_TRUE(key.ReadString("port", text));
  EXPECT_EQ(text, "20247");
  EXPECT_FALSE(key.ReadString("list", text));
  EXPECT_FALSE(key.WriteDword("type", 2)) << "a key opened for reading takes no writes";
  EXPECT_EQ(key.LastError(), EACCES);
}

TEST_F(RegistryTest, KeysExistByFileOrByValues) {
  CRegistryKey key;
  EXPECT_FALSE(key.Open(ERegHive::kCurrentUser, "Software\\Test\\App", ERegAccess::kRead));
  EXPECT_EQ(key.LastError(), ENOENT);

  CRegistryKey writer;
  ASSERT_TRUE(writer.Create(ERegHive::kCurrentUser, "Software\\Test\\App\\one\\deep"));
  ASSERT_TRUE(writer.WriteDword("x", 1));
  ASSERT_TRUE(writer.Create(ERegHive::kCurrentUser, "Software\\Test\\App\\two"));
  ASSERT_TRUE(writer.WriteDword("y", 2));
  ASSERT_TRUE(writer.Create(ERegHive::kCurrentUser, "Software\\Test\\Other"));
  ASSERT_TRUE(writer.Create(ERegHive::kCurrentUser, "Software\\Solo"));
  ASSERT_TRUE(writer.WriteString("z", "3"));

  struct Case {
    const char* path;
    std::vector<std::string> subkeys;
  };
  const Case cases[] = {
      {"Software", {"Solo", "Test"}},
      {"Software\\Test", {"App", "Other"}},
      {"Software\\Test\\App", {"one", "two"}},
      {"Software\\Test\\App\\one", {"deep"}},
      {"Software\\Test\\App\\one\\deep", {}},
      {"Software\\Solo", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(key.Open(ERegHive::kCurrentUser, c.path, ERegAccess::kRead));
    std::vector<std::string> names;
    ASSERT_TRUE(key.EnumSubkeys(names));
    EXPECT_EQ(names, c.subkeys);
  }
  EXPECT_FALSE(key.Open(ERegHive::kCurrentUser, "Software\\Test\\App\\three", ERegAccess::kRead));

  ASSERT_TRUE(key.Open(ERegHive::kCurrentUser, "Software\\Test\\App", ERegAccess::kAll));
  EXPECT_TRUE(key.DeleteSubkey("one"));
  EXPECT_FALSE(key.DeleteSubkey("one"));
  EXPECT_EQ(key.LastError(), ENOENT);
  EXPECT_FALSE(key.Open(ERegHive::kCurrentUser, "Software\\Test\\App\\one\\deep", ERegAccess::kRead));
  ASSERT_TRUE(key.Open(ERegHive::kCurrentUser, "Software\\Test\\App\\two", ERegAccess::kAll));
  EXPECT_TRUE(key.DeleteValue("y"));
  EXPECT_FALSE(key.DeleteValue("y"));
  ASSERT_TRUE(key.Open(ERegHive::kCurrentUser, "Software", ERegAccess::kAll));
  EXPECT_TRUE(key.DeleteSubkey("Test"));
  std::vector<std::string> names;
  ASSERT_TRUE(key.EnumSubkeys(names));
  EXPECT_EQ(names, std::vector<std::string>{"Solo"});
}

TEST_F(RegistryTest, BadValueNamesAreRefused) {
  CRegistryKey key;
  ASSERT_TRUE(key.Create(ERegHive::kCurrentUser, "Software\\Test\\App\\s"));
  for (const char* name : {"", "a/b", "a\\b"}) {
    EXPECT_FALSE(key.WriteDword(name, 1)) << name;
    EXPECT_EQ(key.LastError(), EINVAL);
  }
}

// Read-only machine-wide settings: reading works, full access does not.
TEST_F(RegistryTest, ReadOnlyMachineStoreRefusesFullAccess) {
  m_Scratch.WriteFile("machine/Morwen Datacom/log0.ini", "[General]\ntype=1\n");
  const std::string folder = m_Scratch.Path("machine/Morwen Datacom");
  const std::string file = folder + "/log0.ini";
  const char* path = "SOFTWARE\\Morwen Datacom\\log0";

  CRegistryKey key;
  ASSERT_TRUE(key.Open(ERegHive::kLocalMachine, path, ERegAccess::kAll)) << "writable at first";

  ::chmod(file.c_str(), 0444);
  ::chmod(folder.c_str(), 0555);
  if (::geteuid() == 0) {
    // access(2) grants root everything; judge by the owner's write bit as for an ordinary account.
    SetRegistryWritableCheck([](const std::string& p) {
      struct stat st{};
      return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
    });
  }
  EXPECT_TRUE(key.Open(ERegHive::kLocalMachine, path, ERegAccess::kRead));
  uint32_t type = 0;
  EXPECT_TRUE(key.ReadDword("type", type));
  EXPECT_FALSE(key.Open(ERegHive::kLocalMachine, path, ERegAccess::kAll));
  EXPECT_EQ(key.LastError(), EACCES);
  EXPECT_FALSE(key.Create(ERegHive::kLocalMachine, "SOFTWARE\\Morwen Datacom\\log1"));
  EXPECT_EQ(key.LastError(), EACCES);
}

}  // namespace
