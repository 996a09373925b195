// The application object: start-up, the polling thread and shut-down.
#include "app/App.h"

#include <algorithm>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Common/Base/HandOff.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/LogConfig.h"
#include "Common/Logging/LogFixedBuf.h"
#include "Common/Logging/Logging.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "Common/Serialize/XmlInDoc.h"
#include "Common/Serialize/XmlWellFormed.h"
#include "Common/System/CrashDump.h"
#include "Common/Base/CrtFile.h"
#include "Common/System/FileVer.h"
#include "Common/Base/ProgramClock.h"
#include "Common/System/ProtectedBlob.h"
#include "Common/System/RegSettings.h"
#include "Common/System/SystemInfo.h"
#include "app/AppDocHost.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "model/LumoraDoc.h"
#include "network/EventSource.h"
#include "platform/CrashHandler.h"
#include "platform/DamagedCopy.h"
#include "platform/LocalTime.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/SignalCloser.h"
#include "platform/TimeChange.h"
#include "platform/WholeFile.h"
#include "protocol/EventLog.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ClientMode.h"
#include "ui/FolderPicker.h"
#include "ui/Images.h"
#include "ui/ProfileNotices.h"
#include "ui/ResCont.h"
#include "views/ListCfg.h"

uint32_t LocalFeatureMask = 0;

namespace {

CApp* g_pApp = nullptr;

// Stamps on other threads follow a new time zone within this time.
constexpr int kZoneRereadMs = 1000;

// Only one copy of the program runs per user at a time.
constexpr const char* kInstanceName = "67C452DA-04C0-4d37-AA8A-C1026EF6610E";
constexpr int kInstanceScope = 0;  // the plain name: one copy per user, whatever the session
// Where the machine-wide logging configuration lives.
constexpr const char* kLoggingKey = "HKLM\\SOFTWARE\\Morwen Datacom\\";
// The program's version block: one translation, US English in Unicode.
constexpr uint16_t kVersionLanguage = 0x0409;
constexpr uint16_t kVersionCodePage = 0x04B0;
// Operation kinds offered by this computer: properties, event log and ping.
constexpr uint32_t kLocalOperations = (1u << 3) | (1u << 9) | (1u << 10);
constexpr int kDefaultOptionsResource = 189;
constexpr int kLayoutResources[CApp::kLayoutCount] = {0 /* the client mode's marker */, 129, 131, 181, 180, 182, 197};
constexpr const char* kLayoutErrors[CApp::kLayoutCount] = {
    "The configuration of the main display is invalid.\n", "The configuration of the client dialog is invalid.\n",
    "The configuration of the node dialog is invalid.\n",   "The configuration of the scan dialog is invalid.\n",
    "The configuration of the port dialog is invalid.\n",   "The configuration of the event dialog is invalid.\n",
    "The configuration of the device dialog is invalid.\n"};
constexpr int kErrorNoClientMode = 151;
constexpr int kInitialViewHint = 100;
// A poll interval this short is taken as "polling off" for the first round.
constexpr int kMinPollIntervalForFirstRound = 2;
constexpr const char* kOptionsFile = "options.xml";
// The program's own events in its event log: its start (with its version and the logging
// session's start) and its end (with the time it ends).
constexpr uint32_t kEventProgramStart = 21;
constexpr uint32_t kEventProgramEnd = 22;

// Four numbers separated by '.', ':' or ','; missing fields stay 0.
std::array<uint8_t, 4> ParseFileVersion(const std::string& text) {
  std::array<uint8_t, 4> bytes{};
  size_t field = 0;
  unsigned value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
    } else if (c == '.' || c == ':' || c == ',') {
      if (field < bytes.size()) bytes[field++] = static_cast<uint8_t>(value);
      value = 0;
    }
  }
  if (field < bytes.size()) bytes[field] = static_cast<uint8_t>(value);
  return bytes;
}

// Loads an XML option text into the store.
void LoadOptionText(COptions& options, const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  CXmlInDoc reader(buffer.data(), text.size());
  options.Load(reader);
}

// The options file is rewritten at exit from what could be read: a copy of the file as it was is
// kept beside it first, under a free name (an earlier copy is never overwritten), and the user is
// told. False when no copy could be kept: the file is then not written over.
bool KeepDamagedOptionsFile(const std::string& path, const std::string& text, bool damaged,
                            const std::vector<std::string>& refused) {
  constexpr mode_t kCopyMode = 0600;  // it holds the protected default password, as the file does
  std::string what = damaged ? "is damaged: only the options before the damage were read" : "";
  if (!refused.empty()) {
    what += std::string(damaged ? "; it also holds" : "holds") +
            " values of another type that do not read as their option's, whose options keep the values they had";
    for (const std::string& line : refused) what += "\n" + line;
  }
  const platform::CKeptCopy kept = platform::KeepDamagedCopy(path, text, kCopyMode);
  std::string done;
  if (kept.Kept()) {
    done = (kept.m_bEarlier ? "It was kept before as " : "It was kept as ") + kept.m_Path +
           ", and the file will be rewritten when the program ends.";
  } else {
    done = std::string("A copy could not be kept beside it (") + std::strerror(kept.m_Error) +
           "), so the file is not written over when the program ends.";
  }
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "%s %s.\n%s\n", path.c_str(), what.c_str(), done.c_str());
  AppMessageBox("The options file " + path + " " + what + ".\n" + done, kProgramTitle);
  return kept.Kept();
}

// An options file that is there but cannot be read (a permission, a failing disk) may well hold the
// user's settings: it is left as it is for the session, and the user is told.
void TellUnreadableOptionsFile(const std::string& path, int error) {
  const std::string text = "The options file " + path + " cannot be read (" + std::strerror(error) +
                           "): the options in force are the defaults and the profile's.\n"
                           "The file is left as it is and not written over when the program ends.";
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "%s\n", text.c_str());
  AppMessageBox(text, kProgramTitle);
}

}  // namespace

CApp::CApp(CAppSetup setup) : m_Setup(std::move(setup)) {
  m_pNetwork = m_Setup.m_MakeNetwork ? m_Setup.m_MakeNetwork() : CreateAppNetwork();
  LocalFeatureMask |= kLocalOperations;
  // The logging service lives as long as the application object that started it.
  if (CLogging::Instance() == nullptr) m_pLogging = new CLogging;
  // The single instance is settled before any log destination opens: a copy that is refused opens
  // none of them, since a log file of a fixed name would be truncated under the copy that runs, and
  // the refusal, an error, would open a viewer as the refused copy ends. It is told in a box.
  const std::string instanceName =
      MakeScopedName(m_Setup.m_InstanceName.empty() ? kInstanceName : m_Setup.m_InstanceName.c_str(), kInstanceScope);
  m_bOtherCopyRunning = m_InstanceLock.Acquire(instanceName) == platform::CInstanceLock::EResult::kHeldElsewhere;
  if (!m_bOtherCopyRunning) {
    CRegSettings loggingConfig;
    loggingConfig.SetPath(kLoggingKey);
    InitLoggingFromArchive(loggingConfig);
  } else if (CLogging* log = CLogging::Instance()) {
    log->SetCreatingThread(platform::CurrentThreadId());
  }
  OpenEventLog();
  InstallCrashHandler(kProgramTitle);

  const time_t now = std::time(nullptr);
  struct tm local {};
  platform::LocalTimeOf(now, local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u%02u%02u %02u%02u%02u", static_cast<unsigned>(local.tm_year % 100),
                static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                static_cast<unsigned>(local.tm_sec));
  const std::string startup = stamp;
  std::snprintf(stamp, sizeof stamp, "%02u%02u", static_cast<unsigned>(local.tm_year % 100),
                static_cast<unsigned>(local.tm_mon + 1));
  SetSessionStamps(startup, stamp);

  ReadProgramInfo();
  LOG_EVENT(kLogAppEvent, kEventProgramStart, GetVersionText().c_str(), CLogSession::SessionStamp());
  g_pApp = this;
}

void CApp::OpenEventLog() {
  CLogging* log = CLogging::Instance();
  if (log == nullptr) return;
  CApndrCfg cfg;
  cfg.m_Type = CLogFixedBuf::kApndrType;
  cfg.m_Items = true;
  cfg.m_Markup = false;
  cfg.m_Level = static_cast<uint32_t>(LogLevelFromName("event"));
  cfg.m_Areas = 0xFFFFFFFF;
  auto ring = std::make_unique<CLogFixedBuf>(kEventLogCapacity);
  ring->Configure(cfg);
  if (!ring->Open()) return;
  m_pEventLog = ring.release();
  log->AddAppender(m_pEventLog);
  SetEventRecordSink(m_pEventLog);
  m_pEventSource = std::make_unique<CEventSourceOf<CLogFixedBuf>>(*m_pEventLog);
}

CApp::~CApp() {
  const time_t now = std::time(nullptr);
  struct tm local {};
  platform::LocalTimeOf(now, local);
  char stamp[CLogSession::kStampSize];
  CLogSession::FormatStamp(local, stamp);
  LOG_EVENT(kLogAppEvent, kEventProgramEnd, stamp);

  StopPollThread();
  // Without the exit processing (a start that threw), the tools' threads still end before the window.
  if (m_pMainFrame) ToolRegistry().NotifyProgramEnding();
  m_pSignalCloser.reset();
  delete m_pTimeNotifier;
  m_pMainFrame.reset();
  m_pDoc.reset();
  if (KeyProvider) KeyProvider = KeyProviderFn();
  for (auto& layout : m_Layouts) layout.reset();
  for (auto& images : m_pImages) images.reset();
  m_pResCont.reset();
  m_pNetwork.reset();
  platform::UninstallFatalSignalHandler();
  if (g_pApp == this) g_pApp = nullptr;

  // Nothing reads or writes the ring once this object is gone; the service frees it with its
  // other appenders.
  if (GetEventRecordSink() == m_pEventLog) SetEventRecordSink(nullptr);
  m_pEventSource.reset();
  m_pEventLog = nullptr;
  delete m_pLogging;
}

CApp* CApp::Instance() { return g_pApp; }

void CApp::ReadProgramInfo() {
  char path[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) m_ProgramPath.assign(path, static_cast<size_t>(length));
  struct stat st {};
  if (!m_ProgramPath.empty() && ::stat(m_ProgramPath.c_str(), &st) == 0) m_BuildTime = FormatAppTime(st.st_mtime);
  // The program file carries no version block here: its build gives one.
  CFileVer::SetProvider([](const std::string&, CVersionBlock& block) {
    block.m_Translations = {{kVersionLanguage, kVersionCodePage}};
    block.m_Strings["\\StringFileInfo\\040904B0\\FileVersion"] = WMXQV_FILE_VERSION;
    block.m_Strings["\\StringFileInfo\\040904B0\\ProductVersion"] = WMXQV_PRODUCT_VERSION;
    return true;
  });
  const CFileVer version(m_ProgramPath.c_str());
  m_FileVersion = ParseFileVersion(version.GetFileVersion());
  m_ProductVersion = version.GetProductVersion();
}

// --- profile -------------------------------------------------------------------------------

std::string CApp::GetProfileStringValue(const char* section, const char* key, const char* defaultValue) {
  return platform::GetProfileString(section, key, defaultValue);
}

int CApp::GetProfileIntValue(const char* section, const char* key, int defaultValue) {
  return static_cast<int>(platform::GetProfileInt(section, key, defaultValue));
}

bool CApp::GetProfileBinaryValue(const char* section, const char* key, std::vector<uint8_t>& data) {
  return platform::GetProfileBinary(section, key, data);
}

bool CApp::WriteProfileStringValue(const char* section, const char* key, const std::string& value) {
  return platform::WriteProfileString(section, key, value.c_str());
}

bool CApp::WriteProfileIntValue(const char* section, const char* key, int value) {
  return platform::WriteProfileInt(section, key, value);
}

bool CApp::WriteProfileBinaryValue(const char* section, const char* key, const uint8_t* data, size_t size) {
  return platform::WriteProfileBinary(section, key, data, size);
}

// --- start-up --------------------------------------------------------------------------------

bool CApp::LoadUserId() {
  std::vector<uint8_t> stored;
  if (GetProfileBinaryValue("user", "id", stored) && stored.size() == m_UserId.size()) {
    std::copy(stored.begin(), stored.end(), m_UserId.begin());
    return true;
  }
  if (::getrandom(m_UserId.data(), m_UserId.size(), 0) != static_cast<ssize_t>(m_UserId.size())) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Unable to acquire a User ID (gle=%x).", errno);
    return false;
  }
  // Kept once the start succeeds: a start that fails leaves the profile as it was.
  m_bUserIdIsNew = true;
  return true;
}

void CApp::LoadOptions() {
  std::string text;
  if (m_pResCont->LoadHtml(kDefaultOptionsResource, text)) {
    LoadOptionText(m_Options, text);
  } else {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Unable to load options from the resource file.\n");
  }
  m_Options.LoadFromRegistry();
  if (!m_Options.UnreadablePasswords().empty()) {
    // The stored blobs stay in the profile: with the old user id back they open again.
    AppMessageBox("The stored passwords could not be read on this computer (the user id of the profile is missing or "
                  "has changed).\nPlease enter them again where the tools ask for them.",
                  kProgramTitle);
  }

  char cwd[PATH_MAX] = {};
  if (::getcwd(cwd, sizeof cwd) != nullptr) m_StartDirectory = cwd;
  if (m_StartDirectory.empty()) return;
  const std::string optionsPath = m_StartDirectory + "/" + kOptionsFile;
  if (!platform::ReadWholeFile(optionsPath, text)) {
    // A missing file is no failure: it is written at the end. Of one that failed part way nothing
    // is taken: what was read may end inside a value.
    if (errno != ENOENT) {
      TellUnreadableOptionsFile(optionsPath, errno);
      m_OptionsFileLeft = "it could not be read";
    }
    return;
  }
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;  // nothing to lose
  const bool damaged = !blank && !IsWholeXmlDocument(text);
  // What can be read of a damaged file still loads: the entries before the damage.
  LoadOptionText(m_Options, text);
  if ((damaged || !m_Options.RefusedValues().empty()) &&
      !KeepDamagedOptionsFile(optionsPath, text, damaged, m_Options.RefusedValues())) {
    m_OptionsFileLeft = "no copy of it could be kept";
  }
}

bool CApp::LoadLayouts() {
  // The lists show their texts in the widgets' font: the layouts' widths are turned into its pixels.
  int digitWidth = CListDefCfg::kLayoutDigitWidth;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    digitWidth = QFontMetrics(QApplication::font("QTreeView")).horizontalAdvance(QLatin1Char('0'));
  }
  for (int n = 0; n < kLayoutCount; ++n) {
    const int resource = n == 0 ? ClientModeResource(m_ClientMode) : kLayoutResources[n];
    m_Layouts[static_cast<size_t>(n)] = std::make_unique<CListCfg>();
    if (m_Layouts[static_cast<size_t>(n)]->LoadWithUserData(*m_pResCont, resource, digitWidth) == 0) {
      LOG_PRINTF(LogFlags(kLogError, kAreaApp), "%s", kLayoutErrors[n]);
      return false;
    }
  }
  return true;
}

bool CApp::InitInstance() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::setApplicationName(kProgramTitle);
  InstallFolderPicker();
  platform::SetProfileRegistryKey(kCompanyName);
  platform::SetProfileAppName(kProgramTitle);
  InstallProfileNotices();

  // The key provider reads the user id when a blob is made, so it may be installed before the id.
  KeyProvider = [this](uint8_t* key, size_t keySize, uint8_t* classAndVariant) {
    return MakeKeyMaterial(m_UserId, key, keySize, classAndVariant);
  };
  LoadUserId();

  m_pResCont = std::make_unique<CResCont>();
  if (!m_pResCont->Load(m_Setup.m_ResourceFile)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "The resource file could not be found.\n");
    AppMessageBox("The application's resource file could not be found.  The utility will now quit.", kProgramTitle);
    return false;
  }
  m_pResCont->SetResourceHandle();

  if (m_bOtherCopyRunning) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Another copy running.  Exiting.\n");
    AppMessageBox("There is already a copy of Wavimorph QV Zurazuz running on this system.\nPress OK to exit.", "Error");
    return false;
  }
  OfferPendingCrashRecords(
      kProgramTitle,
      [](const std::string& question, const std::string& caption) { return AppAskYesNo(question, caption); },
      [](const std::string& text, const std::string& caption) { AppMessageBox(text, caption); });

  LoadOptions();

  m_ClientMode = FindClientMode(*m_pResCont);
  if (m_ClientMode == kClientModeNone) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "No app client was specified.\n");
    ReportError({kErrorNoClientMode});
    return false;
  }

  m_pImages[0] = std::make_unique<CImages>(*m_pResCont);
  m_pImages[1] = std::make_unique<CImages>(*m_pResCont);

  if (!LoadLayouts()) return false;

  m_pDocHost = std::make_unique<CAppDocHost>(*this);
  m_pDoc = CLumoraDoc::CreateObject(m_pDocHost.get(), &m_Options);
  if (m_pNetwork) m_pDoc->SetNetwork(m_pNetwork->Manager());
  m_pMainFrame = std::make_unique<CMainFrame>(m_pNetwork.get(), m_pDoc.get(), &m_Options);
  if (!m_pMainFrame->IsCreated()) {
    m_pMainFrame.reset();
    return false;
  }
  m_pMainFrame->SetListView(new CMainListView(m_pDoc.get(), m_pMainFrame.get()));
  if (m_pNetwork) m_pNetwork->GetLocalHostName();

  m_pMainFrame->ShowInitialView();

  if (m_pNetwork) {
    // The polling thread hands the replies over; they are applied here, where every window and
    // tool reads the records. One posted call per batch, several hundred replies a turn so that
    // the window keeps painting under a large site's answers.
    m_pNetwork->SetRepliesReady([this] {
      QMetaObject::invokeMethod(this, HandOff([this] {
        if (m_pNetwork) m_pNetwork->ApplyHandedOver(kApplySlice);
      }), Qt::QueuedConnection);
    });
    m_bPollOnNotice = m_pNetwork->SetMessagesQueued([this] { SignalPollWork(); });
    m_pNetwork->Start();
  }

  StartPollThread();

  m_pMainFrame->RequestViewUpdate(kInitialViewHint);

  if (m_Options.m_ScanTimeout > kMinPollIntervalForFirstRound) m_pMainFrame->StartScanRound(1);

  // The end of a desktop session and ^C close the window the way the user does.
  CMainFrame* frame = m_pMainFrame.get();
  m_pSignalCloser = std::make_unique<platform::CSignalCloser>(this, [frame] { frame->close(); }, true);
  WatchTimeChange();
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (OnIdle(0)) QTimer::singleShot(0, this, [] {});
    });
  }
  m_bStarted = true;

  if (m_bUserIdIsNew && !WriteProfileBinaryValue("user", "id", m_UserId.data(), m_UserId.size())) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Unable to acquire a User ID (gle=%x).", errno);
  }
  m_bUserIdIsNew = false;
  return true;
}

void CApp::WatchTimeChange() {
  // A new time zone has no notice of its own: the windows' thread reads the zone again every
  // second, so that the other threads' stamps follow it without waiting for one of this thread's.
  auto* zoneTimer = new QTimer(this);
  connect(zoneTimer, &QTimer::timeout, this, [] { platform::RereadTimeZone(); });
  zoneTimer->start(kZoneRereadMs);
  m_pTimeChange = std::make_unique<platform::CTimeChange>();
  if (!m_pTimeChange->IsValid()) return;
  m_pTimeNotifier = new QSocketNotifier(m_pTimeChange->Fd(), QSocketNotifier::Read);
  connect(m_pTimeNotifier, &QSocketNotifier::activated, this, [this] {
    if (!m_pTimeChange->CheckChanged()) return;
    if (m_pMainFrame) {
      m_pMainFrame->OnTimeChange();
    } else {
      ResyncHighTime();
    }
  });
}

bool CApp::OnIdle(int count) {
  if (!m_pDoc) return false;
  return m_pDoc->ProcessPendingQueue();
}

// --- polling thread --------------------------------------------------------------------------

int CApp::PollRound(IAppNetwork& network) {
  // A round that took only a fixed few would leave the replies of a large site waiting behind a
  // discovery window's end, and their units counted as missed.
  const size_t queued = network.QueuedMessages();
  const int limit = static_cast<int>(std::clamp<size_t>(queued, kPollBatch, kPollRoundMax));
  return network.DispatchBatch(limit);
}

int CApp::NetworkPollThread(IAppNetwork* network) {
  if (network == nullptr) return 1;
  std::unique_lock<std::mutex> lock(m_PollMutex);
  const auto woken = [this] { return m_bPollEventSignalled || m_bPollWork; };
  for (;;) {
    if (m_bPollOnNotice) {
      m_PollStopEvent.wait(lock, woken);
    } else {
      m_PollStopEvent.wait_for(lock, std::chrono::milliseconds(kPollWaitMs), woken);
    }
    if (m_PollStopFlag.load()) return 0;
    // What is queued from here on brings another notice.
    m_bPollWork = false;
    lock.unlock();
    const int taken = PollRound(*network);
    lock.lock();
    // A round that took its most may have left messages behind.
    if (taken >= kPollRoundMax) m_bPollWork = true;
  }
}

void CApp::SignalPollWork() {
  {
    std::lock_guard<std::mutex> guard(m_PollMutex);
    if (m_bPollWork) return;
    m_bPollWork = true;
  }
  m_PollStopEvent.notify_one();
}

void CApp::StartPollThread() {
  {
    std::lock_guard<std::mutex> guard(m_PollMutex);
    m_bPollEventSignalled = false;
    // A first round takes whatever was queued before the thread ran.
    m_bPollWork = true;
  }
  m_PollStopFlag.store(false);
  m_PollThread = std::thread([this] { NetworkPollThread(m_pNetwork.get()); });
}

void CApp::StopPollThread() {
  m_PollStopFlag.store(true);
  {
    std::lock_guard<std::mutex> guard(m_PollMutex);
    m_bPollEventSignalled = true;
  }
  m_PollStopEvent.notify_all();
  // A message still being dispatched must finish before the network and the document go.
  if (m_PollThread.joinable()) m_PollThread.join();
}

// --- shut-down -------------------------------------------------------------------------------

void CApp::StopNetwork() {
  if (m_pNetwork) m_pNetwork->Stop();
}

void CApp::SaveOptionsFile() {
  if (m_StartDirectory.empty()) return;
  if (!m_OptionsFileLeft.empty()) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "%s/%s is not written over: %s.\n", m_StartDirectory.c_str(),
               kOptionsFile, m_OptionsFileLeft.c_str());
    return;
  }
  // The file belongs in the start directory, named by its full path (nothing changes the working
  // directory).
  // It holds the protected default password: readable by the user alone, like the profile.
  constexpr int kOptionsFileMode = 0600;
  CCrtFile file;
  const std::string path = m_StartDirectory + "/" + kOptionsFile;
  if (!file.OpenReplace(path, kOptionsFileMode)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Could not write %s: %s.\n", path.c_str(), std::strerror(errno));
    return;
  }
  {
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, 1);
    const int root = out->BeginNode("Options", 0);
    m_Options.Save(*out);
    out->EndNode(root);
  }
  if (file.Close() != 0) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Could not write %s: %s.\n", path.c_str(), std::strerror(errno));
  }
}

int CApp::ExitInstance(int exitCode) {
  StopPollThread();
  // The tools' threads (transfers among them) end while the window and the document still stand:
  // an error one of them reports on its way out reaches a live window, never one being destroyed.
  ToolRegistry().NotifyProgramEnding();
  m_pSignalCloser.reset();
  delete m_pTimeNotifier;
  m_pTimeNotifier = nullptr;
  m_pTimeChange.reset();
  // The tool windows go while the network still runs, so that a tool that tells its unit something
  // as it closes (a running sniffer told to close) still reaches it.
  if (m_pMainFrame) m_pMainFrame->CloseAllDialogs();
  if (m_bStarted) StopNetwork();
  {
    // The window, the options and the list layouts each write their profile values: every
    // profile file is written once, when all of them are done.
    platform::CRegistryWriteBatch profileWrites;
    m_pMainFrame.reset();
    m_pDoc.reset();

    CloseErrorRecord();
    if (m_bStarted) {
      m_Options.SaveToRegistry();
      SaveOptionsFile();
    }
    for (auto& layout : m_Layouts) layout.reset();
  }
  for (auto& images : m_pImages) images.reset();
  m_pResCont.reset();
  m_bStarted = false;
  return exitCode;
}

int CApp::Run() {
  if (!InitInstance()) return ExitInstance(1);
  return ExitInstance(QCoreApplication::exec());
}
