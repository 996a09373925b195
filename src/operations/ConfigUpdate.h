// The configuration update of one unit and of many: what the update dialogs hold, the transfer
// request made from it, the unit rows of the multi-unit run in hop order and the run itself. The
// dialogs show and edit these values; everything here runs without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "operations/AddressCheck.h"
#include "operations/TransferEngine.h"
#include "operations/TransferRequest.h"
#include "operations/UpdateUnitRow.h"

class CAccessPoint;
class QObject;

// The unit's software is older than 05 62 00 00 00 00, which cannot say whether it uses DHCP.
bool NeedsDhcpQuestion(const CAccessPoint& unit);

// The values of the update dialogs that go into a transfer.
struct ConfigUpdateValues {
  std::string m_ConfigFile;
  std::string m_FirmwareFile;
  std::string m_Password;
  std::string m_Name;
  std::string m_IpAddress;  // dotted
  uint32_t m_Channel = 0;
  bool m_IncludeFirmware = false;
  bool m_UseDhcp = false;
  bool m_MaintainChannel = false;
  bool m_SetUserDefaults = false;
  bool m_DefaultsChanged = false;
  bool m_LearnNameNumber = false;
  bool m_SaveOnly = false;
};

// Why the configuration image at `path` cannot be sent, naming the "Config image" field: a folder, a
// file that cannot be read, or one whose header fails the configuration check. Empty when it
// passes, with the mode its header names in `mode` (0 when none).
std::string ConfigImageProblem(const std::string& path, uint32_t& mode);

// Why `channel` cannot be kept on `unit` ("Maintain channel"): one the transfer would leave out of
// the image (CAccessPoint::TakesChannel), because the unit's country does not allow it or because
// the unit reports no country the program knows. The unit's own non-zero channel goes back as it
// came. Empty when it can go.
std::string MaintainChannelProblem(const CAccessPoint& unit, uint32_t channel);

// Why `name` cannot go to `unit`: a name other than the unit's own that the unit could not hold
// whole. The unit's own name goes back as it came. Empty when it can go.
std::string UpdateNameProblem(const CAccessPoint& unit, const std::string& name);

// What speaks against sending `address` to `unit` in a configuration update. The unit's own address
// goes back as it came; another one is checked by the host rules without a subnet (the update sets
// no netmask, and its image may bring another), refused when a holder among `others` or a unit the
// program knows answers at it, and warned about when only a unit the list shows as lost holds it, or
// when it is this PC's address, the gateway's, or one the PC's ARP cache shows in use.
void CheckUpdateAddress(const CAccessPoint& unit, const CIpAddr& address, std::span<const AddressHolder> others,
                        AddressReport& report);

// A host that holds an address now, with what the technician is told of it. Two holdings are the
// same holder when address and MAC agree (the MAC is all zero for the gateway).
struct AddressHolding {
  CIpAddr address;
  CMacAddr mac;
  std::string reason;  // the refusal or warning that names it
  bool refused = false;  // a unit that answers: two hosts cannot share the address
};
// Every host beside `unit` that holds `address` now: the units the program knows, live or lost, each
// host the PC's ARP cache shows there, this PC and the gateway. None for the unit's own address.
std::vector<AddressHolding> UpdateAddressHoldings(const CAccessPoint& unit, const CIpAddr& address);

// Row `index` of a multi-unit run as it would go out now: the name typed for it and its static
// address (a typed address other rows hold as well is refused). Each reason starts with the row
// ("Row 2 (ap2): ..."); a row whose unit is gone has none.
AddressReport CheckUpdateRow(const std::vector<UpdateUnitRow>& rows, size_t index, const ConfigUpdateValues& values);
// What Start asks about before a run: the warnings of every row that is not refused (a row that is
// refused is skipped at its turn with its reasons, and the others run), and the holders of those
// rows' addresses that the warnings stand for, which a Yes accepts. Nothing without a configuration
// image: the transfers then send no name or address.
struct UpdateRowQuestion {
  std::vector<std::string> warnings;
  std::vector<AddressHolding> holders;
};
UpdateRowQuestion UpdateRowWarnings(const std::vector<UpdateUnitRow>& rows, const ConfigUpdateValues& values);
// The static addresses of `rows` other than row `except`, as holders named by their rows.
std::vector<AddressHolder> RowAddressHolders(const std::vector<UpdateUnitRow>& rows, int except);

// The transfer of `values` to `unit`: the firmware bit by the unit's role, the name left empty
// when the unit is to learn its name number, the user-default options as override flags.
ConfigTransferRequest MakeConfigUpdateRequest(CAccessPoint& unit, const ConfigUpdateValues& values,
                                              QObject* owner = nullptr);

// The units of a multi-unit configuration update: those that take kind 14, all of the first
// unit's product and network type. Empty `error` when they may be updated together, else the
// message that says why not.
std::vector<CAccessPoint*> PickConfigUpdateUnits(const std::vector<CAccessPoint*>& units, std::string& error);

// The multi-unit run as steps on the user-interface thread: every row in order, the unsupported ones
// (those whose unit is gone, and, with a configuration image, those whose name or address cannot go
// now) logged and skipped, each other one given as a request to transfer; only a confirmed transfer
// (1, not cancelled) counts.
using RunLogFn = std::function<void(const std::string& line)>;
class CConfigUpdateRun {
 public:
  void Start(std::vector<UpdateUnitRow> rows, ConfigUpdateValues values, QObject* owner, RunLogFn log);
  // The holders of the rows' addresses the technician accepted at Start (UpdateRowWarnings): at its
  // turn a row whose address has a holder that is not among them is skipped, whatever the wording
  // of its line, and so is a row whose address a listed unit answers at, accepted or not. Without
  // it, warnings skip no row.
  void AskedAtStart(std::vector<AddressHolding> accepted) { m_Accepted = std::move(accepted); }
  // The next eligible row's request (its unit's facts in `facts`), false at the end of the rows.
  bool Next(ConfigTransferRequest& request, TransferUnitFacts& facts);
  // The transfer of the request Next gave ended with `result`.
  void Finish(int result, bool cancelled);
  int Successes() const { return m_Successes; }
  int Rows() const { return static_cast<int>(m_Rows.size()); }

 private:
  std::vector<UpdateUnitRow> m_Rows;
  ConfigUpdateValues m_Values;
  QObject* m_Owner = nullptr;
  RunLogFn m_Log;
  std::optional<std::vector<AddressHolding>> m_Accepted;
  size_t m_Next = 0;
  int m_Successes = 0;
};

// The whole run on the calling thread, each request transferred with `transfer` (1 is success;
// anything else a failure). Returns the successes.
using ConfigTransferFn = std::function<int(const ConfigTransferRequest& request)>;
int RunConfigUpdates(const std::vector<UpdateUnitRow>& rows, const ConfigUpdateValues& values, QObject* owner,
                     const ConfigTransferFn& transfer, const RunLogFn& log);

// One row's transfer on a transfer thread: the request, its unit's facts, the control that may end it
// and the result text; 1 is a success.
using ConfigTransferWork = std::function<int(const ConfigTransferRequest& request, const TransferUnitFacts& unit,
                                             const TransferControlPtr& control, std::string& result)>;
// "Configuration Updates completed..." with the counts.
std::string ConfigUpdateSummary(int successes, int rows);
