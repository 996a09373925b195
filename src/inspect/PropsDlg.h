// The property windows of one unit: modeless, one of each kind per unit, refreshed whenever the
// unit has news. CPropsDlg is their common base; the texts they share are worked out here too.
#pragma once

#include <QDialog>
#include <QPoint>

#include <functional>
#include <optional>
#include <string>

#include "views/UnitRefresh.h"

class CAccessPoint;
class CMacAddr;

// The signal bar's position (0 to 40) for an RSSI in dBm; none, with an error logged naming the
// unit, when the RSSI is below -100 or above 0.
std::optional<int> SignalBarPosition(int rssiDbm, const std::string& unitName);

// The name of the unit whose first interface has the MAC (empty when none).
using NameByMac = std::function<std::string(const CMacAddr& mac)>;
// The parent text of a unit: none for a first-hop unit (the field is left as it is), "n/a" for an
// access point, empty for a master, else the parent's name or, when no unit has its MAC, the MAC.
std::optional<std::string> PropsParentText(const CAccessPoint& unit, const NameByMac& nameByMac);

class CPropsDlg : public QDialog, public IUnitRefresh {
  Q_OBJECT
 public:
  // The window of the unit, owned by itself: it deletes itself when closed.
  CPropsDlg(CAccessPoint& unit, QWidget* parent);
  ~CPropsDlg() override;

  // Moves the unit's current values into the controls.
  virtual void Refresh() = 0;
  void RefreshUnit() override { Refresh(); }
  // Moves the window's top-left corner to the point, keeping its size.
  void PlaceAt(QPoint point);
  CAccessPoint& Unit() const { return m_Unit; }

  void done(int result) override;

 protected:
  // The title: "Detailed Information for " and the unit's name.
  virtual bool OnInitDialog();
  void closeEvent(QCloseEvent* event) override;

  CAccessPoint& m_Unit;
};
