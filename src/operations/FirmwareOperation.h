// The firmware operation: the multi-unit dialog for several units, or for one unit its FTP dialog
// (after the TFTP dialog for a train unit), with the upload after each OK.
//
//   CAppFirmwareHost host;                      // the program's frame, network and modal runs
//   FirmwareUpdateOperation(selectedUnits, host);
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "operations/FirmwareRun.h"  // kErrNoFirmwareImage
#include "operations/TransferEngine.h"
#include "platform/InetSession.h"

class CAccessPoint;
class QDialog;
class QWidget;

// What the operation needs of the program around it; tests script the modal runs.
class IFirmwareOpHost {
 public:
  virtual ~IFirmwareOpHost() = default;
  // Runs the dialog modally; its result (QDialog::Accepted for OK).
  virtual int RunModal(QDialog& dialog);
  // The owner of the dialogs and of the boxes over the main frame (may be null).
  virtual QWidget* MainWindow() { return nullptr; }
  // The frame's status window for the unit's transfer.
  virtual void OpenStatusDialog(CAccessPoint& unit) {}
  virtual void CloseStatusDialog() {}
  // A fresh information message from the unit.
  virtual void RequestInfo(CAccessPoint& unit) {}
  // Sends the image to the unit and shows how it went; true when the dialog is to be shown again
  // (no connection to the unit).
  virtual bool UploadFirmware(QWidget* dialog, CAccessPoint& unit, const std::string& path,
                              const std::string& password);
};

// Always 1: the multi-unit dialog with the units that take firmware (two or more selected), or the
// one unit's dialogs.
int FirmwareUpdateOperation(const std::vector<CAccessPoint*>& units, IFirmwareOpHost& host);
// The train unit's TFTP dialog and the transfer program started after OK (StartTftpPut); a unit
// another transfer holds is refused and the dialog comes back. Always 1.
int TftpPutToUnit(CAccessPoint& unit, IFirmwareOpHost& host);
// The one-unit FTP upload with its boxes: no connection shows why and asks for the dialog again;
// a store error shows its code; a store the unit answered logs the update and shows its reply; any
// other error is reported over the dialog; a cancelled upload says so. The upload runs on a thread of
// its own behind a progress window with Cancel; `beforeResult` runs once it has ended, before any box
// (the operation closes its status window there).
bool UploadFirmwareToUnit(QWidget* dialog, CAccessPoint& unit, const std::string& path, const std::string& password,
                          const std::function<void()>& beforeResult = {});

// What a one-unit firmware upload ended with, as the transfer thread saw it.
struct CFirmwareUpload {
  platform::CFtpPutResult m_Put;
  std::string m_ResultText;  // the text about the unit's reply lines (GetFtpResultText of that thread)
};
// The upload itself, on the calling thread (a transfer thread): a session of its own with the time-outs
// of `shared`, its status codes to the transfer host, progress to `window`.
CFirmwareUpload RunFirmwareUpload(const std::string& address, uint32_t sendMs, uint32_t connectMs,
                                  uint32_t receiveMs, const std::string& path, const std::string& password,
                                  const TransferControlPtr& control, const QPointer<QObject>& window,
                                  const TransferUnitFacts& unit);
