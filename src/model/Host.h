// What every host on the LAN has, whether a radio, another PC running this program or this computer
// itself: kind, name, interfaces, feature mask, the answer bookkeeping of the discovery rounds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "model/HostHistory.h"

class CHostIntf;
class CAP_Log;
class CPingResults;

// The kind of a host, from the information level of its info message. 1 and 5 are never produced.
enum UnitKind : int32_t {
  kUnitUnknown = 0,
  kUnitBasic = 2,
  kUnitVardent = 3,  // the maker's radio
  kUnitTrain = 4,
  kUnitUtility = 6,  // a PC running this program, this computer included
};

// A host is lost once it missed more response windows than this in a row; it is never removed
// for it, only shown as lost.
constexpr int32_t kMaxMissedReplies = 5;

class CHost {
 public:
  CHost() = default;
  virtual ~CHost();
  CHost(const CHost&) = delete;
  CHost& operator=(const CHost&) = delete;

  // Bit `kind` of the feature mask: the host supports that operation kind.
  virtual bool HasFeature(uint32_t kind) const;
  // Empties the interface list (the records stay with the document) and clears the identity.
  virtual void Reset();

  // Discovery bookkeeping: a round asks for answers, a reply clears, the end of the window counts.
  void SetAwaitingAnswer() { m_awaitingAnswer = 1; }
  bool IsAwaitingAnswer() const { return m_awaitingAnswer != 0; }
  void ClearPending() {
    m_awaitingAnswer = 0;
    m_missCount = 0;
  }
  // At the end of a response window: a host still awaiting an answer gets a miss (true).
  bool CountMiss();
  int32_t GetMissCount() const { return m_missCount; }
  void SetMissCount(int32_t misses) { m_missCount = misses; }
  bool IsLost() const { return m_missCount > kMaxMissedReplies; }

  UnitKind GetKind() const { return m_kind; }
  void SetKind(UnitKind kind) { m_kind = kind; }
  bool IsTrain() const { return m_kind == kUnitTrain; }

  const std::vector<CHostIntf*>& GetInterfaces() const { return m_interfaces; }
  CHostIntf* GetFirstInterface() const { return m_interfaces.empty() ? nullptr : m_interfaces[0]; }
  // Appends the record and becomes its host.
  void AddInterface(CHostIntf* intf);
  CIpAddr GetIp() const;  // the first interface's address, 0.0.0.0 without one

  std::string GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  bool IsLocalInterface() const { return m_thisComputer != 0; }
  void SetThisComputer(bool on) { m_thisComputer = on ? 1 : 0; }

  const std::array<uint8_t, 4>& GetServerVersion() const { return m_serverVersion; }
  uint32_t GetFeatureMask() const { return m_featureMask; }
  void SetFeatureMask(uint32_t mask) { m_featureMask = mask; }
  uint32_t GetPort() const { return m_port; }
  bool IsRemoteScan() const { return m_remoteScan != 0; }
  CPingResults* GetPingResults() const { return m_pingResults; }
  void SetPingResults(CPingResults* results) { m_pingResults = results; }
  // The boot identity of the last utility-level message, kept even when the message was refused (0
  // for every other level); the clock history takes it only from a message that passed.
  uint64_t GetBootIdentity() const { return m_bootIdentity; }

  // True for the kinds that are radios (basic, the maker's radio, train).
  static bool IsRadio(const CHost* unit) {
    return unit != nullptr &&
           (unit->m_kind == kUnitBasic || unit->m_kind == kUnitVardent || unit->m_kind == kUnitTrain);
  }

  // The unit's clock epochs, which map its event times onto the PC's clock.
  CHostHistory& GetClockHistory() { return m_clockHistory; }
  const CHostHistory& GetClockHistory() const { return m_clockHistory; }

 protected:
  int32_t m_awaitingAnswer = 0;
  int32_t m_missCount = 0;
  UnitKind m_kind = kUnitUnknown;
  std::vector<CHostIntf*> m_interfaces;  // not owned; this host is their host
  std::string m_name;
  int32_t m_thisComputer = 0;
  std::array<uint8_t, 4> m_serverVersion{};
  uint32_t m_featureMask = 0;
  uint32_t m_port = 0;
  int32_t m_remoteScan = 0;
  CPingResults* m_pingResults = nullptr;  // not owned
  CAP_Log* m_pLog = nullptr;  // the unit's serial-log session, not owned; set only by its dialog
  uint64_t m_bootIdentity = 0;
  CHostHistory m_clockHistory{this};
};
