// The pings sent to one unit during a session and the statistics kept over them.
//
// Samples are added, replies stored and the statistics read on the model's thread (the
// user-interface thread, where the document applies the replies it is handed): no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CAccessPoint;
class CPingResults;

namespace ping {

class IUpdate {
 public:
  virtual void OnSampleAdded(CPingResults& results) = 0;
  virtual void OnResponse(CPingResults& results, uint32_t handle) = 0;

 protected:
  ~IUpdate() = default;
};

}  // namespace ping

class CPingResults {
 public:
  static constexpr size_t kCapacity = 1100;
  static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

  struct Sample {
    bool answered = false;
    int64_t time = 0;  // send time (steady scale) until answered, the round trip afterwards (100-ns ticks)
  };

  CPingResults() = default;
  CPingResults(const CPingResults&) = delete;
  CPingResults& operator=(const CPingResults&) = delete;

  // The session whose pings these are (0 before one starts): only its echoes are theirs.
  void SetSession(uint32_t session) { m_session = session; }
  uint32_t GetSession() const { return m_session; }

  void AddSample(int64_t sendTime);
  // The dialog's send step counts the sample it has just added.
  void CountSent();
  // A ping that could not leave this PC: no sample, no sequence number, no loss; counted apart.
  void CountNotSent() { ++m_notSent; }
  // A reply of the unit; false when the handle is not held or already answered (logged once,
  // nothing changes).
  bool ReceiveResponse(int64_t receiveTime, uint32_t handle);

  bool IsHeld(uint32_t handle) const;
  // The sample of a held handle (check IsHeld first).
  Sample GetSample(uint32_t handle) const;
  uint32_t GetBaseHandle() const;
  size_t GetHeldCount() const;
  // The handle of the k-th newest held sample (0: the newest).
  uint32_t NewestHandle(size_t k) const;
  // Whether a held handle lies among the `window` newest samples (-1: all held).
  bool InWindow(uint32_t handle, int window) const;

  // Over the `window` newest held samples (-1: all): answered samples, the sum of their round
  // trips, and the handle of the smallest and largest one (the newest among equals; kNoHandle when
  // none is answered).
  uint32_t CountAnswered(int window) const;
  int64_t SumAnswered(int window) const;
  uint32_t FindMin(int window) const;
  uint32_t FindMax(int window) const;

  void AddObserver(ping::IUpdate* observer);
  void RemoveObserver(ping::IUpdate* observer);

  uint32_t GetSent() const;
  uint32_t GetNotSent() const { return m_notSent; }
  uint32_t GetResponses() const;
  int64_t GetLastRoundTrip() const;

 private:
  size_t WindowSize(int window) const;
  template <typename Better>
  uint32_t FindBest(int window, int64_t start, Better better) const;

  std::deque<Sample> m_samples;
  uint32_t m_session = 0;
  uint32_t m_baseHandle = 0;
  uint32_t m_sent = 0;
  uint32_t m_notSent = 0;
  uint32_t m_responses = 0;
  int64_t m_lastRoundTrip = 0;
  std::vector<ping::IUpdate*> m_observers;
};

namespace ping {

// Count, sum, minimum and maximum of the answered round trips over the whole session (window -1)
// or over the newest 10, 100 or 1000 pings, kept up to date as samples and replies arrive.
class CStats : public IUpdate {
 public:

  CStats(CPingResults& results, int window);
  virtual ~CStats();
  CStats(const CStats&) = delete;
  CStats& operator=(const CStats&) = delete;

  void OnSampleAdded(CPingResults& results) override;
  void OnResponse(CPingResults& results, uint32_t handle) override;

  uint32_t GetCount() const { return m_count; }
  int64_t GetSum() const { return m_sum; }
  // The smallest round trip, all bits set (as unsigned) while none is counted.
  uint64_t GetMin() const { return m_min; }
  uint64_t GetMax() const { return m_max; }
  uint32_t GetMinHandle() const { return m_minHandle; }
  uint32_t GetMaxHandle() const { return m_maxHandle; }
  int64_t GetAverage() const { return m_count == 0 ? 0 : m_sum / m_count; }
  int GetWindow() const { return m_window; }
  size_t GetFill() const { return m_fill; }

 private:
  void FindMin();
  void FindMax();

  CPingResults& m_results;
  int m_window;
  size_t m_fill = 0;
  uint32_t m_count = 0;
  int64_t m_sum = 0;
  uint64_t m_min = ~uint64_t{0};
  uint32_t m_minHandle = CPingResults::kNoHandle;
  uint64_t m_max = 0;
  uint32_t m_maxHandle = CPingResults::kNoHandle;
};

}  // namespace ping

// Results attached to units (CHost::GetPingResults). A unit has one results pointer: attaching
// fails while another session's results are attached. A dialog detaches its results before it
// frees them, and before the unit's record goes (IUnitHolder::OnUnitsRemoved), so neither a reply
// nor the dialog ever reaches freed memory. Model thread only.
bool AttachPingResults(CAccessPoint& unit, CPingResults* results);
void DetachPingResults(CAccessPoint& unit, const CPingResults* results);
// The document's ping hook: one echo of the unit, handed to its attached results if any, when it
// carries their session's number (an echo of an earlier session is logged and dropped).
void DeliverPingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t session, uint32_t sequence);
