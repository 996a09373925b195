// One transfer per unit, program-wide. Every tool that transfers to a unit (auto-commissioning, the
// per-unit commissioning dialog, device management, the single and the many-unit updates, the train
// unit's TFTP put) claims the unit first, by its MAC, naming itself; the claim ends when the
// transfer's result is handed back to the tool. A unit held by one tool is refused to every other
// (and to a second transfer of the same tool): the refusal names the tool that holds it and is
// logged. The places where every transfer
// starts (RunTransferTask, the pool's queue calls) start none without a claim on its unit.
//
//   std::string refusal;
//   UnitClaimPtr claim = ClaimUnitTransfer(facts.m_Mac, facts.m_Name, "Firmware Update", refusal);
//   if (!claim) { tell the technician `refusal`; return; }
//   RunTransferTask(window, claim, work, done);   // the claim ends as `done` is called
//
// Claims are made on the user-interface thread (every transfer starts there); a claim may end on any
// thread (the last holder lets it go), so the table has a lock of its own, held only to read or
// change the table.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Common/System/MacAddr.h"

class CAccessPoint;

// A unit held for one tool's transfer. Release (or the last holder letting it go) frees the unit.
class CUnitClaim {
 public:
  CUnitClaim(const CMacAddr& mac, std::string tool, uint64_t id) : m_Mac(mac), m_Tool(std::move(tool)), m_Id(id) {}
  ~CUnitClaim() { Release(); }
  CUnitClaim(const CUnitClaim&) = delete;
  CUnitClaim& operator=(const CUnitClaim&) = delete;

  const CMacAddr& Mac() const { return m_Mac; }
  const std::string& Tool() const { return m_Tool; }
  bool IsHeld() const { return !m_Released.load(); }
  // Frees the unit (once; later calls change nothing). Any thread.
  void Release();

 private:
  CMacAddr m_Mac;
  std::string m_Tool;
  uint64_t m_Id;
  std::atomic<bool> m_Released{false};
};
using UnitClaimPtr = std::shared_ptr<CUnitClaim>;

// The unit is now held for `tool`; null when another claim holds it, and then `refusal` says so in
// the words the tools show ("north (02:5A:...) is in a transfer of Device Management: ..."), and the
// program's log has the same line.
UnitClaimPtr ClaimUnitTransfer(const CMacAddr& mac, const std::string& unitName, const std::string& tool,
                               std::string& refusal);
// The same for a unit of the list, by its first interface's MAC (the user-interface thread).
UnitClaimPtr ClaimUnitTransfer(const CAccessPoint& unit, const std::string& tool, std::string& refusal);
// The tool whose transfer holds the unit; empty when the unit is free.
std::string UnitTransferHolder(const CMacAddr& mac);
// Units held now.
size_t ClaimedUnits();
// True when `claim` holds the unit of `mac`.
bool ClaimHolds(const UnitClaimPtr& claim, const CMacAddr& mac);

// Runs `run` on the user-interface thread once the unit is free (soon, when it is free now), while
// `receiver` lives. Each call runs once.
void WhenUnitFree(const CMacAddr& mac, QObject* receiver, std::function<void()> run);
