// The entries of the foreign-AP detection tree: an access point the scanning units hear
// (CfAPentry) and an entry of the user's whitelist (CWLentry), both on a common base that the
// tree's rows point at.
#pragma once

#include <cstdint>
#include <string>

#include "Common/System/MacAddr.h"
#include "model/UnitRef.h"

class CAccessPoint;
class CScanEntry;
class ITreeIn;
class ITreeOut;

using COLORREF = uint32_t;  // 0x00BBGGRR

constexpr COLORREF kEntryWhite = 0xFFFFFF;
constexpr COLORREF kEntryInactive = 0xB4B4B4;  // red, green and blue 180
constexpr COLORREF kEntryModified = 0x6464C8;  // red 200, green 100, blue 100

constexpr int kEntryKindDetected = 1;
constexpr int kEntryKindWhitelist = 2;

// Classes of a detected entry (the low bits of its state), and the whitelisted bit.
constexpr uint8_t kClassForeign = 1;
constexpr uint8_t kClassUnit = 2;
constexpr uint8_t kClassMask = 0x03;
constexpr uint8_t kStateWhitelisted = 0x04;

constexpr int8_t kNoRssi = -128;
// An entry is inactive once its last sighting is more than this many seconds (plus one) old.
constexpr int kInactiveAfter = 119;

class QTreeWidgetItem;

class CTreeEntry {
 public:
  explicit CTreeEntry(int kind) : m_Kind(kind) {}
  virtual ~CTreeEntry() = default;

  // True when the last sighting is more than n + 1 seconds before `now` (seconds since 1970, the
  // wall clock as it is set now).
  bool IsOlderThan(int n, int64_t now) const;
  // The last sighting in seconds since 1970 on the wall clock as it is set now.
  int64_t LastHeardSeconds() const;

  int m_Kind;
  COLORREF m_Colour = kEntryWhite;
  QTreeWidgetItem* m_pItem = nullptr;    // the entry's row; set by the tree
  QTreeWidgetItem* m_pParent = nullptr;  // the root the row hangs under
  CMacAddr m_Bssid;
  uint8_t m_Channel = 0;
  std::string m_Ssid;
  int m_IsVardent = 0;
  // The last sighting on the program clock's steady scale (100-ns ticks, GetHighTimeSteady): ages
  // count from it, so that a change of the wall clock neither keeps an access point no longer heard
  // active nor greys one still heard. A whitelist entry keeps 0.
  int64_t m_LastHeard = 0;
  // The last sighting in seconds since 1970, as of the last detection pass (LastHeardSeconds then);
  // the age shown and sorted counts from it to the pass.
  int64_t m_LastDetected = 0;
};

class CfAPentry : public CTreeEntry {
 public:
  CfAPentry() : CTreeEntry(kEntryKindDetected) {}
  // Built from one scan row of `scanTime` (the PC's time of the reply).
  CfAPentry(const CScanEntry& row, int64_t scanTime);

  // Refreshes everything but the first sighting from a later row.
  void Update(const CScanEntry& row, int64_t scanTime);
  // 0 (no reading) is kept as -128.
  void SetRssi(int8_t value) { m_Rssi = value == 0 ? kNoRssi : value; }

  uint8_t GetClass() const { return m_State & kClassMask; }
  bool IsWhitelisted() const { return (m_State & kStateWhitelisted) != 0; }
  bool IsInactive(int64_t now) const { return IsOlderThan(kInactiveAfter, now); }

  // Handles of units, which an entry outlives: the detection keeps its entries while the document
  // replaces its units. Get() is null once a record is gone.
  CUnitRef m_DocUnit;     // the document's unit whose MAC is the BSSID
  CUnitRef m_DetectedBy;  // the unit whose scan row won the merge
  uint8_t m_State = 0;
  int64_t m_FirstDetected = 0;
  uint16_t m_BeaconPeriod = 0;
  uint8_t m_Band = 0;
  uint8_t m_BasicRate = 0;
  int8_t m_Rssi = kNoRssi;
  uint8_t m_HopCount = 0;
};

// Link flags of a whitelist entry.
constexpr uint8_t kLinkLinked = 0x01;
constexpr uint8_t kLinkModified = 0x02;

class CWLentry : public CTreeEntry {
 public:
  CWLentry() : CTreeEntry(kEntryKindWhitelist) {}
  // Reads the values of the "WLEntry" node the reader stands on. A BSSID or channel that does not
  // read whole (a field of three digits, channel 300 kept as 44) is read all the same, and named
  // in `loose` ("BSSID ... read as ..."), empty when all read whole.
  explicit CWLentry(ITreeIn& in, std::string* loose = nullptr);
  // A new entry accepting what the detected entry shows, added at `now`.
  CWLentry(const CfAPentry& detected, int64_t now);

  void Read(ITreeIn& in, std::string* loose = nullptr);
  // One "WLEntry" node at level 1 with its five values.
  void Write(ITreeOut& out) const;
  // Links to the detected entry; 1 when the entry became modified (channel or SSID differ).
  int Link(CfAPentry* detected);
  void Unlink();
  // Takes the linked entry's channel and SSID; the entry is no longer modified.
  void AcceptLinked();

  bool IsLinked() const { return (m_LinkFlags & kLinkLinked) != 0 && m_pLinked != nullptr; }
  bool IsModified() const { return (m_LinkFlags & kLinkModified) != 0; }

  int64_t m_AddTime = 0;
  uint8_t m_LinkFlags = 0;
  CfAPentry* m_pLinked = nullptr;  // not owned
};
