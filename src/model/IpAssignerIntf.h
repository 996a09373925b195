// What the document needs of an IP-assignment engine, which gives one unit an address in the subnet
// of the adapter through which the unit is reached. The engine lives with the device tools; the
// document only keeps the engines it had made until it is destroyed.
#pragma once

#include <functional>

#include "Common/System/IpAddr.h"

class IIpAssigner {
 public:
  // Draws the next host number from the program's one counter of temporary host numbers, for the
  // same unit (0: none to give).
  using NextHost = std::function<int()>;

  virtual ~IIpAssigner() = default;
  // True when the unit's adapter exists, has an open socket and a contiguous mask; the engine then
  // knows the adapter's subnet, mask and gateway.
  virtual bool Init() = 0;
  // Sends the set-IP request for the first free address from host number `hostNumber` of that
  // subnet on: a number in use (or outside the subnet) is passed over and `next` draws the one to
  // try instead, until as many numbers as the subnet has hosts were tried. False when none could
  // be sent.
  virtual bool AssignNext(int hostNumber, const NextHost& next) = 0;
  // Only that host number: false when it is in use.
  bool AssignNext(int hostNumber) { return AssignNext(hostNumber, {}); }
  // The address the last AssignNext gave the unit (0.0.0.0 when it gave none).
  virtual CIpAddr AssignedAddress() const = 0;
  // Polled after AssignNext: 0 the adapter closed, 1 not yet, 2 the unit reports the address it was
  // given, 3 given up.
  virtual int CheckTemporaryIp() = 0;
};
