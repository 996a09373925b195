#include "operations/SetIpOperation.h"

#include <QDialog>

#include <cerrno>
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitRef.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "operations/AssignDlg.h"
#include "protocol/EventLog.h"
#include "protocol/InfoLayout.h"
#include "protocol/InfoMessage.h"
#include "ui/OperationKinds.h"

bool CanBroadcastTo(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  return adapter != nullptr && adapter->IsOpen();
}

namespace {

void SendRequest(CAccessPoint& unit, const CAssignDlg& dialog, IAssignDlgEnv& env) {
  const auto& area = dialog.Request();
  SetIpMessage request;
  DecodeSetIpMessage(std::span<const uint8_t>(area.data(), kSetIpRequestSize), request);
  if (!CanBroadcastTo(unit)) {
    // Nothing can go out at all: the technician must not take the address as given.
    LOG_PRINTF(kLogNetError, "No adapter to send IP=%s to %s.\n", request.ip.ToString().c_str(),
               FormatMac(request.mac.Bytes()).c_str());
    env.ReportFailure(kErrSetIpNotSent, "The set-IP request for " + unit.GetName() +
                                            " was not sent: the PC's network adapter through which the unit is "
                                            "reached is closed. The unit keeps its address.");
    return;
  }
  int code = 0;
  if (BroadcastSetIpRequest(env, unit, std::span<const uint8_t>(area.data(), kSetIpRequestSize), code)) {
    LogAddressAssigned(std::span<const uint8_t>(area.data(), kSetIpRequestSize));
    // The unit is shown at its new address at once, before it answers there: a unit that had none
    // is no longer offered Set IP again meanwhile. A request that did not go out changes nothing.
    if (CHostIntf* first = unit.GetFirstInterface()) {
      first->SetAddresses(request.ip, request.mask, request.gateway);
      env.TellUnitChanged(unit);
    }
    return;
  }
  LOG_PRINTF(kLogNetError, "Error %x attempting to set IP=%s to %s.\n", code, request.ip.ToString().c_str(),
             FormatMac(request.mac.Bytes()).c_str());
  if (IsWouldBlock(code)) {
    // The socket's queue was full: nothing went out, and the technician must not take the address
    // as given.
    env.ReportFailure(kErrSetIpNotSent, "The set-IP request for " + unit.GetName() +
                                            " was not sent: the PC's network adapter could not take it just now "
                                            "(its send queue was full). The unit keeps its address; try Set IP "
                                            "again.");
    return;
  }
  if (code != 0) {
    env.ReportSystemError(kErrSetIpNotSent, code);
    return;
  }
  // No system error to show (the adapter went from the network's list): the request is still not
  // sent, and the technician must hear it.
  env.ReportFailure(kErrSetIpNotSent, "The set-IP request for " + unit.GetName() +
                                          " was not sent: the PC's network adapter could not send it just now. The "
                                          "unit keeps its address; try Set IP again.");
}

}  // namespace

int SetUnitIp(const std::vector<CAccessPoint*>& units, IAssignDlgEnv& env, const AssignDlgRunner& run) {
  int result = 0;
  // One modal dialog per unit: each turns the event loop, so the units are looked up as they come.
  for (const CUnitRef& ref : RefsOf(units)) {
    CAccessPoint* unit = ref.Get();
    if (unit == nullptr || !unit->CanSend(kOpSetIp)) continue;
    result = 1;
    CAssignDlg dialog(*unit, env);
    const CHostIntf* first = unit->GetFirstInterface();
    if (first != nullptr) {
      dialog.SetTexts(unit->GetName(), FormatMac(first->GetMac().Bytes()), first->GetIp().ToString(),
                      first->GetMask().ToString(), first->GetGateway().ToString());
    } else {
      dialog.SetTexts(unit->GetName(), "", "", "", "");
    }
    if (dialog.OnInitDialog()) {
      if (run) {
        run(dialog);
      } else {
        dialog.exec();
      }
    }
    unit = ref.Get();
    if (unit != nullptr && dialog.result() == QDialog::Accepted && dialog.HasRequest()) SendRequest(*unit, dialog, env);
  }
  return result;
}
