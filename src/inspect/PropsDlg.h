// The property windows of one unit: modeless, one of each kind per unit, refreshed whenever the
// unit has news. CPropsDlg is their common base; the texts they share are worked out here too.
#pragma once

#include <QDialog>
#include <QPoint>

#include <functional>
#include <optional>
#include <string>

#include "model/UnitRef.h"
#include "views/OpenDialogRegistry.h"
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

class CPropsDlg : public QDialog, public IUnitRefresh, public IUnitHolder {
  Q_OBJECT
 public:
  // The window of the unit, owned by itself: it deletes itself when closed. It keeps a handle of
  // the unit, never the record itself.
  CPropsDlg(CAccessPoint& unit, QWidget* parent);
  ~CPropsDlg() override;

  // Moves the unit's current values into the controls; nothing once the unit's record is gone.
  virtual void Refresh() = 0;
  void RefreshUnit() override { Refresh(); }
  // The unit's record is about to go: the window forgets it and keeps what it shows.
  void OnUnitsRemoved() override;
  // Moves the window's top-left corner to the point, keeping its size.
  void PlaceAt(QPoint point);
  // The unit, or null once its record is gone.
  CAccessPoint* Unit() const { return m_Unit.Get(); }

  void done(int result) override;

 protected:
  // The title: "Detailed Information for " and the unit's name.
  virtual bool OnInitDialog();
  void closeEvent(QCloseEvent* event) override;

  CUnitRef m_Unit;
};
