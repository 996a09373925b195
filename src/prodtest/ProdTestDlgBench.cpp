// The production test window as the bench of a test run: the document's events for the three
// units, the channel change, requests and pings, the run's timers, the units' readings, iperf3 runs
// (on a thread of their own, reporting their end through the window's queue), and the run's end.
#include "prodtest/ProdTestDlg.h"

#include <QTimer>

#include "model/AccessPoint.h"
#include "model/AddrEntry.h"
#include "model/HostIntf.h"
#include "model/UnitSender.h"
#include "model/UnitText.h"
#include "prodtest/ProdTestDlgParts.h"
#include "ui/AppMessageBox.h"
#include "ui/UiHost.h"

using namespace prod_test_dlg;

namespace {

constexpr uint8_t kMasterNodeMask = 10;    // the master's address request
constexpr uint8_t kRepeaterNodeMask = 16;  // the repeaters'

}  // namespace

// ---- the document's events for the three units ----

void CProdTestDlg::OnUnitUpdate(EProdUnit unit) {
  RefreshUnitList();
  if (m_Run) m_Run->OnUnitUpdate(unit);
}

void CProdTestDlg::OnPingResponse(EProdUnit unit, uint32_t sequence) {
  if (m_Run) m_Run->OnPingResponse(unit, sequence);
}

void CProdTestDlg::OnChannelChanged(EProdUnit unit, uint16_t status) {
  Log(Format("Production Test : Channel Change completed - status %i", static_cast<int>(status)));
  if (m_Run) m_Run->OnChannelChanged(unit, status);
}

void CProdTestDlg::OnTimer(int id) {
  if (m_bReleased) return;
  if (id == kQueryTimer) {
    StopTimer(kQueryTimer);
    RefreshUnitList();
    QueryUnits();
    ArmTimer(kQueryTimer, m_Settings.queryUpdate);
    return;
  }
  if (id == kStepTimer) RefreshUnitList();
  if (m_Run) {
    m_Run->OnTimer(id);
  } else {
    StopTimer(id);
  }
}

// ---- the bench ----

void CProdTestDlg::ChangeChannel(uint8_t channel) {
  const IUiHost* host = UiHost();
  CAccessPoint* master = m_Master.Get();
  if (host == nullptr || host->NetworkManager() == nullptr || master == nullptr) return;
  CUnitSender(*host->NetworkManager()).SendChangeChannel(*master, {channel, 0, 0, 1});
}

void CProdTestDlg::QueryUnits() {
  const IUiHost* host = UiHost();
  if (host == nullptr || host->NetworkManager() == nullptr || !UnitsLive()) return;
  CUnitSender sender(*host->NetworkManager());
  sender.SendAddrRequestFull(*Unit(EProdUnit::kMaster), kMasterNodeMask);
  sender.SendAddrRequestFull(*Unit(EProdUnit::kUut), kRepeaterNodeMask);
  sender.SendAddrRequestFull(*Unit(EProdUnit::kReference), kRepeaterNodeMask);
}

void CProdTestDlg::SendPing(EProdUnit repeater, uint32_t sequence) {
  const IUiHost* host = UiHost();
  CAccessPoint* unit = Unit(repeater);
  if (host == nullptr || host->NetworkManager() == nullptr || unit == nullptr) return;
  // The repeater's number names the ping: 1 the unit under test, 2 the reference.
  const uint32_t number = repeater == EProdUnit::kUut ? 1 : 2;
  CUnitSender(*host->NetworkManager()).SendPing(*unit, number, sequence, 0, true);
}

void CProdTestDlg::ArmTimer(int id, unsigned ms) {
  if (m_bReleased) return;
  QTimer*& timer = m_Timers[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(static_cast<int>(ms));
}

void CProdTestDlg::StopTimer(int id) {
  const auto it = m_Timers.find(id);
  if (it != m_Timers.end()) it->second->stop();
}

ProdUnitView CProdTestDlg::ReadUnit(EProdUnit which) {
  // A value copy of what the run needs, taken here on the thread that owns the record.
  ProdUnitView view;
  CAccessPoint* unit = Unit(which);
  if (unit == nullptr) return view;
  view.unit = unit;
  view.name = unit->GetDisplayName();
  view.ownRssi = unit->GetRssiDbm();
  view.channel = unit->m_channel;
  view.dobk = unit->IsBridgeClass();
  view.dottedMac = DottedMac(unit);
  view.colonMac = ColonMac(unit);
  unit->m_addrTable.ForEach([&](CAddrEntry& entry) {
    ProdTableEntry e;
    e.seen = entry.GetAccessPoint();
    e.unadjRssi = static_cast<int8_t>(entry.m_tlv15);
    e.noiseFloor = static_cast<int8_t>(entry.m_tlv16);
    e.a = entry.m_tlv59;
    e.b = entry.m_tlv60;
    e.c = entry.m_tlv61;
    view.table.push_back(e);
  });
  return view;
}

void CProdTestDlg::StartIperf(const std::vector<std::string>& arguments) {
  const uint64_t generation = ++m_IperfGeneration;
  // The end is handed to this thread; one meant for an earlier start, or for a dialog that has
  // gone, is dropped (the dialog kills the run before it goes, and a killed run reports nothing).
  auto done = [this, generation](const IperfExit& exit) {
    m_UiQueue.Post([this, generation, exit] {
      if (generation == m_IperfGeneration && m_Run && !m_bReleased) m_Run->OnIperfEnded(exit);
    });
  };
  m_Iperf.Kill();
  if (!m_Iperf.Start(arguments, done)) {
    IperfExit busy;
    busy.error = "an earlier iperf3 run has not ended";
    done(busy);
  }
}

void CProdTestDlg::RunEnded(ProdTestState state) {
  ++m_EndedRuns;
  m_LastEnd = state;
  SetRunning(false);
  AutoSaveLog();
}

void CProdTestDlg::ShowWriteError(const std::string& text) { AppMessageBox(text, "Write Error"); }
