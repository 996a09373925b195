#include "operations/ConfigUpdateOperation.h"

#include <QDialog>

#include <cstdio>
#include <memory>

#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "operations/ConfigUpdate.h"
#include "operations/TransferEngine.h"
#include "operations/TransferProgressDlg.h"
#include "operations/UpdCfgDlg.h"
#include "operations/UpdCfgMulti.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/OperationKinds.h"

namespace {

// The tool named when another transfer holds the unit.
constexpr char kConfigToolName[] = "Update Configuration";

// False when the technician declined to change the unit's operating mode.
bool ConfirmModeChange(const CAccessPoint& unit, const CUpdCfgDlg& dialog) {
  if (dialog.ConfigMode() == 0 || dialog.ConfigMode() == unit.m_mode) return true;
  char text[768];
  std::snprintf(text, sizeof text,
                " The netmode (%s) in the config file selected (%s) does not match with the device's currrent "
                "setting (%s). Please confirm that would like to continue and change the operating mode!",
                ModeToText(dialog.ConfigMode()).c_str(), dialog.Values().m_ConfigFile.c_str(),
                unit.GetModeText().c_str());
  return AppAskOkCancel(text, "Warning");
}

void UpdateOneUnit(CAccessPoint& target, IConfigUpdateEnv& env, const ConfigUpdateRunners& run) {
  CRememberedPaths& paths = RememberedPaths();
  // Each modal run turns the event loop, where the record may be freed: it is looked up after each.
  const CUnitRef ref(&target);
  CUpdCfgDlg dialog(target);
  dialog.SetConfigFile(paths.m_ConfigFile);
  dialog.SetFirmwareFile(paths.m_ConfigFirmware);
  dialog.SetIncludeFirmware(paths.m_ConfigIncludeFirmware);
  dialog.OnInitDialog();
  const int result = run.m_One ? run.m_One(dialog) : dialog.exec();
  CAccessPoint* unit = ref.Get();
  if (unit == nullptr) return;
  if (result == QDialog::Accepted) {
    env.OpenStatusDialog(*unit);
    const ConfigUpdateValues& values = dialog.Values();
    if (values.m_ConfigFile.empty()) {
      // Nothing to send: the paths are still remembered and the unit still asked for its information.
      env.CloseStatusDialog();
    } else if (ConfirmModeChange(*unit, dialog) && (unit = ref.Get()) != nullptr) {
      std::string refusal;
      const UnitClaimPtr claim = ClaimUnitTransfer(*unit, kConfigToolName, refusal);
      if (!claim) {
        env.CloseStatusDialog();
        AppMessageBox(refusal, kProgramTitle);
      } else {
        CTransferProgressDlg progress(kConfigToolName, unit->GetName() + " (" + unit->GetIp().ToString() + ")");
        const ConfigTransferRequest request = MakeConfigUpdateRequest(*unit, values, &progress);
        const TransferUnitFacts facts = TakeUnitFacts(request);
        auto text = std::make_shared<std::string>();
        progress.Run(claim, [&env, request, facts, text](const TransferControlPtr& control, const QPointer<QObject>&) {
          return env.Transfer(request, facts, control, *text, 0);
        });
        // The status window shows the connection's last state: it goes before the result is shown.
        env.CloseStatusDialog();
        if (progress.Finished()) {
          AppMessageBox(progress.Cancelled() ? "The configuration transfer to " + facts.m_Name +
                                                   " was cancelled; the unit keeps its configuration."
                                             : *text,
                        kProgramTitle);
        }
      }
    } else {
      env.CloseStatusDialog();
    }
    paths.m_ConfigFile = values.m_ConfigFile;
    paths.m_ConfigFirmware = values.m_FirmwareFile;
    paths.m_ConfigIncludeFirmware = values.m_IncludeFirmware;
  }
  if ((unit = ref.Get()) != nullptr) env.RequestInfo(*unit);
}

}  // namespace

int IConfigUpdateEnv::Transfer(const ConfigTransferRequest& request, const TransferUnitFacts& unit,
                               const TransferControlPtr& control, std::string& result, int) {
  return TransferConfiguration(request, unit, result, control);
}

void ForgetConfigUpdatePaths() {
  CRememberedPaths& paths = RememberedPaths();
  paths.m_ConfigFile.clear();
  paths.m_ConfigFirmware.clear();
  paths.m_ConfigIncludeFirmware = false;
}

int ConfigUpdateOperation(const std::vector<CAccessPoint*>& units, IConfigUpdateEnv& env,
                          const ConfigUpdateRunners& run) {
  if (units.size() >= 2) {
    std::string error;
    const std::vector<CAccessPoint*> picked = PickConfigUpdateUnits(units, error);
    if (!error.empty()) {
      AppMessageBox(error, "Error", EBoxIcon::kError);
      return 1;
    }
    CUpdCfgMulti dialog(picked);
    dialog.SetTransfer([&env](const ConfigTransferRequest& request, const TransferUnitFacts& unit,
                              const TransferControlPtr& control, std::string& text) {
      return env.Transfer(request, unit, control, text, 1);
    });
    dialog.OnInitDialog();
    if (run.m_Many) {
      run.m_Many(dialog);
    } else {
      dialog.exec();
    }
    return 1;
  }
  if (!units.empty() && units.front() != nullptr && units.front()->CanSend(kOpConfigUpdate)) {
    UpdateOneUnit(*units.front(), env, run);
  }
  return 1;
}
