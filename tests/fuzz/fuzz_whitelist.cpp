// Fuzz target: a foreign-AP whitelist file ("WhiteList.xml") as the detection engine meets it: loaded
// at start-up and imported by the user, linked to the access points two scanning units hear, shown
// in the tree's rows and the detection log's lines, then written and read back. What the engine
// writes must read back as the same entries.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "foreignap/DetectionLog.h"
#include "foreignap/ForeignApEngine.h"
#include "foreignap/TreeRows.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/ScanEntry.h"
#include "support/FakeUnitModelHost.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

constexpr int64_t kNoon = 1797249600;  // 2026-12-14 12:00:00 UTC

class CFapHost : public IForeignApHost {
 public:
  int64_t Now() const override { return kNoon; }
  std::vector<CAccessPoint*> DocumentUnits() override { return units; }
  CMacAddr UnitMac(const CAccessPoint& unit) override {
    return unit.GetFirstInterface() != nullptr ? unit.GetFirstInterface()->GetMac() : CMacAddr();
  }
  bool RequestScanList(CAccessPoint&) override { return true; }
  void LogEvent(int eventId, const CTreeEntry& entry) override {
    const std::string line = FormatEventLine(eventId, entry, kNoon);
    Check(line.find('\n') == std::string::npos || line.find('"') != std::string::npos);
  }
  std::vector<CAccessPoint*> units;
};

struct SFixture {
  std::string folder;
  CFakeUnitModelHost owner;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  CFapHost host;
};

CMacAddr Mac(uint8_t a, uint8_t b) {
  const uint8_t bytes[CMacAddr::kSize] = {0x00, 0x1b, 0x2c, 0x3d, a, b};
  return CMacAddr(bytes);
}

void AddRow(CAccessPoint& unit, const CMacAddr& bssid, uint8_t channel, const std::string& ssid, int8_t rssi,
            uint8_t hops) {
  ScanRecord record{};
  std::memcpy(record.data() + kScanBssidOffset, bssid.Bytes(), CMacAddr::kSize);
  record[kScanChannelOffset] = channel;
  record[kScanRssiOffset] = static_cast<uint8_t>(rssi);
  std::memcpy(record.data() + kScanNameOffset, ssid.data(), std::min<size_t>(ssid.size(), 32));
  record[kScanNameLengthOffset] = static_cast<uint8_t>(std::min<size_t>(ssid.size(), 32));
  record[kScanHopCountOffset] = hops;
  unit.m_scanTable.AddRecord(record)->SetScanTime(kNoon);
}

// Two masters that hear three access points (the whitelist tests' and one of the two units).
SFixture& Fixture() {
  static SFixture* fixture = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    auto* f = new SFixture;
    f->folder = fuzz_scratch::MakeFolder("whitelist");
    for (uint8_t n = 1; n <= 2; ++n) {
      auto unit = std::make_unique<CAccessPoint>();
      unit->SetUnitOwner(&f->owner);
      unit->SetName("mast" + std::to_string(n));
      unit->SetKind(kUnitVardent);
      unit->m_mode = 6;
      CHostIntf* intf = f->owner.Intf(Mac(0x07, n));
      intf->SetIp(CIpAddr(0x0A000000u | n));
      unit->AddInterface(intf);
      f->host.units.push_back(unit.get());
      f->units.push_back(std::move(unit));
    }
    AddRow(*f->units[0], Mac(0xAB, 0x01), 11, "plant", -60, 0);
    AddRow(*f->units[0], Mac(0x07, 0x02), 36, "vardent", -50, 1);
    AddRow(*f->units[1], Mac(0xAB, 0x01), 11, "plant", -40, 0);
    AddRow(*f->units[1], Mac(0xAB, 0x03), 6, "far, away", 0, 0);
    return f;
  }();
  return *fixture;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool SameEntry(const CWLentry& a, const CWLentry& b) {
  return a.m_Bssid == b.m_Bssid && a.m_AddTime == b.m_AddTime && a.m_Ssid == b.m_Ssid && a.m_Channel == b.m_Channel &&
         a.m_IsVardent == b.m_IsVardent;
}

void ShowRows(const CForeignApEngine& engine) {
  std::vector<const CTreeEntry*> selected;
  for (const auto& entry : engine.Whitelist()) {
    Check(WhitelistRowTexts(*entry, engine.LastPassTime(), kNoon).size() == kTreeColumnCount);
    (void)WhitelistRowColour(*entry, kNoon);
    selected.push_back(entry.get());
  }
  for (const auto& entry : engine.Detected()) {
    Check(ApRowTexts(*entry, engine.LastPassTime(), kNoon).size() == kTreeColumnCount);
    selected.push_back(entry.get());
  }
  for (size_t i = 0; i + 1 < selected.size(); ++i) {
    for (int column = 0; column < kTreeColumnCount; ++column) {
      (void)CompareEntries(selected[i], selected[i + 1], column, column % 2 == 0);
    }
  }
  (void)MenuEnableBits(selected, kNoon);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SFixture& f = Fixture();
  const std::string path = f.folder + "/WhiteList.xml";
  const std::string saved = f.folder + "/saved.xml";
  WriteFile(path, data, size);

  // The start-up load, which writes a missing or empty list out at once.
  {
    CForeignApEngine engine(f.host);
    engine.Options().m_Options = kForApMastersScan;
    const int loaded = engine.LoadWhitelist(path);
    Check(loaded >= -1);
    Check(loaded == -1 || static_cast<size_t>(loaded) == engine.Whitelist().size());
    // A file that could not be read is never written over.
    if (loaded == -1) Check(engine.SaveWhitelist(path) == -1);
  }

  // The user's import over a list of one entry, with detection and links.
  CForeignApEngine engine(f.host);
  engine.Options().m_Options = kForApMastersScan;
  engine.SelectScanningUnits();
  engine.RunDetection();
  const size_t detected = engine.Detected().size();
  engine.AddToWhitelist(engine.Detected().front().get());
  WriteFile(path, data, size);
  if (engine.ImportWhitelist(path) != EWhitelistRead::kRead) {
    Check(engine.Whitelist().size() == 1);
    return 0;
  }
  // A pass classes its entries afresh; the link that follows marks the listed ones.
  engine.RunDetection();
  engine.LinkWhitelist();
  Check(engine.Detected().size() == detected);
  for (const auto& entry : engine.Detected()) {
    const bool listed = std::any_of(engine.Whitelist().begin(), engine.Whitelist().end(),
                                    [&](const auto& wl) { return wl->m_Bssid == entry->m_Bssid; });
    Check(entry->IsWhitelisted() == listed);
  }
  ShowRows(engine);

  // What is written reads back the same.
  Check(engine.SaveWhitelist(saved) == static_cast<int>(engine.Whitelist().size()));
  CForeignApEngine reread(f.host);
  Check(reread.LoadWhitelist(saved) == static_cast<int>(engine.Whitelist().size()));
  for (size_t i = 0; i < engine.Whitelist().size(); ++i) {
    Check(SameEntry(*engine.Whitelist()[i], *reread.Whitelist()[i]));
  }

  // Accepting what is heard and removing entries keep the marks in step.
  for (const auto& entry : engine.Whitelist()) {
    if (entry->IsModified()) engine.AcceptModified(entry.get());
  }
  engine.RemoveWhitelistEntries(Mac(0xAB, 0x01));
  Check(!engine.Detected().empty());
  for (const auto& entry : engine.Detected()) {
    if (entry->m_Bssid == Mac(0xAB, 0x01)) Check(!entry->IsWhitelisted());
  }
  ShowRows(engine);
  return 0;
}
