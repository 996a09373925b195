// Transfers to units in a radio lab: real FTP servers (vsftpd, one per unit address with a root of
// its own) that must end up holding exactly the image the program built, and the simulator's FTP
// responder for the ways a unit fails (426 at the end of the store, a 150 and then silence, a
// refused login). The program's transfers reach units only, so this program refuses to run unless
// the lab script started it on the lab's PC side (WMXQV_LAB_FTP names the servers' folder; without it:
// exit 77, skipped).
#include <arpa/inet.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "imaging/OverrideKey.h"
#include "imaging/UnitImage.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/FtpUpload.h"
#include "operations/TransferEngine.h"
#include "operations/TransferHost.h"
#include "operations/TransferPool.h"
#include "operations/UnitClaims.h"
#include "platform/InetSession.h"

namespace {

// Differs from the 0 and 1 that RUN_ALL_TESTS returns, so the caller can tell a skipped run from a
// passed or failed one.
constexpr int kSkipped = 77;
constexpr char kServer1[] = "10.213.1.10";   // vsftpd
constexpr char kServer2[] = "10.213.1.11";   // vsftpd
constexpr char kFail426[] = "10.213.1.20";   // responder: 426 after the data
constexpr char kClose150[] = "10.213.1.21";  // responder: 150, then the connection closes
constexpr char kRefuse[] = "10.213.1.22";    // responder: refuses the login
// Goes into the unit records and into the images built for comparison. Both sides must use the
// same value, or they would not describe the same unit.
constexpr uint8_t kPlatform = 8;             // the hardware class of the lab's images

// An unset variable reads as empty, because a std::string must not be built from a null pointer.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

using Bytes = std::vector<char>;
// A file that cannot be opened reads as an empty vector and raises no error.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The stream is a temporary, so the file is flushed and closed at the end of the statement and can
// be read or uploaded right away.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The session the network manager would own, and the status codes it reports.
class CLabHost : public ITransferHost {
 public:
  CLabHost() : m_Session(kInetAgentName) {
    // Registered in the constructor's body, when the lock and the vectors declared after the
    // session already exist. The lock is needed because transfers may run on the pool's threads
    // and report from there.
    m_Session.EnableStatusCallback([this](uint32_t status) {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Status.push_back(status);
    });
  }
  platform::CInetSession* SharedSession() override { return &m_Session; }
  void ReportError(int code, const std::string&, int, QWidget*) override {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Errors.push_back(code);
  }
  void ShowMessage(const std::string& text, QWidget*) override {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Messages.push_back(text);
  }
  static constexpr char kInetAgentName[] = "DeRUZ";
  platform::CInetSession m_Session;
  std::mutex m_Lock;
  std::vector<uint32_t> m_Status;
  std::vector<int> m_Errors;
  std::vector<std::string> m_Messages;
};

// Events are handled by overriding event(), without signals or slots. Qt delivers posted events on
// the thread the object lives in, here the test's own while it processes events, so the vectors
// need no lock.
class COwner : public QObject {
 public:
  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> results;  // event type, kind
  // Filled together with results, so the same index in both belongs to one transfer. The pool test
  // relies on this to tell whose result it is looking at.
  std::vector<CAccessPoint*> units;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kTransferStatusEvent) {
      lines.push_back(static_cast<CTransferStatusEvent*>(e)->Text());
      return true;
    }
    if (e->type() == kTransferDoneEvent || e->type() == kTransferFailedEvent) {
      auto* r = static_cast<CTransferResultEvent*>(e);
      results.emplace_back(e->type(), r->Kind());
      units.push_back(r->Unit());
      return true;
    }
    return QObject::event(e);
  }
};

// Runs the event loop until the condition holds, and returns false once the limit, 20 seconds by
// default, has passed. The condition is tested before the clock, so one that already holds
// succeeds without processing anything.
bool RunUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Posted events reach the owner only through this call; merely sleeping would wait for lines
    // that never arrive. The 20 ms bound lets the condition and the limit be looked at again soon.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class FtpTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Ftp = Env("WMXQV_LAB_FTP");
    m_Password = Env("WMXQV_LAB_FTP_PASSWORD");
    m_Work = Env("WMXQV_LAB_WORK");
    ASSERT_FALSE(m_Ftp.empty());
    // The transfer code finds its host through this registration, so it has to happen before a
    // test starts a transfer.
    SetTransferHost(&m_Host);
  }
  // The host is a member of the fixture and dies with it, so the registration is withdrawn first.
  void TearDown() override { SetTransferHost(nullptr); }

  // A unit record as discovery would leave it: one interface with the address, a name, its platform.
  CAccessPoint& Unit(const std::string& name, const char* address, uint8_t last) {
    auto unit = std::make_unique<CAccessPoint>();
    // The last byte tells the units of a test apart; with 2 the address shows in the log as
    // 02:5A:05:00:00:02.
    const uint8_t mac[] = {0x02, 0x5a, 0x05, 0x00, 0x00, last};
    auto* intf = new CHostIntf(CMacAddr(mac));
    in_addr parsed{};
    ::inet_pton(AF_INET, address, &parsed);
    intf->SetIp(CIpAddr(ntohl(parsed.s_addr)));
    // The fixture owns the interface through m_Intfs and the unit is handed the bare pointer, so
    // the interface must stay alive as long as the unit.
    m_Intfs.emplace_back(intf);
    unit->AddInterface(intf);
    unit->SetName(name);
    unit->m_software[4] = kPlatform;
    m_Units.push_back(std::move(unit));
    // The vector holds pointers, so this reference stays valid when later units are added. The
    // pool test keeps four of them at once.
    return *m_Units.back();
  }
  // The servers' folders are reachable as local files, one folder per address, so a test can read
  // what a unit received without asking the server for it.
  std::string Stored(const char* server, const std::string& name) const {
    return m_Ftp + "/" + server + "/" + name;
  }
  std::string Scratch(const std::string& name) const { return m_Work + "/" + name; }
  // A firmware image's worth of bytes that no text conversion would leave alone.
  std::string MakeBinaryFile(const std::string& name, size_t size) const {
    Bytes bytes(size);
    // Seeded with the size, so a given size yields the same bytes in every run and a failure can
    // be repeated.
    std::mt19937 rng(static_cast<unsigned>(size));
    for (char& b : bytes) b = static_cast<char>(rng());
    // Plants a CR LF pair every 97 bytes, the sequence a text-mode transfer might rewrite. The
    // bound i + 1 < size keeps the second byte inside the buffer, also for sizes 0 and 1.
    for (size_t i = 0; i + 1 < size; i += 97) { bytes[i] = '\r'; bytes[i + 1] = '\n'; }
    WriteBytes(Scratch(name), bytes);
    return Scratch(name);
  }
  std::string GoldenConfig() const { return std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin"; }

  CLabHost m_Host;
  std::string m_Ftp, m_Password, m_Work;
  std::vector<std::unique_ptr<CHostIntf>> m_Intfs;
  // Declared after m_Intfs and therefore destroyed before it, so the units go first and the
  // interfaces they point to afterwards.
  std::vector<std::unique_ptr<CAccessPoint>> m_Units;
};

TEST_F(FtpTransferTest, UploadToUnitStoresTheFileByteForByte) {
  CAccessPoint& unit = Unit("lab-ap1", kServer1, 1);
  // 307217 bytes: large enough for many blocks, and 17 past a multiple of 1024, so that a short
  // last block has to arrive as well.
  const std::string file = MakeBinaryFile("wmx-firmware.img", 300 * 1024 + 17);
  std::string result;
  EXPECT_EQ(FtpUploadToUnit(nullptr, unit, file, m_Password, true, result), 1);
  // rfind with position 0 finds the text only at the very start, so this is a test for a prefix.
  // The reply after 226 is the server's own wording and is left open.
  EXPECT_EQ(result.rfind("Transfer Succeeded (226", 0), 0u) << result;
  EXPECT_EQ(ReadBytes(Stored(kServer1, "wmx-firmware.img")), ReadBytes(file));
  // The time-outs stay on the shared session; the status reached the host in order.
  EXPECT_EQ(m_Host.m_Session.GetConnectTimeout(), 2 * GetFtpTimeout());
  const std::vector<uint32_t> expected = {platform::kInetStatusConnecting, platform::kInetStatusConnected,
                                          platform::kInetStatusSending, platform::kInetStatusSent};
  std::vector<uint32_t> seen;
  // Other status codes may occur and are passed over, but the four expected ones must each appear
  // exactly once and in this order.
  for (uint32_t s : m_Host.m_Status) {
    if (std::find(expected.begin(), expected.end(), s) != expected.end()) seen.push_back(s);
  }
  EXPECT_EQ(seen, expected);
  // The dialogue is kept for the log, without the password.
  const std::string dialogue = platform::CInetSession::GetLastDialogue();
  EXPECT_NE(dialogue.find("> PASS ****"), std::string::npos) << dialogue;
  EXPECT_EQ(dialogue.find(m_Password), std::string::npos);
  EXPECT_NE(dialogue.find("> PORT "), std::string::npos) << "active mode";
  EXPECT_NE(dialogue.find("> TYPE I"), std::string::npos) << "binary";
}

TEST_F(FtpTransferTest, UploadToUnitFailures) {
  const std::string file = MakeBinaryFile("fail.img", 4096);
  struct Case {
    const char* address;
    const char* password;
    std::string resultStart;
  };
  // A named string, because the cases keep only the pointer from c_str(); a temporary would be
  // gone before the loop uses it.
  const std::string wrong = m_Password + "-wrong";
  const auto refusedLogin = [](const std::string& address) {
    return "The unit at " + address + " refused the FTP login: check the unit's FTP password.";
  };
  const Case cases[] = {
      {kServer1, wrong.c_str(), refusedLogin(kServer1)},  // vsftpd refuses the login
      {kRefuse, m_Password.c_str(), refusedLogin(kRefuse)},
      {kFail426, m_Password.c_str(), "426 "},
      {kClose150, m_Password.c_str(), "Image Transfer Timeout"},
      // The units side's own address: no server there.
      {"10.213.1.2", m_Password.c_str(), "The unit at 10.213.1.2 did not accept an FTP connection on port 21"},
  };
  // Counts up from 10, so each case has a unit with a hardware address of its own.
  uint8_t last = 10;
  for (const Case& c : cases) {
    CAccessPoint& unit = Unit("bad", c.address, last++);
    std::string result;
    EXPECT_EQ(FtpUploadToUnit(nullptr, unit, file, c.password, true, result), 0) << c.address;
    EXPECT_FALSE(result.empty()) << c.address;
    EXPECT_EQ(result.find("Succeeded"), std::string::npos) << c.address << ": " << result;
    // Only the beginning is compared, which leaves room for the rest of a server's reply, such as
    // the text after "426 ".
    EXPECT_EQ(result.rfind(c.resultStart, 0), 0u) << c.address << ": " << result;
  }
  // The first case reached this server with a wrong password, so not even an empty file may have
  // been left in its folder.
  EXPECT_FALSE(std::filesystem::exists(Stored(kServer1, "fail.img")));
}

TEST_F(FtpTransferTest, ConfigurationTransferStoresTheBuiltImage) {
  // The space and the slash are deliberate: this name ends up in the image's file name and has to
  // be cut down for that. It differs from the "AP2" that goes into the configuration, so the two
  // cannot be mixed up unnoticed.
  CAccessPoint& unit = Unit("Lab AP/2", kServer1, 2);
  COwner owner;
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = &owner;
  request.m_Password = m_Password;
  request.m_Name = "AP2";
  request.m_ConfigFile = GoldenConfig();
  // An address to be written into the image. The transfer itself goes to the unit's present
  // address, kServer1.
  request.m_IpAddress = "10.213.1.50";
  std::string result;
  ASSERT_EQ(TransferConfiguration(request, result, 1), 1) << result;
  EXPECT_EQ(result, "Transfer Succeeded!");

  // The same image, built here, is what the unit holds; its name comes from the sanitised name.
  const std::string expectFolder = Scratch("expected-config");
  std::filesystem::create_directories(expectFolder);
  std::string message;
  // This function reports success as 0, unlike the transfer calls, which return 1.
  ASSERT_EQ(BuildUnitImageFromStrings(message, expectFolder, kPlatform, false, GoldenConfig(), "AP2", "10.213.1.50", "",
                                      "", 0, "", "Lab", kServer1, ReadOverrideKey()),
            0)
      << message;
  const std::string name = "Vardent_Lab_10.213.1.10.img";
  EXPECT_EQ(ReadBytes(Stored(kServer1, name)), ReadBytes(expectFolder + "/" + name));
  // The result returned above is already known, but the owner's lines arrive as events, so the
  // loop has to run before they can be read.
  ASSERT_TRUE(RunUntil([&] { return !owner.lines.empty() && owner.lines.back().find("Download Configuration") != std::string::npos; }));
  EXPECT_NE(owner.lines.back().find("02:5A:05:00:00:02 (Lab AP/2) - Download Configuration Update - Transfer Succeeded!"),
            std::string::npos)
      << owner.lines.back();
  // The private folder the image was built in is gone.
  for (const auto& entry : std::filesystem::directory_iterator(Env("TMPDIR"))) {
    EXPECT_EQ(entry.path().filename().string().rfind("wmxqv-transfer-", 0), std::string::npos) << entry.path();
  }
}

TEST_F(FtpTransferTest, FirmwareAndOverrideTransfers) {
  CAccessPoint& unit = Unit("ap3", kServer2, 3);
  COwner owner;
  const std::string firmware = MakeBinaryFile("combo.cmb", 200 * 1024 + 3);
  // No result text comes back from this call; the outcome is the return value and the lines sent
  // to the owner.
  EXPECT_EQ(UpdateFirmware(&unit, firmware, m_Password, &owner), 1);
  EXPECT_EQ(ReadBytes(Stored(kServer2, "combo.cmb")), ReadBytes(firmware));

  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = &owner;
  request.m_Password = m_Password;
  // Channel is left out here, and the expected image below is built with an empty channel to
  // match.
  request.m_Flags = kTransferNameOverride | kTransferPowerOverride;
  request.m_Name = "renamed";
  request.m_TxPower = "14";
  std::string result;
  EXPECT_EQ(TransferOverrides(request, result), 1) << result;
  const std::string expectFolder = Scratch("expected-override");
  std::filesystem::create_directories(expectFolder);
  std::string message;
  // The file is named after the unit's present name, ap3, while "renamed" is only content. Naming
  // it after the new name would look for a file the server never got.
  ASSERT_TRUE(
      CreateOverrideImage(message, kPlatform, expectFolder + "/apfiletmp_ap3.img", "renamed", "", "14", 0, ReadOverrideKey()));
  EXPECT_EQ(ReadBytes(Stored(kServer2, "apfiletmp_ap3.img")), ReadBytes(expectFolder + "/apfiletmp_ap3.img"));

  ASSERT_TRUE(RunUntil([&] { return owner.lines.size() >= 7; }));
  // The firmware transfer ran to its end before the override transfer began, so the second and
  // third lines belong to it.
  EXPECT_NE(owner.lines[1].find(" - Transfer Succeeded!"), std::string::npos) << owner.lines[1];
  EXPECT_NE(owner.lines[2].find("Completed Firmware Update on AP ap3"), std::string::npos) << owner.lines[2];
}

TEST_F(FtpTransferTest, UnitErrorsAreFailures) {
  COwner owner;
  ConfigTransferRequest request;
  request.m_Unit = &Unit("u426", kFail426, 4);
  request.m_Owner = &owner;
  request.m_Password = m_Password;
  request.m_ConfigFile = GoldenConfig();
  request.m_IpAddress = "10.213.1.51";
  std::string result;
  EXPECT_EQ(TransferConfiguration(request, result, 1), 0);
  // The server's 426 reply is passed on behind a fixed introduction, which keeps the unit's own
  // words for the user.
  EXPECT_EQ(result, "Device returned Error : 426 Failure writing network stream.");

  CAccessPoint& silent = Unit("u150", kClose150, 5);
  // The call itself says only 0. The reason, a time-out after the unit broke off following its
  // 150, can be seen solely in the owner's lines, so the test waits for one that names this unit.
  EXPECT_EQ(UpdateFirmware(&silent, MakeBinaryFile("fw150.cmb", 1000), m_Password, &owner), 0);
  ASSERT_TRUE(RunUntil([&] {
    return std::any_of(owner.lines.begin(), owner.lines.end(),
                       [](const std::string& l) { return l.find("(u150) - FTP returned Error : Image Transfer Timeout") != std::string::npos; });
  }));
}

TEST_F(FtpTransferTest, PoolRunsQueuedItemsAndPostsTheirResults) {
  COwner owner;
  CAccessPoint& good1 = Unit("pool1", kServer1, 6);
  CAccessPoint& good2 = Unit("pool2", kServer2, 7);
  CAccessPoint& bad = Unit("pool3", kFail426, 8);
  CAccessPoint& refused = Unit("pool4", kRefuse, 9);
  // The pool has to be running before anything is queued.
  ASSERT_EQ(InitTransferPool(kTransferThreadsMaxDefault, kTransferThreadsMinDefault), 1);
  ConfigTransferRequest config;
  config.m_Unit = &good1;
  config.m_Owner = &owner;
  config.m_Password = m_Password;
  config.m_ConfigFile = GoldenConfig();
  config.m_IpAddress = "10.213.1.52";
  // Each item holds its unit, as device management's do.
  std::string refusal;
  config.m_Claim = ClaimUnitTransfer(good1, "Device Management", refusal);
  EXPECT_EQ(QueueConfigTransfer(config, 1), 1);
  EXPECT_EQ(QueueFirmwareUpdate(&good2, MakeBinaryFile("pool.cmb", 50000), m_Password, &owner,
                                ClaimUnitTransfer(good2, "Device Management", refusal)),
            1);
  ConfigTransferRequest overrides;
  overrides.m_Unit = &bad;
  overrides.m_Owner = &owner;
  overrides.m_Password = m_Password;
  overrides.m_Flags = kTransferNameOverride;
  overrides.m_Name = "x";
  overrides.m_Claim = ClaimUnitTransfer(bad, "Device Management", refusal);
  // A 1 means only that the item was accepted: this unit fails later, and its failure arrives as
  // an event.
  EXPECT_EQ(QueueOverrideTransfer(overrides), 1);
  // Sends the pool.cmb that the queueing for good2 wrote above, so this call has to stay after
  // that one.
  EXPECT_EQ(QueueFirmwareUpdate(&refused, Scratch("pool.cmb"), m_Password, &owner,
                                ClaimUnitTransfer(refused, "Device Management", refusal)),
            1);
  // The owner waits for its results, then closes the pool (which cancels nothing).
  ASSERT_TRUE(RunUntil([&] { return owner.results.size() == 4; }));
  CloseTransferPool();
  // The items run on several threads and may finish in any order, so each result is judged by its
  // unit and not by its position.
  for (size_t i = 0; i < owner.results.size(); ++i) {
    const bool good = owner.units[i] == &good1 || owner.units[i] == &good2;
    EXPECT_EQ(owner.results[i].first, good ? kTransferDoneEvent : kTransferFailedEvent) << owner.units[i]->GetName();
    // The two firmware items, good2 and refused, share the last branch. A failed transfer must
    // still report its proper kind.
    const int kind = owner.units[i] == &good1 ? kTransferConfiguration
                     : owner.units[i] == &bad ? kTransferOverrides : kTransferFirmwareImage;
    EXPECT_EQ(owner.results[i].second, kind) << owner.units[i]->GetName();
  }
  EXPECT_EQ(ReadBytes(Stored(kServer2, "pool.cmb")), ReadBytes(Scratch("pool.cmb")));
  EXPECT_TRUE(std::filesystem::exists(Stored(kServer1, "Vardent_pool1_10.213.1.10.img")));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Decided before any test or Qt object is created, so a run outside the lab touches no network
  // at all.
  if (Env("WMXQV_LAB_FTP").empty()) {
    std::printf("SKIP: runs only on the PC side of a radio lab (tests/e2e/ftp_transfer.sh)\n");
    return kSkipped;
  }
  // Event delivery through processEvents needs an application object, which therefore lives until
  // all tests have finished.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
