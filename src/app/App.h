// The application object: builds everything at start-up in a fixed order (refusing to start on any
// of a list of failures), runs the polling thread that feeds received messages to the network
// manager, and saves the options at exit. Exactly one exists; the others reach it through Instance.
#pragma once

#include <QObject>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/System/KeyMaterial.h"
#include "platform/InstanceLock.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReport.h"
#include "ui/SessionStamps.h"

class CAppDocHost;
class CImages;
class CLogFixedBuf;
class CLogging;
class CListCfg;
class CLumoraDoc;
class CMainFrame;
class CMainListView;
class CResCont;
class IEventSource;
class IAppNetwork;
class ITreeOut;
class QSocketNotifier;
class QWidget;
namespace platform {
class CSignalCloser;
class CTimeChange;
}  // namespace platform

// A local time as the program's information in its exports writes it ("Tue,  07 May 24  (12:34:56)"),
// with the day and month names of the C locale whatever the desktop's language.
std::string FormatAppTime(std::time_t when);

// Operation kinds this computer offers the units (properties, event log, ping); sent in its own
// info message. Zero until the application object is built.
extern uint32_t LocalFeatureMask;

// How a run differs from the installed program: tests give their own resource library, network
// manager and instance name.
struct CAppSetup {
  std::string m_ResourceFile;  // empty: the library beside the program
  std::function<std::unique_ptr<IAppNetwork>()> m_MakeNetwork;  // null: the program's own
  std::string m_InstanceName;  // empty: the program's single-instance name
};

class CApp : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLayoutCount = 7;
  static constexpr int kPollBatch = 100;       // messages a polling round takes at least, when there
  // Messages a polling round takes at most: every reply of 3,000 units to a discovery round and to
  // the requests that follow fits in one round, while a flood cannot hold the thread for ever.
  static constexpr int kPollRoundMax = 10000;
  // The polling thread's wait between rounds with a network that does not say when it queued.
  static constexpr int kPollWaitMs = 100;
  static constexpr size_t kApplySlice = 512;   // replies applied per turn of the event loop
  static constexpr size_t kMaxStartDirectory = 256;
  // The program's own recent history in memory, served to the units that ask for its event log.
  static constexpr uint32_t kEventLogCapacity = 0x8000;

  explicit CApp(CAppSetup setup = {});
  ~CApp() override;

  static CApp* Instance();

  // Start-up; false when the program must not run (it then saves nothing at exit).
  bool InitInstance();
  // The idle step: one step of the document's idle queue; true while more is queued.
  bool OnIdle(int count);
  // Exit processing; returns `exitCode`.
  int ExitInstance(int exitCode);
  // InitInstance, the event loop, ExitInstance: the program's exit code.
  int Run();

  // Per-user profile values, below the company key and the program title.
  static std::string GetProfileStringValue(const char* section, const char* key, const char* defaultValue = nullptr);
  static int GetProfileIntValue(const char* section, const char* key, int defaultValue);
  static bool GetProfileBinaryValue(const char* section, const char* key, std::vector<uint8_t>& data);
  static bool WriteProfileStringValue(const char* section, const char* key, const std::string& value);
  static bool WriteProfileIntValue(const char* section, const char* key, int value);
  static bool WriteProfileBinaryValue(const char* section, const char* key, const uint8_t* data, size_t size);

  void ReportError(const ErrorReport& report);
  // The about box, run modally (kCmdAbout).
  void OnAppAbout();
  void StopNetwork();

  // The polling thread: one round takes every message queued as it starts (at least kPollBatch
  // when there are, at most kPollRoundMax), answers the peers' requests and hands the replies to
  // this thread; the number taken.
  static int PollRound(IAppNetwork& network);
  bool IsPollThreadRunning() const { return m_PollThread.joinable(); }

  // Program information.
  std::string GetVersionText() const;
  uint32_t GetVersionNumber() const;
  void WriteAppInfo(ITreeOut& out) const;

  CAppOptions& Options() { return m_Options; }
  IAppNetwork* Network() const { return m_pNetwork.get(); }
  CResCont* Resources() const { return m_pResCont.get(); }
  CImages* Images(int n) const { return m_pImages[static_cast<size_t>(n)].get(); }
  CListCfg* Layout(int n) const { return m_Layouts[static_cast<size_t>(n)].get(); }
  CLumoraDoc* Document() const { return m_pDoc.get(); }
  CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
  int ClientMode() const { return m_ClientMode; }
  const InstallId& UserId() const { return m_UserId; }
  const std::string& StartDirectory() const { return m_StartDirectory; }
  const std::string& BuildTime() const { return m_BuildTime; }
  const std::string& ProductVersion() const { return m_ProductVersion; }
  const std::array<uint8_t, 4>& FileVersion() const { return m_FileVersion; }
  bool HasStarted() const { return m_bStarted; }
  // The memory event log (null when it could not be made) and the same log as the network reads it.
  CLogFixedBuf* EventLog() const { return m_pEventLog; }
  IEventSource* EventSource() const { return m_pEventSource.get(); }

 private:
  bool LoadUserId();
  void LoadOptions();
  bool LoadLayouts();
  void StartPollThread();
  // The network queued messages: the polling thread takes them (any thread).
  void SignalPollWork();
  void StopPollThread();
  int NetworkPollThread(IAppNetwork* network);
  void SaveOptionsFile();
  void WatchTimeChange();
  void CloseErrorRecord();
  void ReadProgramInfo();
  void OpenEventLog();

  CAppSetup m_Setup;
  CAppOptions m_Options;
  std::unique_ptr<IAppNetwork> m_pNetwork;
  std::unique_ptr<CResCont> m_pResCont;
  std::array<std::unique_ptr<CImages>, 2> m_pImages;
  std::array<std::unique_ptr<CListCfg>, kLayoutCount> m_Layouts;
  std::unique_ptr<CAppDocHost> m_pDocHost;  // outlives the document
  std::unique_ptr<CLumoraDoc> m_pDoc;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  std::unique_ptr<platform::CSignalCloser> m_pSignalCloser;
  std::unique_ptr<platform::CTimeChange> m_pTimeChange;
  QSocketNotifier* m_pTimeNotifier = nullptr;
  platform::CInstanceLock m_InstanceLock;  // held for the life of the process
  bool m_bOtherCopyRunning = false;        // another copy held the lock when this object was made

  int m_ClientMode = 0;
  std::string m_ProgramPath;
  std::string m_BuildTime;
  std::string m_ProductVersion;
  std::array<uint8_t, 4> m_FileVersion{};
  std::string m_StartDirectory;
  // Why options.xml is not written over at the end (it could not be read, or it could not be read
  // whole or held values the options could not take and no copy of it could be kept); empty when
  // it is written.
  std::string m_OptionsFileLeft;
  InstallId m_UserId{};
  bool m_bUserIdIsNew = false;
  bool m_bStarted = false;
  CLogging* m_pLogging = nullptr;  // owned when this object started the service
  CLogFixedBuf* m_pEventLog = nullptr;  // owned by the logging service once added
  std::unique_ptr<IEventSource> m_pEventSource;

  // The polling thread and its stop signal: the flag is set before the event is signalled.
  std::thread m_PollThread;
  std::atomic<bool> m_PollStopFlag{false};
  std::mutex m_PollMutex;
  std::condition_variable m_PollStopEvent;
  bool m_bPollEventSignalled = false;
  // Messages were queued since the polling thread's last round (under m_PollMutex).
  bool m_bPollWork = false;
  // The network says when it queued messages: the polling thread sleeps until then instead of
  // looking every kPollWaitMs.
  bool m_bPollOnNotice = false;
};
