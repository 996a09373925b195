// The ping dialog.
#include "inspect/PingDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "app/App.h"
#include "inspect/PingOptionsDlg.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitSender.h"
#include "protocol/EventLog.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"

namespace {

constexpr uint32_t kEventPingStart = 68;
constexpr uint32_t kEventPingStop = 69;
constexpr uint32_t kEventPingSend = 70;
constexpr uint32_t kEventPingResponse = 71;
constexpr uint32_t kEventPingOutOfOrder = 72;
constexpr uint32_t kEventPingLate = 75;

constexpr uint32_t kLogGuiEvent = LogFlags(kLogEvent, kAreaGui);

struct WindowEntry {
  const char* text;
  int size;
};
constexpr WindowEntry kWindows[] = {
    {"cumulate (all)", -1}, {"last 10 pings", 10}, {"last 100 pings", 100}, {"last 1000 pings", 1000}};

PingSendFn& Sender() {
  static PingSendFn sender;
  return sender;
}

std::atomic<uint32_t>& SessionCounter() {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

// Times are shown and logged in microseconds.
uint32_t Usec(int64_t ticks) { return static_cast<uint32_t>(ticks / 10); }

}  // namespace

void SetPingSender(PingSendFn fn) { Sender() = std::move(fn); }

uint32_t NextPingSession() { return ++SessionCounter(); }

CPingDlg::CPingDlg(const std::vector<CAccessPoint*>& units, QWidget* parent) : CBaseDlg(units, parent) {
  m_pDlgInfo = DlgInfoTable[kOpPing];
  m_Slots.resize(m_Units.size());
  for (size_t i = 0; i < m_Slots.size(); ++i) m_Slots[i].unit = CUnitRef(m_Units[i]);
  m_pUnit = new QComboBox(this);
  m_pCounts = new QLabel(this);
  m_pWindow = new QComboBox(this);
  m_pTimes = new QLabel(this);
  m_pStart = new QPushButton("Start Session", this);
  m_pOptions = new QPushButton("Options...", this);
  m_pSession = new QLabel(this);
  m_pNotSent = new QLabel(this);
  m_pOk = new QPushButton("OK", this);
  for (QLabel* label : {m_pCounts, m_pTimes, m_pSession, m_pNotSent}) label->setTextFormat(Qt::PlainText);
  m_pNotSent->setText("0");
  SetCtrlId(m_pUnit, kIdUnit);
  SetCtrlId(m_pCounts, kIdCounts);
  SetCtrlId(m_pWindow, kIdWindow);
  SetCtrlId(m_pTimes, kIdTimes);
  SetCtrlId(m_pStart, kIdStart);
  SetCtrlId(m_pOptions, kIdOptions);
  SetCtrlId(m_pSession, kIdSession);
  SetCtrlId(m_pNotSent, kIdNotSent);

  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel("Unit:", this), row, 0);
  grid->addWidget(m_pUnit, row++, 1);
  grid->addWidget(m_pSession, row++, 0, 1, 2);
  grid->addWidget(new QLabel("Statistics:", this), row, 0);
  grid->addWidget(m_pWindow, row++, 1);
  grid->addWidget(new QLabel("Sent / received:", this), row, 0);
  grid->addWidget(m_pCounts, row++, 1);
  grid->addWidget(new QLabel("RTT min / avg / max (last), usec:", this), row, 0);
  grid->addWidget(m_pTimes, row++, 1);
  grid->addWidget(new QLabel("Not sent by this PC:", this), row, 0);
  grid->addWidget(m_pNotSent, row++, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(m_pStart);
  buttons->addWidget(m_pOptions);
  buttons->addStretch();
  buttons->addWidget(m_pOk);
  grid->addLayout(buttons, row, 0, 1, 2);

  connect(m_pStart, &QPushButton::clicked, this, &CPingDlg::OnStartStop);
  connect(m_pOptions, &QPushButton::clicked, this, &CPingDlg::OnOptions);
  connect(m_pUnit, qOverload<int>(&QComboBox::activated), this, &CPingDlg::OnUnitChanged);
  connect(m_pWindow, qOverload<int>(&QComboBox::activated), this, &CPingDlg::OnWindowChanged);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
}

CPingDlg::~CPingDlg() {
  WindowGone();
  ReleaseSession();
}

void CPingDlg::OnUnitsRemoved() {
  if (!m_bStopped) EndSession();
  ReleaseSession();
  for (Slot& slot : m_Slots) slot.unit = CUnitRef();
  CBaseDlg::OnUnitsRemoved();
}

bool CPingDlg::RequestData() {
  if (!CBaseDlg::RequestData()) return false;
  for (size_t i = 0; i < m_Units.size(); ++i) {
    CAccessPoint* unit = m_Units[i];
    // This computer answers no pings of ours; a unit another dialog pings is left to it.
    if (unit == nullptr || unit->IsLocalInterface() || unit->GetPingResults() != nullptr) m_Pending[i] = 0;
  }
  return std::any_of(m_Pending.begin(), m_Pending.end(), [](uint32_t flag) { return flag != 0; });
}

bool CPingDlg::CreateModeless() {
  PrepareSession();
  if (!CBaseDlg::CreateModeless()) return false;
  m_Shown = 0;
  for (size_t i = 0; i < m_Pending.size(); ++i) {
    if (m_Pending[i] != 0) {
      m_Shown = i;
      break;
    }
  }
  return true;
}

void CPingDlg::ReleaseSession() {
  for (Slot& slot : m_Slots) {
    if (!slot.results) continue;
    // Once detached no reply can reach these results any more; only then do they go. A unit whose
    // record is gone has nothing attached that could be reached.
    if (CAccessPoint* unit = slot.unit.Get()) DetachPingResults(*unit, slot.results.get());
    slot.results->RemoveObserver(this);
    slot.window.reset();
    slot.all.reset();
  }
}

void CPingDlg::PrepareSession() {
  ReleaseSession();
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    Slot& slot = m_Slots[i];
    slot.window.reset();
    slot.all.reset();
    slot.results = std::make_unique<CPingResults>();
    slot.session = 0;
    slot.lastChecked = -1;
    CAccessPoint* unit = slot.unit.Get();
    if (unit == nullptr || !AttachPingResults(*unit, slot.results.get())) {
      if (i < m_Pending.size()) m_Pending[i] = 0;
    }
    slot.all = std::make_unique<ping::CStats>(*slot.results, -1);
    slot.results->AddObserver(this);
  }
  if (CApp* app = CApp::Instance()) m_Options.UpdateFrom(app->Options());
}

void CPingDlg::OnStartStop() {
  if (!m_bStopped) {
    EndSession();
    return;
  }
  PrepareSession();
  m_bStopped = false;
  m_pOptions->setEnabled(false);
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    Slot& slot = m_Slots[i];
    slot.session = NextPingSession();
    slot.results->SetSession(slot.session);
    const CAccessPoint* unit = slot.unit.Get();
    if (!m_Options.IsSet(CPingOptions::kLogStart) || unit == nullptr) continue;
    const CHostIntf* first = unit->GetFirstInterface();
    static const uint8_t kNoMac[6] = {};
    uint32_t address = 0;
    if (first != nullptr) std::memcpy(&address, first->GetIp().Bytes(), sizeof address);
    LOG_EVENT(kLogGuiEvent, kEventPingStart, slot.session, first != nullptr ? first->GetMac().Bytes() : kNoMac,
              m_Options.GetInterval(), static_cast<uint32_t>(m_Options.GetBufSize()), address);
  }
  RefreshSessionText();
  StartDlgTimer(kBaseTimerId, static_cast<int>(m_Options.GetInterval()));
  RequestPending();
  m_pStart->setText("End Session");
}

void CPingDlg::EndSession() {
  m_bStopped = true;
  KillDlgTimer(kBaseTimerId);
  for (Slot& slot : m_Slots) {
    if (!m_Options.IsSet(CPingOptions::kLogStart) || !slot.all) continue;
    LOG_EVENT(kLogGuiEvent, kEventPingStop, slot.session, slot.all->GetCount(),
              static_cast<uint32_t>(slot.results->GetSent()), Usec(slot.all->GetAverage()));
  }
  m_pOptions->setEnabled(true);
  m_pStart->setText("Start Session");
}

void CPingDlg::RequestUnit(size_t index) {
  if (m_bStopped || !IsCreated() || index >= m_Slots.size()) return;
  Slot& slot = m_Slots[index];
  CAccessPoint* unit = slot.unit.Get();
  if (unit == nullptr || !slot.results || unit->GetPingResults() != slot.results.get()) return;
  const uint32_t sequence = slot.results->GetSent();
  const uint16_t length = std::min(m_Options.GetBufSize(), kMaxPingBuffer);
  std::optional<int64_t> sendTime;
  if (const PingSendFn& sender = Sender()) {
    sendTime = sender(*unit, slot.session, sequence, length);
  } else if (const IUiHost* host = UiHost(); host != nullptr && host->NetworkManager() != nullptr) {
    sendTime = CUnitSender(*host->NetworkManager()).SendPing(*unit, slot.session, sequence, length, false);
  }
  if (!sendTime) {
    // Nothing left this PC: the link lost nothing, so the ping is neither sent nor lost. It is
    // counted apart and the next ping takes its sequence number.
    slot.results->CountNotSent();
    OnNotify(unit);
    return;
  }
  // Only a ping that left is logged as sent: one that could not go offers its number again.
  if (m_Options.IsSet(CPingOptions::kLogSend)) LOG_EVENT(kLogGuiEvent, kEventPingSend, slot.session, sequence);
  slot.results->AddSample(*sendTime);
  slot.results->CountSent();
  OnNotify(unit);
  if (m_Options.IsSet(CPingOptions::kLogLate)) LateCheck(index, sequence, *sendTime);
}

void CPingDlg::LateCheck(size_t index, uint32_t sequence, int64_t sendTime) {
  Slot& slot = m_Slots[index];
  const int64_t average = slot.all->GetAverage();
  const int64_t limit = average != 0 ? 2 * average : kDefaultLateLimit;
  // The ping sent just before this one is never judged yet.
  for (int64_t j = slot.lastChecked + 1; static_cast<int64_t>(sequence) - j > 1; ++j) {
    const uint32_t handle = static_cast<uint32_t>(j);
    if (!slot.results->IsHeld(handle)) {
      if (handle < slot.results->GetBaseHandle()) continue;
      break;
    }
    const CPingResults::Sample sample = slot.results->GetSample(handle);
    if (sample.answered) continue;
    if (sendTime - sample.time > limit) {
      LOG_EVENT(kLogGuiEvent, kEventPingLate, slot.session, handle);
      slot.lastChecked = j;
    }
  }
}

void CPingDlg::OnResponse(CPingResults& results, uint32_t handle) {
  // Told by the results as the document applies the unit's reply.
  for (Slot& slot : m_Slots) {
    if (slot.results.get() != &results) continue;
    if (slot.lastChecked == -1 || static_cast<int64_t>(handle) > slot.lastChecked) slot.lastChecked = handle;
    const uint32_t rtt = Usec(results.GetSample(handle).time);
    const bool outOfOrder = m_Options.IsSet(CPingOptions::kLogMiss) && handle > 0 && results.IsHeld(handle - 1) &&
                            !results.GetSample(handle - 1).answered;
    if (outOfOrder) LOG_EVENT(kLogGuiEvent, kEventPingOutOfOrder);
    if (outOfOrder || m_Options.IsSet(CPingOptions::kLogResponse)) {
      LOG_EVENT(kLogGuiEvent, kEventPingResponse, slot.session, handle, rtt);
    }
    return;
  }
}

void CPingDlg::OnNotify(CAccessPoint* unit) {
  if (m_Shown < m_Slots.size() && m_Slots[m_Shown].unit.Names(unit)) Display();
}

void CPingDlg::Display() {
  if (m_Shown >= m_Slots.size() || !m_Slots[m_Shown].results) return;
  Slot& slot = m_Slots[m_Shown];
  ping::CStats* stats = slot.all.get();
  if (m_WindowSize >= 0) {
    if (!slot.window) slot.window = std::make_unique<ping::CStats>(*slot.results, m_WindowSize);
    stats = slot.window.get();
  }
  const uint32_t sent = slot.results->GetSent();
  char text[160];
  std::snprintf(text, sizeof text, "%u", slot.results->GetNotSent());
  m_pNotSent->setText(text);
  if (stats->GetCount() == 0) {
    std::snprintf(text, sizeof text, "%u (none received).", sent);
    m_pCounts->setText(text);
    return;
  }
  const uint32_t n = m_WindowSize < 0 ? sent : std::min(static_cast<uint32_t>(m_WindowSize), sent);
  const uint32_t responses = std::min(stats->GetCount(), n);
  const uint32_t lost = n - responses;
  std::snprintf(text, sizeof text, "%u / %u  (lost %u - %.2f%%) ", n, responses, lost,
                static_cast<double>(static_cast<float>(lost) * 100.0f / static_cast<float>(n)));
  m_pCounts->setText(text);
  std::snprintf(text, sizeof text, "%03u / %03u / %03u (%03u)", Usec(static_cast<int64_t>(stats->GetMin())),
                Usec(stats->GetAverage()), Usec(static_cast<int64_t>(stats->GetMax())),
                Usec(slot.results->GetLastRoundTrip()));
  m_pTimes->setText(text);
}

void CPingDlg::RefreshSessionText() {
  char text[160];
  const uint32_t session = m_Shown < m_Slots.size() ? m_Slots[m_Shown].session : 0;
  if (session == 0) {
    std::snprintf(text, sizeof text, "    Options : interval=%u ms, buffer=%u bytes", m_Options.GetInterval(),
                  static_cast<unsigned>(m_Options.GetBufSize()));
  } else {
    std::snprintf(text, sizeof text, "Session #%i : interval=%u ms, buffer=%u bytes", static_cast<int>(session),
                  m_Options.GetInterval(), static_cast<unsigned>(m_Options.GetBufSize()));
  }
  m_pSession->setText(text);
}

bool CPingDlg::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog()) return false;
  setWindowTitle(kTitle);
  m_pWindow->clear();
  for (const WindowEntry& entry : kWindows) m_pWindow->addItem(entry.text);
  m_pWindow->setCurrentIndex(0);
  m_pUnit->clear();
  m_EntryUnits.clear();
  for (size_t i = 0; i < m_Units.size(); ++i) {
    if (m_Pending[i] == 0 || m_Units[i] == nullptr) continue;
    m_pUnit->addItem(QString::fromStdString(m_Units[i]->GetDisplayName()));
    m_EntryUnits.push_back(i);
  }
  m_pUnit->setCurrentIndex(0);
  m_pUnit->setEnabled(m_EntryUnits.size() > 1);
  RefreshSessionText();
  return true;
}

void CPingDlg::OnUnitChanged(int entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= m_EntryUnits.size()) return;
  const size_t unit = m_EntryUnits[static_cast<size_t>(entry)];
  m_Shown = unit;
  Display();
  RefreshSessionText();
}

void CPingDlg::OnWindowChanged(int entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= std::size(kWindows)) return;
  const int size = kWindows[entry].size;
  if (size == m_WindowSize) return;
  m_WindowSize = size;
  for (Slot& slot : m_Slots) {
    if (!slot.results) continue;
    slot.window.reset();
  }
  Display();
}

void CPingDlg::OnOptions() {
  CPingOptionsDlg dialog(m_Options, this);
  dialog.OnInitDialog();
  if (dialog.exec() == QDialog::Accepted) RefreshSessionText();
}

void CPingDlg::OnDestroy() {
  if (!m_bStopped) EndSession();
  ReleaseSession();
  CBaseDlg::OnDestroy();
}
