#include "operations/ConfigUpdate.h"

#include <QObject>

#include <algorithm>
#include <cstdio>

#include "imaging/ImageBuilders.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "ui/OperationKinds.h"

namespace {

constexpr SoftwareVersion kDhcpReportingSoftware = {0x05, 0x62, 0, 0, 0, 0};

std::string Format(const char* format, const std::string& a, const std::string& b, const std::string& c) {
  char text[512];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
  return text;
}

}  // namespace

std::string MissingImageText(const ConfigUpdateValues& values) {
  if (values.m_ConfigFile.empty()) {
    return "No configuration file was given for the transfer: choose the configuration image to send in the "
           "\"Config image\" field.";
  }
  if (values.m_IncludeFirmware && values.m_FirmwareFile.empty()) {
    return "\"Include firmware\" is checked but the \"Firmware image\" field is empty: choose the firmware "
           "image to send, or clear \"Include firmware\".";
  }
  return std::string();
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
