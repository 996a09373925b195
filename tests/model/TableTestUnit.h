// A unit under test with the fake document behind it: its own interface, and a helper to add
// other units (a parent, a neighbour) to the document's unit list.
#pragma once

#include <memory>
#include <vector>

#include "Common/System/MacAddr.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "support/FakeUnitModelHost.h"

namespace table_fixture {

inline CMacAddr Mac(std::initializer_list<uint8_t> bytes) {
  const std::vector<uint8_t> v(bytes);
  return CMacAddr(v.data());
}

struct TestUnits {
  CFakeUnitModelHost host;
  std::vector<std::unique_ptr<CAccessPoint>> units;

  // A unit of `kind` whose first interface is `mac` with address `ip` (host order).
  CAccessPoint& Add(std::initializer_list<uint8_t> mac, UnitKind kind = kUnitVardent, uint32_t ip = 0) {
    units.push_back(std::make_unique<CAccessPoint>());
    CAccessPoint& unit = *units.back();
    unit.SetUnitOwner(&host);
    CHostIntf* intf = host.Intf(mac);
    if (ip != 0) intf->SetIp(CIpAddr(ip));
    unit.AddInterface(intf);
    unit.SetKind(kind);
    unit.SetName("unit" + std::to_string(units.size()));
    host.units.push_back(&unit);
    return unit;
  }
};

}  // namespace table_fixture
