// Clock epochs of a unit.
#include "model/HostHistory.h"

#include "Common/Logging/Logging.h"
#include "Common/System/MacAddr.h"
#include "model/Host.h"
#include "model/HostIntf.h"
#include "protocol/EventLog.h"

namespace {
constexpr uint32_t kEventLogRestarted = 51;  // "The event log has restarted on %M."
}  // namespace

CHostHistory::CHostHistory(CHost* owner) : m_owner(owner) { NewEpoch(); }

CClockEpoch& CHostHistory::NewEpoch() {
  m_epochs.push_back(std::make_unique<CClockEpoch>());
  if (m_epochs.size() > kMaxClockEpochs) {
    m_epochs.pop_front();
    ++m_droppedEpochs;
  }
  return *m_epochs.back();
}

const CClockEpoch* CHostHistory::GetEpoch(size_t index) const {
  if (index < m_droppedEpochs || index - m_droppedEpochs >= m_epochs.size()) return nullptr;
  return m_epochs[index - m_droppedEpochs].get();
}

void CHostHistory::SetBootIdentity(uint64_t identity) {
  SetBootIdentity(static_cast<uint32_t>(identity), static_cast<uint32_t>(identity >> 32));
}

void CHostHistory::SetBootIdentity(uint32_t first, uint32_t second) {
  if (first == 0 && second == 0) return;
  CClockEpoch& current = *m_epochs.back();
  if (!current.HasBootIdentity()) {
    current.bootIdentity = {first, second};
    return;
  }
  if (current.bootIdentity[0] == first && current.bootIdentity[1] == second) return;
  NewEpoch().bootIdentity = {first, second};
}

void CHostHistory::AddSample(const CTimeSample& sample) {
  CClockEpoch* epoch = m_epochs.back().get();
  if (!epoch->samples.empty() &&
      sample.GetRemoteMidpoint() <= epoch->samples.back().GetRemoteMidpoint()) {
    epoch = &NewEpoch();
  }
  epoch->samples.push_back(sample);
  epoch->offset = sample.GetOffset();
  if (epoch->samples.size() > kMaxEpochSamples) epoch->samples.pop_front();
}

void CHostHistory::StartEpoch() {
  CMacAddr mac;
  if (m_owner != nullptr && m_owner->GetFirstInterface() != nullptr) {
    mac = m_owner->GetFirstInterface()->GetMac();
  }
  LOG_EVENT(LogFlags(kLogEvent, kAreaEventTable), kEventLogRestarted, mac.Bytes());
  NewEpoch();
}
