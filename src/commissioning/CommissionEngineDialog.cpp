// The commissioning engine and the per-unit commissioning dialog: the dialog's transfers take their
// turn here, and the counters give each unit its name and address as its transfer starts.
#include "commissioning/CommissionEngine.h"

#include <algorithm>
#include <utility>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "commissioning/CommissionEngineParts.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/AddressCheck.h"
#include "operations/UnitNameCheck.h"
#include "ui/AppOptions.h"

using namespace commission_engine;

namespace {

constexpr uint32_t kLastAddress = 0xFFFFFFFFu;
constexpr const char* kNewBase = " Please set a new base IP address in the settings.";

// Why settings-based numbering cannot hand out the address after `last`: none follows
// 255.255.255.255, the next one leaves the subnet of the base address (`baseText`) under `mask`,
// or no unit can use it (the subnet's broadcast address, a multicast address, ...). Empty when it can.
// A `mask` of 0.0.0.0 (no subnet known) judges the address without a subnet and no end of one.
std::string NumberingProblem(uint32_t last, const std::string& baseText, const CIpAddr& mask) {
  if (last == kLastAddress) {
    return std::string("Commissioning cannot proceed. The IP addresses are used up: none follows 255.255.255.255.") +
           kNewBase;
  }
  const CIpAddr next(last + 1);
  const bool subnetKnown = CheckUnitNetmask(mask).IsOk();
  CIpAddr base;
  if (subnetKnown && ParseTypedIpv4(baseText, base) &&
      (base.ToHostOrder() & mask.ToHostOrder()) != (next.ToHostOrder() & mask.ToHostOrder())) {
    return "Commissioning cannot proceed. The IP addresses of the subnet " + SubnetText(base, mask) +
           " from the base address " + base.ToString() + " are used up: the next one, " + next.ToString() +
           ", lies outside it." + kNewBase;
  }
  const AddressVerdict host = CheckUnitHost(next, subnetKnown ? mask : CIpAddr(), "next IP address");
  if (host.IsOk()) return std::string();
  const uint32_t hostBits = ~mask.ToHostOrder();
  if (subnetKnown && (next.ToHostOrder() & hostBits) == hostBits) {
    return "Commissioning cannot proceed. The IP addresses of the subnet " + SubnetText(next, mask) +
           " are used up: the next one, " + next.ToString() + ", is its broadcast address." + kNewBase;
  }
  return "Commissioning cannot proceed. " + host.reason + kNewBase;
}

// The name of the lost unit that holds `address` (the first, as the list has them).
std::string LostHolderOf(uint32_t address, const std::vector<AddressHolder>& holders) {
  for (const AddressHolder& holder : holders) {
    if (holder.lost && holder.address == CIpAddr(address)) return holder.who;
  }
  return "a unit";
}

}  // namespace

void CCommissionEngine::SetUnitDialogOpen(bool open) {
  m_dialogsOpen = std::max(0, m_dialogsOpen + (open ? 1 : -1));
  if (!open) RunWaiting();
}

CounterTake CCommissionEngine::TakeFrom(const CAutoCfgOptions& base, const CAccessPoint& unit) const {
  const std::string unitName = unit.GetName();
  CounterTake take;
  take.next = base;
  const uint16_t word = CAutoCfgOptions::FromAppOptions(m_options).m_options;
  if ((word & kAutoCfgKeepConfigName) == 0 && (word & kAutoCfgAutoName) != 0) {
    take.next.m_nameCounter = base.NextNameCounter();
    take.name = m_options.m_AutoCfgBaseName + std::to_string(take.next.m_nameCounter);
    take.nameGiven = true;
    // A longer base name or a higher number must not reach the unit cut.
    if (const std::string problem = UnitNameProblem(take.name, "generated unit name"); !problem.empty()) {
      take.nameRefusal = "Commissioning cannot proceed. " + problem + " Please set another base name in the settings.";
    }
  } else if ((word & kAutoCfgKeepConfigName) == 0) {
    take.name = unitName;
  }
  if ((word & kAutoCfgDhcp) == 0) {
    // One subnet for every unit: the one the PC's adapter makes of the base address. A unit's own
    // netmask says nothing of the subnet its configuration moves it to.
    const CIpAddr mask = NumberingMask();
    const CHostIntf* first = unit.GetFirstInterface();
    const CMacAddr mac = first != nullptr ? first->GetMac() : CMacAddr();
    const std::vector<AddressHolder> holders = KnownUnitAddresses(unit);
    uint32_t last = base.m_lastIp;
    take.addressGiven = true;
    // Each pass goes one address further, past an address held only by lost units: the addresses
    // held are finitely many, and 255.255.255.255 ends the numbering.
    for (;;) {
      take.refusal = NumberingProblem(last, m_options.m_AutoCfgIpAddress, mask);
      take.next.m_lastIp = last + 1;
      take.address = CIpAddr(take.next.m_lastIp).ToString();
      if (!take.refusal.empty()) break;
      // A unit on the network holds the next address already (one of an earlier run, or Last IP set
      // back): two hosts would share it.
      const AddressVerdict held = CheckAddressHeld(CIpAddr(take.next.m_lastIp), mac, holders, "next IP address");
      if (held.IsRefused()) take.refusal = "Commissioning cannot proceed. " + held.reason + kNewBase;
      if (!held.IsWarning()) break;
      take.skipped.push_back("The next IP address " + take.address + " is held by " +
                             LostHolderOf(take.next.m_lastIp, holders) + ", which the list shows as lost: skipped.");
      last = take.next.m_lastIp;
    }
  }
  return take;
}

CIpAddr CCommissionEngine::NumberingMask() const {
  CIpAddr base;
  if (!ParseTypedIpv4(m_options.m_AutoCfgIpAddress, base)) return CIpAddr();
  for (const auto& [address, mask] : m_env.OpenAdapters()) {
    const uint32_t m = mask.ToHostOrder();
    if (CheckUnitNetmask(mask).IsOk() && (address.ToHostOrder() & m) == (base.ToHostOrder() & m)) return mask;
  }
  return CIpAddr();
}

CounterTake CCommissionEngine::ProposeCounters(const CAccessPoint& unit) const {
  CAutoCfgOptions base = CAutoCfgOptions::FromAppOptions(m_options);
  std::vector<const CCommissionEngine*> engines = {this};
  for (const CCommissionEngine* e : Others()) engines.push_back(e);
  for (const CCommissionEngine* e : engines) {
    for (const Transfer& t : e->m_transfers) {
      if (!t.take) continue;
      if (t.take->nameGiven) base.m_nameCounter = t.take->next.m_nameCounter;
      if (t.take->addressGiven) base.m_lastIp = t.take->next.m_lastIp;
    }
  }
  return TakeFrom(base, unit);
}

void CCommissionEngine::CommitCounters(const CounterTake& take, bool movesBase) {
  // Only a unit that took its name and address uses them up.
  if (take.addressGiven) {
    for (const std::string& line : take.skipped) AddLog(line);
  }
  if (take.nameGiven) m_options.m_AutoCfgLastNameCnt = take.next.m_nameCounter;
  if (take.addressGiven) m_options.m_AutoCfgLastIp = static_cast<int>(take.next.m_lastIp);
  // Settings-based numbering goes on after a unit of the per-unit dialog.
  if (movesBase) m_options.m_AutoCfgIpAddress = CIpAddr(take.next.m_lastIp + 1).ToString();
  if (!take.nameGiven && !take.addressGiven && !movesBase) return;
  // In the profile at once: a program that is killed must not hand them out again at its next start.
  if (SaveAutoCfgCounters(m_options)) {
    m_countersUnsaved = false;
    return;
  }
  const std::string text = Fmt("Unable to save the commissioning counters to the profile (name counter %d, last "
                               "address %s): a restart of the program could hand them out again.",
                               m_options.m_AutoCfgLastNameCnt,
                               CIpAddr(static_cast<uint32_t>(m_options.m_AutoCfgLastIp)).ToString().c_str());
  LOG_PRINTF(LogFlags(kLogError, kAreaApp), "%s\n", text.c_str());
  // Told once until a save works again; a retired engine's window is gone (the program log has it).
  if (m_countersUnsaved || m_retired) return;
  m_countersUnsaved = true;
  AddLog(text);
  m_env.ShowError(text);
}

bool CCommissionEngine::QueueDialogTransfer(CAccessPoint& unit, DialogStart start, std::function<void()> dropped,
                                            std::string& why) {
  if (m_retired) {
    why = "Auto Commissioning was switched off.";
    return false;
  }
  // Held already (this engine's transfer, or another tool's): refused, the holder named.
  if (UnitClaimPtr probe = ClaimUnitTransfer(unit, kToolCommissioningProgress, why)) {
    probe->Release();
  } else {
    return false;
  }
  if (IsDialogWaiting(unit)) {
    why = UnitLabel(unit) + " waits for its turn already.";
    return false;
  }
  auto run = [this, start = std::move(start)](CAccessPoint& u) {
    // A step the engine had queued for the unit gives way as the dialog's transfer starts: one
    // transfer reaches the unit. Until then the step keeps its place, so a dialog transfer
    // withdrawn while it waits leaves the unit queued as it asked.
    const auto before = m_waiting.size();
    EraseWaiting([&u](const Waiting& w) { return !w.dialog && w.unit.Names(&u); });
    if (m_waiting.size() != before) {
      AddLog(UnitLabel(u) + ": the commissioning queued for it gives way to the Commissioning Progress dialog.");
    }
    start(u, TakeFrom(CAutoCfgOptions::FromAppOptions(m_options), u));
  };
  if (m_transfers.empty() && !OtherInFlight()) {
    run(unit);
    Changed();
    return true;
  }
  // Ahead of the units the engine has queued.
  const auto firstOwn = std::find_if(m_waiting.begin(), m_waiting.end(), [](const Waiting& w) { return !w.dialog; });
  NoteWaiting(*m_waiting.insert(firstOwn, Waiting{CUnitRef(&unit), std::move(run), true, std::move(dropped)}), +1);
  AddLog(UnitLabel(unit) + " waits for its turn behind " + UnderWayLabel() + ".");
  Changed();
  return true;
}

void CCommissionEngine::WithdrawDialogTransfer(const CAccessPoint& unit) {
  // The unit's own step, if it had one, is still queued in its place.
  EraseWaiting([&unit](const Waiting& w) { return w.dialog && w.unit.Names(&unit); });
  Changed();
}

TransferControlPtr CCommissionEngine::StartDialogTransfer(CAccessPoint& unit, ConfigTransferRequest request,
                                                          const CounterTake& take, Then then) {
  std::string refusal;
  UnitClaimPtr claim = ClaimUnitTransfer(unit, kToolCommissioningProgress, refusal);
  if (!claim) {
    if (then) then(0, refusal);
    return nullptr;
  }
  auto [control, done] = BeginTransfer(unit, claim, std::move(then), take, /*movesBase=*/true);
  request.m_Claim = claim;
  m_env.StartTransfer(request, control, std::move(done));
  return control;
}

TransferControlPtr CCommissionEngine::StartDialogUpload(CAccessPoint& unit, const std::string& path,
                                                        const std::string& password, Then then) {
  std::string refusal;
  UnitClaimPtr claim = ClaimUnitTransfer(unit, kToolCommissioningProgress, refusal);
  if (!claim) {
    if (then) then(0, refusal);
    return nullptr;
  }
  auto [control, done] = BeginTransfer(unit, claim, std::move(then));
  m_env.StartUpload(unit, path, password, claim, control, std::move(done));
  return control;
}
