// The transfer engine: builds a unit's configuration or override image in a private temporary
// folder, uploads it (or a firmware image) by FTP and reports each step as a time-stamped status
// line to the window that asked for the transfer.
//
// For the tools that transfer (configuration update, firmware update, commissioning, device
// management), synchronously on the calling thread:
//   ConfigTransferRequest request;          // TransferRequest.h
//   request.m_Unit = &unit; request.m_Owner = dialog; request.m_Password = password;
//   request.m_ConfigFile = "/path/exported.cfg"; request.m_Flags = kTransferDhcp; ...
//   std::string text;
//   const int ok = TransferConfiguration(request, text, /*quiet=*/1);    // 1 success, 0 failure
//   UpdateFirmware(&unit, "/path/firmware.cmb", password, dialog);
//   TransferOverrides(request, text);
// The owner receives CTransferStatusEvent (0x405) for every step. For the pool, see TransferPool.h.
// Image files are built under full paths: nothing here changes the working directory or touches a
// widget, so any thread may transfer.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>

#include "Common/System/MacAddr.h"
#include "operations/TransferRequest.h"
#include "platform/InetSession.h"
#include "platform/LocalTime.h"

class CAccessPoint;

// Messages to the owner window, numbered as the tools have always numbered them.
constexpr QEvent::Type kTransferStatusEvent = static_cast<QEvent::Type>(0x405);  // a status line
constexpr QEvent::Type kTransferDoneEvent = static_cast<QEvent::Type>(0x409);    // a pool item succeeded
constexpr QEvent::Type kTransferFailedEvent = static_cast<QEvent::Type>(0x40A);  // a pool item failed

// Error shown when a configuration transfer names no configuration file.
constexpr int kErrorNoConfigFile = 173;

// One status line; the receiver owns the event (and so the text).
class CTransferStatusEvent : public QEvent {
 public:
  explicit CTransferStatusEvent(std::string text) : QEvent(kTransferStatusEvent), m_Text(std::move(text)) {}
  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
};

// The outcome of one pool item: kTransferDoneEvent or kTransferFailedEvent.
class CTransferResultEvent : public QEvent {
 public:
  CTransferResultEvent(bool success, CAccessPoint* unit, int kind)
      : QEvent(success ? kTransferDoneEvent : kTransferFailedEvent), m_Unit(unit), m_Kind(kind) {}
  // The unit the item was queued for; the receiver checks that it still knows it.
  CAccessPoint* Unit() const { return m_Unit; }
  int Kind() const { return m_Kind; }  // ETransferKind

 private:
  CAccessPoint* m_Unit;
  int m_Kind;
};

// What a transfer reads of its unit, taken once on the thread that starts or queues it, so that a
// pool thread never reads the unit record while the network updates it.
struct TransferUnitFacts {
  CAccessPoint* m_Unit = nullptr;
  std::string m_Address;        // dotted; "0.0.0.0" without one
  std::string m_Name;
  CMacAddr m_Mac;
  uint8_t m_HardwareClass = 0;  // the platform of its images
  bool m_ChannelAllowed = false;  // the request's channel is allowed in the unit's country
};
TransferUnitFacts TakeUnitFacts(const ConfigTransferRequest& request);
TransferUnitFacts TakeUnitFacts(CAccessPoint* unit);

// "%D %T: " of `time`, then " %s (%s) - %s" with the MAC, the name and the text.
std::string FormatTransferStatus(const platform::LocalTime& time, const CMacAddr& mac, const std::string& name,
                                 const std::string& text);
// Posts one status line to the request's owner (nothing without one). Any thread.
void PostTransferStatus(const QPointer<QObject>& owner, const std::string& text, const TransferUnitFacts& unit);
// Posts a pool item's outcome to the owner (nothing without one). Any thread.
void PostTransferResult(const QPointer<QObject>& owner, bool success, CAccessPoint* unit, int kind);

// 1 when the unit confirmed the stored file, else 0; `text` is "Transfer Succeeded!" or what went
// wrong (the unit's failing reply, or the connection's or the file's error).
int FtpPutFile(CAccessPoint* unit, const std::string& localPath, const std::string& password, std::string& text);
int FtpPutFile(const TransferUnitFacts& unit, const std::string& localPath, const std::string& password,
               std::string& text);
// What FtpPutFile makes of the upload's outcome: 1 with "Transfer Succeeded!" when the unit
// confirmed the stored file, else 0 with the text of the unit's replies to the store (the
// connection's or the file's error when it sent none), at most 1023 characters.
int FtpPutOutcome(const platform::CFtpPutResult& put, std::string& text);
// The tools' result text of an upload: 1 with the text as it is, else 0 with the text after
// "Device returned Error : " when it holds "426" (the unit could not take the image, also when the
// upload returned 1) or after "FTP returned Error : " for any other failure.
int ClassifyUpload(int uploaded, const std::string& text, std::string& out);

// 1 success, 0 failure. `quiet` changes nothing: the engine shows no message box of its own (a
// failed image build is shown through the host).
int TransferConfiguration(const ConfigTransferRequest& request, std::string& result, int quiet);
int UpdateFirmware(CAccessPoint* unit, const std::string& firmwarePath, const std::string& password,
                   const QPointer<QObject>& owner);
int TransferOverrides(const ConfigTransferRequest& request, std::string& result);

// The same with the unit's facts taken beforehand (the pool).
int TransferConfiguration(const ConfigTransferRequest& request, const TransferUnitFacts& unit, std::string& result);
int UpdateFirmware(const TransferUnitFacts& unit, const std::string& firmwarePath, const std::string& password,
                   const QPointer<QObject>& owner);
int TransferOverrides(const ConfigTransferRequest& request, const TransferUnitFacts& unit, std::string& result);

// The folder the transfers build their images in: a private folder (mode 0700) made for each transfer
// in the user's temporary folder; empty when none could be made. The caller removes it.
std::string MakePrivateTransferFolder();
void RemoveTransferFolder(const std::string& folder);
