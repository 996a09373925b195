// The records of the LAN kept from what the network reports.
#include "model/NetworkRecords.h"

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitOwner.h"
#include "network/IpInterface.h"

namespace {
constexpr size_t kUnitListEntryThisComputer = 0;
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
  if (!record->IsLocalInterface()) {
    record->SetLocalInterface(&adapter);
    record->SetIp(row.address);
    QueueInterfaceChange(*record);
  }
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
