// The commissioning plan ("Config.csv") as the document sees it: rows keyed by MAC. The table's
// reader belongs to auto-commissioning, which registers its implementation with the document.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/System/MacAddr.h"
#include "model/PlanLoadStop.h"

// Values of a row's mode.
constexpr int kPlanModeClient = 1;       // repeater or client
constexpr int kPlanModeAccessPoint = 2;
// A number column that the row did not give.
constexpr int kPlanValueNotSet = -1;

// One row of the commissioning plan. The commissioning engine uses the name, channel, DHCP flag,
// address, the two files and the mode; the rest is read and kept for the status of the row.
struct AutoCfgCsvRow {
  int row = 0;                  // the row's number in its file (the first after the header is 1)
  std::string macText;          // MacAddr, as written
  CMacAddr mac;                 // MacAddr, parsed; zero when it could not be read
  std::string name;             // UnitName
  std::string channel;          // Channel: a non-zero decimal number as written, else empty
  bool dhcp = true;             // UsingDCHP; always set when the row has no IPAddr
  std::string ip;               // IPAddr, as written
  std::string configFile;       // ConfigFile, else the load's default
  std::string fwFile;           // FWFile, else the load's default
  int mode = kPlanModeAccessPoint;     // Mode
  int fileFlags = kPlanValueNotSet;    // FileFlags (8 bits)
  std::string ssid;                    // SSID
  std::string userDefaultFile;         // UserDfltFile
  int txPower = kPlanValueNotSet;      // TxPower
  // Why the row matches no unit (empty: it is its MAC's): a MacAddr text that is no MAC address.
  // Such a row keeps the zero MAC, also where its text would read as another unit's ("5G" as 05).
  std::string noMatch;
};

// The plan belongs to the document's thread, the user-interface thread, where the device model asks
// for rows and the settings dialog reloads the plan. Rows are handed out as copies, so a reload
// never pulls a row from under a commissioning still using it.
class IConfigPlan {
 public:
  virtual ~IConfigPlan() = default;
  // Reads the plan file (`path`) into rows that replace the previous ones; false when it could not
  // be opened (the rows stay as they were). `first` and `password` are not used by the table;
  // `defaultConfig` and `defaultFirmware` stand for a row's empty ConfigFile and FWFile.
  virtual bool Load(const std::string& first, const std::string& path, const std::string& password,
                    const std::string& defaultConfig, const std::string& defaultFirmware) = 0;
  virtual size_t GetRowCount() const = 0;
  virtual bool HasRow(const CMacAddr& mac) const = 0;
  // A copy of the last row with this MAC; none when the plan has no such row (a row that matches no
  // unit is nobody's).
  virtual std::optional<AutoCfgCsvRow> FindByMac(const CMacAddr& mac) const = 0;
  // Where the last load that read the file stopped short of its end (nothing stopped it: line 0).
  virtual PlanLoadStop GetLoadStop() const { return {}; }
  // The rows of the last load that match no unit, each as "Row <n>: <why>; the row matches no unit"
  // (n counts the records after the header from 1); empty when every row names a unit.
  virtual std::vector<std::string> GetUnmatchedRows() const { return {}; }
};

// The plan of a program without the commissioning tool: it has no rows and cannot be read.
std::unique_ptr<IConfigPlan> MakeUnreadableConfigPlan();
