// Giving a unit an IPv4 address from the PC: the set-IP request (a broadcast through the adapter by
// which the unit is reached, naming the unit by its MAC) and the silent engine that commissioning
// uses to give an unaddressed unit a temporary address from the top of the adapter's subnet.
//
// An assignment counts as done only once the unit itself reports the new address in an info
// message: the engine never writes the address into the unit's record, so a lost or ignored
// request cannot look like a success. An address is handed out only when the PC's ARP cache does
// not show it in use and it is neither the adapter's own address nor its gateway; a host number
// that is taken is passed over for the next one the program's counter gives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/Subnet.h"
#include "model/IpAssignerIntf.h"
#include "network/ArpTable.h"

class CAccessPoint;
class CIpInterface;
class QWidget;

// The area the request is built in; only its first kSetIpRequestSize bytes go on the wire.
constexpr size_t kSetIpAreaSize = 100;
constexpr size_t kSetIpRequestSize = 59;
// Error numbers reported (strings of the resource library).
constexpr int kErrAdapterNotOpen = 185;
constexpr int kErrAdapterMaskUnusable = 223;
// Checks after the request before the engine gives up.
constexpr uint32_t kTempIpCheckLimit = 10;
// The program's event of an address given to a unit ("The address %I has been assigned to %M.").
constexpr uint32_t kEventAddressAssigned = 53;

// The dotted text read as "%hhu.%hhu.%hhu.%hhu": each number is one byte; the bytes after the text
// stops matching stay 0.
CIpAddr ParseDottedBytes(const std::string& text);

// The set-IP request for `unit`: magic, class 2, type 1, the MAC of its first interface, the three
// addresses from their dotted texts and the unit's current name (at most 32 characters, zero
// padded). The rest of the area is zero.
std::array<uint8_t, kSetIpAreaSize> BuildSetIpRequest(const CAccessPoint& unit, const std::string& address,
                                                      const std::string& netmask, const std::string& gateway);

// The subnet, netmask and gateway texts that an assignment through `adapter` uses: the adapter's
// mask and gateway, or the unit's own gateway when the adapter has none.
struct AssignSubnet {
  CSubnet subnet;
  std::string netmask;
  std::string gateway;
};
// 0 and `out` filled; kErrAdapterMaskUnusable for a mask that leaves no host numbering
// (255.255.255.255, and 0.0.0.0 which would make the whole address space one subnet).
int TakeAssignSubnet(const CIpInterface& adapter, const CAccessPoint& unit, AssignSubnet& out);

// True when `address` may not be handed out on `adapter`: the adapter's own address or gateway, or
// a complete or static ARP entry for it. Incomplete and failed entries (nobody answered) count as free.
bool IsAddressTaken(const CIpAddr& address, const CIpInterface& adapter, std::span<const CArpRow> arp);

// Event 53 for a set-IP request that went out: its address and MAC as they lie in the request.
void LogAddressAssigned(std::span<const uint8_t> request);

// One reading of the PC's ARP cache: its rows, or the system's error when it could not be read. A
// cache that cannot be read is not an empty one: it says nothing about which hosts answered.
struct ArpReading {
  bool read = false;
  int error = 0;
  std::vector<CArpRow> rows;
};
// The system's ARP table now.
ArpReading ReadSystemArpCache();
// The line logged when a reading fails ("Unable to retrieve ARP cache (err=2).\n").
std::string ArpReadFailureText(int error);

// What the engine needs of the running program; tests give their own.
class IIpAssignerEnv {
 public:
  virtual ~IIpAssignerEnv() = default;
  virtual void ReportError(int number) = 0;
  // The request as a broadcast through the unit's adapter; true when it went out.
  virtual bool Broadcast(CAccessPoint& unit, std::span<const uint8_t> bytes) = 0;
  // The system's error of the last send through the unit's adapter on this thread (0: none known).
  virtual int LastSendError(const CAccessPoint& unit);
  // The PC's ARP cache now.
  virtual ArpReading ReadArpCache() = 0;
};

// Broadcasts a set-IP request through `env`: true only when the adapter's socket took it. A
// non-blocking send that would have blocked took nothing, whatever the send said; `error` then
// holds that error, and the system's error of any other send that did not go out (0 when none is
// known).
bool BroadcastSetIpRequest(IIpAssignerEnv& env, CAccessPoint& unit, std::span<const uint8_t> request, int& error);

// Results of IpAssigner::CheckTemporaryIp.
enum ETempIpCheck : int {
  kTempIpAdapterClosed = 0,
  kTempIpNotYet = 1,
  kTempIpShown = 2,  // the unit reported the assigned address
  kTempIpTimedOut = 3,
};

class IpAssigner : public IIpAssigner {
 public:
  IpAssigner(CAccessPoint& unit, IIpAssignerEnv& env) : m_unit(unit), m_env(env) {}

  bool Init() override { return Init(nullptr); }
  // 1 when the unit's adapter is there, open and has a usable mask; the owner is only recorded.
  bool Init(QWidget* owner);
  using IIpAssigner::AssignNext;
  // Assigns host number `host` of the adapter's subnet, or the first free one `next` draws after
  // it: the ARP cache is read once, and a number that is taken or not a host of the subnet is
  // passed over. False, with nothing sent, when the adapter is closed (error 185), or when no
  // number was free after as many as the subnet has hosts were tried (or `next` gave none).
  bool AssignNext(int host, const NextHost& next) override;
  CIpAddr AssignedAddress() const override;
  // Once per 200 ms after AssignNext: see ETempIpCheck.
  int CheckTemporaryIp() override;

  const std::string& GetAddress() const { return m_address; }
  const std::string& GetNetmask() const { return m_netmask; }
  const std::string& GetGateway() const { return m_gateway; }
  bool WasSent() const { return m_sent; }

 private:
  void AssignIpToUnit();
  CIpInterface* Adapter() const;

  uint32_t m_ticks = 0;
  uint32_t m_assignTick = 0;
  std::string m_address;
  std::string m_gateway;
  std::string m_netmask;
  CSubnet m_subnet;
  bool m_initialised = false;
  bool m_sent = false;
  QWidget* m_owner = nullptr;  // recorded only
  CAccessPoint& m_unit;
  IIpAssignerEnv& m_env;
};
