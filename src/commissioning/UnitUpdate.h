// The update engine of one unit in device management: from the unit's difference mask it works out
// which uploads bring the unit in line with its plan record (firmware, configuration with its
// overrides, overrides alone, user defaults), checks what the firmware can take, and hands each
// upload to its owner's transfer queue, pausing until the owner says the transfer is over.
#pragma once

#include <cstdint>
#include <string>

#include "model/MgmtPlan.h"
#include "model/UnitRef.h"
#include "operations/TransferRequest.h"

class CAccessPoint;

// Bits of an update mask (the difference mask of a plan comparison).
constexpr uint16_t kUpdateChannel = 0x1;
constexpr uint16_t kUpdateConfig = 0x2;
constexpr uint16_t kUpdateFirmware = 0x4;
constexpr uint16_t kUpdateUserDefaults = 0x8;
constexpr uint16_t kUpdateTxPower = 0x10;
constexpr uint16_t kUpdateName = 0x20;
constexpr uint16_t kUpdateAutoAssign = 0x40;  // a unit without an address gets a temporary one

// Bits of a record's user-defaults flags and the flags byte they give the user-defaults image.
constexpr uint8_t kUserDfltChanged = 0x1;
constexpr uint8_t kUserDfltLearnName = 0x2;
constexpr uint8_t kUserDfltImageBase = 0x12;  // set the user defaults, save only

// What the engine needs of device management: its log and the transfer queue.
class IUnitUpdateOwner {
 public:
  virtual ~IUnitUpdateOwner() = default;
  // A log line with the time prefix.
  virtual void WriteUpdateLog(const std::string& text) = 0;
  // Each queues one transfer whose outcome the owner hears of later; false (with a reason for the
  // configuration and override uploads) when it could not be queued.
  virtual bool QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) = 0;
  virtual bool QueueConfig(const ConfigTransferRequest& request, std::string& error) = 0;
  virtual bool QueueOverrides(const ConfigTransferRequest& request, std::string& error) = 0;
  // A temporary address for the unit; 0 when none could be given.
  virtual int AllocTempIp(CAccessPoint& unit) = 0;
};

class CUnitUpdate {
 public:
  // Results of Start, Continue and GetResult.
  enum EResult : int { kRunning = 0, kSucceeded = 1, kFailed = 2, kWaiting = 3 };
  // Result codes.
  enum ECode : int {
    kCodeNone = 0,
    kCodeSettingsUnsupported = 1,
    kCodeUserDefaultsUnsupported = 2,
    kCodeConfigFailed = 3,
    kCodeFirmwareFailed = 4,
    kCodeUserDefaultsFailed = 5,
    kCodeNoAddress = 6,  // the unit had no address for an upload
    kCodeUnitGone = 7,   // the unit left the list while its update ran
    kCodeRecordRefused = 8,  // the record's own name or address cannot go to the unit
  };
  // Failed transfers after which a unit is not tried again automatically.
  static constexpr int kFailureLimit = 3;
  static constexpr const char* kAssignFirst =
      "AutoConfig cannot proceed. This unit does not have an IP address you must assign one first!";
  static constexpr const char* kNoTempIp =
      "AutoConfig cannot proceed. We were not able to temporarily assign an IP address for this device!!";

  // The unit's update mask becomes the work to do. The engine keeps a handle of the unit, so an
  // engine that outlives the record (its update ended by the unit's removal) touches nothing.
  void Init(CAccessPoint* unit);
  int Start(const std::string& password, const MgmtPlanRecordPtr& record, IUnitUpdateOwner* owner, std::string& text);
  int Continue(std::string& text);
  int GetResult(std::string& text);
  void OnDownloadFailed();
  bool GetPendingTransfer() const { return m_PendingTransfer != 0; }
  void ClearPendingTransfer() { m_PendingTransfer = 0; }

  // One run of the state table.
  void Step();

  int GetState() const { return m_State; }
  void SetState(int state) { m_State = state; }
  uint16_t GetFlags() const { return m_Flags; }
  int GetResultCode() const { return m_ResultCode; }
  const std::string& GetResultText() const { return m_ResultText; }

  // The transfer-power text a unit takes: the limit plus one in hexadecimal (0, no limit, is "1").
  static std::string TxPowerText(int txPower);
  // The flags byte of a user-defaults image for a record's flags.
  static uint8_t UserDefaultsFlagsByte(uint8_t recordFlags);

 private:
  void Analyse();
  void UploadFirmware();
  void UploadConfig();
  void UploadUserDefaults();
  void CheckAddress();
  void Finish();
  // The step lacks an address: remember where to go on, and run the address check.
  void EnterAddressCheck();
  // True when the unit has no address for the step: the address check runs instead.
  bool LacksAddress(const CAccessPoint& unit);
  // The record's own name (`name`) or static address (`address`) cannot go to the unit: the update
  // ends with a line naming the record's row and field, the unit counts one failure, and true. The
  // unit's own name, sent when the record has none, is not the record's and is never checked.
  bool RefusesRecordValues(CAccessPoint& unit, bool name, bool address);
  // An upload could not be queued: the unit counts a failure, and the update ends with `line`.
  void QueueFailed(CAccessPoint& unit, int code, const std::string& line);
  // The record's channel or Tx power limit goes into the request as an override, and is logged.
  void PutChannel(ConfigTransferRequest& request);
  void PutTxPower(ConfigTransferRequest& request);
  void Fail(int code, const std::string& text);
  // The unit, or null once it is gone (the update then ends).
  CAccessPoint* Unit() const { return m_Unit.Get(); }
  void LogUnit(const std::string& text);
  void LogTxPower(int txPower);
  void LogFailureLimit();
  ConfigTransferRequest BaseRequest() const;

  CUnitRef m_Unit;
  uint16_t m_Flags = 0;
  MgmtPlanRecordPtr m_Record;
  int m_State = 0;
  int m_SavedState = 0;
  std::string m_Password;
  int m_ResultCode = 0;
  std::string m_ResultText;
  IUnitUpdateOwner* m_Owner = nullptr;
  int m_PendingTransfer = 0;
};
