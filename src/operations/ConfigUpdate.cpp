#include "operations/ConfigUpdate.h"

#include <QObject>

#include <algorithm>
#include <cstdio>

#include "imaging/ImageBuilders.h"
#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/UnitNameCheck.h"
#include "ui/OperationKinds.h"

namespace {

constexpr SoftwareVersion kDhcpReportingSoftware = {0x05, 0x62, 0, 0, 0, 0};

std::string Format(const char* format, const std::string& a, const std::string& b, const std::string& c) {
  char text[512];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
  return text;
}

}  // namespace

std::string ConfigImageProblem(const std::string& path, uint32_t& mode) {
  std::string message;
  uint32_t checkedMode = 0;
  uint32_t platform = 0;
  const int result = ChkConfigFile(message, path, checkedMode, platform);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  switch (result) {
    case kCheckOk:
      mode = checkedMode;
      return std::string();
    case kCheckOpenFailed:
      return "The \"Config image\" file cannot be read: " + message + ". Nothing was sent.";
    case kCheckShortRead:
      return "The \"Config image\" file " + path +
             " is too short to be a configuration image (it has no complete header), so nothing was sent. "
             "Choose a configuration file exported from a unit.";
    default:
      return "The \"Config image\" file " + path +
             " is not a configuration image (its header fails the check), so nothing was sent. Choose a "
             "configuration file exported from a unit.";
  }
}

std::string MaintainChannelProblem(const CAccessPoint& unit, uint32_t channel) {
  const std::string why = unit.ChannelRefusal(channel);
  return why.empty() ? why : "The \"Maintain channel\" " + why + ".";
}

std::string UpdateNameProblem(const CAccessPoint& unit, const std::string& name) {
  if (name == unit.GetName()) return std::string();  // the unit's own
  return UnitNameProblem(name);
}

namespace {

CMacAddr UnitMac(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  return first != nullptr ? first->GetMac() : CMacAddr();
}

// The rules for the address itself and the holders among `others`; with `holdersNow`, also what
// the units the program knows, this PC, the gateway and the ARP cache say of it now.
void CheckAddress(const CAccessPoint& unit, const CIpAddr& address, std::span<const AddressHolder> others,
                  bool holdersNow, AddressReport& report) {
  if (address == unit.GetIp()) return;  // the unit keeps the address it has
  const CMacAddr mac = UnitMac(unit);
  report.Add(CheckUnitHost(address, CIpAddr()));
  report.Add(CheckAddressHeld(address, mac, others));
  if (!holdersNow) return;
  report.Add(CheckAddressHeld(address, mac, KnownUnitAddresses(unit)));
  if (report.IsRefused()) return;
  if (const std::string clash = AddressClashFor(unit, address); !clash.empty()) report.warnings.push_back(clash);
}

}  // namespace

void CheckUpdateAddress(const CAccessPoint& unit, const CIpAddr& address, std::span<const AddressHolder> others,
                        AddressReport& report) {
  CheckAddress(unit, address, others, true, report);
}

std::vector<AddressHolding> UpdateAddressHoldings(const CAccessPoint& unit, const CIpAddr& address) {
  std::vector<AddressHolding> holdings;
  if (address == CIpAddr() || address == unit.GetIp()) return holdings;
  const CMacAddr mac = UnitMac(unit);
  for (const AddressHolder& holder : KnownUnitAddresses(unit)) {
    if (holder.address != address || (holder.mac == mac && mac != CMacAddr())) continue;
    const AddressVerdict verdict = CheckAddressHeld(address, mac, std::span<const AddressHolder>(&holder, 1));
    holdings.push_back({address, holder.mac, verdict.reason, verdict.IsRefused()});
  }
  // Each holder apart, with the line that names it alone.
  const PcAddressView view = PcAddressViewOf(unit);
  if (view.pcAddress == address) {
    holdings.push_back({address, view.pcMac, AddressClash(address, mac, address, CIpAddr(), {}), false});
  }
  if (view.gateway == address) {
    holdings.push_back({address, CMacAddr(), AddressClash(address, mac, CIpAddr(), address, {}), false});
  }
  for (const CArpRow& row : view.arp) {
    if (!row.inUse || row.address != address || row.mac == mac) continue;
    holdings.push_back(
        {address, row.mac, AddressClash(address, mac, CIpAddr(), CIpAddr(), std::span<const CArpRow>(&row, 1)),
         false});
  }
  return holdings;
}

namespace {

std::string RowLabel(const std::vector<UpdateUnitRow>& rows, size_t index) {
  return "row " + std::to_string(index + 1) + " (" + rows[index].m_Name + ")";
}

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// "Row 2 (ap2): ", which starts each line about a row.
std::string RowPrefix(const std::vector<UpdateUnitRow>& rows, size_t index) {
  return Capitalised(RowLabel(rows, index)) + ": ";
}

}  // namespace

std::vector<AddressHolder> RowAddressHolders(const std::vector<UpdateUnitRow>& rows, int except) {
  std::vector<AddressHolder> holders;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<int>(i) == except || rows[i].m_UseDhcp) continue;
    CIpAddr address;
    if (!ParseTypedIpv4(rows[i].m_IpAddress, address)) continue;
    const CAccessPoint* unit = rows[i].m_Unit.Get();
    const CHostIntf* first = unit != nullptr ? unit->GetFirstInterface() : nullptr;
    holders.push_back({first != nullptr ? first->GetMac() : CMacAddr(), address, RowLabel(rows, i)});
  }
  return holders;
}

namespace {

// The static address `row` would send to `unit`: none with DHCP, for a text that is no address, or
// for the unit's own address.
bool RowSendsAddress(const UpdateUnitRow& row, const CAccessPoint& unit, CIpAddr& address) {
  return !row.m_UseDhcp && ParseTypedIpv4(row.m_IpAddress, address) && address != unit.GetIp();
}

// Row `index` as CheckUpdateRow judges it; without `holdersNow`, only by its own values and the
// other rows (what the network says of its address is left to the caller).
AddressReport CheckRow(const std::vector<UpdateUnitRow>& rows, size_t index, const ConfigUpdateValues& values,
                       bool holdersNow) {
  AddressReport labelled;
  const UpdateUnitRow& row = rows[index];
  const CAccessPoint* unit = row.m_Unit.Get();
  if (unit == nullptr) return labelled;
  AddressReport one;
  // With learn name number the names are not sent.
  if (!values.m_LearnNameNumber) {
    if (const std::string problem = UpdateNameProblem(*unit, row.m_Name); !problem.empty()) {
      one.refusals.push_back(problem);
    }
  }
  if (!row.m_UseDhcp) {
    CIpAddr address;
    if (!ParseTypedIpv4(row.m_IpAddress, address)) {
      one.refusals.push_back(BadAddressText("IP address", row.m_IpAddress));
    } else {
      // A row shares its address only with a row of the same unit (a unit listed twice).
      std::vector<AddressHolder> otherUnits;
      const CHostIntf* first = unit->GetFirstInterface();
      for (const AddressHolder& holder : RowAddressHolders(rows, static_cast<int>(index))) {
        if (first == nullptr || holder.mac != first->GetMac()) otherUnits.push_back(holder);
      }
      if (address != unit->GetIp()) one.Add(CheckAddressHeld(address, CMacAddr(), otherUnits));
      CheckAddress(*unit, address, {}, holdersNow, one);
    }
  }
  const std::string label = RowPrefix(rows, index);
  for (const std::string& reason : one.refusals) labelled.refusals.push_back(label + reason);
  for (const std::string& reason : one.warnings) labelled.warnings.push_back(label + reason);
  return labelled;
}

// The first holder of the address `row` sends that keeps the row from going now: a listed unit that
// answers at it, accepted at Start or not (two hosts cannot share the address), or a holder that is
// not among `accepted`, compared by address and MAC. None when the row sends no address of its own.
std::optional<AddressHolding> BlockingHolder(const std::vector<AddressHolding>& accepted, const UpdateUnitRow& row,
                                             const CAccessPoint& unit) {
  CIpAddr address;
  if (!RowSendsAddress(row, unit, address)) return std::nullopt;
  for (const AddressHolding& holder : UpdateAddressHoldings(unit, address)) {
    const auto same = [&holder](const AddressHolding& a) { return a.address == holder.address && a.mac == holder.mac; };
    if (holder.refused || std::none_of(accepted.begin(), accepted.end(), same)) return holder;
  }
  return std::nullopt;
}

}  // namespace

AddressReport CheckUpdateRow(const std::vector<UpdateUnitRow>& rows, size_t index, const ConfigUpdateValues& values) {
  return CheckRow(rows, index, values, true);
}

UpdateRowQuestion UpdateRowWarnings(const std::vector<UpdateUnitRow>& rows, const ConfigUpdateValues& values) {
  UpdateRowQuestion question;
  if (values.m_ConfigFile.empty()) return question;  // nothing of the rows is sent
  for (size_t i = 0; i < rows.size(); ++i) {
    const AddressReport row = CheckUpdateRow(rows, i, values);
    if (row.IsRefused()) continue;
    question.warnings.insert(question.warnings.end(), row.warnings.begin(), row.warnings.end());
    const CAccessPoint* unit = rows[i].m_Unit.Get();
    CIpAddr address;
    if (unit == nullptr || !RowSendsAddress(rows[i], *unit, address)) continue;
    const std::vector<AddressHolding> holders = UpdateAddressHoldings(*unit, address);
    question.holders.insert(question.holders.end(), holders.begin(), holders.end());
  }
  return question;
}

bool NeedsDhcpQuestion(const CAccessPoint& unit) { return unit.m_software < kDhcpReportingSoftware; }

ConfigTransferRequest MakeConfigUpdateRequest(CAccessPoint& unit, const ConfigUpdateValues& values, QObject* owner) {
  ConfigTransferRequest request;
  request.m_Unit = &unit;
  request.m_Owner = owner;
  if (values.m_UseDhcp) request.m_Flags |= kTransferDhcp;
  if (values.m_IncludeFirmware) request.m_Flags |= unit.IsMaster() ? kTransferFirmwareMaster : kTransferFirmware;
  if (values.m_MaintainChannel) request.m_Flags |= kTransferChannelOverride;
  request.m_Password = values.m_Password;
  request.m_Name = values.m_LearnNameNumber ? std::string() : values.m_Name;
  request.m_ConfigFile = values.m_ConfigFile;
  request.m_FirmwareFile = values.m_FirmwareFile;
  request.m_IpAddress = values.m_IpAddress;
  request.m_Channel = std::to_string(static_cast<int>(values.m_Channel));
  uint8_t overrides = 0;
  if (values.m_SetUserDefaults) overrides |= kOverrideSetUserDefaults;
  if (values.m_DefaultsChanged) overrides |= kOverrideDefaultsChanged;
  if (values.m_LearnNameNumber) overrides |= kOverrideLearnNameNumber;
  if (values.m_SaveOnly) overrides |= kOverrideSaveOnly;
  request.m_OverrideFlags = overrides;
  request.m_Role = unit.IsMaster() ? kTransferRoleMaster : kTransferRoleUnit;
  return request;
}

std::vector<CAccessPoint*> PickConfigUpdateUnits(const std::vector<CAccessPoint*>& units, std::string& error) {
  error.clear();
  std::vector<CAccessPoint*> picked;
  if (units.empty() || units.front() == nullptr) return picked;
  const CAccessPoint& first = *units.front();
  bool sameProduct = true;
  bool sameNetwork = true;
  std::string otherProduct;
  for (CAccessPoint* unit : units) {
    if (unit == nullptr || !unit->CanSend(kOpConfigUpdate)) continue;
    if (unit->m_mode != first.m_mode) {
      sameNetwork = false;
    } else if (unit->m_product != first.m_product) {
      sameProduct = false;
    } else {
      picked.push_back(unit);
    }
  }
  for (const CAccessPoint* unit : units) {
    if (unit != nullptr && unit->m_product != first.m_product) otherProduct = unit->m_product;
  }
  if (!sameProduct) {
    error = "A mix of Product Types have been selected. This feature only supports multiple units of the same "
            "product type. Please retry and select all units of a single type.\n" +
            first.m_product + " , " + otherProduct + " are different products";
  } else if (!sameNetwork) {
    error = "A mix of Network Types have been selected. This feature only supports multiple units of the same "
            "network type. Please retry and select all units of a single type.";
  }
  return picked;
}

void CConfigUpdateRun::Start(std::vector<UpdateUnitRow> rows, ConfigUpdateValues values, QObject* owner,
                             RunLogFn log) {
  m_Rows = std::move(rows);
  m_Values = std::move(values);
  m_Owner = owner;
  m_Log = std::move(log);
  m_Accepted.reset();
  m_Next = 0;
  m_Successes = 0;
}

bool CConfigUpdateRun::Next(ConfigTransferRequest& request, TransferUnitFacts& facts) {
  const auto log = [this](const std::string& line) {
    if (m_Log) m_Log(line);
  };
  while (m_Next < m_Rows.size()) {
    const UpdateUnitRow& row = m_Rows[m_Next++];
    CAccessPoint* live = row.m_Unit.Get();
    if (live == nullptr) {
      log(Format("This AP %s(%s) - is no longer known to the program%s!", row.m_Name, row.m_IpAddress, ""));
      continue;
    }
    CAccessPoint& unit = *live;
    const std::string version = unit.GetSoftwareText();
    if (m_Values.m_SetUserDefaults && !unit.SupportsUserDefaults()) {
      log(Format("This AP %s(%s) - User Defaults not supported by this F/W (%s)!", row.m_Name, row.m_IpAddress,
                 version));
      continue;
    }
    if (m_Values.m_SetUserDefaults && m_Values.m_SaveOnly && !unit.SupportsUserDefaultsSaveOnly()) {
      log(Format("This AP %s(%s) - User Defaults Save Only not supported by this F/W (%s)!", row.m_Name,
                 row.m_IpAddress, version));
      continue;
    }
    if (!unit.SupportsChannelOverride()) {
      log(Format("This AP %s(%s) - maintain channel overridenot supported by this F/W (%s)!", row.m_Name,
                 row.m_IpAddress, version));
      continue;
    }
    // Without a configuration image the transfer sends nothing of the row (it reports that it had no
    // image), so there is nothing of it to judge.
    const bool sendsRow = !m_Values.m_ConfigFile.empty();
    // The row as it would go out now: a name or address that cannot go skips it, the others run.
    // After a Start that asked, what holds the row's address is judged against what was accepted.
    const AddressReport now =
        sendsRow ? CheckRow(m_Rows, m_Next - 1, m_Values, !m_Accepted.has_value()) : AddressReport();
    if (now.IsRefused()) {
      for (const std::string& refusal : now.refusals) log(refusal + " The row is skipped.");
      continue;
    }
    // A listed unit that answers at the row's address now would share it with the row's unit, even
    // one the technician accepted at Start while it was lost: the row does not go. Nor does it go on
    // a holder that was never put to them (a unit that took the address, or one lost from the list
    // as it restarts after its own update). A holder accepted then that still does not answer lets
    // the row go, however its line now reads.
    if (const std::optional<AddressHolding> blocking =
            sendsRow && m_Accepted ? BlockingHolder(*m_Accepted, row, unit) : std::nullopt) {
      log(RowPrefix(m_Rows, m_Next - 1) + blocking->reason +
          (blocking->refused ? " The row is skipped." : " It was not asked about at Start. The row is skipped."));
      continue;
    }
    ConfigUpdateValues unitValues = m_Values;
    unitValues.m_Name = row.m_Name;
    unitValues.m_IpAddress = row.m_IpAddress;
    unitValues.m_UseDhcp = row.m_UseDhcp;
    unitValues.m_Channel = unit.m_channel;  // every unit keeps its own current channel
    request = MakeConfigUpdateRequest(unit, unitValues, m_Owner);
    // Taken here, where the record lives: the transfer thread reads only the copy.
    facts = TakeUnitFacts(request);
    return true;
  }
  return false;
}

void CConfigUpdateRun::Finish(int result, bool cancelled) {
  // Only a confirmed transfer counts: a result other than 1, or a cancelled one, is a failure.
  if (result == 1 && !cancelled) ++m_Successes;
}

int RunConfigUpdates(const std::vector<UpdateUnitRow>& rows, const ConfigUpdateValues& values, QObject* owner,
                     const ConfigTransferFn& transfer, const RunLogFn& log) {
  CConfigUpdateRun run;
  run.Start(rows, values, owner, log);
  ConfigTransferRequest request;
  TransferUnitFacts facts;
  while (run.Next(request, facts)) run.Finish(transfer ? transfer(request) : 0, false);
  return run.Successes();
}

std::string ConfigUpdateSummary(int successes, int rows) {
  char text[160];
  std::snprintf(text, sizeof text, "Configuration Updates completed.\n Success on %d out of %d APs\n", successes, rows);
  return text;
}
