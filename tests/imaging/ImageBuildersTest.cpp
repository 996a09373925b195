// The image builders: golden images from fixed inputs, read back field by field, the override body
// rules, the combo rules and every failure leaving no output behind.
#include "imaging/ImageBuilders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "ImagingTestSupport.h"
#include "imaging/ImageChecks.h"
#include "imaging/OverrideKey.h"
#include "imaging/Rc4.h"
#include "imaging/UnitImage.h"
#include "platform/Registry.h"

namespace {

const std::string kGoldenDir = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/";

// Compares a built file with its golden copy; WMXQV_UPDATE_GOLDEN=1 writes the golden copy instead.
void ExpectGolden(const std::string& built, const std::string& name) {
  const Bytes bytes = ReadBytes(built);
  ASSERT_FALSE(bytes.empty()) << built;
  if (const char* update = ::getenv("WMXQV_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    WriteBytes(kGoldenDir + name, bytes);
    return;
  }
  EXPECT_EQ(bytes, ReadBytes(kGoldenDir + name)) << name << " differs from its golden copy";
}

Bytes Slice(const Bytes& bytes, size_t offset, size_t count) {
  return Bytes(bytes.begin() + offset, bytes.begin() + offset + count);
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The header fields every unit image shares, and its header CRC.
void ExpectUnitHeader(const Bytes& image, uint8_t typeByte, uint8_t flags, const uint8_t (&version)[4]) {
  ASSERT_GE(image.size(), kImageHeaderSize);
  EXPECT_EQ(Text(Slice(image, 0, 8)), "ImageStr");
  EXPECT_EQ(image[8], 68);
  EXPECT_EQ(image[9], 0);
  EXPECT_EQ(image[kImgTypeByte], typeByte);
  EXPECT_EQ(image[kImgHeaderFlags], flags);
  EXPECT_EQ(Slice(image, kImgVersion, 4), Bytes(version, version + 4));
  EXPECT_EQ(GetLe32(&image[kImgOptionMask]), 1991u);
  EXPECT_EQ(GetLe32(&image[kImgLength]), image.size() - kImageHeaderSize);
  EXPECT_EQ(GetLe32(&image[kImgDramLocation]), 0u);
  EXPECT_EQ(GetLe32(&image[kImgDefaultConfigOffset]), 0u);
  EXPECT_EQ(Slice(image, kImgFileName, kImgFileNameSize), [] {
    Bytes name(kImgFileNameSize, 0);
    std::memcpy(name.data(), "__VER__", 7);
    return name;
  }());
  EXPECT_EQ(GetLe32(&image[kImgHeaderCrc]), ImageHeaderCrc(image.data()));
}

const uint8_t kUnitVersion[4] = {0, 0, 4, 0};
const char kPlainAp1[] = "AP_NAME AP1\rIP_ADDRESS c0.a8.01.0a\r\n";

class ImageBuilders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Root().empty());
    WriteBytes(Path("config.bin"), MakeConfigFile());
    WriteBytes(Path("firmware.img"), MakeFirmwareCombo());
  }
  std::string Path(const std::string& name) const { return m_scratch.Path(name); }

  CImagingScratch m_scratch;
};

TEST_F(ImageBuilders, GoldenInputsStayAsTheyWere) {
  ExpectGolden(Path("config.bin"), "config.bin");
  ExpectGolden(Path("firmware.img"), "firmware.img");
}

TEST_F(ImageBuilders, GoldenConfigurationImage) {
  std::string message = "untouched";
  ASSERT_EQ(create_config_file(8, message, Path("config.bin"), Path("config.img")), 0) << message;
  EXPECT_EQ(message, "untouched");
  const Bytes image = ReadBytes(Path("config.img"));
  const Bytes config = ReadBytes(Path("config.bin"));
  ASSERT_EQ(image.size(), kImageHeaderSize + config.size());
  ExpectUnitHeader(image, 0x86, 0x21, kUnitVersion);
  EXPECT_EQ(GetLe32(&image[kImgCrc]), Crc32(config.data(), config.size()));
  EXPECT_EQ(GetLe32(&image[kImgOverrideLength]), 0u);
  EXPECT_EQ(Slice(image, kImageHeaderSize, config.size()), config);
  ExpectGolden(Path("config.img"), "config.img");
}

TEST_F(ImageBuilders, GoldenOverrideImageDeciphersWithTheSameKey) {
  std::string message, address = "192.168.1.10";
  ASSERT_TRUE(create_override_file_with_key(message, 8, Path("override.img"), "AP1", address, "", "", 0, kLabOverrideKey))
      << message;
  EXPECT_EQ(address, "c0.a8.01.0a") << "the caller's address text is rewritten";
  const Bytes image = ReadBytes(Path("override.img"));
  ASSERT_EQ(image.size(), kImageHeaderSize + 36);
  ExpectUnitHeader(image, 0x87, 0x27, kUnitVersion);
  EXPECT_EQ(GetLe32(&image[kImgOverrideLength]), 36u);
  Bytes body = Slice(image, kImageHeaderSize, 36);
  EXPECT_EQ(GetLe32(&image[kImgCrc]), ~Crc32(body.data(), body.size()));
  EXPECT_NE(Text(body), kPlainAp1) << "the body travels enciphered";
  const auto key = OverrideCipherKey(image.data(), kLabOverrideKey);
  EXPECT_EQ(GetLe32(&key[kImgCrc]), kLabOverrideKey);
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), key.data(), static_cast<uint16_t>(key.size()));
  EXPECT_EQ(Text(body), kPlainAp1);
  ExpectGolden(Path("override.img"), "override.img");
}

TEST_F(ImageBuilders, GoldenUnitImageJoinsConfigurationAndOverride) {
  std::string message;
  ASSERT_EQ(BuildUnitImageFromStrings(message, m_scratch.Root(), 8, false, Path("config.bin"), "AP1", "192.168.1.10",
                                      "", "", 0, "", "AP1", "192.168.1.10", ReadOverrideKey()),
            0)
      << message;
  const std::string path = Path("Vardent_AP1_192.168.1.10.img");
  EXPECT_EQ(path, UnitImagePath(m_scratch.Root(), kUnitImageMaker, "AP1", "192.168.1.10"));
  EXPECT_FALSE(Exists(Path("configtmp_AP1_192.168.1.10.img")));
  EXPECT_FALSE(Exists(Path("apfiletmp_AP1_192.168.1.10.img")));

  ASSERT_EQ(create_config_file(8, message, Path("config.bin"), Path("config.img")), 0);
  std::string address = "192.168.1.10";
  ASSERT_TRUE(create_override_file_with_key(message, 8, Path("override.img"), "AP1", address, "", "", 0, kLabOverrideKey));
  const Bytes config = ReadBytes(Path("config.img"));      // 150 bytes: 2 bytes of padding follow
  const Bytes overrideImage = ReadBytes(Path("override.img"));  // 108 bytes: none
  Bytes body = config;
  body.insert(body.end(), {0, 0});
  body.insert(body.end(), overrideImage.begin(), overrideImage.end());

  const Bytes image = ReadBytes(path);
  ASSERT_EQ(image.size(), kImageHeaderSize + 150 + 2 + 108);
  ExpectUnitHeader(image, 0x85, 0x21, kUnitVersion);
  EXPECT_EQ(GetLe32(&image[kImgCrc]), Crc32(body.data(), body.size()));
  EXPECT_EQ(GetLe32(&image[kImgOverrideLength]), 0u);
  EXPECT_EQ(Slice(image, kImageHeaderSize, body.size()), body);
  ExpectGolden(path, "unit.img");
}

TEST_F(ImageBuilders, GoldenFirmwareComboWithConfiguration) {
  std::string message;
  ASSERT_EQ(BuildUnitImageFromStrings(message, m_scratch.Root(), 8, true, Path("config.bin"), "AP1", "192.168.1.10",
                                      "", "", 0, Path("firmware.img"), "AP1", "192.168.1.10", ReadOverrideKey()),
            0)
      << message;
  const Bytes firmware = ReadBytes(Path("firmware.img"));
  const Bytes image = ReadBytes(Path("Vardent_AP1_192.168.1.10.img"));
  // 90 old body bytes, the 150-byte configuration image (the running length 240 needs no padding),
  // the 108-byte override image, four closing zero bytes.
  ASSERT_EQ(image.size(), kImageHeaderSize + 90 + 150 + 108 + 4);
  const uint8_t version[4] = {0, 0, 4, 7};
  EXPECT_EQ(image[kImgTypeByte], 0x85);
  EXPECT_EQ(Slice(image, kImgVersion, 4), Bytes(version, version + 4));
  EXPECT_EQ(GetLe32(&image[kImgLength]), 90u + 150 + 108 + 4);
  EXPECT_EQ(Text(Slice(image, kImgFileName, 7)), std::string("5.79.1\0", 7));
  EXPECT_EQ(GetLe32(&image[kImgHeaderCrc]), ImageHeaderCrc(image.data()));
  const Bytes body = Slice(image, kImageHeaderSize, image.size() - kImageHeaderSize);
  EXPECT_EQ(GetLe32(&image[kImgCrc]), Crc32(body.data(), body.size())) << "the old register runs on over the new bytes";
  EXPECT_EQ(Slice(body, 0, 90), Slice(firmware, kImageHeaderSize, 90));
  EXPECT_EQ(Slice(body, body.size() - 4, 4), Bytes(4, 0));
  std::string text;
  uint32_t platform = 0;
  EXPECT_EQ(ChkFWFileVer(message, Path("Vardent_AP1_192.168.1.10.img"), text, platform), 0);
  EXPECT_EQ(text, "5.79.1");
  ExpectGolden(Path("Vardent_AP1_192.168.1.10.img"), "unit_fw.img");
}

// A firmware of a later release (its own version bytes 5.121.3.2) still takes the configuration: the
// program's images are checked against the firmware's platform and against each other, not against
// the firmware's release.
TEST_F(ImageBuilders, FirmwareOfALaterReleaseTakesTheConfiguration) {
  Bytes later = MakeFirmwareCombo();
  const uint8_t version[] = {5, 121, 3, 2};
  std::copy(std::begin(version), std::end(version), later.begin() + kImgVersion);
  PutLe32(&later[kImgHeaderCrc], ImageHeaderCrc(later.data()));
  WriteBytes(Path("later.img"), later);
  std::string message;
  ASSERT_EQ(BuildUnitImageFromStrings(message, m_scratch.Root(), 8, true, Path("config.bin"), "AP1", "192.168.1.10",
                                      "", "", 0, Path("later.img"), "AP1", "192.168.1.10", ReadOverrideKey()),
            0)
      << message;
  const Bytes image = ReadBytes(Path("Vardent_AP1_192.168.1.10.img"));
  const uint8_t marked[4] = {5, 121, 4, 2};
  EXPECT_EQ(Slice(image, kImgVersion, 4), Bytes(marked, marked + 4));
  EXPECT_EQ(image.size(), kImageHeaderSize + 90 + 150 + 108 + 4);

  // Another platform is still refused.
  Bytes other = later;
  other[kImgTypeByte] = static_cast<uint8_t>(0xB0 | kImageTypeCombo);
  PutLe32(&other[kImgHeaderCrc], ImageHeaderCrc(other.data()));
  WriteBytes(Path("other_fw.img"), other);
  Bytes good(100, 0);
  InitUnitImageHeader(good.data(), 8);
  WriteBytes(Path("good.img"), good);
  ComboInput input;
  input.files = {Path("good.img")};
  EXPECT_EQ(add_comboimg(message, Path("other_fw.img"), Path("out2.img"), input), 2);
  EXPECT_EQ(message, Path("good.img") + " - Inconsistent TargetPlatform\n");
}

TEST_F(ImageBuilders, OverrideBodyLines) {
  struct Case {
    const char* name;
    const char* address;
    const char* channel;
    const char* power;
    uint8_t flags;
    const char* body;
  } cases[] = {
      {"AP1", "c0.a8.01.0a", "", "", 0x00, "AP_NAME AP1\rIP_ADDRESS c0.a8.01.0a\r\n"},
      {"", "c0.a8.01.0a", "", "", 0x01, "USE_DHCP_FLAG 1\r\n"},
      {"", "", "", "", 0x12, "SET_USER_DEFAULTS 2\r\n"},
      {"", "", "", "", 0x02, "SET_USER_DEFAULTS 1\r\n"},
      {"", "", "", "", 0x10, "\n"},
      {"", "", "", "", 0x00, "\n"},
      {"n", "0a.00.00.01", "9d", "11", 0x0E,
       "AP_NAME n\rIP_ADDRESS 0a.00.00.01\rDS_CHANNEL 9d\rTX_POWER_LIMIT 11\rSET_USER_DEFAULTS 1\r"
       "DFLTS_CHANGED_FLAG 4\rLEARN_NAME_NUMBER 3\r\n"},
  };
  for (const Case& c : cases) {
    std::string body;
    ASSERT_TRUE(BuildOverrideBody(c.name, c.address, c.channel, c.power, c.flags, body));
    EXPECT_EQ(body, c.body);
  }
}

TEST_F(ImageBuilders, OverrideBodyIsBoundedTo512Bytes) {
  std::string body = "kept";
  // "AP_NAME " + name + "\r" + "\n": a 502-character name fills the 512 bytes; one more does not fit.
  EXPECT_TRUE(BuildOverrideBody(std::string(502, 'n'), "", "", "", 0, body));
  EXPECT_EQ(body.size(), kOverrideBodyMax);
  body = "kept";
  EXPECT_FALSE(BuildOverrideBody(std::string(503, 'n'), "", "", "", 0, body));
  EXPECT_EQ(body, "kept");
  // Three 255-character texts overflow together.
  const std::string longText(255, 'a');
  EXPECT_FALSE(BuildOverrideBody(longText, "c0.a8.01.0a", longText, longText, 0x0E, body));

  std::string message, address;
  WriteBytes(Path("override.img"), Bytes{1, 2, 3});  // an older image of that name
  EXPECT_FALSE(create_override_file(message, 8, Path("override.img"), longText, address, longText, longText, 0));
  EXPECT_EQ(message, "The override values do not fit the image (512 bytes at most)\n");
  EXPECT_TRUE(Exists(Path("override.img"))) << "nothing was written, so nothing is removed";
}

TEST_F(ImageBuilders, OverrideRejectsAnAddressThatIsNotDottedIpv4) {
  for (const char* text : {"192.168.1", "192.168.1.256", "host", "1.2.3.4 ", "0x1.2.3.4"}) {
    std::string message, address = text;
    EXPECT_FALSE(create_override_file(message, 8, Path("o.img"), "AP1", address, "", "", 0)) << text;
    EXPECT_EQ(message, std::string("ipaddress incorrectly formatted - ") + text);
    EXPECT_EQ(address, text);
    EXPECT_FALSE(Exists(Path("o.img")));
  }
}

TEST_F(ImageBuilders, OverrideKeyComesFromTheMachineSetting) {
  EXPECT_EQ(ReadOverrideKey(), kLabOverrideKey) << "no setting: the lab's value";
  platform::CRegistryKey key;
  ASSERT_TRUE(key.Create(platform::ERegHive::kLocalMachine, kOverrideKeyPath));
  ASSERT_TRUE(key.WriteDword("SendTimeout", 120));
  ASSERT_TRUE(key.WriteDword(kOverrideKeyValue, 0x01020304));
  EXPECT_TRUE(Exists(m_scratch.Path("machine/Vardent/Wavimorph QV Zurazuz.ini")));
  EXPECT_EQ(ReadOverrideKey(), 0x01020304u);

  std::string message, address;
  ASSERT_TRUE(create_override_file(message, 8, Path("o.img"), "AP1", address, "", "", 0));
  Bytes image = ReadBytes(Path("o.img"));
  Bytes body = Slice(image, kImageHeaderSize, image.size() - kImageHeaderSize);
  const auto keyBytes = OverrideCipherKey(image.data(), 0x01020304);
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), keyBytes.data(), static_cast<uint16_t>(keyBytes.size()));
  EXPECT_EQ(Text(body), "AP_NAME AP1\r\n");

  ASSERT_TRUE(key.WriteString(kOverrideKeyValue, "not a number"));
  EXPECT_EQ(ReadOverrideKey(), kLabOverrideKey) << "a value of the wrong type is not used";
}

TEST_F(ImageBuilders, ComboPadsEachImageToFourBytes) {
  // Images of 100 and 150 bytes: a body of 100 + 0 + 150 + 2.
  Bytes first(100, 0x11), second(150, 0x22);
  InitUnitImageHeader(first.data(), 8);
  InitUnitImageHeader(second.data(), 8);
  first[kImgVersion + 3] = 9;  // the fourth version byte may differ; the first image's is kept
  WriteBytes(Path("a.img"), first);
  WriteBytes(Path("b.img"), second);
  ComboInput input;
  input.files = {Path("a.img"), Path("b.img")};
  std::string message;
  ASSERT_EQ(process_comboimg(message, "", input), 0) << message;
  EXPECT_EQ(input.platform, 8);
  const Bytes image = ReadBytes(Path("a.cmb"));
  ASSERT_EQ(image.size(), kImageHeaderSize + 252);
  EXPECT_EQ(GetLe32(&image[kImgLength]), 252u);
  EXPECT_EQ(image[kImgVersion + 3], 9);
  EXPECT_EQ(Slice(image, kImageHeaderSize + 250, 2), Bytes(2, 0));
}

TEST_F(ImageBuilders, ComboFailuresNameTheFileAndLeaveNoOutput) {
  Bytes good(100, 0);
  InitUnitImageHeader(good.data(), 8);
  WriteBytes(Path("good.img"), good);
  WriteBytes(Path("short.img"), Bytes(50, 0));
  Bytes other = good;
  other[kImgTypeByte] = 0xB6;
  WriteBytes(Path("other.img"), other);
  Bytes release = good;
  release[kImgVersion + 2] = 5;
  WriteBytes(Path("release.img"), release);
  WriteBytes(Path("good.bin"), good);
  WriteBytes(Path("notcombo.img"), MakeFirmwareCombo(kImageTypeConfig));

  struct Case {
    std::vector<std::string> files;
    std::string firmware;  // empty: process_comboimg
    std::string message;
  } cases[] = {
      {{}, "", "Please give the combo image filename.\n"},
      {{Path("good.img"), Path("short.img")}, "", Path("short.img") + " - Header too short\n"},
      {{Path("good.img"), Path("other.img")}, "", Path("other.img") + " - Inconsistent TargetPlatform\n"},
      {{Path("good.img"), Path("release.img")}, "", Path("release.img") + " - Inconsistent TargetPlatform\n"},
      {{Path("good.bin")}, "", "The /c file (" + Path("good.bin") + ") must have a .img extension.\n"},
      {{Path("missing.img")}, "", Path("missing.img") + " can't be opened\n"},
      {{}, Path("firmware.img"), "Please give the combo image filename.\n"},
      {{Path("good.img")}, Path("notcombo.img"), Path("notcombo.img") + " - input binary file is not a combo image\n"},
      {{Path("good.img")}, Path("firmware.bin"), "The /b file (" + Path("firmware.bin") + ") must have a .img extension.\n"},
      {{Path("good.img")}, Path("nofw.img"), Path("nofw.img") + " can't be opened\n"},
      {{Path("short.img")}, Path("firmware.img"), Path("short.img") + " - Header too short\n"},
      {{Path("other.img")}, Path("firmware.img"), Path("other.img") + " - Inconsistent TargetPlatform\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ComboInput input;
    input.files = c.files;
    std::string message;
    WriteBytes(Path("out.img"), Bytes{1});
    if (c.firmware.empty()) {
      EXPECT_EQ(process_comboimg(message, Path("out.img"), input), 3);
    } else {
      EXPECT_EQ(add_comboimg(message, c.firmware, Path("out.img"), input), 2);
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(ImageBuilders, FirmwareShorterThanItsHeaderSaysIsRefused) {
  Bytes firmware = MakeFirmwareCombo();
  firmware.resize(firmware.size() - 10);
  WriteBytes(Path("cut.img"), firmware);
  Bytes good(100, 0);
  InitUnitImageHeader(good.data(), 8);
  WriteBytes(Path("good.img"), good);
  ComboInput input;
  input.files = {Path("good.img")};
  std::string message;
  EXPECT_EQ(add_comboimg(message, Path("cut.img"), Path("out.img"), input), 2);
  EXPECT_EQ(message, Path("cut.img") + " - body shorter than its header says\n");
  EXPECT_FALSE(Exists(Path("out.img"))) << "no truncated image is left";
}

TEST_F(ImageBuilders, FailedUnitBuildsReturnTheMessageAndLeaveNoFiles) {
  const std::string finalPath = Path("Vardent_AP1_10.0.0.5.img");
  struct Case {
    const char* name;
    std::string config;
    std::string address;
    std::string firmware;  // empty: no firmware included
    int result;
    std::string message;
  } cases[] = {
      {"missing configuration file", Path("none.bin"), "10.0.0.5", "", 4,
       "Error in create_config_file (" + Path("none.bin") + " can't be opened - No such file or directory\n)"},
      {"bad address", Path("config.bin"), "10.0.0", "", 1,
       "Error in create_override_file (ipaddress incorrectly formatted - 10.0.0)"},
      {"no address", Path("config.bin"), "", "", 1, "Error in create_override_file (no address for the override image)"},
      {"firmware is no combo", Path("config.bin"), "10.0.0.5", Path("config_as_fw.img"), 2,
       "Error in add_comboimg (" + Path("config_as_fw.img") + " - input binary file is not a combo image\n)"},
  };
  WriteBytes(Path("config_as_fw.img"), ReadBytes(Path("config.bin")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(finalPath, Bytes{1, 2, 3});  // an image of an earlier build
    std::string message;
    EXPECT_EQ(BuildUnitImageFromStrings(message, m_scratch.Root(), 8, !c.firmware.empty(), c.config, "AP1", c.address,
                                        "", "", 0, c.firmware, "AP1", "10.0.0.5", ReadOverrideKey()),
              c.result);
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(Exists(finalPath)) << "an earlier image must not be sent in place of this one";
    EXPECT_FALSE(Exists(Path("configtmp_AP1_10.0.0.5.img")));
    EXPECT_FALSE(Exists(Path("apfiletmp_AP1_10.0.0.5.img")));
  }
}

TEST_F(ImageBuilders, UnwritableOutputFailsWithItsMessage) {
  std::string message;
  const std::string folder = Path("nofolder");
  EXPECT_EQ(create_config_file(8, message, Path("config.bin"), folder + "/c.img"), 4);
  EXPECT_EQ(message, folder + "/c.img can't be opened - No such file or directory\n");
  std::string address;
  EXPECT_FALSE(CreateOverrideImage(message, 8, folder + "/o.img", "AP1", "", "", 0, ReadOverrideKey()));
  EXPECT_EQ(message, folder + "/o.img can't be opened\n");
  ASSERT_EQ(create_config_file(8, message, Path("config.bin"), Path("c.img")), 0);
  ComboInput input;
  input.files = {Path("c.img")};
  EXPECT_EQ(add_comboimg(message, Path("firmware.img"), folder + "/u.img", input), 2);
  EXPECT_EQ(message, folder + "/u.img filename can't be opened for writing\nplease check the APname and prefix format\n");
}

TEST(ImageNames, SanitisedNamesAndExtensions) {
  struct Name {
    const char* name;
    const char* sanitised;
  } names[] = {{"Line 4 AP", "Line"}, {"north-mast_2.a", "north-mast_2.a"}, {"../etc", "..", }, {"a/b", "a"},
               {" lead", ""}, {"", ""}, {"x\xe9y", "x"}};
  for (const Name& n : names) EXPECT_EQ(SanitiseUnitName(n.name), n.sanitised) << n.name;

  EXPECT_EQ(HasExtension("a.img", ".img"), 0);
  EXPECT_NE(HasExtension("a.img.bak", ".img"), 0);
  EXPECT_NE(HasExtension("a.IMG", ".img"), 0);
  EXPECT_NE(HasExtension("a", ".img"), 0);
  EXPECT_NE(HasExtension("/tmp/x.img/a", ".img"), 0);
  EXPECT_EQ(ReplaceExtension("a.b.img", ".cmb"), "a.b.cmb");
  EXPECT_EQ(ReplaceExtension("noext", ".cmb"), "noext.cmb");
  EXPECT_EQ(ReplaceExtension("/tmp/x.d/file", ".cmb"), "/tmp/x.d/file.cmb");
  EXPECT_EQ(OverrideOnlyPath("/tmp/f/", "AP1"), "/tmp/f/apfiletmp_AP1.img");
  EXPECT_EQ(UnitConfigTempPath("/tmp/f", "AP1", "10.0.0.5"), "/tmp/f/configtmp_AP1_10.0.0.5.img");
}

}  // namespace
