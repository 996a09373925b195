// A network side for tests of the application object that does nothing: the program's own would
// open sockets, and these tests are not about the network.
#pragma once

#include "app/AppNetwork.h"

namespace support {

class CIdleNetwork : public IAppNetwork {
 public:
  void GetLocalHostName() override {}
  bool Start() override { return true; }
  void Stop() override {}
  bool DispatchNext() override { return false; }
  void DiscoveryRound() override {}
  void StartScan() override {}
  void ScanNext() override {}
};

}  // namespace support
