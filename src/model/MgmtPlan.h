// The device-management plan ("MgmtConfig.csv") as the document sees it: its records and the calls
// the document makes on the table. The table's reader, writer and matching rules belong to the
// commissioning library (auto-commissioning and device management), which registers its
// implementation with the document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "model/PlanLoadStop.h"

class CAccessPoint;

// Operation and mode values of a record.
enum EMgmtOperation : int { kMgmtCommission = 0, kMgmtMonitor = 1, kMgmtBoth = 2 };
enum EMgmtMode : int { kMgmtModeClient = 1, kMgmtModeAccessPoint = 2 };
enum EMgmtDeviceType : int { kMgmtDevWmx2 = 1, kMgmtDevDobk = 2 };
constexpr int kMgmtTxPowerNotSet = -1;
// Result codes of the validation beyond those of the image checks: a MacAddr text that is no MAC
// address, a TxPower that is no limit, a static address on a wildcard row.
constexpr int kMgmtRowMacText = 20;
constexpr int kMgmtRowTxPower = 21;
constexpr int kMgmtRowWildcardStaticIp = 22;

// One record of the plan. The member defaults are those of an empty record; a record read from a
// plan file starts as an operation "Monitor" record with DHCP, as the plan's columns default.
struct MgmtPlanRecord {
  int row = 0;                   // the record's number in its file (the first after the header is 1)
  std::string macText;           // MacAddr
  CMacAddr mac;
  bool wildcard = false;
  std::string name;              // UnitName
  std::string channel;           // Channel, as written
  bool dhcp = false;             // UsingDCHP
  std::string ip;                // IPAddr
  std::string configFile;        // ConfigFile
  uint32_t configSignature = 0;  // filled by the document's validation
  std::string fwFile;            // FWFile
  std::string fwVersion;         // filled by the document's validation
  std::string ssid;              // SSID
  std::string commissionSsid;    // CommissionSSID
  std::string userDefaultFile;   // UserDfltFile
  uint32_t userDefaultSignature = 0;  // filled by the document's validation
  int operation = kMgmtCommission;    // Operation
  int mode = 0;                       // Mode
  uint8_t userDefaultFlags = 0;       // UserDfltFlags
  int txPower = kMgmtTxPowerNotSet;   // TxPower
  // What the reader found wrong with a value as written (empty: nothing); the document's validation
  // refuses the record with it. A MacAddr text that is no MAC address would otherwise read as
  // another unit's address or as none, a TxPower without a number as 0 ("No Limit"), and one below
  // -1 or past a byte would reach the unit as another limit.
  std::string macError;
  std::string txPowerError;
  int deviceType = 0;                 // DevType
  int resultCode = 0;                 // set by the document's validation
  std::string resultText;             // the last validation or match message for this record
  bool matched = false;               // a match picked this record
  bool autoAssignIp = false;          // AutoAssignIP (recorded; nothing acts on it yet)
  bool nameAutoInc = false;           // NameAutoInc (recorded only)
  bool ipAutoInc = false;             // IPAutoInc (recorded only)
  CIpAddr ipAddr;                     // IPAddr, parsed
};

// A record stays alive as long as someone holds it, also after the plan was reloaded or cleared:
// the device-management rows and update engines keep the record they matched.
using MgmtPlanRecordPtr = std::shared_ptr<MgmtPlanRecord>;

// Threads: the plan belongs to the document's thread, the user-interface thread, where matching
// (unit announcements, the periodic comparison), loads, clears, saves and validation all run; it has
// no lock. Work on another thread gets value copies of what it needs.
class IMgmtPlan {
 public:
  virtual ~IMgmtPlan() = default;

  // Reads the plan file into the records (replacing them); false when it could not be read, and
  // then the records stay as they were. `second` is not used by the table.
  virtual bool Load(const std::string& path, const std::string& second) = 0;
  // Adds a record for every radio among the units and writes the records as a plan file: the
  // number of records written, 0 when no unit is a radio, -1 when the file could not be written
  // (an old file of the name is then whole as it was).
  virtual int Save(const std::vector<CAccessPoint*>& units, const std::string& path) = 0;
  virtual void Clear() = 0;
  // The unit's own record, else a wildcard record, among the commissioning (or monitoring) rows
  // that fit it; null when none does. `match` says how it matched or why the unit's record was
  // refused.
  virtual MgmtPlanRecordPtr MatchForCommission(const CAccessPoint& unit, std::string& match) = 0;
  virtual MgmtPlanRecordPtr MatchForConfig(const CAccessPoint& unit, std::string& match) = 0;
  // The records in file order.
  virtual std::vector<MgmtPlanRecordPtr>& Records() = 0;
  // Where the last load that read the file stopped short of its end (nothing stopped it: line 0).
  virtual PlanLoadStop GetLoadStop() const { return {}; }
};

// The plan of a program without the device-management tool: no records, cannot be read or written.
std::unique_ptr<IMgmtPlan> MakeUnreadableMgmtPlan();
