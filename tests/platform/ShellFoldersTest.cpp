// The well-known folders and the variables that move them.
#include "platform/ShellFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Scratch.h"

using namespace platform;

TEST(ShellFoldersTest, FoldersFollowTheEnvironment) {
  CScratch scratch;
  scratch.SetEnv("HOME", scratch.Path("home"));
  scratch.UnsetEnv("XDG_DATA_HOME");
  scratch.UnsetEnv("XDG_DOCUMENTS_DIR");
  scratch.UnsetEnv("WMXQV_COMMON_APPDATA");
  EXPECT_EQ(UserAppDataFolder(), scratch.Path("home/.local/share"));
  EXPECT_EQ(DocumentsFolder(), scratch.Path("home/Documents"));
  EXPECT_EQ(CommonAppDataFolder(), ::access("/var/lib", W_OK) == 0 ? "/var/lib" : UserAppDataFolder());

  scratch.SetEnv("XDG_DATA_HOME", scratch.Path("data") + "/");
  scratch.SetEnv("XDG_DOCUMENTS_DIR", scratch.Path("docs"));
  EXPECT_EQ(UserAppDataFolder(), scratch.Path("data"));
  EXPECT_EQ(DocumentsFolder(), scratch.Path("docs"));
  scratch.SetEnv("WMXQV_COMMON_APPDATA", scratch.Path("common"));
  EXPECT_EQ(CommonAppDataFolder(), scratch.Path("common"));

  scratch.SetEnv("XDG_DATA_HOME", "relative/data");  // relative values do not count
  EXPECT_EQ(UserAppDataFolder(), scratch.Path("home/.local/share"));
}

TEST(ShellFoldersTest, StartDirectoryStaysWhereTheProgramStarted) {
  const std::string start = StartDirectory();
  ASSERT_FALSE(start.empty());
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof(here)), nullptr);
  EXPECT_EQ(start, here);
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(StartDirectory(), start);
  ASSERT_EQ(::chdir(here), 0);
}

// A fresh account has no documents folder: saving there makes it; where it cannot be made (a file
// stands in its way) the home folder takes its place.
TEST(ShellFoldersTest, TheDocumentsFolderIsMadeForSavingOrTheHomeFolderServes) {
  CScratch scratch;
  scratch.SetEnv("HOME", scratch.Path("home"));
  struct Case {
    const char* documents;  // relative to the scratch folder; "" for the default under the home folder
    const char* expected;
  } cases[] = {
      {"", "home/Documents"},
      {"fresh/deep/Documents", "fresh/deep/Documents"},
      {"blocker/Documents", "home"},
  };
  std::ofstream(scratch.Path("blocker")) << "a file, not a folder";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.documents);
    if (*c.documents == '\0') {
      scratch.UnsetEnv("XDG_DOCUMENTS_DIR");
    } else {
      scratch.SetEnv("XDG_DOCUMENTS_DIR", scratch.Path(c.documents));
    }
    EXPECT_EQ(ReadyDocumentsFolder(), scratch.Path(c.expected));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path(c.expected)));
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("blocker/Documents")));
}
