// The transfer engine: builds a unit's configuration or override image in a private temporary
// folder, uploads it (or a firmware image) by FTP and reports each step as a time-stamped status
// line to the window that asked for the transfer.
//
// For the tools that transfer (configuration update, firmware update, commissioning, device
// management), synchronously on the calling thread (the user-interface thread only for a caller that
// must wait for the result; the update dialogs run them on a thread of TransferTask.h):
//   ConfigTransferRequest request;          // TransferRequest.h
//   request.m_Unit = &unit; request.m_Owner = dialog; request.m_Password = password;
//   request.m_ConfigFile = "/path/exported.cfg"; request.m_Flags = kTransferDhcp; ...
//   std::string text;
//   const int ok = TransferConfiguration(request, text, /*quiet=*/1);    // 1 success, 0 failure
//   UpdateFirmware(&unit, "/path/firmware.cmb", password, dialog);
//   TransferOverrides(request, text);
// The owner receives CTransferStatusEvent (0x405) for every step and CTransferProgressEvent while the
// image goes out. For the pool, see TransferPool.h. A transfer given a control (TransferTask.h) ends
// when it is cancelled and fails with kTransferCancelledText.
// Image files are built under full paths: nothing here changes the working directory or touches a
// widget, so any thread may transfer.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>

#include "Common/System/MacAddr.h"
#include "model/UnitRef.h"
#include "operations/TransferRequest.h"
#include "operations/TransferTask.h"
#include "platform/InetSession.h"
#include "platform/LocalTime.h"

class CAccessPoint;

// Messages to the owner window, numbered as the tools have always numbered them.
constexpr QEvent::Type kTransferStatusEvent = static_cast<QEvent::Type>(0x405);  // a status line
constexpr QEvent::Type kTransferDoneEvent = static_cast<QEvent::Type>(0x409);    // a pool item succeeded
constexpr QEvent::Type kTransferFailedEvent = static_cast<QEvent::Type>(0x40A);  // a pool item failed

// How far an upload got; the receiver owns the event.
extern const QEvent::Type kTransferProgressEvent;

// Error shown when a configuration transfer names no configuration file.
constexpr int kErrorNoConfigFile = 173;
// The result text of a transfer that was cancelled (never a success).
constexpr char kTransferCancelledText[] = "Transfer cancelled by the user.";

// One status line; the receiver owns the event (and so the text).
class CTransferStatusEvent : public QEvent {
 public:
  explicit CTransferStatusEvent(std::string text) : QEvent(kTransferStatusEvent), m_Text(std::move(text)) {}
  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
};

// The outcome of one pool item: kTransferDoneEvent or kTransferFailedEvent (also for a cancelled
// item).
class CTransferResultEvent : public QEvent {
 public:
  CTransferResultEvent(bool success, CUnitRef unit, int kind)
      : QEvent(success ? kTransferDoneEvent : kTransferFailedEvent), m_Unit(unit), m_Kind(kind) {}
  // The unit the item was queued for, looked up on the user-interface thread: null once it is gone
  // (Clear All, an import).
  CAccessPoint* Unit() const { return m_Unit.Get(); }
  const CUnitRef& UnitRef() const { return m_Unit; }
  int Kind() const { return m_Kind; }  // ETransferKind

 private:
  CUnitRef m_Unit;
  int m_Kind;
};

// Bytes of the image sent so far: the unit (by name and address, for the window's text), the total
// (0 when not known).
class CTransferProgressEvent : public QEvent {
 public:
  CTransferProgressEvent(CUnitRef unit, std::string name, uint64_t sent, uint64_t total)
      : QEvent(kTransferProgressEvent), m_Unit(unit), m_Name(std::move(name)), m_Sent(sent), m_Total(total) {}
  const CUnitRef& UnitRef() const { return m_Unit; }
  const std::string& Name() const { return m_Name; }
  uint64_t Sent() const { return m_Sent; }
  uint64_t Total() const { return m_Total; }

 private:
  CUnitRef m_Unit;
  std::string m_Name;
  uint64_t m_Sent;
  uint64_t m_Total;
};

// What a transfer reads of its unit, taken once on the user-interface thread (which owns the record)
// when the transfer starts or is queued: the thread that transfers reads only this copy.
struct TransferUnitFacts {
  CUnitRef m_Unit;              // the record, for the results (looked up on the user-interface thread)
  std::string m_Address;        // dotted; "0.0.0.0" without one
  std::string m_Name;
  CMacAddr m_Mac;
  uint8_t m_HardwareClass = 0;  // the platform of its images
  uint32_t m_TimeoutMs = 0;     // the transfer time-out (GetFtpTimeout), read from the settings here
  uint32_t m_OverrideKey = 0;   // the override images' cipher constant (ReadOverrideKey), likewise
  bool m_ChannelAllowed = false;  // the request's channel is one the unit may take (TakesChannel)
};
// On the user-interface thread only.
TransferUnitFacts TakeUnitFacts(const ConfigTransferRequest& request);
TransferUnitFacts TakeUnitFacts(CAccessPoint* unit);

// "%D %T: " of `time`, then " %s (%s) - %s" with the MAC, the name and the text.
std::string FormatTransferStatus(const platform::LocalTime& time, const CMacAddr& mac, const std::string& name,
                                 const std::string& text);
// Posts one status line to the request's owner (nothing without one). Any thread.
void PostTransferStatus(const QPointer<QObject>& owner, const std::string& text, const TransferUnitFacts& unit);
// Posts a pool item's outcome to the owner (nothing without one). Any thread.
void PostTransferResult(const QPointer<QObject>& owner, bool success, CUnitRef unit, int kind);
// Posts how far an upload got (nothing without an owner). Any thread.
void PostTransferProgress(const QPointer<QObject>& owner, const TransferUnitFacts& unit, uint64_t sent,
                          uint64_t total);

// 1 when the unit confirmed the stored file, else 0; `text` is "Transfer Succeeded!" or what went
// wrong (the unit's failing reply, or the connection's or the file's error).
int FtpPutFile(CAccessPoint* unit, const std::string& localPath, const std::string& password, std::string& text);
int FtpPutFile(const TransferUnitFacts& unit, const std::string& localPath, const std::string& password,
               std::string& text, const TransferControlPtr& control = nullptr,
               const QPointer<QObject>& progressOwner = nullptr);
// What FtpPutFile makes of the upload's outcome: 1 with "Transfer Succeeded!" when the unit
// confirmed the stored file, else 0 with the cancellation's text, or the text of the unit's replies
// to the store (the connection's or the file's error when it sent none), at most 1023 characters.
int FtpPutOutcome(const platform::CFtpPutResult& put, std::string& text);
// The tools' result text of an upload: 1 with the text as it is, else 0 with the text after
// "Device returned Error : " when it holds "426" (the unit could not take the image, also when the
// upload returned 1) or after "FTP returned Error : " for any other failure.
int ClassifyUpload(int uploaded, const std::string& text, std::string& out);

// The line that ends a firmware update in a tool's log: "Completed Firmware Update on AP <name>" once
// the unit confirmed the stored image, else "Firmware Update failed on AP <name>".
std::string FirmwareUpdateEndLine(const std::string& unitName, bool stored);

// 1 success, 0 failure. `quiet` changes nothing: the engine shows no message box of its own (a
// failed image build is shown through the host).
int TransferConfiguration(const ConfigTransferRequest& request, std::string& result, int quiet);
int UpdateFirmware(CAccessPoint* unit, const std::string& firmwarePath, const std::string& password,
                   const QPointer<QObject>& owner);
int TransferOverrides(const ConfigTransferRequest& request, std::string& result);

// The same with the unit's facts taken beforehand on the user-interface thread (the pool, the
// update dialogs' threads), ended early through `control`.
int TransferConfiguration(const ConfigTransferRequest& request, const TransferUnitFacts& unit, std::string& result,
                          const TransferControlPtr& control = nullptr);
int UpdateFirmware(const TransferUnitFacts& unit, const std::string& firmwarePath, const std::string& password,
                   const QPointer<QObject>& owner, const TransferControlPtr& control = nullptr);
int TransferOverrides(const ConfigTransferRequest& request, const TransferUnitFacts& unit, std::string& result,
                      const TransferControlPtr& control = nullptr);

// The folder the transfers build their images in: a private folder (mode 0700) made for each transfer
// in the user's temporary folder; empty when none could be made. The caller removes it.
std::string MakePrivateTransferFolder();
void RemoveTransferFolder(const std::string& folder);
