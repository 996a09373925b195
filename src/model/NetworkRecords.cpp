// The records of the LAN kept from what the network reports.
#include "model/NetworkRecords.h"

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitOwner.h"
#include "network/IpInterface.h"

namespace {
constexpr size_t kUnitListEntryThisComputer = 0;

// Whether a unit's interface seen through the adapter reports the address.
bool IsUnitAddress(IUnitOwner& model, const CIpAddr& address, const CIpInterface& adapter) {
  bool held = false;
  model.ForEachHostIntf([&](CHostIntf& intf) {
    if (!held && intf.GetHost() != nullptr && !intf.IsLocalInterface() && intf.GetLocalInterface() == &adapter &&
        intf.GetIp() == address) {
      held = true;
    }
  });
  return held;
}
}  // namespace

void CNetworkRecords::OnAdapterListed(const CAdapterInfo& info, CIpInterface* adapter) {
  IUnitOwner* model = Model();
  CHostIntf* record = model != nullptr ? model->FindHostIntf(info.mac, true) : nullptr;
  if (record == nullptr) return;
  if (record->GetAccessPoint() == nullptr && model->GetUnitCount() > kUnitListEntryThisComputer) {
    if (CAccessPoint* self = model->GetUnit(kUnitListEntryThisComputer)) self->AddInterface(record);
  }
  if (adapter != nullptr) record->SetLocalInterface(adapter);
  record->UpdateFromAdapter(info);
  QueueInterfaceChange(*record);
}

void CNetworkRecords::OnArpRow(const CArpRow& row, CIpInterface& adapter) {
  IUnitOwner* model = Model();
  CHostIntf* record = model != nullptr ? model->FindHostIntf(row.mac, true) : nullptr;
  if (record == nullptr) return;
  // The adapter's own record is the observer: the model's map is the one place that knows it.
  record->AddSighting(model->FindHostIntf(adapter.GetMac(), false));
  if (record->IsLocalInterface()) return;
  record->SetLocalInterface(&adapter);
  // A unit reports its own address in every info message; the ARP table only says which MAC
  // answered for an address, and one MAC answers for many where a router, a MAC-translating client
  // or a proxy stands in for the hosts behind it. So an ARP row never changes a unit's address, and
  // it never takes an address that a unit on the same adapter reports: the conflict check would
  // otherwise clear the unit's address in favour of the stand-in.
  if (record->GetHost() == nullptr && !IsUnitAddress(*model, row.address, adapter)) record->SetIp(row.address);
  QueueInterfaceChange(*record);
}

void CNetworkRecords::OnAdapterDeleted(const CIpInterface& adapter) {
  if (IUnitOwner* model = Model()) DetachLocalAdapter(*model, &adapter);
}

std::vector<CIpAddr> CNetworkRecords::GetRemoteScanUnitAddresses() {
  std::vector<CIpAddr> addresses;
  IUnitOwner* model = Model();
  if (model == nullptr) return addresses;
  const size_t count = model->GetUnitCount();
  for (size_t i = 0; i < count; ++i) {
    CAccessPoint* unit = model->GetUnit(i);
    if (unit != nullptr && unit->IsRemoteScan()) addresses.push_back(unit->GetIp());
  }
  return addresses;
}

void CNetworkRecords::OnDiscoverySent() {
  IUnitOwner* model = Model();
  if (model == nullptr) return;
  const size_t count = model->GetUnitCount();
  for (size_t i = 0; i < count; ++i) {
    if (CAccessPoint* unit = model->GetUnit(i)) unit->SetAwaitingAnswer();
  }
}

RemoteScanList CNetworkRecords::GetRemoteScanList() {
  IUnitOwner* model = Model();
  return model != nullptr ? model->GetRemoteScanList() : RemoteScanList();
}
