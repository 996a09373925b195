// The per-unit update engine: a small state table run on the user-interface thread.
#include "commissioning/UnitUpdate.h"

#include <cstdio>

#include "commissioning/PlanRowChecks.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"

namespace {

// For the upload steps, Step sets the following state before it runs the work. While an upload is
// queued, the state thus names what the next Continue runs, not what is under way.
enum EState : int {
  kStateFinished = 0,
  kStateStart = 1,
  kStateFirmware = 2,
  kStateConfig = 3,
  kStateUserDefaults = 4,
  kStateAddressCheck = 5,
  kStateFinishing = 6,
};

constexpr const char* kOverridesUnsupported = "These settings are not supported for the current F/W";
constexpr const char* kUserDefaultsUnsupported = "The User Default Config is not supported for the current F/W";

std::string MacText(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  return first != nullptr ? FormatMac(first->GetMac().Bytes()) : FormatMac(CMacAddr().Bytes());
}

// Cuts the text at 1023 characters. Arguments go straight to snprintf, so a std::string must be
// passed as c_str().
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

// The limit plus one in upper-case hexadecimal: 0 (No Limit) gives "1", 20 gives "15" and 254
// gives "FF".
std::string CUnitUpdate::TxPowerText(int txPower) { return Printf("%X", static_cast<unsigned>(txPower + 1)); }

// Translates the record's two flags into the transfer's own bits on top of the base value: both
// set add 0x0C. Other record bits are dropped.
uint8_t CUnitUpdate::UserDefaultsFlagsByte(uint8_t recordFlags) {
  uint8_t flags = kUserDfltImageBase;
  if (recordFlags & kUserDfltChanged) flags |= 0x04;
  if (recordFlags & kUserDfltLearnName) flags |= 0x08;
  return flags;
}

// Copies the unit's update flags once; the uploads clear bits in this copy and leave the unit's
// own alone. It must run before Start, which sets neither the flags nor the pending transfer.
void CUnitUpdate::Init(CAccessPoint* unit) {
  m_Unit = CUnitRef(unit);
  m_Flags = unit != nullptr ? unit->m_deviceMgmtMatch : 0;
  m_State = kStateFinished;
  m_PendingTransfer = 0;
}

// Step can pass through several states in this one call, so the result may already be final, for
// instance a failure found by Analyse. `text` is written only on failure. The owner is kept as a
// plain pointer and must outlive the update.
int CUnitUpdate::Start(const std::string& password, const MgmtPlanRecordPtr& record, IUnitUpdateOwner* owner,
                       std::string& text) {
  m_Owner = owner;
  m_Record = record;
  m_Password = password;
  m_ResultCode = kCodeNone;
  m_ResultText.clear();
  m_State = kStateStart;
  Step();
  return GetResult(text);
}

int CUnitUpdate::Continue(std::string& text) {
  Step();
  return GetResult(text);
}

int CUnitUpdate::GetResult(std::string& text) {
  // Unfinished with a transfer queued is kWaiting; with none, as when the first step is held up
  // for an address, it is kRunning.
  if (m_State != kStateFinished) return m_PendingTransfer != 0 ? kWaiting : kRunning;
  if (m_ResultCode == kCodeNone) return kSucceeded;
  text = m_ResultText;
  LogFailureLimit();
  return kFailed;
}

// Jumps straight to the finishing state, so the uploads still due are skipped. The caller learns
// of the failure from the next GetResult.
void CUnitUpdate::OnDownloadFailed() {
  if (CAccessPoint* unit = Unit()) ++unit->m_mgmtFailures;
  LogFailureLimit();
  m_State = kStateFinishing;
  m_ResultCode = kCodeConfigFailed;
  m_ResultText = "Download Failed";
  Step();
}

void CUnitUpdate::Step() {
  // The last two states need no unit and are left out, so a failure already recorded keeps its own
  // reason. Fail changes the state, and the switch below then finishes in the same call.
  if (m_State != kStateFinished && m_State != kStateFinishing && Unit() == nullptr) {
    // Nothing more can reach a unit that is no longer listed.
    Fail(kCodeUnitGone, "The device is no longer listed");
  }
  switch (m_State) {
    case kStateFinished:
      if (m_ResultCode == kCodeNone) LogUnit("Completed all Updates!!");
      break;
    case kStateStart:
      m_State = kStateFirmware;
      // Analyse replaces the state just set with firmware, config or, on a failure, finishing; the
      // Step after it runs that at once.
      Analyse();
      Step();
      break;
    case kStateFirmware:
      m_State = kStateConfig;
      UploadFirmware();
      break;
    case kStateConfig:
      m_State = kStateUserDefaults;
      UploadConfig();
      break;
    case kStateUserDefaults:
      m_State = kStateFinishing;
      UploadUserDefaults();
      break;
    // The state stays as it is here, so a unit still waiting for its address comes back to this
    // check at the next Continue.
    case kStateAddressCheck:
      CheckAddress();
      break;
    case kStateFinishing:
      m_State = kStateFinished;
      Finish();
      break;
    default:
      LogUnit(Printf("Device Mgmt : error unknown state %d", m_State));
      m_State = kStateFinished;
      break;
  }
}

void CUnitUpdate::Analyse() {
  m_ResultCode = kCodeNone;
  LogUnit("Analysing Updates");
  const CAccessPoint& unit = *Unit();
  // Firmware without a config file goes on its own. With one, both travel in a single transfer
  // from UploadConfig, unless a check below puts the firmware first. Example: firmware, config and
  // channel for a unit without override support send the firmware alone, then the config with the
  // channel.
  bool firmwareFirst = (m_Flags & kUpdateFirmware) && !(m_Flags & kUpdateConfig);
  const bool wantsFirmware = (m_Flags & kUpdateFirmware) != 0;
  // The running firmware cannot take the overrides. Without new firmware in this update that is a
  // failure; with it, the firmware goes first.
  if (!firmwareFirst && (m_Flags & (kUpdateChannel | kUpdateTxPower)) && !unit.SupportsOverrides()) {
    if (!wantsFirmware) {
      Fail(kCodeSettingsUnsupported, kOverridesUnsupported);
      return;
    }
    firmwareFirst = true;
  }
  // A missing record counts as no flags. Only the changed and learn-name flags need the unit's
  // support; user defaults without them pass the check below.
  const uint8_t recordFlags = m_Record ? m_Record->userDefaultFlags : 0;
  if (!firmwareFirst && (m_Flags & kUpdateUserDefaults) && (recordFlags & (kUserDfltChanged | kUserDfltLearnName)) &&
      !unit.SupportsUserDefaults()) {
    if (!wantsFirmware) {
      Fail(kCodeUserDefaultsUnsupported, kUserDefaultsUnsupported);
      return;
    }
    firmwareFirst = true;
  }
  // Starting at config skips UploadFirmware. A firmware flag still set then goes out with the
  // config file.
  m_State = firmwareFirst ? kStateFirmware : kStateConfig;
}

void CUnitUpdate::UploadFirmware() {
  if (!(m_Flags & kUpdateFirmware)) {
    Step();
    return;
  }
  CAccessPoint& unit = *Unit();
  // Comes before any flag is cleared, so the step can run again in full once the unit has an
  // address.
  if (LacksAddress(unit)) return;
  LogUnit("Uploading FW file - " + m_Record->fwFile);
  if (!m_Owner->QueueFirmware(unit, m_Record->fwFile, m_Password)) {
    QueueFailed(unit, kCodeFirmwareFailed, "Upload F/W failed (" + MacText(unit) + ")");
    return;
  }
  m_PendingTransfer = 1;
  // Cleared only once queued, which also keeps UploadConfig from including the same firmware
  // again.
  m_Flags &= static_cast<uint16_t>(~kUpdateFirmware);
}

ConfigTransferRequest CUnitUpdate::BaseRequest() const {
  ConfigTransferRequest request;
  request.m_Unit = Unit();
  if (m_Record->dhcp) request.m_Flags |= kTransferDhcp;
  request.m_Password = m_Password;
  // A row without a name sends the unit's current name.
  request.m_Name = m_Record->name.empty() ? Unit()->GetName() : m_Record->name;
  request.m_IpAddress = m_Record->ip;
  request.m_OverrideFlags = 0;
  request.m_Role = static_cast<uint8_t>(m_Record->mode);
  return request;
}

void CUnitUpdate::LogTxPower(int txPower) {
  if (txPower == 0) {
    LogUnit("     tx power limit - No Limit");
  } else {
    LogUnit(Printf("     tx power limit - %d", txPower));
  }
}

void CUnitUpdate::PutChannel(ConfigTransferRequest& request) {
  request.m_Flags |= kTransferChannelOverride;
  request.m_Channel = m_Record->channel;
  LogUnit("     channel - " + m_Record->channel);
}

void CUnitUpdate::PutTxPower(ConfigTransferRequest& request) {
  request.m_Flags |= kTransferPowerOverride;
  request.m_TxPower = TxPowerText(m_Record->txPower);
  LogTxPower(m_Record->txPower);
}

void CUnitUpdate::UploadConfig() {
  CAccessPoint& unit = *Unit();
  const MgmtPlanRecord& record = *m_Record;
  ConfigTransferRequest request = BaseRequest();
  // With a config file, channel and tx power follow what the record holds, not their own update
  // flags: a channel in the row goes along even when kUpdateChannel is clear.
  if (m_Flags & kUpdateConfig) {
    if (record.txPower != kMgmtTxPowerNotSet) PutTxPower(request);
    if (!record.channel.empty()) PutChannel(request);
    if (LacksAddress(unit)) return;
    // The name is judged only when the row has one, the address only when the row is static.
    if (RefusesRecordValues(unit, !record.name.empty(), !record.dhcp)) return;
    // Still set only when Analyse did not send the firmware first.
    if (m_Flags & kUpdateFirmware) {
      request.m_Flags |= kTransferFirmware | kTransferFirmwareMaster;
      request.m_FirmwareFile = record.fwFile;
      LogUnit("Including FW file - " + record.fwFile);
    }
    request.m_ConfigFile = record.configFile;
    LogUnit("Uploading Config file - " + record.configFile);
    std::string error;
    if (!m_Owner->QueueConfig(request, error)) {
      QueueFailed(unit, kCodeConfigFailed, "Upload Config failed - " + error);
      return;
    }
    m_PendingTransfer = 1;
    // The one transfer carried all four, so none of them is due any more.
    m_Flags &= static_cast<uint16_t>(~(kUpdateChannel | kUpdateConfig | kUpdateFirmware | kUpdateTxPower));
    return;
  }
  if (m_Flags & (kUpdateChannel | kUpdateTxPower | kUpdateName)) {
    if (m_Flags & kUpdateChannel) PutChannel(request);
    if (m_Flags & kUpdateTxPower) PutTxPower(request);
    if (m_Flags & kUpdateName) {
      request.m_Flags |= kTransferNameOverride;
      // Replaces the name BaseRequest chose with the row's own.
      request.m_Name = record.name;
      LogUnit("     name - " + record.name);
    }
    if (LacksAddress(unit)) return;
    if (RefusesRecordValues(unit, (m_Flags & kUpdateName) != 0, false)) return;
    LogUnit("Uploading Overrides");
    std::string error;
    const bool queued = m_Owner->QueueOverrides(request, error);
    m_Flags &= static_cast<uint16_t>(~(kUpdateChannel | kUpdateTxPower | kUpdateName));
    if (!queued) {
      QueueFailed(unit, kCodeConfigFailed, "Upload Overrides failed - " + error);
      return;
    }
    // The engine waits for the override transfer too: finishing before its result would report
    // success for an upload that may still fail.
    m_PendingTransfer = 1;
    return;
  }
  // Nothing to send: the state already names the user defaults step, which runs in this same call.
  Step();
}

void CUnitUpdate::UploadUserDefaults() {
  if (!(m_Flags & kUpdateUserDefaults)) {
    Step();
    return;
  }
  CAccessPoint& unit = *Unit();
  if (LacksAddress(unit)) return;
  const MgmtPlanRecord& record = *m_Record;
  // Built from scratch rather than by BaseRequest: the row's name, address, channel and tx power
  // stay out, and DHCP is set whatever the row says.
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Flags = kTransferDhcp;
  request.m_Password = m_Password;
  request.m_ConfigFile = record.userDefaultFile;
  // The transfer gets the translated byte, while the log line below shows the record's own flags.
  request.m_OverrideFlags = UserDefaultsFlagsByte(record.userDefaultFlags);
  request.m_Role = static_cast<uint8_t>(record.mode);
  LogUnit(Printf("Uploading User Defaults file - %s, flags - %d", record.userDefaultFile.c_str(),
                 static_cast<int>(record.userDefaultFlags)));
  std::string error;
  if (!m_Owner->QueueConfig(request, error)) {
    QueueFailed(unit, kCodeUserDefaultsFailed, "Upload User Defaults failed - " + error);
    return;
  }
  m_Flags &= static_cast<uint16_t>(~kUpdateUserDefaults);
  m_PendingTransfer = 1;
}

void CUnitUpdate::EnterAddressCheck() {
  // Step has already moved the state on, so this holds the step after the one that lacked the
  // address: kStateConfig means the firmware upload was held up. CheckAddress maps it back by one.
  m_SavedState = m_State;
  m_State = kStateAddressCheck;
  Step();
}

// On true the caller must return at once: the address check has already run and may have repeated
// the step, left the unit waiting or ended the update.
bool CUnitUpdate::LacksAddress(const CAccessPoint& unit) {
  if (unit.HasUsableInterface()) return false;
  EnterAddressCheck();
  return true;
}

// `name` and `address` say which of the row's values are to be judged. On true the failure is
// recorded and the finishing step has run, so the caller just returns. The address is looked at
// only when the name passed, so one problem is reported.
bool CUnitUpdate::RefusesRecordValues(CAccessPoint& unit, bool name, bool address) {
  const MgmtPlanRecord& record = *m_Record;
  // What the unit has already (the record names its own name or address) is not judged.
  std::string problem = name && record.name != unit.GetName() ? plan_check::NameProblem(record.name) : std::string();
  if (problem.empty() && address && record.ip != unit.GetIp().ToString()) {
    problem = plan_check::AddressProblem(record.ip);
  }
  if (problem.empty()) return false;
  // One failure, as an upload that could not be queued: the failure limit ends the automatic tries.
  ++unit.m_mgmtFailures;
  Fail(kCodeRecordRefused, plan_check::RowLine(record.row, MacText(unit), problem, "updated"));
  Step();
  return true;
}

// Counts the failure and runs the finishing step itself, so nothing is left to do for the upload
// that calls it.
void CUnitUpdate::QueueFailed(CAccessPoint& unit, int code, const std::string& line) {
  ++unit.m_mgmtFailures;
  LogUnit(line);
  Fail(code, line);
  Step();
}

void CUnitUpdate::CheckAddress() {
  CAccessPoint& unit = *Unit();
  // With automatic assignment, a non-zero AllocTempIp leaves the state here for the next Continue,
  // and 0 falls through to the failure with kNoTempIp. Without it, the unit fails at once with
  // kAssignFirst.
  if (m_Flags & kUpdateAutoAssign) {
    if (unit.HasUsableInterface()) {
      // The temporary address came: the step that lacked it runs again.
      m_State = m_SavedState == kStateConfig ? kStateFirmware
                : m_SavedState == kStateUserDefaults ? kStateConfig
                                                     : kStateUserDefaults;
      // Runs the held-up upload, whose own address test now passes, so the two do not call each
      // other endlessly.
      Step();
      return;
    }
    // Asked for: the update stays here until a later request finds the unit addressed.
    if (m_Owner->AllocTempIp(unit) != 0) return;
  }
  // Nothing would ever bring the update on (a manual update gets no further request): the unit
  // fails with the reason, and the queue goes on with the next one.
  const char* reason = (m_Flags & kUpdateAutoAssign) ? kNoTempIp : kAssignFirst;
  // Unlike a refused record or a failed queueing, this does not raise the unit's failure count.
  Fail(kCodeNoAddress, reason);
  Step();
}

void CUnitUpdate::Finish() {
  if (m_ResultCode != kCodeNone) {
    LogUnit(m_ResultText);
    // The state is already kStateFinished, so this ends the chain; the completion line is logged
    // only without a failure.
    Step();
  }
}

// Only records the failure: the finishing state still has to run. Callers outside Step and Analyse
// therefore call Step right after it.
void CUnitUpdate::Fail(int code, const std::string& text) {
  m_State = kStateFinishing;
  m_ResultCode = code;
  m_ResultText = text;
}

void CUnitUpdate::LogUnit(const std::string& text) {
  const CAccessPoint* unit = Unit();
  // With the unit gone the line is dropped, so "no longer listed" reaches the caller only through
  // the result text.
  if (m_Owner == nullptr || unit == nullptr) return;
  m_Owner->WriteUpdateLog(" " + MacText(*unit) + " (" + unit->GetName() + ") - " + text);
}

// Logs from the first failure beyond kFailureLimit: if the limit were 2, the third failure would
// be the first to log, and the line would say 3. It only reports and changes no state.
void CUnitUpdate::LogFailureLimit() {
  const CAccessPoint* unit = Unit();
  if (unit == nullptr || unit->m_mgmtFailures <= kFailureLimit) return;
  LogUnit(Printf("Max number of failures reached (%d), this unit will not be reattempted (%s)", kFailureLimit + 1,
                 MacText(*unit).c_str()));
}
