// What the main frame's timers 103, 107, 108 and 109 decide about the units: which unit is asked
// for a fresh info message, its settings, the settings template or its file signatures. No window
// is involved; the requests themselves are the unit records' (overridable, so a test can watch the
// decisions without a network).
#pragma once

#include <cstdint>

class CAccessPoint;
class CLumoraDoc;
class IAppNetwork;

class QWidget;

// The settings viewer when it is open (it is registered under this computer's entry), else null.
QWidget* OpenSettingsViewer(CLumoraDoc& doc);
// Tells an open settings viewer to fetch its settings again; nothing when none is open.
void RestartOpenSettingsViewer(CLumoraDoc& doc);

class CUnitScheduler {
 public:
  // Settings states of a unit (CAccessPoint::GetSettingsState).
  enum ESettingsState : int {
    kSettingsCurrent = 0,
    kSettingsToFetch = 1,       // fewer attempts than the patience allows
    kSettingsOverdue = 2,       // many attempts made already
    kTemplateUnknown = 3,       // the unit's template version is not known
    kTemplateNewer = 4,         // the unit has a newer template than the document
  };
  // Units whose template was asked for this often are skipped by the template step.
  static constexpr int32_t kMaxTemplateAttempts = 3;
  // File signatures are polled this often, then left alone.
  static constexpr int32_t kMaxSignatureAttempts = 4;

  // `network` may be null (no network side).
  explicit CUnitScheduler(IAppNetwork* network = nullptr) : m_pNetwork(network) {}
  virtual ~CUnitScheduler() = default;

  // Timer 107: at most one unit that has settings to fetch is asked per tick; true when one was
  // (the next tick then comes soon).
  bool RunSettingsScheduler(CLumoraDoc& doc);
  // Timer 108: true when the document has the newest template any unit reported.
  bool RequestTemplateStep(CLumoraDoc& doc);
  // Timer 109: true while units still wait for their file signatures.
  bool RetryFileSignatures(CLumoraDoc& doc);
  // Timer 103: a fresh info message for the unit of every open properties dialog; true when any
  // request went out.
  bool RefreshPropertyDialogs(CLumoraDoc& doc);
  // Every unit that keeps settings decodes them again (a newer template arrived). Any thread.
  bool ReDecodeAllSettings(CLumoraDoc& doc);

  // Set after a burst of settings requests; the settings viewer restarts when the burst is over.
  bool NotifyMark() const { return m_bNotifyMark; }

 protected:
  virtual int SettingsState(CAccessPoint& unit);
  virtual void SendTemplateVersion(CAccessPoint& unit);
  virtual void SendConfigSettings(CAccessPoint& unit);
  virtual void SendConfigTemplate(CAccessPoint& unit);
  virtual void PollFileSignatures(CAccessPoint& unit);
  virtual void RedecodeSettings(CAccessPoint& unit);
  virtual bool RequestInfo(CAccessPoint& unit);
  virtual void RestartSettingsViewer(CLumoraDoc& doc);

 private:
  IAppNetwork* m_pNetwork;
  bool m_bNotifyMark = false;
};
