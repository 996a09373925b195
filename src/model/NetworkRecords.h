// The model's half of the network host: the records of the LAN kept from what the network reports
// (the adapter list, the ARP rows, deleted adapters), and what discovery needs of the units. The
// application's network host derives from it and supplies the model and the change queue.
#pragma once

#include <vector>

#include "network/NetworkHost.h"

class CHostIntf;
class IUnitOwner;

class CNetworkRecords : public INetworkHost {
 public:
  // Each adapter's MAC gets its record, which belongs to this computer's entry (entry 0) when it
  // belongs to no unit yet; the record names the adapter object and takes the adapter's addresses.
  void OnAdapterListed(const CAdapterInfo& info, CIpInterface* adapter) override;
  // The row's MAC is seen through the adapter's record; an interface not of this computer moves to
  // the adapter. An interface of no unit takes the row's address unless a unit seen on that adapter
  // reports it; a unit's interface keeps the address the unit reports.
  void OnArpRow(const CArpRow& row, CIpInterface& adapter) override;
  // No record keeps naming the adapter.
  void OnAdapterDeleted(const CIpInterface& adapter) override;

  // The units flagged for the remote scan, in list order, and every unit awaiting an answer.
  std::vector<CIpAddr> GetRemoteScanUnitAddresses() override;
  void OnDiscoverySent() override;
  RemoteScanList GetRemoteScanList() override;

 protected:
  // The unit model whose records these are (null: nothing is recorded).
  virtual IUnitOwner* Model() = 0;
  // A record changed through the adapter list or the ARP table.
  virtual void QueueInterfaceChange(CHostIntf& intf) {}
};
