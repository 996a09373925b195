// The commissioning engine: settings-based and plan-based commissioning of one unit, its firmware
// upload, and the engine's start and end.
#include "commissioning/CommissionEngine.h"

#include <algorithm>
#include <utility>

#include "commissioning/CommissionEngineParts.h"
#include "commissioning/PlanRowChecks.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/IpAssignerIntf.h"
#include "model/UnitOwner.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "network/Network.h"
#include "operations/ConfigUpdate.h"
#include "operations/TransferEngine.h"
#include "protocol/Requests.h"
#include "ui/AppOptions.h"

using namespace commission_engine;

namespace {

constexpr uint32_t kControlDelayMs = 500;   // before the start byte, so the unit is ready to take it

constexpr const char* kTextNoTempIp =
    "AutoConfig cannot proceed. We were not able to temporarily assign an IP address for this device!!";
constexpr const char* kTextNoIp =
    "AutoConfig cannot proceed. This unit does not have an IP address you must assign one first!";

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
    : m_options(options), m_env(env), m_log(log) {
  LiveEngines().push_back(this);
}

CCommissionEngine::~CCommissionEngine() {
  std::erase(LiveEngines(), this);
  // What still runs ends soon; its result reaches nobody (its claim ends as it is handed back).
  for (const Transfer& t : m_transfers) {
    if (t.control) t.control->Cancel();
  }
}

void CCommissionEngine::Retire(std::shared_ptr<CCommissionEngine> engine) {
  if (!engine) return;
  CCommissionEngine& e = *engine;
  e.m_retired = true;
  e.m_listeners.clear();
  // A unit in the moment before its start byte has been sent nothing: it is let go (the moment's
  // timer goes with the window).
  std::erase_if(e.m_transfers, [](const Transfer& t) {
    if (t.running) return false;
    if (t.claim) t.claim->Release();
    return true;
  });
  // The rest as when commissioning is switched off: what still runs ends soon, and a result that
  // comes all the same (the unit had confirmed its image) is applied to the counters.
  e.ForgetUnits();
  e.WakeOthers();
  if (!e.m_transfers.empty()) RetiredEngines().push_back(std::move(engine));
}

void CCommissionEngine::ForgetUnits() {
  ++m_epoch;
  m_counterRefusalTold.clear();
  m_firmwareRounds.clear();
  m_assignments.clear();
  std::deque<Waiting> forgotten;
  forgotten.swap(m_waiting);
  m_waitingByUnit.clear();
  m_unitsWaiting = 0;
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

  // The name and address are read from the counters as the unit's turn starts: nothing else starts
  // before its result, so they stand as read until then (and the windows count them as taken).
  std::optional<CounterTake> take;
  if (!firmwareFirst) {
    take = TakeFrom(CAutoCfgOptions::FromAppOptions(m_options), unit);
    if (const std::string& why = !take->nameRefusal.empty() ? take->nameRefusal : take->refusal; !why.empty()) {
      // Each unit is refused and logged; the box comes once for the same refusal of the counters.
      const bool box = why != m_counterRefusalTold;
      m_counterRefusalTold = why;
      Refuse(unit, why, box);
      return;
    }
    // The counters give again: their next refusal, even the same text as before, is a new one.
    m_counterRefusalTold.clear();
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

    auto [control, done] = BeginTransfer(unit, claim, nullptr, take);
    m_env.StartTransfer(request, control, std::move(done));
  };
  m_env.After(kControlDelayMs, [this, alive = std::weak_ptr<int>(m_alive), hold, ref = CUnitRef(&unit), start] {
    if (alive.expired() || m_retired) return;  // retiring let the unit go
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
  if (const std::string problem = RowValueProblem(unit, row); !problem.empty()) {
    // The unit stays uncommissioned: it is not asked for again until commissioning starts anew.
    AddLog(plan_check::RowLine(row.row, UnitMacText(unit), problem, "commissioned"));
    return 0;
  }
  if (firmwareIncluded) {
    // The file the row names now (a row or the settings may name a folder or another file): nothing
    // is sent on a bad image.
    std::string error;
    std::string version;
    if (m_env.ChkFWFileVer(error, firmware, version) != 0) {
      while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
      AddLog("Commissioning cannot proceed. F/W file specified has a bad header (" + firmware + "): " + error);
      return 0;
    }
  }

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

std::string CCommissionEngine::RowValueProblem(CAccessPoint& unit, const AutoCfgCsvRow& row) {
  // The settings' own configuration passed its check at Enable; the row's is checked as it goes.
  if (!row.configFile.empty()) {
    std::string error;
    uint32_t version = 0;
    if (m_env.ChkConfigFileVer(error, row.configFile, version) != 0) {
      while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
      return "ConfigFile \"" + row.configFile + "\" is no configuration image: " + error;
    }
  }
  // What the unit has already (the row names its own name or address) is not judged.
  if (row.name != unit.GetName()) {
    if (const std::string problem = plan_check::NameProblem(row.name); !problem.empty()) return problem;
  }
  if (row.dhcp || row.ip == unit.GetIp().ToString()) return std::string();
  return plan_check::AddressProblem(row.ip);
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
        AddLog(FirmwareUpdateEndLine(name, ok == 1));
        if (then) then();
      });
  m_env.StartUpload(unit, firmware, password, claim, control, std::move(done));
}
