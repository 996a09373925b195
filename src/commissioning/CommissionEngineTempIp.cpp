// The commissioning engine's temporary addresses: a unit without one gets the first free address from
// the document's counter, is polled until it shows it, and its commissioning goes on; the unit timers.
#include "commissioning/CommissionEngine.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "commissioning/CommissionEngineParts.h"
#include "commissioning/TempIpSettle.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/IpAssignerIntf.h"
#include "operations/IpAssigner.h"

using namespace commission_engine;

namespace {

constexpr const char* kTextTempIpFailed =
    "We were not able to temporarily assign an IP address for this device. Please check this before proceeding!!";

}  // namespace

int CCommissionEngine::StartTempIpAssign(CAccessPoint& unit, ETempIpKind kind) {
  std::unique_ptr<IIpAssigner> made = m_env.CreateAssigner(unit);
  if (!made) return 0;
  IIpAssigner* assigner = made.get();
  const uint64_t id = m_nextAssignment++;
  m_assignments.push_back({id, CUnitRef(&unit), std::move(made), CIpAddr(), 0});
  if (!assigner->Init()) return 0;
  const uint32_t host = NextTempHostIndex(unit);
  if (host == 0) return 0;
  // The request goes out once the unit has settled after its restart, on a timer: many units that
  // ask at once hold the window up for none of it. The poll of the unit's address starts then.
  const int timer = kind == ETempIpKind::kSettings ? kTimerTempIpSettings : kTimerTempIpCsv;
  const std::weak_ptr<int> alive = m_alive;
  AssignTempIpAfterSettle(
      [this](uint32_t ms, std::function<void()> run) { m_env.After(ms, std::move(run)); },
      [this, alive, id]() -> IIpAssigner* {
        if (alive.expired()) return nullptr;
        // Forgotten meanwhile (switched off, the units gone) or the unit gone: nothing is sent.
        const auto found = std::find_if(m_assignments.begin(), m_assignments.end(),
                                        [id](const Assignment& a) { return a.id == id; });
        return found != m_assignments.end() && found->unit.Get() != nullptr ? found->assigner.get() : nullptr;
      },
      static_cast<int>(host),
      // A host number in use is passed over for the next one of the same counter, in this request.
      [this, ref = CUnitRef(&unit)]() -> int {
        CAccessPoint* still = ref.Get();
        return still != nullptr ? static_cast<int>(NextTempHostIndex(*still)) : 0;
      },
      [this, alive, id, timer](bool sent) {
        if (alive.expired()) return;
        const auto found = std::find_if(m_assignments.begin(), m_assignments.end(),
                                        [id](const Assignment& a) { return a.id == id; });
        if (found == m_assignments.end()) return;
        CAccessPoint* still = found->unit.Get();
        if (still == nullptr) return;
        // The unit is asked at the address that went out, which need not be the first number drawn.
        if (sent) found->address = found->assigner->AssignedAddress();
        SetUnitTimer(*still, timer, kTempIpPollMs);
      });
  return 1;
}

uint32_t CCommissionEngine::TempHostTop(CAccessPoint& unit, bool hostAsked) {
  const int64_t count = m_env.AdapterAddressCount(unit);
  if (count == 0) return 0;  // closed: nothing to count in; the assignment fails anyway
  if (count < 0) {
    m_env.ReportError(kErrMaskUnusable);
    return 0;
  }
  // A /31 has no host number to give: told when a unit needs one, not when a step only starts the
  // counter for units that may never need one.
  if (count - 2 < 1) {
    if (hostAsked) m_env.ReportError(kErrMaskUnusable);
    return 0;
  }
  return static_cast<uint32_t>(count - 2);
}

void CCommissionEngine::StartTempHostsAtTop(CAccessPoint& unit) {
  if (CTempHostCounter* hosts = m_env.TempHosts()) {
    hosts->StartAtTopWhenUnset([this, &unit] { return TempHostTop(unit, false); });
  }
}

uint32_t CCommissionEngine::NextTempHostIndex(CAccessPoint& unit) {
  CTempHostCounter* hosts = m_env.TempHosts();
  return hosts != nullptr ? hosts->Next([this, &unit] { return TempHostTop(unit, true); }) : 0;
}

bool CCommissionEngine::SetUnitTimer(CAccessPoint& unit, int base, uint32_t milliseconds) {
  const int index = m_env.IndexOfUnit(&unit);
  if (index < 0 || index >= kUnitTimerSpan) return false;
  m_env.StartTimer(base + index, milliseconds);
  return true;
}

CAccessPoint* CCommissionEngine::DecodeUnitTimer(int id, int& base) {
  for (int b : {kTimerTempIpSettings, kTimerFirmwareWait, kTimerTempIpCsv}) {
    if (id >= b && id < b + kUnitTimerSpan) {
      base = b;
      return m_env.UnitAt(id - b);
    }
  }
  base = 0;
  return nullptr;
}

void CCommissionEngine::PollAssignment(CAccessPoint& unit, int base, int id) {
  auto found = std::find_if(m_assignments.rbegin(), m_assignments.rend(),
                            [&unit](const Assignment& a) { return a.unit.Names(&unit); });
  if (found == m_assignments.rend()) {
    // Its assignment ended (commissioning was switched off): nothing is left to poll for.
    m_env.KillTimer(id);
    return;
  }
  const int state = found->assigner->CheckTemporaryIp();
  const bool sent = found->address != CIpAddr();
  ++found->polls;
  // Done when the unit reports the address it was given; the assigner's own short wait does not
  // end the assignment while the unit may still be taking the address.
  const bool shown = state == kTempIpShown || (sent && unit.GetIp() == found->address);
  const bool failed = state == kTempIpAdapterClosed || (!sent && state == kTempIpTimedOut) ||
                      found->polls * kTempIpPollMs >= kTempIpWaitMs;
  if (!shown && !failed) {
    if (sent && (found->polls * kTempIpPollMs) % kTempIpAskEveryMs == 0) m_env.AskInfoAt(unit, found->address);
    return;
  }
  m_env.KillTimer(id);
  m_assignments.erase(std::next(found).base());
  if (!shown) {
    AddLog(kTextTempIpFailed);
    return;
  }
  // Commissioning goes on a moment later, on a timer; not when it was switched off meanwhile.
  m_env.After(kTempIpShownMs, [this, alive = std::weak_ptr<int>(m_alive), epoch = m_epoch, ref = CUnitRef(&unit),
                               base] {
    if (alive.expired() || epoch != m_epoch) return;
    if (CAccessPoint* still = ref.Get()) ProceedAfterTempIp(*still, base);
  });
}

void CCommissionEngine::ProceedAfterTempIp(CAccessPoint& unit, int base) {
  const std::string ip = unit.GetIp().ToString();
  const std::string mac = UnitMacText(unit);
  if (base == kTimerTempIpSettings) {
    AddLog(Fmt("Proceed to Commission Unit (%s) - %s", ip.c_str(), mac.c_str()));
    OnStartCommission(unit);
    return;
  }
  AddLog(Fmt("Proceed to CSV File based Commissioning (%s) - %s", ip.c_str(), mac.c_str()));
  CsvAfterTempIp(unit);
}

void CCommissionEngine::CsvAfterTempIp(CAccessPoint& unit) {
  if (WaitTurn(unit, [this](CAccessPoint& u) { CsvAfterTempIp(u); })) return;
  const std::string ip = unit.GetIp().ToString();
  const std::string mac = UnitMacText(unit);
  const CHostIntf* first = unit.GetFirstInterface();
  const std::optional<AutoCfgCsvRow> row = first != nullptr ? m_env.FindPlanRow(first->GetMac()) : std::nullopt;
  const std::string unable = Fmt("Unable to Commission unit with csv record (%s) - %s", ip.c_str(), mac.c_str());
  if (!row || CommissionFromCsvRow(unit, *row, [this, unable] { AddLog(unable); }) == 0) AddLog(unable);
}

void CCommissionEngine::OnTimer(int id) {
  if (id == kTimerActiveState) {
    m_env.TellActiveState();
    m_env.KillTimer(id);
    return;
  }
  int base = 0;
  CAccessPoint* unit = DecodeUnitTimer(id, base);
  if (unit == nullptr) return;
  if (base == kTimerFirmwareWait) {
    unit->m_commissionRequested = 0;
    m_env.KillTimer(id);
    return;
  }
  PollAssignment(*unit, base, id);
}
