// Units with scan rows, a clock the test sets and a host that keeps what the engine logs and asks,
// for the detection engine's tests.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "foreignap/DetectionLog.h"
#include "foreignap/ForeignApEngine.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/ScanEntry.h"

namespace fap_test {

inline CMacAddr Mac(uint8_t a, uint8_t b) {
  const uint8_t bytes[CMacAddr::kSize] = {0x00, 0x1b, 0x2c, 0x3d, a, b};
  return CMacAddr(bytes);
}

// 2026-12-14 12:00:00 UTC: the tests run with the local time zone set to UTC.
constexpr int64_t kNoon = 1797249600;

inline void UseUtc() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

// The file size limit stands for a disk that fills: writes past it fail (with EFBIG) until it is
// raised again, as a disk that has room again.
class CFileSizeLimit {
 public:
  CFileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &m_Saved);
    m_OldHandler = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~CFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_Saved);
    ::signal(SIGXFSZ, m_OldHandler);
  }
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
  bool Set(rlim_t bytes) {
    struct rlimit limit = m_Saved;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  bool Lift() { return ::setrlimit(RLIMIT_FSIZE, &m_Saved) == 0; }

 private:
  struct rlimit m_Saved {};
  void (*m_OldHandler)(int) = nullptr;
};

struct SRow {
  CMacAddr bssid;
  int8_t rssi = -60;
  uint8_t channel = 36;
  std::string ssid = "plant";
  uint32_t entryTimer = 0;
  uint8_t hops = 0;
};

class CFakeHost : public IForeignApHost {
 public:
  int64_t Now() const override { return m_Now; }
  std::vector<CAccessPoint*> DocumentUnits() override { return m_Units; }
  CMacAddr UnitMac(const CAccessPoint& unit) override {
    return unit.GetFirstInterface() != nullptr ? unit.GetFirstInterface()->GetMac() : CMacAddr();
  }
  bool RequestScanList(CAccessPoint& unit) override {
    m_Requested.push_back(&unit);
    return true;
  }
  void LogEvent(int eventId, const CTreeEntry& entry) override {
    m_Events.emplace_back(eventId, entry.m_Bssid);
    m_Lines.push_back(FormatEventLine(eventId, entry, m_Now));
  }

  int64_t m_Now = kNoon;
  std::vector<CAccessPoint*> m_Units;
  std::vector<CAccessPoint*> m_Requested;
  std::vector<std::pair<int, CMacAddr>> m_Events;
  std::vector<std::string> m_Lines;
};

// A document with radio units; rows are given per unit, stamped with the host's clock.
class CLab {
 public:
  CLab() { UseUtc(); }

  CAccessPoint* AddUnit(const std::string& name, const CMacAddr& mac, uint8_t mode = kModeMaster,
                        uint32_t ip = 0x0A000001) {
    auto* unit = new CAccessPoint();
    unit->SetName(name);
    unit->SetKind(kUnitVardent);
    unit->m_mode = mode;
    CHostIntf* intf = m_Doc.FindHostIntf(mac, true);
    intf->SetIp(CIpAddr(ip));
    unit->AddInterface(intf);
    m_Doc.AddAccessPoint(unit);
    m_Host.m_Units.push_back(unit);
    return unit;
  }

  void SetRows(CAccessPoint* unit, const std::vector<SRow>& rows) {
    unit->m_scanTable.Clear();
    for (const SRow& r : rows) {
      ScanRecord record{};
      std::memcpy(record.data() + kScanBssidOffset, r.bssid.Bytes(), CMacAddr::kSize);
      for (int i = 0; i < 4; ++i) record[kScanEntryTimerOffset + i] = static_cast<uint8_t>(r.entryTimer >> (8 * i));
      record[kScanChannelOffset] = r.channel;
      record[kScanRssiOffset] = static_cast<uint8_t>(r.rssi);
      std::memcpy(record.data() + kScanNameOffset, r.ssid.data(), std::min<size_t>(r.ssid.size(), 32));
      record[kScanNameLengthOffset] = static_cast<uint8_t>(std::min<size_t>(r.ssid.size(), 32));
      record[kScanHopCountOffset] = r.hops;
      unit->m_scanTable.AddRecord(record)->SetScanTime(m_Host.m_Now);
    }
  }

  CLumoraDoc m_Doc;
  CFakeHost m_Host;
};

}  // namespace fap_test
