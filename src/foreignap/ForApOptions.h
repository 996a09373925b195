// The detection options a foreign-AP dialog works with: its own copy of the application's
// "foreignAP" values, taken when the dialog is built and written back when it closes.
#pragma once

#include <cstdint>

// Option bits.
constexpr uint8_t kForApMastersScan = 0x01;     // units in master mode scan
constexpr uint8_t kForApRadiosScan = 0x02;      // every radio unit scans
constexpr uint8_t kForApPopupForeign = 0x04;    // pop up when a pass found a foreign access point
constexpr uint8_t kForApPopupUnits = 0x08;      // pop up when a pass found one of the document's units
constexpr uint8_t kForApPopupsEnabled = 0x10;   // pop-ups at all
constexpr uint8_t kForApOption20 = 0x20;        // edited and kept; nothing reads it

constexpr int kForApMinScanPeriod = 30;    // seconds; a shorter cycle floods the units with requests
constexpr int kForApMaxScanPeriod = 3600;  // seconds; an hour is the longest a site waits for news

class CForApOptions {
 public:
  virtual ~CForApOptions() = default;

  int m_ScanPeriod = 120;  // seconds between scan cycles
  uint8_t m_Options = kForApMastersScan | kForApPopupForeign;
};
