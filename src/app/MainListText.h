// The texts and icons of the main list's rows: what each of the 32 columns shows for a unit, an
// interface and this computer, and which type name and icon a row gets. Plain functions over the
// unit model, so tests read the texts without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAccessPoint;
class CHostIntf;

constexpr int kMainListColumnCount = 32;

// Columns of the main list.
enum EMainListColumn : int {
  kColName = 0,
  kColType = 1,
  kColMac = 2,
  kColIp = 3,
  kColMask = 4,
  kColGateway = 5,
  kColSsid = 6,
  kColConnection = 7,
  kColRssi = 8,
  kColHops = 9,
  kColMaster = 10,
  kColClients = 11,
  kColBridges = 12,
  kColTxThroughput = 13,
  kColRxThroughput = 14,
  kColSoftware = 15,
  kColBootVersion = 16,
  kColRole = 17,
  kColCompression = 18,
  kColAttach = 19,
  kColChannel = 20,
  kColSecurity = 21,
  kColMisses = 22,
  kColStp = 23,
  kColLinkTime = 24,
  kColTxRate = 25,
  kColRetries = 26,
  kColUpTime = 27,
  kColProduct = 28,
  kColImageVersion = 29,
  kColTxPackets = 30,
  kColRxPackets = 31,
};

using MainListCells = std::vector<std::string>;  // kMainListColumnCount texts

// Where a row's icon comes from.
enum class EIconSource { kNone, kEntry, kMode, kImage };

struct MainListRowType {
  std::string m_Type;
  EIconSource m_Source = EIconSource::kNone;
  int m_Value = 0;  // the entry, the mode byte or the image index
};

// Digits in groups of three from the right, joined by commas: 1234567 -> "1,234,567".
std::string FormatGrouped(uint64_t value);
// Seconds as "%dd,%02dh,%02dm,%02ds".
std::string FormatDuration(uint32_t seconds);

// Columns 6 to 31 of a unit; columns its case does not mention are left as they are.
void SetDeviceColumns(CAccessPoint& unit, MainListCells& cells);
// Name, type and columns 2 to 5 of an interface row (the device columns are the caller's).
std::string InterfaceRowName(const CHostIntf& intf, const CAccessPoint* unit);
void SetInterfaceColumns(const CHostIntf& intf, const CAccessPoint* unit, MainListCells& cells);
MainListRowType InterfaceRowType(const CHostIntf& intf, const CAccessPoint* unit);
// The program's own row.
std::string OwnRowName(const CAccessPoint& self, const std::string& importedFile);
MainListRowType OwnRowType(bool imported);
