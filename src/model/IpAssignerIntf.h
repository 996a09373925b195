// What the document needs of an IP-assignment engine, which gives one unit an address in the subnet
// of the adapter through which the unit is reached. The engine lives with the device tools; the
// document only keeps the engines it had made until it is destroyed.
#pragma once

class IIpAssigner {
 public:
  virtual ~IIpAssigner() = default;
  // True when the unit's adapter exists, has an open socket and a contiguous mask; the engine then
  // knows the adapter's subnet, mask and gateway.
  virtual bool Init() = 0;
  // Sends the set-IP request for host number `hostNumber` of that subnet; false when it could not.
  virtual bool AssignNext(int hostNumber) = 0;
  // Polled after AssignNext: 0 the adapter closed, 1 not yet, 2 the unit reports the address it was
  // given, 3 given up.
  virtual int CheckTemporaryIp() = 0;
};
