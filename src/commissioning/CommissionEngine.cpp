// The commissioning engine: settings-based and plan-based commissioning of one unit.
#include "commissioning/CommissionEngine.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "commissioning/TempIpSettle.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/IpAssignerIntf.h"
#include "model/UnitOwner.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "network/Network.h"
#include "operations/ConfigUpdate.h"
#include "operations/IpAssigner.h"
#include "operations/TransferEngine.h"
#include "protocol/Requests.h"
#include "ui/AppOptions.h"

namespace {

constexpr uint32_t kControlDelayMs = 500;   // before the start byte, so the unit is ready to take it

constexpr const char* kTextNoTempIp =
    "AutoConfig cannot proceed. We were not able to temporarily assign an IP address for this device!!";
constexpr const char* kTextNoIp =
    "AutoConfig cannot proceed. This unit does not have an IP address you must assign one first!";
constexpr const char* kTextTempIpFailed =
    "We were not able to temporarily assign an IP address for this device. Please check this before proceeding!!";

template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

}  // namespace

std::string UnitMacText(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  return FormatMac(first != nullptr ? first->GetMac().Bytes() : CMacAddr().Bytes());
}

void AskUnitInfoAt(CAccessPoint& unit, const CIpAddr& address) {
  CHostIntf* first = unit.GetFirstInterface();
  IUnitOwner* owner = unit.GetUnitOwner();
  CNetwork* network = owner != nullptr ? owner->GetNetwork() : nullptr;
  if (first == nullptr || network == nullptr) return;
  const std::shared_ptr<CIpInterface> adapter = network->FindListed(first->GetLocalInterface());
  if (!adapter || !adapter->IsOpen()) return;
  const std::vector<uint8_t> request = BuildRequestInfo();
  network->SendToAddress(*adapter, address, request);
}

CCommissionEngine::CCommissionEngine(CAppOptions& options, ICommissionEnv& env, CCommissionLog& log)
    : m_options(options), m_env(env), m_log(log) {}

namespace {

// "name (MAC)" of a unit, as the waiting lines and the windows name it.
std::string UnitLabel(const CAccessPoint& unit) { return unit.GetName() + " (" + UnitMacText(unit) + ")"; }

CMacAddr UnitMac(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  return first != nullptr ? first->GetMac() : CMacAddr();
}

}  // namespace

CCommissionEngine::~CCommissionEngine() {
  // What still runs ends soon; its result reaches nobody (its claim ends as it is handed back).
  for (const Transfer& t : m_transfers) {
    if (t.control) t.control->Cancel();
  }
}

void CCommissionEngine::ForgetUnits() {
  ++m_epoch;
  m_firmwareRounds.clear();
  m_assignments.clear();
  std::deque<Waiting> forgotten;
  forgotten.swap(m_waiting);
  // The transfers end early; their results still come back and are logged. They stay listed until
  // then, so a unit is not started again while its cancelled transfer winds down. A transfer that
  // had ended already keeps its result: the cancel changes nothing there.
  for (const Transfer& t : m_transfers) {
    if (t.control) t.control->Cancel();
  }
  for (Waiting& w : forgotten) {
    if (w.dropped) w.dropped();
  }
  Changed();
}

bool CCommissionEngine::IsTransferring(const CAccessPoint& unit) const {
  return std::any_of(m_transfers.begin(), m_transfers.end(), [&unit](const Transfer& t) { return t.unit.Names(&unit); });
}

bool CCommissionEngine::IsWaiting(const CAccessPoint& unit) const {
  return std::any_of(m_waiting.begin(), m_waiting.end(), [&unit](const Waiting& w) { return w.unit.Names(&unit); });
}

bool CCommissionEngine::IsDialogWaiting(const CAccessPoint& unit) const {
  return std::any_of(m_waiting.begin(), m_waiting.end(),
                     [&unit](const Waiting& w) { return w.dialog && w.unit.Names(&unit); });
}

std::string CCommissionEngine::HolderElsewhere(const CAccessPoint& unit) const {
  // The engine's own transfers hold their units too; those are not "elsewhere".
  if (IsTransferring(unit)) return std::string();
  return UnitTransferHolder(UnitMac(unit));
}

void CCommissionEngine::WatchUntilFree(Waiting& waiting, CAccessPoint& unit) {
  if (!waiting.toldHeld) {
    waiting.toldHeld = true;
    AddLog(UnitLabel(unit) + " waits: it is in a transfer of " + HolderElsewhere(unit) + ".");
  }
  if (waiting.watching) return;
  waiting.watching = true;
  const CMacAddr mac = UnitMac(unit);
  m_env.WhenUnitFree(mac, [this, alive = std::weak_ptr<int>(m_alive), mac] {
    if (alive.expired()) return;
    // Looked at again on the next turn: held again by then, it is watched again.
    for (Waiting& w : m_waiting) {
      const CAccessPoint* u = w.unit.Get();
      if (u != nullptr && UnitMac(*u) == mac) w.watching = false;
    }
    RunWaiting();
  });
}

bool CCommissionEngine::WaitTurn(CAccessPoint& unit, std::function<void(CAccessPoint& unit)> run) {
  if (IsTransferring(unit) || IsWaiting(unit)) return true;
  const bool heldElsewhere = !HolderElsewhere(unit).empty();
  if (m_transfers.empty() && !IsUnitDialogOpen() && !heldElsewhere) return false;
  m_waiting.push_back({CUnitRef(&unit), std::move(run)});
  // Once per waiting unit: what it waits for.
  if (heldElsewhere) {
    WatchUntilFree(m_waiting.back(), unit);
  } else if (!m_transfers.empty()) {
    AddLog(UnitLabel(unit) + " waits for its turn behind " + m_transfers.front().label + ".");
  } else {
    AddLog(UnitLabel(unit) + " waits until the Commissioning Progress dialog is closed.");
  }
  Changed();
  return true;
}

void CCommissionEngine::RunWaiting() {
  while (m_transfers.empty()) {
    bool found = false;
    auto next = m_waiting.begin();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
      CAccessPoint* unit = it->unit.Get();
      if (unit == nullptr) {
        // A unit gone meanwhile (Clear All ends commissioning anyway) is skipped.
        std::function<void()> dropped = std::move(it->dropped);
        it = m_waiting.erase(it);
        if (dropped) dropped();
        continue;
      }
      // While the dialog is open only its own transfer takes a turn; a unit another tool holds
      // waits until it is let go, and the units behind it go on meanwhile.
      if ((it->dialog || !IsUnitDialogOpen()) && HolderElsewhere(*unit).empty()) {
        next = it;
        found = true;
        break;
      }
      if (!HolderElsewhere(*unit).empty()) WatchUntilFree(*it, *unit);
      ++it;
    }
    if (!found) break;
    Waiting turn = std::move(*next);
    m_waiting.erase(next);
    if (CAccessPoint* unit = turn.unit.Get()) turn.run(*unit);
  }
  Changed();
}

void CCommissionEngine::SetChangeListener(const void* key, std::function<void()> changed) {
  if (changed) {
    m_listeners[key] = std::move(changed);
  } else {
    m_listeners.erase(key);
  }
}

void CCommissionEngine::Changed() {
  // A copy: a listener may set or clear listeners.
  const auto listeners = m_listeners;
  for (const auto& [key, changed] : listeners) changed();
}

std::string CCommissionEngine::UnderWayText() const {
  std::string text;
  if (!m_transfers.empty()) text = "Under way: " + m_transfers.front().label;
  if (!m_waiting.empty()) {
    if (!text.empty()) text += "; ";
    text += std::to_string(m_waiting.size()) + (m_waiting.size() == 1 ? " unit waits" : " units wait");
    if (m_transfers.empty() && IsUnitDialogOpen()) text += " until the Commissioning Progress dialog is closed";
  }
  return text;
}

void CCommissionEngine::SetUnitDialogOpen(bool open) {
  m_dialogsOpen = std::max(0, m_dialogsOpen + (open ? 1 : -1));
  if (!open) RunWaiting();
}

CounterTake CCommissionEngine::TakeFrom(const CAutoCfgOptions& base, const std::string& unitName) const {
  CounterTake take;
  take.next = base;
  const uint16_t word = CAutoCfgOptions::FromAppOptions(m_options).m_options;
  if ((word & kAutoCfgKeepConfigName) == 0 && (word & kAutoCfgAutoName) != 0) {
    take.next.m_nameCounter = base.NextNameCounter();
    take.name = m_options.m_AutoCfgBaseName + std::to_string(take.next.m_nameCounter);
    take.nameGiven = true;
  } else if ((word & kAutoCfgKeepConfigName) == 0) {
    take.name = unitName;
  }
  if ((word & kAutoCfgDhcp) == 0) {
    take.next.m_lastIp = base.NextIp();
    take.address = CIpAddr(take.next.m_lastIp).ToString();
    take.addressGiven = true;
  }
  return take;
}

CounterTake CCommissionEngine::ProposeCounters(const std::string& unitName) const {
  CAutoCfgOptions base = CAutoCfgOptions::FromAppOptions(m_options);
  for (const Transfer& t : m_transfers) {
    if (!t.take) continue;
    if (t.take->nameGiven) base.m_nameCounter = t.take->next.m_nameCounter;
    if (t.take->addressGiven) base.m_lastIp = t.take->next.m_lastIp;
  }
  return TakeFrom(base, unitName);
}

void CCommissionEngine::CommitCounters(const CounterTake& take) {
  // Only a unit that took its name and address uses them up.
  if (take.nameGiven) m_options.m_AutoCfgLastNameCnt = take.next.m_nameCounter;
  if (take.addressGiven) m_options.m_AutoCfgLastIp = static_cast<int>(take.next.m_lastIp);
}

bool CCommissionEngine::QueueDialogTransfer(CAccessPoint& unit, DialogStart start, std::function<void()> dropped,
                                            std::string& why) {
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
  // A step the engine had queued for the unit gives way: one transfer reaches the unit.
  const auto before = m_waiting.size();
  std::erase_if(m_waiting, [&unit](const Waiting& w) { return !w.dialog && w.unit.Names(&unit); });
  if (m_waiting.size() != before) {
    AddLog(UnitLabel(unit) + ": the commissioning queued for it gives way to the Commissioning Progress dialog.");
  }
  auto run = [this, start = std::move(start)](CAccessPoint& u) { start(u, TakeFrom(CAutoCfgOptions::FromAppOptions(m_options), u.GetName())); };
  if (m_transfers.empty()) {
    run(unit);
    Changed();
    return true;
  }
  // Ahead of the units the engine has queued.
  const auto firstOwn = std::find_if(m_waiting.begin(), m_waiting.end(), [](const Waiting& w) { return !w.dialog; });
  m_waiting.insert(firstOwn, Waiting{CUnitRef(&unit), std::move(run), true, std::move(dropped)});
  AddLog(UnitLabel(unit) + " waits for its turn behind " + m_transfers.front().label + ".");
  Changed();
  return true;
}

void CCommissionEngine::WithdrawDialogTransfer(const CAccessPoint& unit) {
  std::erase_if(m_waiting, [&unit](const Waiting& w) { return w.dialog && w.unit.Names(&unit); });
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
  auto [control, done] = BeginTransfer(
      unit, claim,
      [this, take, then = std::move(then)](int ok, const std::string& result) {
        if (ok != 0) {
          CommitCounters(take);
          // Settings-based numbering goes on after this unit.
          m_options.m_AutoCfgIpAddress = CIpAddr(take.next.m_lastIp + 1).ToString();
        }
        if (then) then(ok, result);
      },
      take);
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

std::pair<TransferControlPtr, ICommissionEnv::TransferDone> CCommissionEngine::BeginTransfer(
    CAccessPoint& unit, UnitClaimPtr claim, Then then, std::optional<CounterTake> take) {
  const uint64_t id = m_nextTransfer++;
  TransferControlPtr control = m_env.NewControl();
  m_transfers.push_back({id, CUnitRef(&unit), control, claim, UnitLabel(unit), std::move(take)});
  const std::weak_ptr<int> alive = m_alive;
  ICommissionEnv::TransferDone done = [this, alive, id, claim, then = std::move(then)](int ok,
                                                                                       const std::string& result) {
    // The unit is free as its result is in (whoever hears it).
    if (claim) claim->Release();
    if (alive.expired()) return;
    std::erase_if(m_transfers, [id](const Transfer& t) { return t.id == id; });
    // The work's result stands: a transfer that noticed its cancel failed, one the unit confirmed
    // succeeded however late a cancel came.
    if (then) then(ok, result);
    // The next unit's turn.
    RunWaiting();
  };
  Changed();
  return {std::move(control), std::move(done)};
}

void CCommissionEngine::RefuseNoAddress(const std::string& text) {
  // No unit control byte here: the unit cannot be reached to take one.
  m_env.ShowError(text);
  AddLog(text);
}

void CCommissionEngine::Refuse(CAccessPoint& unit, const std::string& text, bool box) {
  if (box) m_env.ShowError(text);
  AddLog(text);
  m_env.SendCommissionControl(unit, kCommissionRefused);
  m_log.WriteCommissionResult(unit, kCommissionRefused, text);
}

void CCommissionEngine::OnStartCommission(CAccessPoint& unit) {
  if (WaitTurn(unit, [this](CAccessPoint& u) { OnStartCommission(u); })) return;
  const uint16_t word = CAutoCfgOptions::FromAppOptions(m_options).m_options;
  const std::string name = unit.GetName();
  const std::string mac = UnitMacText(unit);
  AddLog("---------------");
  AddLog(Fmt("Start Commissioning device (%s - %s)", name.c_str(), mac.c_str()));
  StartTempHostsAtTop(unit);

  if (!unit.HasUsableInterface()) {
    if ((word & kAutoCfgTempIp) != 0) {
      if (StartTempIpAssign(unit, ETempIpKind::kSettings) != 0) return;
      RefuseNoAddress(kTextNoTempIp);
    } else {
      RefuseNoAddress(kTextNoIp);
    }
    m_log.WriteCommissionResult(unit, kCommissionRefused, (word & kAutoCfgTempIp) != 0 ? kTextNoTempIp : kTextNoIp);
    return;
  }

  const bool master = unit.IsMaster();
  const std::string config = master ? m_options.m_AutoCfgConfigFileAp : m_options.m_AutoCfgConfigFile;
  const std::string firmware = master ? m_options.m_AutoCfgFwImageAp : m_options.m_AutoCfgFwImage;
  const uint8_t role = master ? kTransferRoleMaster : kTransferRoleUnit;
  if (config.empty()) {
    Refuse(unit,
           master ? "Commissioning cannot proceed. No Access Point Config has been specified! Please update the settings."
                  : "Commissioning cannot proceed. No Repeater/Client Config has been specified! Please update the "
                    "settings.",
           true);
    return;
  }
  bool firmwareRunning = false;
  if (!firmware.empty()) {
    std::string error;
    std::string version;
    if (m_env.ChkFWFileVer(error, firmware, version) != 0) {
      Refuse(unit, "Commissioning cannot proceed. F/W file specified has a bad header", true);
      return;
    }
    firmwareRunning = version == unit.m_imageVer;
  }
  {
    std::string error;
    uint32_t version = 0;
    if (m_env.ChkConfigFileVer(error, config, version) != 0) {
      Refuse(unit, "Commissioning cannot proceed. Error parsing Config file - " + error, false);
      return;
    }
    if (version == unit.m_configSignature) {
      Refuse(unit, "Commissioning cannot proceed. Config File same as current", false);
      return;
    }
  }
  const uint16_t defaultsBits = kAutoCfgUserDefaults | kAutoCfgSetUncommissioned | kAutoCfgNameDetection;
  bool firmwareFirst = false;
  if ((word & defaultsBits) != 0 && !unit.SupportsUserDefaults()) {
    const CHostIntf* first = unit.GetFirstInterface();
    const CMacAddr key = first != nullptr ? first->GetMac() : CMacAddr();
    if (firmware.empty() || firmwareRunning || m_firmwareRounds[key] >= kMaxFirmwareFirstRounds) {
      Refuse(unit, "Commissioning cannot proceed. F/W File specified doesn't support Functionality -" +
                       unit.GetSoftwareText(), false);
      return;
    }
    ++m_firmwareRounds[key];
    firmwareFirst = true;
  }

  // The unit is held from here: no other tool starts a transfer to it during the moment below.
  std::string refusal;
  UnitClaimPtr claim = ClaimUnitTransfer(unit, kToolAutoCommissioning, refusal);
  if (!claim) {
    AddLog(refusal);
    return;
  }
  // The start byte goes out a moment before the unit's FTP session, so that the unit is ready to
  // take it. The moment is a timer: the window goes on meanwhile, and the unit counts as under way.
  // The name and address are read from the counters as the unit's turn starts: nothing else starts
  // before its result, so they stand as read until then (and the windows count them as taken).
  std::optional<CounterTake> take;
  if (!firmwareFirst) take = TakeFrom(CAutoCfgOptions::FromAppOptions(m_options), unit.GetName());
  const uint64_t hold = m_nextTransfer++;
  m_transfers.push_back({hold, CUnitRef(&unit), m_env.NewControl(), claim, UnitLabel(unit), take});
  Changed();
  auto start = [this, word, master, config, firmware, role, firmwareRunning, firmwareFirst, take](CAccessPoint& unit,
                                                                                                   UnitClaimPtr claim) {
    m_env.SendControlByte(unit, kControlCommissionStart);

    if (firmwareFirst) {
      AddLog("Must update F/W first before setting Config. Current version is not supported - " + unit.m_imageVer);
      // The wait for the unit's restart starts once the upload is over.
      UpdateFirmwareByFtp(
          unit, m_options.m_AutoCfgPassword, firmware,
          [this, ref = CUnitRef(&unit)] {
            if (CAccessPoint* still = ref.Get()) SetUnitTimer(*still, kTimerFirmwareWait, kFirmwareWaitMs);
          },
          claim);
      return;
    }

    ConfigTransferRequest request;
    request.m_Unit = &unit;
    request.m_Flags = word;
    request.m_Password = m_options.m_AutoCfgPassword;
    request.m_ConfigFile = config;
    if (firmwareRunning) {
      AddLog("F/W File specified is already running on this unit - " + unit.m_imageVer + "!");
      request.m_Flags &= static_cast<uint16_t>(~(master ? kAutoCfgFirmwareAps : kAutoCfgFirmwareClients));
    } else {
      request.m_FirmwareFile = firmware;
    }
    if (unit.SupportsChannelOverride()) {
      request.m_Channel = std::to_string(m_options.m_AutoCfgDsChannel);
    } else {
      request.m_Flags &= static_cast<uint16_t>(~kAutoCfgChannelOverride);
    }
    request.m_Name = take->name;
    request.m_IpAddress = take->address;
    if ((word & kAutoCfgUserDefaults) != 0) request.m_OverrideFlags |= 2;
    if ((word & kAutoCfgSetUncommissioned) != 0) request.m_OverrideFlags |= 4;
    if ((word & kAutoCfgNameDetection) != 0) request.m_OverrideFlags |= 8;
    request.m_Role = role;
    request.m_Claim = claim;

    auto [control, done] = BeginTransfer(
        unit, claim,
        [this, take = *take](int ok, const std::string&) {
          if (ok != 0) CommitCounters(take);
        },
        take);
    m_env.StartTransfer(request, control, std::move(done));
  };
  m_env.After(kControlDelayMs, [this, alive = std::weak_ptr<int>(m_alive), hold, ref = CUnitRef(&unit), start] {
    if (alive.expired()) return;
    const auto held = std::find_if(m_transfers.begin(), m_transfers.end(), [hold](const Transfer& t) { return t.id == hold; });
    const bool cancelled = held == m_transfers.end() || (held->control && held->control->IsCancelled());
    UnitClaimPtr claim = held != m_transfers.end() ? held->claim : nullptr;
    if (held != m_transfers.end()) m_transfers.erase(held);
    CAccessPoint* unit = ref.Get();
    // Switched off, or the unit gone, during the moment: nothing went out, nothing starts.
    if (unit != nullptr && !cancelled && claim) {
      start(*unit, claim);
    } else if (claim) {
      claim->Release();
    }
    RunWaiting();
  });
}

void CCommissionEngine::OnCsvCommission(CAccessPoint& unit) {
  if (WaitTurn(unit, [this](CAccessPoint& u) { OnCsvCommission(u); })) return;
  const CHostIntf* first = unit.GetFirstInterface();
  const std::optional<AutoCfgCsvRow> row = first != nullptr ? m_env.FindPlanRow(first->GetMac()) : std::nullopt;
  StartTempHostsAtTop(unit);
  const std::string name = unit.GetName();
  const std::string mac = UnitMacText(unit);
  if (unit.HasUsableInterface()) {
    // The plan may have been reloaded since the unit was matched: a row that went is no row.
    const std::string unable = Fmt("Unable to configure Uncommissioned device (%s - %s)", name.c_str(), mac.c_str());
    if (!row || CommissionFromCsvRow(unit, *row, [this, unable] { AddLog(unable); }) == 0) AddLog(unable);
    return;
  }
  if ((CAutoCfgOptions::FromAppOptions(m_options).m_options & kAutoCfgTempIp) != 0) {
    if (StartTempIpAssign(unit, ETempIpKind::kCsv) == 0) RefuseNoAddress(kTextNoTempIp);
  } else {
    RefuseNoAddress(kTextNoIp);
  }
}

int CCommissionEngine::CommissionFromCsvRow(CAccessPoint& unit, const AutoCfgCsvRow& row,
                                            std::function<void()> failed) {
  const uint16_t word = CAutoCfgOptions::FromAppOptions(m_options).m_options;
  const bool apRow = row.mode == kPlanModeAccessPoint;
  std::string config = row.configFile;
  if (config.empty()) config = apRow ? m_options.m_AutoCfgConfigFileAp : m_options.m_AutoCfgConfigFile;
  std::string firmware = row.fwFile;
  bool firmwareIncluded = !firmware.empty();
  if (firmware.empty()) {
    if (apRow && (word & kAutoCfgFirmwareAps) != 0) {
      firmware = m_options.m_AutoCfgFwImageAp;
      firmwareIncluded = true;
    } else if (!apRow && (word & kAutoCfgFirmwareClients) != 0) {
      firmware = m_options.m_AutoCfgFwImage;
      firmwareIncluded = true;
    }
  }
  if (!unit.HasUsableInterface()) return 1;
  if (IsTransferring(unit)) return 1;  // its commissioning is under way

  ConfigTransferRequest request;
  request.m_Unit = &unit;
  if (row.dhcp) request.m_Flags |= kTransferDhcp;
  if (firmwareIncluded) request.m_Flags |= apRow ? kTransferFirmwareMaster : kTransferFirmware;
  if (!row.channel.empty()) request.m_Flags |= kTransferChannelOverride;
  request.m_Password = m_options.m_AutoCfgPassword;
  request.m_Name = row.name;
  request.m_ConfigFile = config;
  request.m_FirmwareFile = firmware;
  request.m_IpAddress = row.ip;
  request.m_Channel = row.channel;
  request.m_Role = static_cast<uint8_t>(row.mode);
  m_options.m_AutoCfgMode = static_cast<uint8_t>(row.mode);
  std::string refusal;
  request.m_Claim = ClaimUnitTransfer(unit, kToolAutoCommissioning, refusal);
  if (!request.m_Claim) {
    AddLog(refusal);
    return 0;
  }
  auto [control, done] = BeginTransfer(unit, request.m_Claim, [failed = std::move(failed)](int ok, const std::string&) {
    if (ok == 0 && failed) failed();
  });
  m_env.StartTransfer(request, control, std::move(done));
  return 1;
}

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
      [this, alive, id, host, timer](bool sent) {
        if (alive.expired()) return;
        const auto found = std::find_if(m_assignments.begin(), m_assignments.end(),
                                        [id](const Assignment& a) { return a.id == id; });
        if (found == m_assignments.end()) return;
        CAccessPoint* still = found->unit.Get();
        if (still == nullptr) return;
        if (sent) found->address = m_env.HostAddress(*still, host);
        SetUnitTimer(*still, timer, kTempIpPollMs);
      });
  return 1;
}

uint32_t CCommissionEngine::TempHostTop(CAccessPoint& unit) {
  const int64_t count = m_env.AdapterAddressCount(unit);
  if (count == 0) return 0;  // closed: nothing to count in; the assignment fails anyway
  if (count < 0 || count - 2 < static_cast<int64_t>(kLowestTempHost)) {
    m_env.ReportError(kErrMaskUnusable);
    return 0;
  }
  return static_cast<uint32_t>(count - 2);
}

void CCommissionEngine::StartTempHostsAtTop(CAccessPoint& unit) {
  if (CTempHostCounter* hosts = m_env.TempHosts()) {
    hosts->StartAtTopWhenUnset([this, &unit] { return TempHostTop(unit); });
  }
}

uint32_t CCommissionEngine::NextTempHostIndex(CAccessPoint& unit) {
  CTempHostCounter* hosts = m_env.TempHosts();
  return hosts != nullptr ? hosts->Next([this, &unit] { return TempHostTop(unit); }) : 0;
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

void CCommissionEngine::UpdateFirmwareByFtp(CAccessPoint& unit, const std::string& password,
                                            const std::string& firmware, std::function<void()> then,
                                            UnitClaimPtr claim) {
  if (password.empty()) {
    if (claim) claim->Release();
    if (then) then();
    return;
  }
  if (!claim) {
    std::string refusal;
    claim = ClaimUnitTransfer(unit, kToolAutoCommissioning, refusal);
    if (!claim) {
      AddLog(refusal);
      if (then) then();
      return;
    }
  }
  const std::string name = unit.GetName();
  AddLog("Updating firmware on AP " + name + " IP " + unit.GetIp().ToString());
  auto [control, done] =
      BeginTransfer(unit, claim, [this, name, then = std::move(then)](int ok, const std::string& result) {
        if (ok == 1) {
          AddLog(result);
        } else {
          AddLog("FTP returned Error : " + result);
        }
        AddLog("Completed Firmware Update on AP " + name + "\r\n");
        if (then) then();
      });
  m_env.StartUpload(unit, firmware, password, claim, control, std::move(done));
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
