// The session handshake, the receive dispatch, the watchdog and the resync.
#include "seriallog/AP_Log.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "model/AccessPoint.h"
#include "seriallog/LineFields.h"
#include "seriallog/SerialFormat.h"
#include "seriallog/SerialLogHost.h"
#include "seriallog/TelnetLink.h"

namespace {

constexpr int kEscapeRepeatSecs = 15;     // no echo of the startup escape: send it again
constexpr int kNoInitialDataSecs = 30;    // nothing stamped after the connect: reconnect
constexpr int kBacklogTimeoutSecs = 900;  // the backlog never ended: reconnect
constexpr int kCheckCharSecs = 60;        // silence before a check character goes out
constexpr int kRetryShortSecs = 60;       // tries 2 to 5 of a failed session
constexpr int kRetryLongSecs = 900;       // from the sixth try on
constexpr int kShortRetries = 5;

const char* const kStateNames[] = {"Not Logging",
                                   "Intializing",
                                   "Connecting",
                                   "Connected Waiting Data",
                                   "Checking for Start Session",
                                   "Waiting for Backlog",
                                   "Waiting for Drift Calculation",
                                   "Synced",
                                   "Stopping",
                                   "Resyncing",
                                   "Reconnecting",
                                   "Failed",
                                   "NoRx",
                                   "Failed - Stopped"};

using serial_text::Format;

}  // namespace

const char* SerialLogStateName(int state) {
  if (state < 0 || state > kLogFailedStopped) return kStateNames[0];
  return kStateNames[state];
}

CAP_Log::CAP_Log(CAccessPoint* unit, ISerialLogHost& host, ISerialClock& clock)
    : m_Unit(unit),
      m_Host(host),
      m_Clock(clock),
      m_Random(std::random_device{}()),
      m_TempRandom(std::random_device{}()) {
  RefreshUnitInfo();
}

CAP_Log::~CAP_Log() {
  // Empty in practice: every operation's effects are carried out before its thread leaves the
  // session, or by the thread they were handed to, which holds the session until it is done.
  // Whatever is left still reaches its files.
  if (!m_Outbox.empty()) Deliver();
}

CAP_Log::COperation::COperation(CAP_Log& log) : m_Log(log) {
  m_Log.m_Mutex.lock();
  ++m_Log.m_OperationDepth;
}

CAP_Log::COperation::~COperation() {
  bool deliver = false;
  if (--m_Log.m_OperationDepth == 0 && !m_Log.m_Outbox.empty() && !m_Log.m_bDelivering) {
    m_Log.m_bDelivering = true;
    deliver = true;
  }
  m_Log.m_Mutex.unlock();
  if (deliver) m_Log.ScheduleDelivery();
}

void CAP_Log::ScheduleDelivery() {
  // Handed over with the session, so it lives until the work is done whoever lets it go meanwhile.
  if (std::shared_ptr<CAP_Log> self = weak_from_this().lock()) {
    const std::function<void()> work = [self] { self->Deliver(); };
    if (m_Host.RunFileWork(work)) return;
  }
  Deliver();
}

void CAP_Log::Deliver() {
  // The reports come last, once this thread no longer carries out the queue: a report may show a
  // box, and the other thread's effects must not wait for it.
  std::vector<std::string> reports;
  size_t written = 0;  // text of the batch just carried out
  for (;;) {
    std::deque<SEffect> batch;
    {
      std::lock_guard<std::recursive_mutex> lock(m_Mutex);
      // A batch counts against the bound until it is written: one that a stalled disk holds is
      // still waiting for the files.
      m_OutboxBytes -= written;
      if (m_Outbox.empty()) {
        m_bDelivering = false;
        break;
      }
      batch.swap(m_Outbox);
      written = m_OutboxBytes;
    }
    for (SEffect& effect : batch) Apply(effect, reports);
  }
  for (const std::string& path : reports) m_Host.ReportError(kErrorSerialLogFile, path);
}

void CAP_Log::Queue(SEffect effect) {
  const bool text = effect.kind == SEffect::EKind::kLine || effect.kind == SEffect::EKind::kTemp ||
                    effect.kind == SEffect::EKind::kTempBegin || effect.kind == SEffect::EKind::kLog;
  if (text) {
    const size_t size = effect.text.size();
    // Once full, the queue takes text again only when half of it has been written: a disk that
    // barely keeps up does not get a count in the log for every other line.
    const size_t room = m_bDropping ? kMaxQueuedBytes / 2 : kMaxQueuedBytes;
    if (m_OutboxBytes + size > room) {
      m_bDropping = true;
      if (effect.kind == SEffect::EKind::kLog) {
        ++m_DroppedTexts;
      } else {
        ++m_DroppedLines;
        m_DroppedBytes += size;
      }
      return;
    }
    m_bDropping = false;
    QueueDropCount();
    m_OutboxBytes += size;
  } else {
    QueueDropCount();
  }
  m_Outbox.push_back(std::move(effect));
}

void CAP_Log::QueueDropCount() {
  if (m_DroppedLines == 0 && m_DroppedTexts == 0) return;
  SEffect effect;
  effect.kind = SEffect::EKind::kLog;
  effect.text = Format("The log files did not keep up: %llu console lines (%llu bytes) and %llu log texts dropped",
                       static_cast<unsigned long long>(m_DroppedLines),
                       static_cast<unsigned long long>(m_DroppedBytes),
                       static_cast<unsigned long long>(m_DroppedTexts));
  m_DroppedLines = 0;
  m_DroppedBytes = 0;
  m_DroppedTexts = 0;
  m_Outbox.push_back(std::move(effect));
}

size_t CAP_Log::GetQueuedBytes() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_OutboxBytes;
}

void CAP_Log::SetLink(ITelnetLink* link) {
  const COperation op(*this);
  m_pLink = link;
}

void CAP_Log::SetUnitInfo(const UnitInfo& info) {
  const COperation op(*this);
  m_Info = info;
}

CAP_Log::UnitInfo CAP_Log::GetUnitInfo() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_Info;
}

void CAP_Log::RefreshUnitInfo() {
  const CAccessPoint* unit = m_Unit.Get();
  if (unit == nullptr) return;  // gone: the session keeps the identity it had
  UnitInfo info;
  info.name = unit->GetName();
  info.ip = unit->GetIp().ToString();
  info.driftFactor = unit->GetDriftFactor();
  info.timestampRate = unit->GetTimestampRate();
  SetUnitInfo(info);
}

void CAP_Log::Log(const std::string& text) {
  SEffect effect;
  effect.kind = SEffect::EKind::kLog;
  effect.text = text;
  Queue(std::move(effect));
}

int CAP_Log::SendBytes(const char* data, size_t n) {
  if (m_pLink == nullptr) return -1;
  return m_pLink->Send(data, n);
}

void CAP_Log::ChangeState(int state) {
  const COperation op(*this);
  SetState(state);
  Log(Format("Status -> %s", SerialLogStateName(state)));
}

void CAP_Log::SetState(int state) {
  const COperation op(*this);
  if (state != m_State) m_PrevState = m_State;
  m_State = state;
}

int CAP_Log::GetState() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_State;
}
int CAP_Log::GetPrevState() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_PrevState;
}
bool CAP_Log::WaitsForBacklog() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const int state = m_State == kLogFailed || m_State == kLogNotLogging ? m_PrevState : m_State;
  return state == kLogCheckingStart || state == kLogWaitingBacklog;
}
int CAP_Log::GetLinkPhase() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_LinkPhase;
}
void CAP_Log::SetLinkPhase(int phase) {
  const COperation op(*this);
  m_LinkPhase = phase;
}
int CAP_Log::GetRetryCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_RetryCount;
}
int CAP_Log::GetSessionNumber() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_SessionNumber;
}
int CAP_Log::GetResyncStage() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_ResyncStage;
}
bool CAP_Log::HasRing() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_pRing != nullptr;
}
uint64_t CAP_Log::GetBase() const {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_Base;
}

void CAP_Log::StartLogging(const std::string& baseDirectory) {
  const COperation op(*this);
  SEffect start;
  start.kind = SEffect::EKind::kStart;
  start.text = baseDirectory;
  start.micros = m_Clock.LocalMicros();
  start.keep = m_LinkPhase == kPhaseReconnecting;
  Queue(std::move(start));
  m_pRing = std::make_unique<CLineRing>(kLineRingSize);
  m_ResyncStage = 0;
  m_PrevStamp = 0;
  m_Accumulator = 0;
  m_Reboot = false;
  m_RetryDue = 0;
}

void CAP_Log::OnConnected() {
  const COperation op(*this);
  m_ConnectTime = m_Clock.Now();
  m_SessionStarted = false;
  m_ConsecutiveJumps = 0;
  m_FirstLine = false;
  // The phase is set first: the send may complete on a worker before Send returns.
  m_LinkPhase = kPhaseInitialSent;
  static const char kInitial[4] = {'1', '\r', '\n', '\0'};
  if (const int error = SendBytes(kInitial, sizeof(kInitial))) {
    Log(Format("Error in Initial Send. (%d)", error));
    m_LinkPhase = kPhaseSendFailed;
  }
}

void CAP_Log::OnSendComplete() {
  const COperation op(*this);
  if (m_LinkPhase == kPhaseInitialSent) SendStartupEscape();
}

void CAP_Log::SendStartupEscape() {
  const COperation op(*this);
  m_ElapsedSeconds = 0;
  m_SessionNumber = std::uniform_int_distribution<int>(0, kSessionNumberLimit - 1)(m_Random);
  m_EscapeTime = m_Clock.Now();
  const std::string escape = Format("\033/QVVezazez_Init_Session %d /", m_SessionNumber);
  const int error = SendBytes(escape.data(), escape.size());
  m_LinkPhase = kPhaseEscapeSent;
  m_EscapeMicros = m_Clock.LocalMicros();
  if (error != 0) {
    Log(Format("Error in Send Startup Escape.(%d)", error));
    m_LinkPhase = kPhaseSendFailed;
  } else {
    Log("Sent Startup Esc sequence");
  }
}

void CAP_Log::SendEscape() {
  const COperation op(*this);
  static const char kEscape = '\033';
  if (const int error = SendBytes(&kEscape, 1)) Log(Format("Error in Send Escape. (%d)", error));
}

int CAP_Log::SendChar() {
  const COperation op(*this);
  const int error = SendBytes(" ", 1);
  if (error != 0) Log(Format("Error in Send Char. (%d)", error));
  return error;
}

void CAP_Log::OnReceive(const char* data, size_t n) {
  const COperation op(*this);
  if (m_pRing != nullptr && n > 0) {
    // A block too big for the ring is lost whole (the link's blocks are far smaller).
    const uint32_t count = n >= kLineRingSize ? 0 : static_cast<uint32_t>(n);
    // Refused only when the ring holds one line with no end that fills it: that line is cut, so
    // the console is logged on instead of every later block being refused.
    if (count > 0 && m_pRing->Append(data, count) == 0) {
      CutLongLine();
      m_pRing->Append(data, count);
    }
  }
  m_LastReceive = m_Clock.Now();
  ProcessReceived();
}

void CAP_Log::CutLongLine() {
  const uint32_t length = m_pRing->Available();
  char piece[kLineBufSize * 8];
  while (m_pRing->Available() > 0) {
    const uint32_t n = m_pRing->ReadPiece(piece, sizeof(piece));
    if (n == 0) break;
    QueueLine(std::string_view(piece, n));
  }
  // The rest of the line, when it comes, goes behind the marker.
  m_bLineWritten = true;
  SEffect marker;
  marker.kind = SEffect::EKind::kCutMarker;
  marker.count = length;
  Queue(std::move(marker));
}

void CAP_Log::ProcessReceived() {
  char line[kLineBufSize];
  if (m_State == kLogNotLogging || m_State == kLogInitializing) {
    Log(Format("error unknown state %d", m_State));
    return;
  }
  if (m_pRing == nullptr) return;  // stopped: the ring is gone
  // A new link may deliver text before its connect reaches the session, on a reconnect as on the
  // first connect: those lines wait for the handshake too, and are not stamped from an old base.
  if ((m_State >= kLogConnecting && m_State <= kLogWaitingDrift) || m_State == kLogReconnecting) {
    while (m_pRing != nullptr) {
      // The further pieces of a long line are no lines of the handshake, as they are none of the
      // stamping once the backlog is complete.
      const bool continued = m_pRing->PeekInLine();
      const uint32_t n = m_pRing->PeekLine(line, sizeof(line));
      if (n == 0) break;
      if (!continued && ProcessSessionLine(std::string_view(line, n)) == 1) break;
    }
    if (m_State == kLogSynced) ProcessBacklog();
    return;
  }
  for (;;) {
    const bool continued = m_pRing->ReadInLine();
    const uint32_t n = m_pRing->ReadLine(line, sizeof(line));
    if (n == 0) break;
    const std::string_view text(line, n);
    if (m_ResyncStage == 4) {
      if (!TakeRestOfLine(text, continued)) {
        QueueLine(std::string(26, ' ').append(text));
        m_bLineWritten = true;
      }
      continue;
    }
    if (ProcessLine(text, continued) == 1) {
      m_ResyncStage = 4;
      m_ConsecutiveJumps = 0;
      break;
    }
  }
}

int CAP_Log::ProcessSessionLine(std::string_view line) {
  if (!IsLoggableLine(line)) return 0;
  CLineFields fields(line);
  const std::string first = fields.Next(" ,.-:");
  uint32_t stamp = 0;
  if (!CLineFields::ReadStamp(first, stamp)) stamp = 0;

  if (m_State == kLogConnecting || m_State == kLogReconnecting) {
    // Text that comes before the connect is seen stays in the ring and is stamped with the rest, so
    // its first stamped line is the reference the backlog is measured from.
    if (stamp != 0 && m_PrevStamp == 0) {
      m_PrevStamp = stamp;
      m_Accumulator = 0;
    }
    return 0;
  }
  if (m_State == kLogConnectedWaiting) {
    // Stamped text that came before the connect reached the session was the console's first data:
    // once the escape is out, a line without a stamp is its answer and the check for the session
    // starts with it (else the answer would be passed over until the escape is repeated).
    const bool answerAfterEarlyText = stamp == 0 && m_PrevStamp != 0 && m_LinkPhase == kPhaseEscapeSent;
    if (stamp == 0 && !answerAfterEarlyText) return 0;
    if (m_PrevStamp == 0) {
      m_PrevStamp = stamp;
      m_Accumulator = 0;
    }
    if (!m_SessionStarted) {
      if (m_ResyncStage == 5) {
        m_ResyncStage = 0;
        SendStartupEscape();
      }
      ChangeState(kLogCheckingStart);
      m_SessionStarted = true;
      m_RetryCount = 0;
    }
    m_DriftFactor = m_Info.driftFactor;
    Log(Format("Drift factor set %f", m_DriftFactor));
    if (!answerAfterEarlyText) return 0;
  }
  if (m_State == kLogCheckingStart) {
    if (first == "Elapsed") {
      uint32_t seconds = 0;
      if (CLineFields::ReadSeconds(line, seconds)) m_ElapsedSeconds = seconds;
      m_BacklogLines = 0;
      static constexpr std::string_view kBacklog = "BackLOG:";
      if (const size_t backlog = line.find(kBacklog); backlog != std::string_view::npos) {
        CLineFields after(line.substr(backlog + kBacklog.size()));
        m_BacklogLines = std::atoi(after.Next(" ").c_str());
      }
    } else if (first == "/*") {
      if (fields.Next(" ,.-") == "QVVezazez_Init_Session") {
        const unsigned long number = std::strtoul(fields.Next(" ,.-").c_str(), nullptr, 10);
        if (m_ElapsedSeconds != 0 && number == static_cast<unsigned long>(m_SessionNumber)) {
          ChangeState(kLogWaitingBacklog);
          m_BacklogStart = m_LastReceive;
          m_LinkPhase = kPhaseSessionFound;
          SendEscape();
          Log("Found Escape Session Start");
          Log(Format("Backlog of %d lines", m_BacklogLines));
        }
      }
    }
  }
  if (m_State != kLogCheckingStart && m_State != kLogWaitingBacklog) return 0;
  if (m_PrevStamp == 0) m_PrevStamp = stamp;
  if (stamp == 0) return 0;
  const std::string second = fields.Next(" ,.-");
  if (second.empty()) return 0;
  if (AccumulateBacklogStep(stamp, line)) return 0;
  uint32_t seconds = 0;
  if (m_State == kLogWaitingBacklog && second == "MoN_Query_Backlog" && CLineFields::ReadSeconds(line, seconds) &&
      seconds == m_ElapsedSeconds) {
    Log("Backlog Complete");
    ChangeState(kLogSynced);
    // The line that ends the backlog was written when the escape went out.
    m_Base = static_cast<uint64_t>(static_cast<int64_t>(m_EscapeMicros) - (m_Accumulator + DriftOf(m_Accumulator)));
    return 1;
  }
  return 0;
}

WatchdogAction CAP_Log::CheckTimeouts(int noReceiveLimit) {
  const COperation op(*this);
  const int64_t now = m_Clock.Now();
  switch (m_State) {
    case kLogSynced:
    case kLogNoRx: {
      if (m_ResyncStage == 4) {
        Log("Initiate a Resync");
        return kWatchResync;
      }
      const int64_t d = now - m_LastReceive;
      if (d < kCheckCharSecs && d <= noReceiveLimit) {
        SetState(kLogSynced);
        return kWatchNothing;
      }
      SetState(kLogNoRx);
      if (d < kCheckCharSecs) return kWatchWaiting;
      Log(Format("No RX for %lld secs (> %d), so send char to check connection", static_cast<long long>(d),
                 kCheckCharSecs));
      m_LastReceive = now;
      return kWatchSendChar;
    }
    case kLogCheckingStart: {
      const int64_t d = now - m_EscapeTime;
      if (d < kEscapeRepeatSecs) return kWatchWaiting;
      Log(Format("No Session Start Detected for %lld secs (> %d)", static_cast<long long>(d), kEscapeRepeatSecs));
      Log("Send Another Escape - Session Start");
      m_LinkPhase = kPhaseEscapeAgain;
      return kWatchEscape;
    }
    case kLogWaitingBacklog: {
      const int64_t d = now - m_BacklogStart;
      if (d < kBacklogTimeoutSecs) return kWatchWaiting;
      SetState(kLogFailed);
      Log(Format("No Backlog Complete for %lld secs (> %d)", static_cast<long long>(d), kBacklogTimeoutSecs));
      Log("Some sort of Failure - Attempt Reconnect");
      return kWatchReconnect;
    }
    case kLogConnectedWaiting: {
      const int64_t d = now - m_ConnectTime;
      if (d < kNoInitialDataSecs) return kWatchWaiting;
      ++m_RetryCount;
      Log(Format("Failed No Initital Data Recieved for > %d secs, initiate reconect!", kNoInitialDataSecs));
      SetState(kLogFailed);
      return kWatchReconnect;
    }
    case kLogFailed: {
      if (m_RetryDue == 0) {
        ++m_RetryCount;
        if (m_RetryCount <= 1) {
          m_RetryDue = now;
        } else {
          const int wait = m_RetryCount <= kShortRetries ? kRetryShortSecs : kRetryLongSecs;
          m_RetryDue = now + wait;
          Log(Format("Failed Wait %d secs for reconnect #%d", wait, m_RetryCount));
        }
      }
      if (now < m_RetryDue) return kWatchWaiting;
      m_RetryDue = 0;
      return kWatchReconnect;
    }
    default:
      return kWatchNothing;
  }
}

void CAP_Log::StartResync() {
  const COperation op(*this);
  Log("Starting resync, initiate Connect procedure");
  ChangeState(kLogConnectedWaiting);
  m_ResyncStage = 5;
  QueueLine("\n************  Starting resync, initiate Connect procedure ************ \n");
  m_ConnectTime = m_Clock.Now();
  m_SessionStarted = false;
  m_PrevStamp = 0;
  m_Accumulator = 0;
  m_Reboot = false;
}
