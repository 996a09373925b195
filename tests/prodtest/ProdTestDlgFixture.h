// The production test window's fixture: three units (master, unit under test, reference) in a
// folder of the test's own, their device record and calibration, and the window opened offscreen.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Base/RtfText.h"
#include "Common/System/OptionEntry.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/AddrEntry.h"
#include "model/HostIntf.h"
#include "platform/Profile.h"
#include "prodtest/AddNoteDlg.h"
#include "prodtest/ProdDeviceDlg.h"
#include "prodtest/ProdHistory.h"
#include "prodtest/ProdTestDlg.h"
#include "prodtest/ProdTestTool.h"
#include "prodtest/ProdThroughputDlg.h"
#include "support/FakeUnitModelHost.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "views/ViewsTestSupport.h"

namespace prod_test_fixture {

namespace fs = std::filesystem;

// Sets up a bench on which the production test window can run without radios, dialogs or the
// user's own settings. SetUp makes a temporary folder, points the profile and options there,
// replaces message boxes and the file picker with recorders, and adds three units to a fake host.
// A test then seeds a device record and a calibration as it needs, and only afterwards calls Open,
// because the window looks for both while it opens. Window and test share one options object, so
// changes by either are seen by the other.
constexpr const char* kProduct = "WMX2-QVKB-A";
const CMacAddr kMasterMac(std::array<uint8_t, 6>{0x02, 0x5a, 0x00, 0x00, 0x00, 0x01}.data());
const CMacAddr kUutMac(std::array<uint8_t, 6>{0x02, 0x5a, 0x00, 0x00, 0x00, 0x02}.data());
const CMacAddr kRefMac(std::array<uint8_t, 6>{0x02, 0x5a, 0x00, 0x00, 0x00, 0x03}.data());
// Both spellings must stay in step with kUutMac: the dotted one begins the names of the unit's
// files, the colon one stands inside the record.
constexpr const char* kUutDotted = "02.5a.00.00.00.02";
constexpr const char* kUutColon = "02:5A:00:00:00:02";

// Runs a nested event loop instead of sleeping, so timers, child process signals and queued calls
// are handled during the wait.
inline void Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. Waiting through Pause lets the events arrive that make it true.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Pause(10);
  }
  return true;
}

// A file that is missing reads as an empty string, the same as an empty file.
inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stand-in iperf3 that takes its time over the server check, so a run stays under way.
inline fs::path SlowIperf(const fs::path& dir) {
  const fs::path slow = dir / "slow iperf3";
  // The temporary stream closes the script at the end of the statement, before it is run. With
  // exec the sleep takes over the shell's process, so killing the child leaves no sleep behind.
  std::ofstream(slow) << "#!/bin/sh\nexec sleep 30\n";
  ::chmod(slow.c_str(), 0755);
  return slow;
}

class ProdTestDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp fills in the X's in place. The blanks make every path in
    // the tests contain spaces.
    char pattern[] = "/tmp/prodtest dlg XXXXXX";
    dir = ::mkdtemp(pattern);
    fs::create_directories(dir / "records");
    fs::create_directories(dir / "common");
    ::setenv("WMXQV_COMMON_APPDATA", (dir / "common").c_str(), 1);
    // The application's profile, where the calibration and the options are saved.
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    platform::SetProfileRegistryKey("Vardent Technology");
    platform::SetProfileAppName("Wavimorph QV Zurazuz");
    // A real box would wait for an answer that never comes. The recorder captures the fixture, so
    // TearDown has to take it out again.
    SetAppMessageBox([this](const std::string& text, const std::string&, EBoxIcon icon) {
      boxes.push_back(text);
      icons.push_back(icon);
    });
    // The picker returns whatever pick holds when it is called, so a test sets it just before the
    // command.
    SetProdFilePicker([this](QWidget*, const std::string&, const std::string&, const std::string&) { return pick; });
    options.m_RecordDir = (dir / "records").string();
    options.m_Iperf3ServerAddr = "127.0.0.1";
    options.m_Iperf3Dir = "/usr/bin/iperf3";
    options.m_Iperf3Options = "-t15 -w250k";
    // A value unlike the 1000 the window polls with, so that tests can tell whether it was put
    // back.
    options.m_ScanTimeout = 60000;
    options.m_CalData.fill(0);
    master = AddUnit("master", kMasterMac, kModeMaster, 0x0a000001);
    uut = AddUnit("WMX2Repeater", kUutMac, kModeRepeater, 0x0a000002);
    reference = AddUnit("reference", kRefMac, kModeRepeater, 0x0a000003);
  }
  void TearDown() override {
    // The window goes first, while the units it points to still exist.
    dialog.reset();
    units.clear();
    SetAppMessageBox(nullptr);
    SetProdFilePicker(nullptr);
    fs::remove_all(dir);
  }
  CAccessPoint* AddUnit(const std::string& name, const CMacAddr& mac, uint8_t mode, uint32_t ip) {
    // Each unit has its own allocation, so the returned pointer stays valid when the vector grows.
    units.push_back(std::make_unique<CAccessPoint>());
    CAccessPoint& unit = *units.back();
    unit.SetUnitOwner(&host);
    CHostIntf* intf = host.Intf(mac);
    // An ip of 0 leaves the unit without an address, which the window refuses.
    if (ip != 0) intf->SetIp(CIpAddr(ip));
    unit.AddInterface(intf);
    unit.SetKind(kUnitVardent);
    unit.SetName(name);
    unit.m_mode = mode;
    unit.m_channel = 6;
    // The unit list shows this as -40.
    unit.m_rssi = 60;
    // Must equal the product in the seeded record, or the window ends with an error.
    unit.m_product = kProduct;
    // The host gets a plain pointer; the unit belongs to the units vector.
    host.units.push_back(&unit);
    return &unit;
  }
  // An address-table row of `reader` about `seen`.
  void AddEntry(CAccessPoint* reader, const CMacAddr& seen, uint8_t noise, uint8_t a) {
    auto* entry = new CAddrEntry(reader);
    entry->AttachInterface(seen);
    // Signed levels are kept as bytes: -41 is stored as 215 and shown as -41 again. Callers
    // convert the noise value the same way.
    entry->m_tlv15 = static_cast<uint8_t>(-41);
    entry->m_tlv16 = noise;
    entry->m_tlv59 = a;
    entry->m_tlv60 = 51;
    entry->m_tlv61 = 52;
    TableRowAddRef(entry);
    reader->m_addrTable.Insert(entry);
  }
  // The number at the end of the file name is the last test run: 100 makes the next Start run 101.
  // The folder must exist, since the stream does not create it.
  void SeedRecord(const fs::path& folder, const std::string& name, const std::string& mac = kUutColon,
                  const std::string& product = kProduct) {
    std::ofstream(folder / name) << "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, "
                                    "Rework Notes\n"
                                 << mac << ", CPU-77, RAD-88, B, " << product << ", 0, none\n";
  }
  // The stored calibration, made with `masterMac` and the reference for the default channel list.
  void SeedCalibration(const CMacAddr& masterMac, unsigned channels = ProdTestSettings{}.numChannels) {
    ProdCalibrationBlock block;
    std::copy(masterMac.Bytes(), masterMac.Bytes() + 6, block.masterMac.begin());
    std::copy(kRefMac.Bytes(), kRefMac.Bytes() + 6, block.referenceMac.begin());
    const ProdTestSettings defaults;
    block.numChannels = static_cast<int32_t>(channels);
    // Channels come from the default settings, because a calibration for another list or count
    // does not enable Start.
    for (unsigned i = 0; i < channels; ++i) block.channels[i].channel = defaults.channels[i];
    block.time = 1700000000;
    const auto bytes = block.Encode();
    std::copy(bytes.begin(), bytes.end(), options.m_CalData.begin());
  }
  std::vector<CAccessPoint*> Three() const { return {master, uut, reference}; }
  // An empty selection means all three units. A refused window still exists, with opened false, so
  // its state can be checked. When called again, the new window is built before the old one is
  // destroyed, so tests reset dialog first.
  CProdTestDlg& Open(std::vector<CAccessPoint*> selected = {}) {
    dialog = std::make_unique<CProdTestDlg>(selected.empty() ? Three() : selected, nullptr, &options);
    opened = dialog->OnInitDialog();
    return *dialog;
  }
  bool Logged(const std::string& text) const { return dialog->GetLogText().find(text) != std::string::npos; }
  // The row must exist, so tests check the row count before reading cells.
  std::string Cell(int row, int column) const {
    return dialog->GetUnitList()->topLevelItem(row)->text(column).toStdString();
  }

  fs::path dir;
  std::string pick;
  std::vector<std::string> boxes;
  std::vector<EBoxIcon> icons;  // of every box, never cleared
  CAppOptions options;
  CFakeUnitModelHost host;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  CAccessPoint* master = nullptr;
  CAccessPoint* uut = nullptr;
  CAccessPoint* reference = nullptr;
  // Declared after the options, host and units it uses, so that it is also destroyed before them.
  std::unique_ptr<CProdTestDlg> dialog;
  bool opened = false;
};

}  // namespace prod_test_fixture
