// The configuration-update operation: the one-unit dialog and its transfer for a single unit, the
// multi-unit dialog for two or more units of one product and network type. Every transfer runs on a
// transfer thread; the one-unit transfer behind a progress window with Cancel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "operations/TransferEngine.h"

class CAccessPoint;
class CUpdCfgDlg;
class CUpdCfgMulti;
struct ConfigTransferRequest;

// What the operation needs of the running program; the defaults do nothing and run the transfer
// engine, so tests and tools without a window run the operation as it is.
class IConfigUpdateEnv {
 public:
  virtual ~IConfigUpdateEnv() = default;
  // The main window's transfer status window, around a one-unit transfer.
  virtual void OpenStatusDialog(CAccessPoint& unit) {}
  virtual void CloseStatusDialog() {}
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // 1 success, 0 failure, with the engine's result text. Runs on a transfer thread: the unit's facts
  // were copied beforehand; `control` ends it early.
  virtual int Transfer(const ConfigTransferRequest& request, const TransferUnitFacts& unit,
                       const TransferControlPtr& control, std::string& result, int quiet);
  // Asks the unit for a fresh information message.
  virtual void RequestInfo(CAccessPoint& unit) {}
};

// How the dialogs are shown: the defaults run their event loops; tests drive them instead. Each
// returns the dialog's result.
struct ConfigUpdateRunners {
  std::function<int(CUpdCfgDlg& dialog)> m_One;
  std::function<int(CUpdCfgMulti& dialog)> m_Many;
};

// Always 1.
int ConfigUpdateOperation(const std::vector<CAccessPoint*>& units, IConfigUpdateEnv& env,
                          const ConfigUpdateRunners& run = {});
// Forgets the image paths and the include-firmware choice remembered since the program started.
void ForgetConfigUpdatePaths();
