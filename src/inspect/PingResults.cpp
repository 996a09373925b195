// Ping samples of one unit and the statistics over them.
#include "inspect/PingResults.h"

#include <algorithm>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/ModelThread.h"

void CPingResults::AddSample(int64_t sendTime) {
  if (m_samples.size() >= kCapacity) {
    m_samples.pop_front();
    ++m_baseHandle;
  }
  m_samples.push_back(Sample{false, sendTime});
  for (ping::IUpdate* observer : std::vector<ping::IUpdate*>(m_observers)) observer->OnSampleAdded(*this);
}

void CPingResults::CountSent() {
  ++m_sent;
}

bool CPingResults::ReceiveResponse(int64_t receiveTime, uint32_t handle) {
  if (!IsHeld(handle)) {
    LOG_PRINTF(kLogSysWarn, "Received a ping response with an invalid handle (%u).\n", handle);
    return false;
  }
  Sample& sample = m_samples[handle - m_baseHandle];
  if (sample.answered) {
    LOG_PRINTF(kLogSysWarn, "Received a duplicate ping response (%u).\n", handle);
    return false;
  }
  sample.answered = true;
  sample.time = receiveTime - sample.time;
  ++m_responses;
  m_lastRoundTrip = sample.time;
  for (ping::IUpdate* observer : std::vector<ping::IUpdate*>(m_observers)) observer->OnResponse(*this, handle);
  return true;
}

bool CPingResults::IsHeld(uint32_t handle) const {
  return handle >= m_baseHandle && handle - m_baseHandle < m_samples.size();
}

CPingResults::Sample CPingResults::GetSample(uint32_t handle) const {
  return IsHeld(handle) ? m_samples[handle - m_baseHandle] : Sample{};
}

uint32_t CPingResults::GetBaseHandle() const {
  return m_baseHandle;
}

size_t CPingResults::GetHeldCount() const {
  return m_samples.size();
}

uint32_t CPingResults::NewestHandle(size_t k) const {
  if (k >= m_samples.size()) return kNoHandle;
  return m_baseHandle + static_cast<uint32_t>(m_samples.size() - 1 - k);
}

size_t CPingResults::WindowSize(int window) const {
  return window < 0 ? m_samples.size() : std::min(static_cast<size_t>(window), m_samples.size());
}

bool CPingResults::InWindow(uint32_t handle, int window) const {
  if (!IsHeld(handle)) return false;
  return m_samples.size() - (handle - m_baseHandle) <= WindowSize(window);
}

uint32_t CPingResults::CountAnswered(int window) const {
  const size_t n = WindowSize(window);
  uint32_t count = 0;
  for (size_t k = 0; k < n; ++k) count += m_samples[m_samples.size() - 1 - k].answered ? 1 : 0;
  return count;
}

int64_t CPingResults::SumAnswered(int window) const {
  const size_t n = WindowSize(window);
  int64_t sum = 0;
  for (size_t k = 0; k < n; ++k) {
    const Sample& s = m_samples[m_samples.size() - 1 - k];
    if (s.answered) sum += s.time;
  }
  return sum;
}

// From the newest towards the oldest, only a strictly better sample replaces the best so far, so
// the newest wins among equals.
template <typename Better>
uint32_t CPingResults::FindBest(int window, int64_t start, Better better) const {
  const size_t n = WindowSize(window);
  uint64_t best = static_cast<uint64_t>(start);
  uint32_t handle = kNoHandle;
  for (size_t k = 0; k < n; ++k) {
    const size_t position = m_samples.size() - 1 - k;
    const Sample& s = m_samples[position];
    if (!s.answered) continue;
    if (better(static_cast<uint64_t>(s.time), best)) {
      best = static_cast<uint64_t>(s.time);
      handle = m_baseHandle + static_cast<uint32_t>(position);
    }
  }
  return handle;
}

uint32_t CPingResults::FindMin(int window) const {
  return FindBest(window, -1, [](uint64_t a, uint64_t b) { return a < b; });
}

uint32_t CPingResults::FindMax(int window) const {
  return FindBest(window, 0, [](uint64_t a, uint64_t b) { return a > b; });
}

void CPingResults::AddObserver(ping::IUpdate* observer) {
  if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
    m_observers.push_back(observer);
  }
}

void CPingResults::RemoveObserver(ping::IUpdate* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

uint32_t CPingResults::GetSent() const {
  return m_sent;
}

uint32_t CPingResults::GetResponses() const {
  return m_responses;
}

int64_t CPingResults::GetLastRoundTrip() const {
  return m_lastRoundTrip;
}

namespace ping {

CStats::CStats(CPingResults& results, int window) : m_results(results), m_window(window) {
  const size_t held = results.GetHeldCount();
  m_fill = window < 0 ? held : std::min(static_cast<size_t>(window), held);
  m_count = results.CountAnswered(window);
  if (m_count != 0) {
    m_sum = results.SumAnswered(window);
    FindMin();
    FindMax();
  }
  results.AddObserver(this);
}

CStats::~CStats() { m_results.RemoveObserver(this); }

void CStats::FindMin() {
  m_minHandle = m_results.FindMin(m_window);
  m_min = m_minHandle == CPingResults::kNoHandle ? ~uint64_t{0}
                                                 : static_cast<uint64_t>(m_results.GetSample(m_minHandle).time);
}

void CStats::FindMax() {
  m_maxHandle = m_results.FindMax(m_window);
  m_max = m_maxHandle == CPingResults::kNoHandle ? 0 : static_cast<uint64_t>(m_results.GetSample(m_maxHandle).time);
}

void CStats::OnSampleAdded(CPingResults& results) {
  if (m_window < 0 || m_fill < static_cast<size_t>(m_window)) {
    ++m_fill;
    return;
  }
  // The sample just pushed out of the window.
  const uint32_t left = results.NewestHandle(static_cast<size_t>(m_window));
  if (left == CPingResults::kNoHandle) return;
  const CPingResults::Sample sample = results.GetSample(left);
  if (!sample.answered) return;
  --m_count;
  m_sum -= sample.time;
  if (left == m_minHandle) FindMin();
  if (left == m_maxHandle) FindMax();
}

void CStats::OnResponse(CPingResults& results, uint32_t handle) {
  // A reply to a ping that has already left the window is not counted in it: its leaving was not
  // subtracted, so counting it now would let the lost count go below zero and the minimum or
  // maximum stick to a sample outside the window.
  if (m_window >= 0 && !results.InWindow(handle, m_window)) return;
  const CPingResults::Sample sample = results.GetSample(handle);
  const uint64_t rtt = static_cast<uint64_t>(sample.time);
  ++m_count;
  m_sum += sample.time;
  if (rtt < m_min) {
    m_min = rtt;
    m_minHandle = handle;
  }
  if (rtt > m_max) {
    m_max = rtt;
    m_maxHandle = handle;
  }
}

}  // namespace ping

bool AttachPingResults(CAccessPoint& unit, CPingResults* results) {
  WMX_ASSERT_MODEL_THREAD();
  if (unit.GetPingResults() != nullptr) return false;
  unit.SetPingResults(results);
  return true;
}

void DetachPingResults(CAccessPoint& unit, const CPingResults* results) {
  WMX_ASSERT_MODEL_THREAD();
  if (unit.GetPingResults() == results) unit.SetPingResults(nullptr);
}

void DeliverPingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t session, uint32_t sequence) {
  WMX_ASSERT_MODEL_THREAD();
  CPingResults* results = unit.GetPingResults();
  if (results == nullptr) return;
  // Every session numbers its pings from 0: a late echo of an earlier session's ping would
  // otherwise answer this session's ping of the same number.
  if (session != results->GetSession()) {
    LOG_PRINTF(kLogSysWarn, "Received a ping response of session #%u in session #%u (%u).\n", session,
               results->GetSession(), sequence);
    return;
  }
  results->ReceiveResponse(receiveTime, sequence);
}
