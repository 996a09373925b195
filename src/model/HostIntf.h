// One network interface seen on the LAN: its MAC with address, mask and gateway, the unit that owns
// it, the local adapter it was last seen on and who saw it when. The document keeps one per MAC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "network/AdapterList.h"

class CAccessPoint;
class CHost;
class CIpInterface;
class IDeviceIn;
class ITreeOut;
class IUnitOwner;

class CHostIntf {
 public:
  using Sightings = std::map<const CHostIntf*, int64_t>;

  // Value of a sighting merged from an archive, which carries no time of this run.
  static constexpr int64_t kImportedSightingTime = 255;

  CHostIntf() = default;
  explicit CHostIntf(const CMacAddr& mac) : m_mac(mac) {}
  // Reads an "Interface" element the reader stands on: its values in any order, names compared
  // without regard to case. The observers of its sightings are looked up in the document, made
  // when missing.
  // Read from an archive; observers are looked up in (and added to) `owner`'s records.
  explicit CHostIntf(IDeviceIn& in, IUnitOwner* owner = nullptr);
  virtual ~CHostIntf() = default;
  CHostIntf(const CHostIntf&) = default;
  CHostIntf& operator=(const CHostIntf&) = default;

  // The local adapter this object stands for as an observer, or null (every record of the
  // document: a sighting through a record never moves the interface). An observer that answers
  // with an adapter moves the interface it sees to that adapter.
  virtual CIpInterface* AsIpInterface() { return nullptr; }

  // Stores a changed address; a new non-zero one makes the owner check for an address conflict.
  void SetIp(const CIpAddr& address);
  // The document whose records this one is among (null: a record of no document).
  void SetOwner(IUnitOwner* owner) { m_owner = owner; }
  void ClearIp() { m_ip.Clear(); }
  // Address, mask and gateway of a set-IP message, without the conflict check.
  void SetAddresses(const CIpAddr& address, const CIpAddr& mask, const CIpAddr& gateway);
  // MAC, address, mask and gateway of an info message; false (and nothing changed) when the
  // message is shorter than its basic part.
  bool SetFromInfo(const uint8_t* message, size_t length);
  void UpdateFromAdapter(const CAdapterInfo& record);

  // The observer saw this interface now. A sighting by a local adapter other than the current one
  // moves the interface to it.
  void AddSighting(CHostIntf* observer);
  void AddImportedSighting(const CHostIntf* observer);
  // An observer that goes away (a deleted adapter) leaves the sightings.
  void ForgetObserver(const CHostIntf* observer) { m_sightings.erase(observer); }

  void SetHost(CHost* host) { m_host = host; }
  CHost* GetHost() const { return m_host; }
  CAccessPoint* GetAccessPoint() const;
  // Gives the previous adapter.
  CIpInterface* SetLocalInterface(CIpInterface* adapter);
  CIpInterface* GetLocalInterface() const { return m_localAdapter; }
  // Forgets the adapter when it is this interface's; called (through DetachLocalAdapter) before
  // the network deletes an adapter object, so no record keeps a dangling pointer.
  void ClearLocalInterface(const CIpInterface* adapter);

  // The archive form: node "Interface" with MAC, IP, mask, gateway, "me" for an interface of this
  // computer, description, and a "Sightings" node when anyone saw it.
  void WriteTo(ITreeOut& out) const;

  // The host's name, else the MAC as upper-case pairs joined by ":".
  std::string GetDisplayName() const;

  const CMacAddr& GetMac() const { return m_mac; }
  void SetMac(const CMacAddr& mac) { m_mac = mac; }
  const CIpAddr& GetIp() const { return m_ip; }
  const CIpAddr& GetMask() const { return m_mask; }
  const CIpAddr& GetGateway() const { return m_gateway; }
  void SetMask(const CIpAddr& mask) { m_mask = mask; }
  void SetGateway(const CIpAddr& gateway) { m_gateway = gateway; }
  const std::string& GetDescription() const { return m_description; }
  void SetDescription(const std::string& description) { m_description = description; }
  bool IsLocalInterface() const { return m_own == 1; }
  void SetLocalFlag(bool own) { m_own = own ? 1 : 0; }
  const Sightings& GetSightings() const { return m_sightings; }

 private:
  CMacAddr m_mac;
  CIpAddr m_ip;
  CIpAddr m_mask;
  CIpAddr m_gateway;
  std::string m_description;
  uint8_t m_own = 0;
  CHost* m_host = nullptr;             // not owned
  Sightings m_sightings;               // observers not owned
  CIpInterface* m_localAdapter = nullptr;  // not owned
  IUnitOwner* m_owner = nullptr;           // not owned
};

// Before an adapter object is deleted: every record of the model forgets it as local adapter, and
// `asObserver` (when given) as observer.
void DetachLocalAdapter(IUnitOwner& model, const CIpInterface* adapter,
                        const CHostIntf* asObserver = nullptr);
