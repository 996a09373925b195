// The transfer engine without a unit to talk to: the status lines, the steps that end a transfer
// before anything is sent, and the private folders the images are built in.
#include <gtest/gtest.h>

#include <QPointer>

#include <filesystem>
#include <string>

#include "imaging/ImageBuilders.h"
#include "imaging/ImageHeader.h"
#include "imaging/OverrideKey.h"
#include "imaging/Rc4.h"
#include "model/AccessPoint.h"
#include "operations/TransferEngine.h"
#include "platform/Scratch.h"
#include "operations/TransferTestSupport.h"

using transfertest::COwner;
using transfertest::CRecordingHost;
using transfertest::RunUntil;

namespace {

TEST(TransferStatus, LineFormat) {
  platform::LocalTime time;
  time.year = 2025;
  time.month = 3;
  time.day = 3;
  time.hour = 14;
  time.minute = 5;
  time.second = 9;
  const uint8_t mac[] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(FormatTransferStatus(time, CMacAddr(mac), "AP-7", "Settings -"),
            "03/03/25 14:05:09:  02:11:22:33:44:55 (AP-7) - Settings -");
}

TEST(TransferStatus, PostedOnlyToALiveOwner) {
  transfertest::App();
  TransferUnitFacts unit;
  unit.m_Name = "ap1";
  auto* owner = new COwner;
  QPointer<QObject> pointer(owner);
  PostTransferStatus(pointer, "one", unit);
  PostTransferStatus(pointer, "two", unit);
  ASSERT_TRUE(RunUntil([&] { return owner->posted.size() == 2; }));
  EXPECT_NE(owner->Lines()[0].find("(ap1) - one"), std::string::npos);
  EXPECT_NE(owner->Lines()[1].find("(ap1) - two"), std::string::npos);
  // A window that went away before its line arrived gets nothing, and nothing crashes.
  PostTransferStatus(pointer, "late", unit);
  delete owner;
  RunUntil([] { return false; }, 100);
  PostTransferStatus(QPointer<QObject>(), "nobody", unit);
}

// A configuration transfer whose image cannot be built sends nothing and fails; the status lines of
// the request come first, in order.
TEST(TransferConfiguration, FailedBuildSkipsTheUpload) {
  CRecordingHost host;
  CAccessPoint unit;
  unit.SetName("AP 7/../x");
  unit.m_product = "WMX2-QVKB-A";  // a country that allows channel 11
  ASSERT_TRUE(unit.SetCountryFromProduct());
  COwner owner;
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = &owner;
  request.m_Flags = kTransferDhcp | kTransferChannelOverride | kTransferPowerOverride;
  request.m_ConfigFile = "/nonexistent/unit.cfg";
  request.m_Channel = "11";
  request.m_TxPower = "14";
  std::string result;
  EXPECT_EQ(TransferConfiguration(request, result, 1), 0);
  EXPECT_EQ(result.rfind("FTP returned Error : ", 0), 0u) << result;
  ASSERT_TRUE(RunUntil([&] { return owner.Lines().size() >= 9; }));
  const std::vector<std::string> lines = owner.Lines();
  const std::vector<std::string> tails = {
      "Starting to transfer configuration to Device IP - 0.0.0.0", "Settings -",
      "   config file - /nonexistent/unit.cfg", "   name - ", "   flags - 0x0", "   IP address - DHCP",
      "   Channel Override - 11", "   Tx Power Override - 19"};
  ASSERT_GE(lines.size(), tails.size() + 1);
  for (size_t i = 0; i < tails.size(); ++i) {
    EXPECT_EQ(lines[i].substr(lines[i].size() - tails[i].size()), tails[i]) << lines[i];
    EXPECT_NE(lines[i].find("00:00:00:00:00:00 (AP 7/../x) - "), std::string::npos) << lines[i];
  }
  for (const std::string& line : lines) EXPECT_EQ(line.find("FTP Configuration to Device"), std::string::npos);
  EXPECT_NE(lines.back().find("Download Configuration Update - FTP returned Error : "), std::string::npos);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(owner.Results(), 0u);  // results are the pool's
}

// The plain text of the override image at `at` in `image`, deciphered with the key the transfers
// use; empty when none is there whole.
std::string OverrideTextAt(const std::string& image, size_t at) {
  const std::vector<uint8_t> bytes(image.begin(), image.end());
  if (bytes.size() < at + kImageHeaderSize) return std::string();
  const uint8_t* header = &bytes[at];
  const size_t length = GetLe32(header + kImgLength);
  if (bytes.size() < at + kImageHeaderSize + length) return std::string();
  std::vector<uint8_t> body(header + kImageHeaderSize, header + kImageHeaderSize + length);
  const auto key = OverrideCipherKey(header, ReadOverrideKey());
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), key.data(), static_cast<uint16_t>(key.size()));
  return std::string(body.begin(), body.end());
}

// The same for the override image a unit image carries after its configuration image (each image
// padded to four bytes).
std::string UnitImageOverrideText(const std::string& image) {
  constexpr size_t kPad = 4;
  if (image.size() < 2 * kImageHeaderSize) return std::string();
  const auto* inner = reinterpret_cast<const uint8_t*>(image.data()) + kImageHeaderSize;
  const size_t config = kImageHeaderSize + GetLe32(inner + kImgLength);
  return OverrideTextAt(image, kImageHeaderSize + (config + kPad - 1) / kPad * kPad);
}

// A channel the unit's country does not allow (or no channel number) is left out with its line, and
// the rest of the transfer goes to the unit: the configuration with its name and address, or an
// override image with the name and no channel. An allowed channel goes in, and so does the unit's
// own channel. A unit that reports no country the program knows keeps only its own channel.
TEST(TransferConfiguration, AChannelTheCountryDoesNotAllowIsLeftOutAndTheRestSent) {
  transfertest::CStoringFtpServer server("127.83.0.11");
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  CRecordingHost host;
  struct Case {
    const char* product;
    const char* channel;
    uint8_t own;          // the channel the unit runs on
    const char* allowed;  // the channel as the image carries it; null when it is left out
  } cases[] = {{"WMX2", "11", 6, nullptr},       // no country known: no channel but its own
               {"WMX2", "6", 6, "6"},             // ... which it keeps
               {"WMX2-QVKB-A", "12", 6, nullptr},  // 1-11 only in A
               {"WMX2-QVKB-E", "165", 6, nullptr},
               {"WMX2-QVKB-A", "11", 6, "b"},
               {"WMX2-QVKB-A", "12", 12, "c"},     // the unit's own channel goes back as it came
               {"WMX2", "0", 6, nullptr}};         // no channel number
  for (const Case& c : cases) {
    for (const bool overridesOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.product) + " " + c.channel + (overridesOnly ? " overrides" : " configuration"));
      transfertest::CLoopbackUnit target(0x7F53000Bu);
      CAccessPoint& unit = target.unit;
      unit.SetName("ap9");
      unit.m_product = c.product;
      unit.SetCountryFromProduct();
      unit.m_channel = c.own;
      COwner owner;
      ConfigTransferRequest request;
      request.m_Unit = &unit;
      request.m_Owner = &owner;
      request.m_Flags = kTransferChannelOverride | (overridesOnly ? kTransferNameOverride : 0);
      request.m_ConfigFile = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin";
      request.m_Name = "ap9-new";
      request.m_IpAddress = "127.83.0.11";
      request.m_Channel = c.channel;
      request.m_Password = "pw";
      const int before = server.Stored();
      std::string result;
      EXPECT_EQ(overridesOnly ? TransferOverrides(request, result) : TransferConfiguration(request, result, 1), 1)
          << result;
      EXPECT_EQ(server.Stored(), before + 1);
      const std::string sent = server.LastFile();
      const std::string text = overridesOnly ? OverrideTextAt(sent, 0) : UnitImageOverrideText(sent);
      EXPECT_NE(text.find("AP_NAME ap9-new\r"), std::string::npos) << text;
      if (c.allowed != nullptr) {
        EXPECT_NE(text.find(std::string("DS_CHANNEL ") + c.allowed + "\r"), std::string::npos) << text;
      } else {
        EXPECT_EQ(text.find("DS_CHANNEL"), std::string::npos) << text;
      }
      RunUntil([] { return false; }, 50);
      const std::string ignored = std::string("   invalid channel number in CSV (") + c.channel + ") - ignoring";
      const std::string kept = std::string("   Channel Override - ") + c.channel;
      bool toldIgnored = false;
      bool toldKept = false;
      for (const std::string& line : owner.Lines()) {
        toldIgnored = toldIgnored || line.find(ignored) != std::string::npos;
        toldKept = toldKept || line.find(kept) != std::string::npos;
      }
      EXPECT_EQ(toldIgnored, c.allowed == nullptr);
      EXPECT_EQ(toldKept, c.allowed != nullptr);
      EXPECT_TRUE(host.messages.empty());
    }
  }
}

TEST(TransferConfiguration, NoConfigurationFileIsReported) {
  CRecordingHost host;
  CAccessPoint unit;
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  std::string result;
  EXPECT_EQ(TransferConfiguration(request, result, 0), 0);
  EXPECT_EQ(host.errors, std::vector<int>{kErrorNoConfigFile});
}

// Uploads to a unit without an address never leave the machine and never count as success.
TEST(TransferUploads, UnitWithoutAddressFails) {
  CRecordingHost host;
  CAccessPoint unit;
  COwner owner;
  std::string text;
  EXPECT_EQ(FtpPutFile(&unit, "/etc/hostname", "pw", text), 0);
  EXPECT_EQ(UpdateFirmware(&unit, "/etc/hostname", "pw", &owner), 0);
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = &owner;
  request.m_Flags = kTransferNameOverride;
  request.m_Name = "new-name";
  std::string result;
  EXPECT_EQ(TransferOverrides(request, result), 0);
  ASSERT_TRUE(RunUntil([&] { return owner.Lines().size() >= 6; }));
  const std::vector<std::string> lines = owner.Lines();
  EXPECT_NE(lines[1].find("FTP returned Error : "), std::string::npos) << lines[1];
  // A failed upload never ends as a completed update.
  EXPECT_NE(lines[2].find("Firmware Update failed on AP "), std::string::npos) << lines[2];
  for (const std::string& line : lines) EXPECT_EQ(line.find("Completed Firmware Update"), std::string::npos) << line;
}

TEST(TransferFolder, PrivateAndNewEachTime) {
  CScratch scratch;
  scratch.SetEnv("TMPDIR", scratch.Root());
  const std::string a = MakePrivateTransferFolder();
  const std::string b = MakePrivateTransferFolder();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(scratch.Root() + "/", 0), 0u);
  EXPECT_EQ(CScratch::Mode(a), 0700u);
  scratch.WriteFile(a.substr(scratch.Root().size() + 1) + "/image.img", "x");
  RemoveTransferFolder(a);
  EXPECT_FALSE(std::filesystem::exists(a));
  RemoveTransferFolder(b);
}

}  // namespace
