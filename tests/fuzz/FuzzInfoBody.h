// One round of the info-message fuzz target: the bytes go through the decoder as they are, and cut
// or padded to the length of each information level through the unit update, validation, the
// triggers and the unit texts. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../support/FakeUnitModelHost.h"
#include "model/AccessPoint.h"
#include "protocol/InfoMessage.h"

namespace fuzz_info {

inline void RunOnce(const uint8_t* data, size_t size) {
  (void)DecodeInfoMessage(std::span<const uint8_t>(data, size));
  SetIpMessage setIp;
  (void)DecodeSetIpMessage(std::span<const uint8_t>(data, size), setIp);

  static constexpr size_t kLengths[] = {59, 95, 121, 122, 130, 140, 210, 244};
  CFakeUnitModelHost host;
  host.flags.autoCommissioningActive = true;
  host.flags.zeroTouch = true;
  host.flags.mgmtMonitorMode = (size & 1) != 0;
  host.autoDialogOpen = host.mgmtDialogOpen = host.ledNotification = true;
  host.monitorRowMatches = true;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  for (size_t length : kLengths) {
    // Exactly `length` bytes on the heap, so a read past the message is caught.
    std::vector<uint8_t> message(data, data + std::min(size, length));
    message.resize(length, 0);
    const InfoDecodeResult decoded = DecodeInfoMessage(message);
    if (!decoded.Ok()) __builtin_trap();
    CHostIntf* intf = host.Intf(decoded.message.basic.mac);
    intf->SetFromInfo(message.data(), message.size());
    // A known unit takes the message again; a new one is built from it.
    CAccessPoint* known = nullptr;
    for (auto& u : units) {
      if (u->GetFirstInterface() == intf) known = u.get();
    }
    if (known != nullptr) {
      CAccessPoint snapshot;
      known->Accept(snapshot);
      known->UpdateFromInfo(message.data(), message.size(), false);
      if (known->IsValid()) {
        known->ApplyBootIdentity();
        known->RunInfoTriggers();
      } else {
        known->Assign(snapshot);
      }
    } else {
      auto unit = std::make_unique<CAccessPoint>(message.data(), message.size(), &host);
      if (unit->IsValid()) {
        unit->RunInfoTriggers();
        host.units.push_back(unit.get());
        units.push_back(std::move(unit));
      }
    }
  }
  for (auto& u : units) {
    (void)u->GetHopCount();
    (void)u->GetModeText();
    (void)u->GetConnectionStateText();
    (void)u->GetSecurityText();
    (void)u->GetSoftwareText();
    (void)u->GetDisplayName();
    for (uint32_t type = 0; type <= 21; ++type) (void)u->SupportsMsgType(type);
  }
  host.units.clear();
}

}  // namespace fuzz_info
