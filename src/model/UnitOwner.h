// What a unit record asks of the document that owns it: the other units, the host-interface
// records, the settings template, the commissioning plan and switches, the network it sends
// through, and the layers above (IDocHost). The document hands itself to every unit it makes, and
// a unit's tables reach it through their unit; a unit without an owner (a snapshot, a test's bare
// record) finds nothing and tells no one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "Common/System/MacAddr.h"
#include "network/ScanList.h"  // RemoteScanList

class CAccessPoint;
class CHostIntf;
class CMsgBuf;
class CNetwork;
class CSettingTemplate;
class IDocHost;
using MsgBufPtr = std::shared_ptr<CMsgBuf>;

// The switches of auto-commissioning and device management that steer what an info message
// triggers; all off unless those tools set them.
struct CommissioningFlags {
  bool autoCommissioningActive = false;
  bool oneUnitDialogOpen = false;
  bool csvBased = false;
  bool zeroTouch = false;
  bool includeFactoryDefault = false;
  bool mgmtMonitorMode = false;
  bool mgmtCommissioningMode = false;
};

class IUnitOwner {
 public:
  virtual ~IUnitOwner() = default;

  // The layers above the document (the main window, the application, the tools).
  virtual IDocHost& GetDocHost() const = 0;

  // The unit list (entry 0 is this computer).
  virtual size_t GetUnitCount() const = 0;
  virtual CAccessPoint* GetUnit(size_t index) const = 0;

  // The host-interface map: the record of a MAC, made and registered when missing and `create`.
  virtual CHostIntf* FindHostIntf(const CMacAddr& mac, bool create) = 0;
  // The record of a MAC that a unit's table row or event names: made when missing only while the
  // map is below its bound for such records (an owner without a bound makes it); null when there
  // is none.
  virtual CHostIntf* FindPeerIntf(const CMacAddr& mac) { return FindHostIntf(mac, true); }
  // Visits every record of the host-interface map.
  virtual void ForEachHostIntf(const std::function<void(CHostIntf&)>& visit) = 0;
  // An interface took a new non-zero address: other interfaces behind the same adapter that use it
  // lose it.
  virtual void OnIpConflict(CHostIntf& intf) = 0;
  // The remote-scan list; the discovery scan and the units' remote-scan flag both read it.
  virtual RemoteScanList GetRemoteScanList() = 0;

  // The settings template every unit's settings are decoded with.
  virtual const CSettingTemplate& GetTemplate() const = 0;
  // The newest template version a unit announced (the template retrieval asks for it).
  virtual uint32_t GetNewestTemplateVersion() const = 0;
  virtual void SetNewestTemplateVersion(uint32_t version) = 0;
  // A unit's template reply; true when it was sound and newer, and became the template.
  virtual bool TakeTemplateReply(std::span<const uint8_t> reply) = 0;

  // The network the units send their requests through (null: nothing is sent).
  virtual CNetwork* GetNetwork() const = 0;
  // A reply this computer made itself, applied as if it had come from the network.
  virtual CAccessPoint* OnOwnReply(const MsgBufPtr& msg) = 0;

  // Auto-commissioning: the switches the tools set, and whether the plan has a row for a MAC.
  virtual CommissioningFlags GetCommissioningFlags() const = 0;
  virtual bool HasCommissioningPlanRow(const CMacAddr& mac) = 0;
};
