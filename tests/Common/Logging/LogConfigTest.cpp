// Reading the appender configurations from a settings archive and starting the service with them.
#include "Common/Logging/LogConfig.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "Common/Base/SettingArchive.h"
#include "Common/Logging/LogBuf.h"
#include "Common/Logging/LogStdout.h"
#include "Common/Logging/Logging.h"
#include "Common/System/RegSettings.h"
#include "LogTestSupport.h"
#include "platform/Scratch.h"

namespace {

using Value = std::variant<uint32_t, std::string>;
using Section = std::map<std::string, Value>;

// Sections of typed values in memory; a section that is not there cannot be entered.
class CFakeArchive : public ISettingArchive {
 public:
  bool Open() override { return m_Opens; }
  bool EnterSection(const char* name) override {
    m_Entered.push_back(name);
    auto it = m_Sections.find(name);
    m_Current = it == m_Sections.end() ? nullptr : &it->second;
    return m_Current != nullptr;
  }
  bool ReadDword(const char* name, uint32_t& value) override {
    const Value* v = Find(name);
    if (v == nullptr || !std::holds_alternative<uint32_t>(*v)) return false;
    value = std::get<uint32_t>(*v);
    return true;
  }
  bool ReadString(const char* name, std::string& value) override {
    const Value* v = Find(name);
    if (v == nullptr || !std::holds_alternative<std::string>(*v)) return false;
    value = std::get<std::string>(*v);
    return true;
  }

  bool m_Opens = true;
  std::map<std::string, Section> m_Sections;
  std::vector<std::string> m_Entered;

 private:
  const Value* Find(const char* name) const {
    if (m_Current == nullptr) return nullptr;
    auto it = m_Current->find(name);
    return it == m_Current->end() ? nullptr : &it->second;
  }
  Section* m_Current = nullptr;
};

TEST(LogConfig, ReadsSubkeysInOrderUntilOneIsMissing) {
  CFakeArchive archive;
  archive.m_Sections["log0"] = {{"type", 1u},     {"items", 1u},         {"markup", 7u}, {"view", 1u},
                                {"level", "WARN"}, {"areas", 0x12u},     {"dest", "/tmp/x.xml"}};
  archive.m_Sections["log2"] = {{"type", 3u}};
  const auto configs = ReadAppenderConfigs(archive);
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(archive.m_Entered, (std::vector<std::string>{"log0", "log1"}));
  const CApndrCfg& c = configs[0];
  EXPECT_EQ(c.m_Type, 1u);
  EXPECT_TRUE(c.m_Items);
  EXPECT_TRUE(c.m_Markup);
  EXPECT_TRUE(c.m_View);
  EXPECT_EQ(c.m_Level, 0x2800000u);
  EXPECT_EQ(c.m_Areas, 0x12u);
  EXPECT_EQ(c.m_Dest, "/tmp/x.xml");
}

TEST(LogConfig, DefaultsWrongTypesAndUnknownLevel) {
  CFakeArchive archive;
  archive.m_Sections["log0"] = {};
  archive.m_Sections["log1"] = {{"type", "3"},   {"items", "1"},    {"markup", "1"}, {"view", "yes"},
                                {"level", 5u},    {"areas", "all"},  {"dest", 4u}};
  archive.m_Sections["log2"] = {{"type", 6u}, {"level", "warning"}, {"items", 0u}};
  const auto configs = ReadAppenderConfigs(archive);
  ASSERT_EQ(configs.size(), 3u);
  for (const CApndrCfg& c : {configs[0], configs[1]}) {
    EXPECT_EQ(c.m_Type, 0u);
    EXPECT_FALSE(c.m_Items);
    EXPECT_FALSE(c.m_Markup);
    EXPECT_FALSE(c.m_View);
    EXPECT_EQ(c.m_Level, 0x1000000u);
    EXPECT_EQ(c.m_Areas, 0xFFFFFFFFu);
    EXPECT_EQ(c.m_Dest, "");
  }
  EXPECT_EQ(configs[2].m_Type, 6u);
  EXPECT_EQ(configs[2].m_Level, 0x1000000u);
}

TEST(LogConfig, KeyThatCannotBeOpenedGivesNothing) {
  CFakeArchive archive;
  archive.m_Opens = false;
  archive.m_Sections["log0"] = {{"type", 3u}};
  EXPECT_TRUE(ReadAppenderConfigs(archive).empty());
  EXPECT_TRUE(archive.m_Entered.empty());
}

TEST(LogConfig, InitCreatesTheServiceWithTheAppendersThatOpen) {
  ASSERT_EQ(CLogging::Instance(), nullptr);
  CFakeArchive archive;
  archive.m_Sections["log0"] = {{"type", 3u}};
  archive.m_Sections["log1"] = {{"type", 0u}};   // no appender
  archive.m_Sections["log2"] = {{"type", 99u}};  // no such kind
  archive.m_Sections["log3"] = {{"type", 5u}};   // cannot open here
  archive.m_Sections["log4"] = {{"type", 6u}};
  EXPECT_TRUE(InitLoggingFromArchive(archive));
  std::unique_ptr<CLogging> log(CLogging::Instance());
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->IsCreatingThread(platform::CurrentThreadId()));
  ASSERT_EQ(log->Appenders().size(), 2u);
  EXPECT_NE(dynamic_cast<CLogBuf*>(log->Appenders().front()), nullptr);
  EXPECT_NE(dynamic_cast<CLogStdout*>(log->Appenders().back()), nullptr);
}

TEST(LogConfig, InitWithoutConfigurationStillCreatesTheService) {
  CFakeArchive archive;
  EXPECT_TRUE(InitLoggingFromArchive(archive));
  std::unique_ptr<CLogging> log(CLogging::Instance());
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Appenders().empty());
  MakeLogItem(item);
  EXPECT_NE(LogPrintf(&item, LogFlags(kLogInfo, kAreaApp), "filtered"), 0);
}

// The registry store end to end: the machine-wide key's subkeys are INI files below the first
// folder of XDG_CONFIG_DIRS.
bool InitLoggingFromMachineKey() {
  CRegSettings settings;
  settings.SetPath("HKLM\\SOFTWARE\\Morwen Datacom\\");
  return InitLoggingFromArchive(settings);
}

class LogConfigRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CLogging::Instance(), nullptr);
    m_Scratch.SetEnv("XDG_CONFIG_HOME", m_Scratch.Path("user"));
    m_Scratch.SetEnv("XDG_CONFIG_DIRS", m_Scratch.Path("machine"));
  }
  CScratch m_Scratch;
};

TEST_F(LogConfigRegistry, StdoutAppenderFromTheMachineKey) {
  // Values in the store's typed form: bare digits are 32-bit values, "sz:" marks a text that would
  // read as a number (a type given as text configures no appender).
  m_Scratch.WriteFile("machine/Morwen Datacom/log0.ini", "[General]\ntype=6\nmarkup=1\nlevel=warn\n");
  m_Scratch.WriteFile("machine/Morwen Datacom/log1.ini", "[General]\ntype=sz:3\n");
  EXPECT_TRUE(InitLoggingFromMachineKey());
  std::unique_ptr<CLogging> log(CLogging::Instance());
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->IsCreatingThread(platform::CurrentThreadId()));
  ASSERT_EQ(log->Appenders().size(), 1u);
  EXPECT_NE(dynamic_cast<CLogStdout*>(log->Appenders().front()), nullptr);

  // The markup value came from the key too: lines are written as XML elements.
  ::testing::internal::CaptureStdout();
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "unit %d lost", 4);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<item string=\" unit 4 lost\" />\n");
}

TEST_F(LogConfigRegistry, NoKeyGivesAServiceWithoutAppenders) {
  // A per-user key of the same name is not the machine-wide one.
  m_Scratch.WriteFile("user/Morwen Datacom/log0.ini", "[General]\ntype=6\n");
  EXPECT_TRUE(InitLoggingFromMachineKey());
  std::unique_ptr<CLogging> log(CLogging::Instance());
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Appenders().empty());
}

}  // namespace
