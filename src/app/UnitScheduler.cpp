// The main frame's decisions about which unit to ask for what.
#include "app/UnitScheduler.h"

#include "app/AppNetwork.h"
#include "app/FrameTools.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "protocol/DeviceMsgHeader.h"

namespace {
// Information level of a unit whose info message carries more than the basic block: only such a
// unit has anything new for its properties dialog.
constexpr int32_t kBasicInfoLevel = 1;

bool KeepsSettings(const CAccessPoint& unit) {
  return unit.SupportsMsgType(kMsgTypeConfigSettings) && unit.HasUsableInterface();
}
}  // namespace

int CUnitScheduler::SettingsState(CAccessPoint& unit) { return unit.GetSettingsState(); }
void CUnitScheduler::SendTemplateVersion(CAccessPoint& unit) { unit.RequestTemplateVersion(); }
void CUnitScheduler::SendConfigSettings(CAccessPoint& unit) { unit.RequestConfigSettings(); }
void CUnitScheduler::SendConfigTemplate(CAccessPoint& unit) { unit.RequestConfigTemplate(); }
void CUnitScheduler::PollFileSignatures(CAccessPoint& unit) { unit.PollFileSignatures(); }
void CUnitScheduler::RedecodeSettings(CAccessPoint& unit) { unit.RedecodeSettings(); }

bool CUnitScheduler::RequestInfo(CAccessPoint& unit) {
  return m_pNetwork != nullptr && m_pNetwork->RequestInfo(unit);
}

QWidget* OpenSettingsViewer(CLumoraDoc& doc) {
  CAccessPoint* self = doc.GetAccessPointCount() > 0 ? doc.GetAccessPoint(0) : nullptr;
  return FindFrameTool(EFrameTool::kSettingsViewer, self);
}

void RestartOpenSettingsViewer(CLumoraDoc& doc) {
  QWidget* viewer = OpenSettingsViewer(doc);
  const CFrameToolOps& ops = FrameToolOps(EFrameTool::kSettingsViewer);
  if (viewer != nullptr && ops.m_RestartRetrieval) ops.m_RestartRetrieval(viewer);
}

void CUnitScheduler::RestartSettingsViewer(CLumoraDoc& doc) { RestartOpenSettingsViewer(doc); }

bool CUnitScheduler::RunSettingsScheduler(CLumoraDoc& doc) {
  {
    for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
      CAccessPoint* unit = doc.GetAccessPoint(i);
      if (unit == nullptr || !KeepsSettings(*unit)) continue;
      switch (SettingsState(*unit)) {
        case kSettingsToFetch:
          // Settings decoded before: the template may have moved on, so its version comes first.
          if (unit->m_settingsTime != 0) {
            unit->m_settingsWanted = 1;
            SendTemplateVersion(*unit);
          } else {
            SendConfigSettings(*unit);
          }
          m_bNotifyMark = true;
          doc.SetSettingsRetrieving(true);
          return true;
        case kSettingsOverdue:
        case kTemplateNewer:
          unit->m_settingsWanted = 1;
          SendTemplateVersion(*unit);
          m_bNotifyMark = false;
          break;
        case kTemplateUnknown:
          unit->m_settingsWanted = 0;
          SendTemplateVersion(*unit);
          m_bNotifyMark = true;
          break;
        default:
          break;
      }
    }
  }
  // No unit is being asked any more: the round is over. The viewer that waited for it is restarted
  // also when an overdue unit cleared the mark, or it would wait on for ever.
  const bool roundEnded = doc.IsSettingsRetrieving();
  doc.SetSettingsRetrieving(false);
  if (m_bNotifyMark || roundEnded) {
    m_bNotifyMark = false;
    RestartSettingsViewer(doc);
  }
  return false;
}

bool CUnitScheduler::RequestTemplateStep(CLumoraDoc& doc) {
  const uint32_t newest = doc.GetNewestTemplateVersion();
  if (doc.GetTemplateVersion() >= newest) return true;
  for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
    CAccessPoint* unit = doc.GetAccessPoint(i);
    if (unit == nullptr || !KeepsSettings(*unit)) continue;
    if (unit->m_templateVersion != newest || unit->m_templateAttempts >= kMaxTemplateAttempts) continue;
    SendConfigTemplate(*unit);
    break;
  }
  return false;
}

bool CUnitScheduler::RetryFileSignatures(CLumoraDoc& doc) {
  bool waiting = false;
  for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
    CAccessPoint* unit = doc.GetAccessPoint(i);
    if (unit == nullptr || !unit->SupportsMsgType(kMsgTypeFileSignatures)) continue;
    if (unit->m_signaturesWanted == 0 && unit->m_signaturesOutstanding == 0) continue;
    if (!unit->HasUsableInterface()) {
      waiting = true;  // it may get an address yet
      continue;
    }
    unit->m_signaturesWanted = 0;
    if (unit->m_signatureAttempts >= kMaxSignatureAttempts) continue;
    PollFileSignatures(*unit);
    waiting = true;
  }
  return waiting;
}

bool CUnitScheduler::RefreshPropertyDialogs(CLumoraDoc& doc) {
  if (!FrameToolOps(EFrameTool::kProperties).m_Find) return false;
  bool sent = false;
  // Entry 0 is this computer, which needs no request.
  for (size_t i = 1; i < doc.GetAccessPointCount(); ++i) {
    CAccessPoint* unit = doc.GetAccessPoint(i);
    if (unit == nullptr || unit->GetInfoLevel() <= kBasicInfoLevel) continue;
    if (FindFrameTool(EFrameTool::kProperties, unit) == nullptr) continue;
    if (RequestInfo(*unit)) sent = true;
  }
  return sent;
}

bool CUnitScheduler::ReDecodeAllSettings(CLumoraDoc& doc) {
  for (size_t i = 0; i < doc.GetAccessPointCount(); ++i) {
    CAccessPoint* unit = doc.GetAccessPoint(i);
    if (unit != nullptr && KeepsSettings(*unit)) RedecodeSettings(*unit);
  }
  return true;
}
