// The three file checks over one table of good and damaged files, and the mode names.
#include "imaging/ImageChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ImagingTestSupport.h"

namespace {

// Each check's message is preset to this text, so a row that expects it proves the check wrote
// nothing on success.
constexpr char kUntouched[] = "untouched";

struct Outcome {
  int result;
  std::string message;  // kUntouched when the check must leave it alone
};

// One file is put through all three checks. The mode and platform are compared only when config
// expects result 0, so the zeros in the failing rows are fillers and not expected output.
struct CheckCase {
  const char* name;
  Bytes file;
  Outcome config;     // ChkConfigFile
  uint32_t mode;
  uint32_t platform;
  Outcome configVer;  // ChkConfigFileVer
  Outcome firmware;   // ChkFWFileVer
};

// The bytes are taken by value, so the caller's file stays intact and calls can be nested to
// damage two places. An offset past the end throws from at() instead of writing outside the
// vector.
Bytes Damaged(Bytes bytes, size_t offset, uint8_t value) {
  bytes.at(offset) = value;
  return bytes;
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(ImageChecks, EveryCheckOverGoodAndDamagedFiles) {
  const Outcome ok{0, kUntouched};
  // Result 5 means too few bytes for the header, 6 means the header was read but refused.
  // ChkConfigFileVer reports both under the ChkConfigFile prefix, which is why the rows use these
  // two outcomes for either check.
  const Outcome configRead{5, "ChkConfigFile: Failed to read config file!\n"};
  const Outcome configVerify{6, "ChkConfigFile: Failed to verify NVm Data!\n"};
  const Outcome fwRead{5, "ChkFWFileVer: Failed to read FW file!\n"};
  const Outcome fwVerify{6, "ChkFWFileVer: Failed to verify Header!\n"};
  const Bytes firmware = MakeFirmwareCombo();

  NvmSpec v21, v27, v22high, mode2, mode7, dobk, dobkBadPair, badModePair, platform12;
  v21.version = 0x20001;
  v27.version = 0x20007;
  v22high.version = 0x80020002;
  // The complement operator works on int, so ~2 is -3 and the cast keeps its low byte, 0xFD.
  mode2.mode = 2, mode2.modeComplement = static_cast<uint8_t>(~2);
  mode7.mode = 7, mode7.modeComplement = static_cast<uint8_t>(~7);
  // The two bytes are full complements (0x1B ^ 0xFF = 0xE4), and the row expects the low four bits
  // of 0x1B, which is 11.
  dobk.platform = 0x1B, dobk.platformComplement = 0xE4;
  dobkBadPair.platform = 0x1B, dobkBadPair.platformComplement = 0xF4;  // only the nibble matches
  // Mode 6 would need 0xF9 here. The row expects the check to succeed all the same and to report
  // mode 0.
  badModePair.modeComplement = 0;
  platform12.platform = 12, platform12.platformComplement = static_cast<uint8_t>(~12);
  NvmSpec v31;
  // The low half, 2, is the same as in an accepted file, so only the 3 in the high half can cause
  // the refusal. In the high-minor case above, 0x20007 passes, while 0x20001 is too low.
  v31.version = 0x30002;

  // A default configuration file has 48 + 30 = 78 bytes, enough for the 72 the firmware check
  // needs, so that check fails at verification. Cut to 48 bytes, the same file fails it at
  // reading.
  const CheckCase cases[] = {
      {"good configuration", MakeConfigFile(), ok, 6, 8, ok, fwVerify},
      {"47 bytes", Cut(MakeConfigFile(), 47), configRead, 0, 0, configRead, fwRead},
      {"48 bytes, no body", Cut(MakeConfigFile(), 48), ok, 6, 8, ok, fwRead},
      {"first magic word", Damaged(MakeConfigFile(), 0, 0), configVerify, 0, 0, configVerify, fwVerify},
      {"second magic word", Damaged(MakeConfigFile(), 7, 0), configVerify, 0, 0, configVerify, fwVerify},
      {"wrong NVM CRC", Damaged(MakeConfigFile(), 20, 0xFF), configVerify, 0, 0, configVerify, fwVerify},
      {"NVM 2.1", MakeConfigFile(v21), configVerify, 0, 0, configVerify, fwVerify},
      {"NVM 3.2", MakeConfigFile(v31), configVerify, 0, 0, configVerify, fwVerify},
      {"NVM 2.7", MakeConfigFile(v27), ok, 6, 8, ok, fwVerify},
      {"NVM 2.2 with bit 31", MakeConfigFile(v22high), ok, 6, 8, ok, fwVerify},
      {"mode 2 reads as 0", MakeConfigFile(mode2), ok, 0, 8, ok, fwVerify},
      {"mode 7", MakeConfigFile(mode7), ok, 7, 8, ok, fwVerify},
      {"mode without its complement", MakeConfigFile(badModePair), ok, 0, 8, ok, fwVerify},
      {"platform 11", MakeConfigFile(dobk), ok, 6, 11, ok, fwVerify},
      {"platform pair wrong in the high bits", MakeConfigFile(dobkBadPair), ok, 6, 0, ok, fwVerify},
      {"platform 12 is no platform", MakeConfigFile(platform12), ok, 6, 0, ok, fwVerify},
      {"bytes 28 to 39 are not guarded", Damaged(Damaged(MakeConfigFile(), 28, 0x99), 39, 0x77), ok, 6, 8, ok,
       fwVerify},
      {"firmware", firmware, configVerify, 0, 0, configVerify, ok},
      {"firmware of 71 bytes", Cut(firmware, 71), configVerify, 0, 0, configVerify, fwRead},
      {"firmware header CRC", Damaged(firmware, 50, 'x'), configVerify, 0, 0, configVerify, fwVerify},
      {"firmware body is not checked", Damaged(firmware, 100, 0), configVerify, 0, 0, configVerify, ok},
  };

  CImagingScratch scratch;
  // All rows share this path. WriteBytes truncates, so a short file keeps no tail of the longer
  // one before it.
  const std::string path = scratch.Path("file.bin");
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.file);
    const auto expectMessage = [](const std::string& message, const Outcome& outcome) {
      EXPECT_EQ(message, outcome.message);
    };

    std::string message = kUntouched;
    // No row expects 99, so a check that returns 0 without setting its outputs is caught.
    uint32_t mode = 99, platform = 99;
    EXPECT_EQ(ChkConfigFile(message, path, mode, platform), c.config.result);
    expectMessage(message, c.config);
    if (c.config.result == 0) {
      EXPECT_EQ(mode, c.mode);
      EXPECT_EQ(platform, c.platform);
    }

    message = kUntouched;
    uint32_t version = 0;
    EXPECT_EQ(ChkConfigFileVer(message, path, version), c.configVer.result);
    expectMessage(message, c.configVer);
    if (c.configVer.result == 0) {
      // This is the default configVersion of NvmSpec, which no row overrides.
      EXPECT_EQ(version, 0x12345678u);
    }

    message = kUntouched;
    std::string text;
    // platform still holds what ChkConfigFile left in it. Where this check succeeds the
    // configuration check has failed, and the expected 8 comes from the image built by
    // MakeFirmwareCombo.
    EXPECT_EQ(ChkFWFileVer(message, path, text, platform), c.firmware.result);
    expectMessage(message, c.firmware);
    if (c.firmware.result == 0) {
      EXPECT_EQ(text, "5.79.1");
      EXPECT_EQ(platform, 8u);
    }
  }
}

// A file that cannot be opened, and a folder (which opens for reading but holds no image), are
// named with the system's reason.
TEST(ImageChecks, MissingFileNamesThePathAndTheSystemError) {
  CImagingScratch scratch;
  const std::string folder = scratch.Path("images.img");
  std::filesystem::create_directory(folder);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{scratch.Path("missing.img"), "No such file or directory"}, {folder, "Is a directory"}};
  for (const auto& c : cases) {
    const std::string& path = c.path;
    // The message is not reset between the three calls, so each check has to replace the old text
    // and not append to it.
    std::string message;
    uint32_t mode = 0, platform = 0, version = 0;
    std::string text;
    EXPECT_EQ(ChkConfigFile(message, path, mode, platform), 4);
    EXPECT_EQ(message, "Config File (" + path + ") can't be opened - " + c.reason + "\n");
    EXPECT_EQ(ChkConfigFileVer(message, path, version), 4);
    EXPECT_EQ(message, path + " can't be opened - " + c.reason + "\n");
    EXPECT_EQ(ChkFWFileVer(message, path, text, platform), 4);
    EXPECT_EQ(message, path + " can't be opened - " + c.reason + "\n");
  }
}

TEST(ImageChecks, MessagesStayWithinTheCallersBuffer) {
  // The path has 13 + 400 = 413 characters, which drives the message to its limit. The text is cut
  // to exactly kImageMessageMax and the result is still 4.
  const std::string path = "/nonexistent/" + std::string(400, 'p');
  std::string message;
  uint32_t version = 0;
  EXPECT_EQ(ChkConfigFileVer(message, path, version), 4);
  EXPECT_EQ(message.size(), kImageMessageMax);
}

TEST(ImageChecks, CheckNvmHeaderZeroesTheCrcFieldAndNamesEachFault) {
  Bytes file = MakeConfigFile();
  EXPECT_EQ(CheckNvmHeader(file.data(), kNvmExpectedVersion), kNvmOk);
  EXPECT_EQ(GetLe32(&file[kNvmCrc]), 0u);
  EXPECT_EQ(CheckNvmHeader(file.data(), kNvmExpectedVersion), kNvmBadCrc) << "the CRC is gone now";
  // A new file is needed, because a successful check has cleared the CRC in the first buffer.
  Bytes magic = Damaged(MakeConfigFile(), 3, 0);
  EXPECT_EQ(CheckNvmHeader(magic.data(), kNvmExpectedVersion), kNvmBadMagic);
  NvmSpec old;
  old.version = 0x20001;
  Bytes version = MakeConfigFile(old);
  EXPECT_EQ(CheckNvmHeader(version.data(), kNvmExpectedVersion), kNvmBadVersion);
  // The buffer just refused passes with a lower expected version, so a version fault has to return
  // before the CRC field is zeroed.
  EXPECT_EQ(CheckNvmHeader(version.data(), 0x20001), kNvmOk);
  // The configuration version word and the mode and platform pairs lie outside the CRC.
  for (size_t offset : {40, 43, 44, 47}) {
    Bytes outside = Damaged(MakeConfigFile(), offset, 0x5A);
    EXPECT_EQ(CheckNvmHeader(outside.data(), kNvmExpectedVersion), kNvmOk) << offset;
  }
}

TEST(ImageChecks, ModeNames) {
  // Mode 6 is the only row whose two names differ. Numbers without a name, here 0, 3 and 8, give
  // empty text.
  struct Case {
    uint32_t mode;
    const char* text;
    const char* csv;
  } cases[] = {{0, "", ""},      {1, "Client", "Client"}, {2, "AP", "AP"},           {3, "", ""},
               {5, "Slave", "Slave"}, {6, "Master", "AccessPoint"}, {7, "Repeater", "Repeater"}, {8, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModeToText(c.mode), c.text) << c.mode;
    EXPECT_EQ(ModeToCsvText(c.mode), c.csv) << c.mode;
  }
}

}  // namespace
