// Fuzz target: a unit's serial console as it arrives over telnet, through the session that stamps
// its lines into hourly files. The first byte picks what is driven:
//  - even: a logging session (CAP_Log) of a unit named by the next bytes (up to a zero byte), fed
//    with a script of steps, one step byte each: console text of a length given by the next byte
//    (or the next two), the PC's clock moving on or jumping (a day back or forward, or by hours),
//    the watchdog and what the dialog does on its answer (check character, startup escape, resync,
//    reconnect, where the new link may speak before its connect is seen), a completed send, a
//    failing link and a closed connection, which delivers nothing until the reconnect. "{S}" in console text
//    stands for the number of the last startup escape, so the handshake can be passed. Every byte
//    of the console goes through the telnet stripper first, as on the program's link, and its
//    answers must be well formed. Step byte 0xFF is a console line without end, in blocks of 64 KiB,
//    so a short input reaches the cut of a line longer than the ring. The files must stay inside
//    the session's folder.
//  - odd: the line ring alone, small enough to wrap, against a plain model of what it holds: each
//    step byte appends, reads, peeks, drops or skips, and every answer must be the model's.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "seriallog/AP_Log.h"
#include "seriallog/LineRing.h"
#include "seriallog/SerialLogHost.h"
#include "seriallog/TelnetLink.h"
#include "seriallog/TelnetOptions.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

namespace fs = std::filesystem;

constexpr int64_t kSecondsFrom1601 = 11'644'473'600;
constexpr int64_t kStartSeconds = 1'706'706'309;  // 2024-01-31 13:05:09
constexpr uint8_t kEndlessLineStep = 0xFF;
constexpr size_t kEndlessBlockSize = 64 * 1024;
constexpr size_t kMaxEndlessBlocks = 48;  // 3 MB: past the 2 MB ring, and still quick to replay

class CClock : public ISerialClock {
 public:
  int64_t now = kStartSeconds;
  uint32_t subMicros = 0;
  int64_t Now() override { return now; }
  uint64_t LocalMicros() override { return static_cast<uint64_t>(now + kSecondsFrom1601) * 1'000'000u + subMicros; }
};

class CLink : public ITelnetLink {
 public:
  std::string lastEscape;
  int failWith = 0;
  int Send(const char* data, size_t n) override {
    Check(n <= kTelnetSendSize);
    if (failWith != 0) return failWith;
    const std::string sent(data, n);
    if (sent.rfind("\033/QVVezazez_Init_Session ", 0) == 0) lastEscape = sent;
    return 0;
  }
};

class CSerialHost : public ISerialLogHost {
 public:
  void LogUnitText(CAP_Log*, const std::string& text) override { Check(text.size() < 4096); }
  void ReportError(int errorId) override { Check(errorId == kErrorSerialLogFile); }
};

const std::string& Scratch() {
  static const std::string folder = [] {
    return fuzz_scratch::MakeFolder("serial");
  }();
  return folder;
}

class CScript {
 public:
  CScript(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  bool Done() const { return m_At >= m_Size; }
  uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
  std::string Bytes(size_t n) {
    n = std::min(n, m_Size - m_At);
    std::string out(reinterpret_cast<const char*>(m_Data + m_At), n);
    m_At += n;
    return out;
  }
  std::string UpToZero() {
    std::string out;
    while (m_At < m_Size && m_Data[m_At] != 0) out.push_back(static_cast<char>(m_Data[m_At++]));
    if (m_At < m_Size) ++m_At;
    return out;
  }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_At = 0;
};

// The number the unit echoes is the one of the last escape sent.
std::string WithSessionNumber(std::string text, const std::string& escape) {
  int number = -1;
  if (std::sscanf(escape.c_str(), "\033/QVVezazez_Init_Session %d /", &number) != 1) return text;
  const std::string value = std::to_string(number);
  for (size_t at = text.find("{S}"); at != std::string::npos; at = text.find("{S}", at + value.size())) {
    text.replace(at, 3, value);
  }
  return text;
}

// The link's side of the console: telnet commands taken out, the text handed to the session in the
// link's blocks. Every answer is a three-byte command of this side's refusals or acceptances.
class CConsole {
 public:
  explicit CConsole(CAP_Log& log) : m_Log(log) {}
  void Receive(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += kTelnetRecvSize) {
      const size_t n = std::min(kTelnetRecvSize, bytes.size() - at);
      std::string text;
      std::string answers;
      m_Telnet.Feed(bytes.data() + at, n, text, answers);
      Check(answers.size() % 3 == 0);
      for (size_t i = 0; i < answers.size(); i += 3) {
        const auto verb = static_cast<uint8_t>(answers[i + 1]);
        Check(static_cast<uint8_t>(answers[i]) == CTelnetStream::kIac);
        Check(verb == CTelnetStream::kDo || verb == CTelnetStream::kDont || verb == CTelnetStream::kWont);
      }
      Check(text.size() <= n);
      if (!text.empty()) m_Log.OnReceive(text.data(), text.size());
    }
  }
  // A new connection starts the stripper afresh.
  void Reset() { m_Telnet.Reset(); }

 private:
  CAP_Log& m_Log;
  CTelnetStream m_Telnet;
};

// The dialog's reconnect: a session that failed starts over on a new connection, its files kept.
// The new link may deliver text before its connect is seen (`early`).
void Reconnect(CAP_Log& log, CConsole& console, const std::string& base, const std::string& early) {
  const bool dump = log.WaitsForBacklog();
  log.SetState(kLogStopping);
  if (dump) log.DumpBacklog();
  log.SetLinkPhase(kPhaseReconnecting);
  log.WriteReconnectMarker();
  log.CloseFiles();
  log.SetState(kLogReconnecting);
  log.StartLogging(base);
  console.Reset();
  console.Receive(early);
  log.SetState(kLogConnectedWaiting);
  log.OnConnected();
  log.OnSendComplete();
}

// Every file and folder the session made lies below its base folder, and the day folders are of
// dates the lines can have: the clock starts in 2024 and a script moves it (or the unit's steps
// move the lines) by a few years at most.
void CheckInside(const std::string& scratch, const std::string& base) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch, ec)) Check(entry.path().string() == base);
  for (auto it = fs::recursive_directory_iterator(base, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    Check(name != ".." && name.find('/') == std::string::npos);
    if (it->is_directory()) {
      int month = 0, day = 0, year = 0;
      Check(std::sscanf(name.c_str(), "%2d.%2d.%4d", &month, &day, &year) == 3);
      Check(year >= 2019 && year <= 2029);
    }
  }
}

void RunSession(CScript& script) {
  const std::string& scratch = Scratch();
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  const std::string base = scratch + "/logs";

  CClock clock;
  CLink link;
  CSerialHost host;
  CAP_Log log(nullptr, host, clock);
  const uint8_t platform = script.Byte();
  CAP_Log::UnitInfo info;
  info.name = script.UpToZero();
  info.ip = "10.213.1.20";
  info.driftFactor = (platform & 3) == 0 ? 0.0 : (platform & 3) == 1 ? 0.006683202 : 0.0067298211;
  info.timestampRate = (platform & 4) != 0 ? 12'209'000 : 18'775'000;
  log.SetUnitInfo(info);
  log.SetLink(&link);
  log.SetState(kLogInitializing);
  // The dialog's connect: the ring and files are ready before the socket, and the console may
  // speak before the connect is seen.
  log.ChangeState(kLogConnecting);
  log.SetLinkPhase(kPhaseConnecting);
  log.StartLogging(base);
  CConsole console(log);
  if ((platform & 8) != 0) console.Receive(script.Bytes(script.Byte()));
  log.SetState(kLogConnectedWaiting);
  log.OnConnected();
  log.OnSendComplete();

  // A closed link delivers nothing until the reconnect opens a new one.
  bool linkOpen = true;
  const auto receive = [&](const std::string& text) {
    if (linkOpen) console.Receive(text);
  };
  for (int steps = 0; !script.Done() && steps < 256; ++steps) {
    const uint8_t op = script.Byte();
    if (op == kEndlessLineStep) {
      // Up to 3 MB of one byte (a line feed makes lines of it instead).
      const size_t blocks = script.Byte() % kMaxEndlessBlocks;
      const std::string block(kEndlessBlockSize, static_cast<char>(script.Byte()));
      for (size_t i = 0; i < blocks; ++i) receive(block);
      continue;
    }
    switch (op % 10) {
      case 0:
        receive(WithSessionNumber(script.Bytes(script.Byte()), link.lastEscape));
        break;
      case 1: {
        const size_t n = script.Byte() | (static_cast<size_t>(script.Byte()) << 8);
        receive(WithSessionNumber(script.Bytes(n), link.lastEscape));
        break;
      }
      case 2:
        clock.now += script.Byte();
        clock.subMicros = static_cast<uint32_t>(script.Byte()) * 3'921u;
        break;
      case 3:
        // The PC's clock is set: by whole hours, or a day either way.
        clock.now += (op & 0x10) != 0 ? (op & 0x20 ? 86'400 : -86'400)
                                        : static_cast<int64_t>(static_cast<int8_t>(script.Byte())) * 3'600;
        break;
      case 4:
        switch (log.CheckTimeouts(kNoRxPollLimit)) {
          case kWatchReconnect:
            if (log.GetState() == kLogFailed || log.GetState() == kLogNotLogging) {
              const std::string early = (op & 0x10) != 0 ? script.Bytes(script.Byte()) : std::string();
              Reconnect(log, console, base, WithSessionNumber(early, link.lastEscape));
              linkOpen = true;
            }
            break;
          case kWatchResync:
            log.SetState(kLogResyncing);
            log.StartResync();
            break;
          case kWatchSendChar:
            log.SendChar();
            break;
          case kWatchEscape:
            log.SendStartupEscape();
            break;
          default:
            break;
        }
        break;
      case 5:
        log.OnSendComplete();
        break;
      case 6:
        link.failWith = link.failWith == 0 ? 104 : 0;
        break;
      case 7:
        // The connection closed.
        log.SetState(kLogFailed);
        linkOpen = false;
        break;
      case 8:
        if (log.GetState() == kLogSynced || log.GetState() == kLogNoRx) {
          log.SetState(kLogResyncing);
          log.StartResync();
        }
        break;
      default: {
        // A line as the unit prints it: its stamp, then the text.
        char stamp[16];
        const uint32_t value = static_cast<uint32_t>(script.Byte()) << 24 | static_cast<uint32_t>(script.Byte()) << 16 |
                               static_cast<uint32_t>(script.Byte()) << 8;
        std::snprintf(stamp, sizeof stamp, "%010u ", value);
        receive(stamp + WithSessionNumber(script.Bytes(script.Byte() % 64), link.lastEscape) + "\n");
        break;
      }
    }
    // A session the watchdog failed has its link closed by the dialog.
    if (log.GetState() == kLogFailed) linkOpen = false;
    Check(log.GetState() >= kLogNotLogging && log.GetState() <= kLogFailedStopped);
  }
  // The dialog's stop.
  log.DumpBacklog();
  log.CloseFiles(true);
  Check(!log.HasRing());
  CheckInside(scratch, base);
}

// ---- the ring against its model ----

class CRingModel {
 public:
  explicit CRingModel(uint32_t capacity) : m_Capacity(capacity) {}
  uint32_t Append(const std::string& data) {
    if (data.empty() || data.size() > m_Capacity - 1) return 0;
    while (data.size() > m_Capacity - 1 - m_Text.size()) {
      if (!SkipLine()) return 0;
    }
    m_Text += data;
    return static_cast<uint32_t>(data.size());
  }
  bool SkipLine() {
    const size_t at = m_Text.find('\n');
    if (at == std::string::npos) return false;
    Consume(at + 1);
    return true;
  }
  std::string ReadLine(uint32_t size) {
    const std::string line = Line(0, size);
    Consume(line.size());
    return line;
  }
  std::string PeekLine(uint32_t size) {
    const std::string line = Line(m_Peek, size);
    m_Peek += line.size();
    return line;
  }
  uint32_t DropPeeked() {
    const size_t n = m_Peek;
    m_Text.erase(0, n);
    m_Peek = 0;
    return static_cast<uint32_t>(n);
  }
  uint32_t Available() const { return static_cast<uint32_t>(m_Text.size()); }
  uint32_t Peeked() const { return static_cast<uint32_t>(m_Peek); }

 private:
  std::string Line(size_t from, uint32_t size) const {
    if (size < 2) return std::string();
    const size_t at = m_Text.find('\n', from);
    if (at == std::string::npos) return std::string();
    return m_Text.substr(from, std::min<size_t>(at + 1 - from, size - 1));
  }
  void Consume(size_t n) {
    m_Text.erase(0, n);
    m_Peek = m_Peek > n ? m_Peek - n : 0;
  }

  uint32_t m_Capacity;
  std::string m_Text;
  size_t m_Peek = 0;
};

void RunRing(CScript& script) {
  const uint32_t capacity = 2 + script.Byte() % 64;
  CLineRing ring(capacity);
  CRingModel model(capacity);
  std::vector<char> buffer(80);
  for (int steps = 0; !script.Done() && steps < 512; ++steps) {
    const uint8_t op = script.Byte();
    switch (op % 5) {
      case 0: {
        const std::string data = script.Bytes(script.Byte() % 72);
        Check(ring.Append(data.data(), static_cast<uint32_t>(data.size())) == model.Append(data));
        break;
      }
      case 1:
      case 2: {
        const uint32_t size = op >> 3;  // 0 to 31: small buffers cut lines into pieces
        const bool peek = op % 5 == 2;
        const std::string expected = peek ? model.PeekLine(size) : model.ReadLine(size);
        const uint32_t n = peek ? ring.PeekLine(buffer.data(), size) : ring.ReadLine(buffer.data(), size);
        Check(n == expected.size());
        if (n > 0) {
          Check(std::memcmp(buffer.data(), expected.data(), n) == 0);
          Check(buffer[n] == '\0');
        }
        break;
      }
      case 3:
        Check(ring.DropPeeked() == model.DropPeeked());
        break;
      default:
        Check(ring.SkipLine() == model.SkipLine());
        break;
    }
    Check(ring.Available() == model.Available());
    Check(ring.PeekedBytes() == model.Peeked());
    Check(ring.FreeSpace() == capacity - 1 - model.Available());
    Check(ring.UnpeekedBytes() == model.Available() - model.Peeked());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CScript script(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    RunSession(script);
  } else {
    RunRing(script);
  }
  return 0;
}
