// One configuration, firmware or override transfer to one unit, as the update dialogs, the
// commissioning engine and device management describe it; copied by value into every transfer.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>

#include "model/UnitRef.h"
#include "operations/UnitClaims.h"

class CAccessPoint;

// The unit a request is for, by handle: a request outlives the call that made it (the pool's queue,
// a transfer thread), and the record may be freed meanwhile. Made from the record on the
// user-interface thread; looked up there only.
class CTransferUnit : public CUnitRef {
 public:
  CTransferUnit() = default;
  CTransferUnit(const CAccessPoint* unit) : CUnitRef(unit) {}  // NOLINT: callers name the record they hold
  CTransferUnit(const CUnitRef& ref) : CUnitRef(ref) {}        // NOLINT
  // The record while it lives, null once it is gone (the user-interface thread only).
  operator CAccessPoint*() const { return Get(); }  // NOLINT
  CAccessPoint* operator->() const { return Get(); }
};

// Bits of ConfigTransferRequest::m_Flags.
constexpr uint16_t kTransferDhcp = 0x0001;
constexpr uint16_t kTransferNameOverride = 0x0002;
constexpr uint16_t kTransferFirmware = 0x0004;        // include firmware (units that are not masters)
constexpr uint16_t kTransferChannelOverride = 0x0080;
constexpr uint16_t kTransferPowerOverride = 0x0100;
constexpr uint16_t kTransferFirmwareMaster = 0x0200;  // include firmware (master units)

// ConfigTransferRequest::m_Role.
constexpr uint8_t kTransferRoleUnit = 1;
constexpr uint8_t kTransferRoleMaster = 2;  // the unit is a master (mode 6)

// What a work item does.
enum ETransferKind : int { kTransferConfiguration = 0, kTransferFirmwareImage = 1, kTransferOverrides = 2 };

struct ConfigTransferRequest {
  CTransferUnit m_Unit;  // the target unit
  // Receives the status lines and the results; none for a silent transfer. A window that goes away
  // first simply gets nothing.
  QPointer<QObject> m_Owner;
  uint16_t m_Flags = 0;
  std::string m_Password;       // the unit's FTP password
  std::string m_Name;           // unit name to configure; empty leaves it out
  std::string m_ConfigFile;     // configuration file exported from a unit
  std::string m_FirmwareFile;   // firmware combo image
  std::string m_IpAddress;      // dotted IPv4 address to configure
  std::string m_Channel;        // channel number, decimal
  std::string m_TxPower;        // transmit-power value, hexadecimal
  uint8_t m_OverrideFlags = 0;  // kOverride... of ImageBuilders.h (the DHCP bit is the engine's)
  uint8_t m_Role = kTransferRoleUnit;
  // The unit held for this transfer (UnitClaims.h): the pool takes no request without it.
  UnitClaimPtr m_Claim;
};
