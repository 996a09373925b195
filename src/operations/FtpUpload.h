// FTP upload of an image file to one unit through the program's shared internet session, with the
// transfer time-out of the machine-wide settings.
//
// For the tools that send images (configuration update, firmware update, commissioning):
//   std::string text;
//   if (FtpUploadToUnit(parentWidget, unit, "/full/path/image.img", password, /*quiet=*/true, text) == 1)
//     ... the unit confirmed the stored file; `text` reads "Transfer Succeeded (226 ...)."
//   else
//     ... nothing was stored or the unit did not confirm it; `text` says why.
// The file keeps its own name on the unit. It waits for the transfer, so a window runs it on a thread
// of TransferTask.h (FtpUploadToAddress with the unit's facts), never on its own thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/InetSession.h"

class CAccessPoint;
class QWidget;

// The machine-wide key and value of the transfer time-out, in seconds.
constexpr char kFtpTimeoutKey[] = "SOFTWARE\\Vardent\\Wavimorph QV Zurazuz";
constexpr char kFtpTimeoutValue[] = "SendTimeout";
// A unit writes the image to flash before it answers; less than this has proved too short.
constexpr uint32_t kFtpMinTimeoutSeconds = 90;
// The longest time-out taken (about 24 days): twice it, the connect time-out, still fits 32 bits.
constexpr uint32_t kFtpMaxTimeoutMs = 0x7FFFFFFFu;
// The user name of every unit's FTP server.
constexpr char kFtpUserName[] = "name";
// Error reported when the store failed with an error the unit gave no reply for.
constexpr int kErrorFtpStoreFailed = 148;
// Event "The firmware on %M is being updated."
constexpr uint32_t kEventFirmwareUpdating = 54;

// The end of an image's upload to the unit with MAC `unitMac`: event 54 when the unit confirmed the
// stored image (it now updates itself), else a warning that says the update failed and why.
void LogFirmwareUpload(const uint8_t* unitMac, bool stored, const std::string& why);

// The transfer time-out in milliseconds: "SendTimeout" seconds from the machine-wide key, at least
// kFtpMinTimeoutSeconds (also when the key or the value is missing or unreadable), at most
// kFtpMaxTimeoutMs.
uint32_t GetFtpTimeout();
// The time-out in milliseconds for `seconds`, with the floor and the ceiling above.
uint32_t FtpTimeoutFromSeconds(uint32_t seconds);
// Sets the session's time-outs from GetFtpTimeout: send and receive t, connect 2 t.
void ApplyFtpTimeouts(platform::CInetSession& session);
// The same with t read beforehand (a transfer thread never reads the settings; 0 takes the floor).
void ApplyFtpTimeouts(platform::CInetSession& session, uint32_t timeoutMs);

// Uploads `localPath` to the unit under its file name and gives 1 only when the unit's final reply to
// the store confirms the file (226 or 250), else 0: a unit without address (nothing is sent), no
// connection or a refused login, a store the unit answered with an error, ended without confirming
// (a last reply of 150) or left without reply. With `quiet` every text goes into `result` and nothing
// is shown; otherwise the texts are shown and `result` stays empty. An empty `localPath` only logs in.
// It waits for the transfer: for the user-interface thread, use the dialogs' transfer threads instead.
int FtpUploadToUnit(QWidget* parent, CAccessPoint& unit, const std::string& localPath, const std::string& password,
                    bool quiet, std::string& result);
// The same with the session and the unit's address given (the tools' tests and the engine).
int FtpUploadToAddress(QWidget* parent, platform::CInetSession& session, const std::string& address, uint16_t port,
                       const uint8_t* unitMac, const std::string& localPath, const std::string& password, bool quiet,
                       std::string& result, const platform::CFtpPutControl& control = {}, uint32_t timeoutMs = 0);
