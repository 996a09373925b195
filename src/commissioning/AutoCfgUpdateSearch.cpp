// The per-unit commissioning dialog's search for a temporary address: free addresses of the
// adapter's subnet probed and read from the ARP cache, the set-IP request for the first one found,
// and the wait for the unit to show it.
#include "commissioning/AutoCfgUpdate.h"

#include <QTimerEvent>

#include <cstdio>
#include <optional>
#include <span>

#include "commissioning/AutoCfgUpdateParts.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "operations/IpAssigner.h"
#include "ui/AppMessageBox.h"

using namespace autocfg_update;

bool CAutoCfgUpdate::StartSearch() {
  m_env.CheckAddressChange();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return false;
  const CHostIntf* first = unit->GetFirstInterface();
  CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (adapter == nullptr || !adapter->IsOpen()) {
    m_env.ReportError(kErrAdapterNotOpen);
    return false;
  }
  AssignSubnet taken;
  if (TakeAssignSubnet(*adapter, *unit, taken) != 0) {
    m_env.ReportError(kErrAdapterMaskUnusable);
    return false;
  }
  m_netmask = taken.netmask;
  m_gateway = taken.gateway;
  // The PC's own address and its gateway are never offered.
  const CIpAddr own[] = {adapter->GetIp(), adapter->GetGateway()};
  m_scan.Start(taken.subnet, own, [this](const CIpAddr& address) {
    CAccessPoint* probed = m_unit.Get();
    const CHostIntf* intf = probed != nullptr ? probed->GetFirstInterface() : nullptr;
    CIpInterface* a = intf != nullptr ? intf->GetLocalInterface() : nullptr;
    if (a != nullptr && a->IsOpen()) m_env.SendNullPacket(*a, address);
  });
  m_searching = true;
  m_timers.Start(kSearchTimer, kSearchTickMs);
  return true;
}

void CAutoCfgUpdate::timerEvent(QTimerEvent* event) {
  if (m_timers.Find(event->timerId()) == std::optional<uint32_t>(kSearchTimer)) {
    OnTimer();
    return;
  }
  QDialog::timerEvent(event);
}

void CAutoCfgUpdate::OnTimer() {
  m_scan.AddTick();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  const CHostIntf* first = unit->GetFirstInterface();
  CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (adapter == nullptr || !adapter->IsOpen()) return;
  if (m_searching) {
    m_scan.ProbeNext();
    const ArpReading arp = m_env.ReadArpCache();
    if (!arp.read) {
      // Nothing is known of the probes this time: none may look free. Said once while it lasts.
      if (!m_arpFailing) AddLog(ArpReadFailureText(arp.error));
      m_arpFailing = true;
      return;
    }
    m_arpFailing = false;
    m_scan.ApplyArp(arp.rows, adapter->GetName());
    if (m_scan.Rows().empty()) return;  // nothing free yet: the next tick looks again
    m_found = m_scan.RowAddress(0).ToString();
    AddLog("Available IP address found (" + m_found + "). Begin assigning to device\n");
    SendSetIp();
    return;
  }
  // Only the unit's own info message counts as the address being taken.
  if (unit->HasUsableInterface()) {
    AddLog("The Device has been set with a Temporary IP address for commissioning - " + unit->GetIp().ToString());
    SetOkEnabled(true);
    m_timers.Kill(kSearchTimer);
    return;
  }
  const uint32_t waited = m_scan.Ticks() - m_requestTick;
  if (waited > kAnswerTicks) {
    Fail(kNoTempIp);
    return;
  }
  // The unit answers at its new address only when asked.
  if (m_askInfo && !m_found.empty() && waited % kAskTicks == 0) m_askInfo(*unit, ParseDottedBytes(m_found));
}

void CAutoCfgUpdate::SendSetIp() {
  m_searching = false;
  m_requestTick = m_scan.Ticks();
  ReadControls();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  if (m_gateway.empty() || m_netmask.empty()) {
    AppMessageBox("You must set the Network IP mask and gateway to continue", "");
    return;
  }
  const auto area = BuildSetIpRequest(*unit, m_found, m_netmask, m_gateway);
  const std::span<const uint8_t> request(area.data(), kSetIpRequestSize);
  int error = 0;
  if (!BroadcastSetIpRequest(m_env, *unit, request, error)) {
    char line[160];
    std::snprintf(line, sizeof line, "Error %x attempting to set IP=%s to %s.\n", static_cast<unsigned>(error),
                  m_found.c_str(), UnitMacText(*unit).c_str());
    AddLog(line);
    return;
  }
  LogAddressAssigned(request);
  AddLog("The address " + m_found + " has been assigned to " + UnitMacText(*unit) + ".");
}
