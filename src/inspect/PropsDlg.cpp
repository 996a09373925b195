#include "inspect/PropsDlg.h"

#include <QCloseEvent>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/UnitText.h"
#include "views/OpenDialogRegistry.h"

namespace {

constexpr int kWeakestRssi = -100;  // the bar's empty end
constexpr int kFloorRssi = -80;     // up to here a link shows one step
constexpr int kStrongRssi = -40;    // from here on the bar is full
constexpr int kSignalOffset = 80;   // dBm to bar steps between the two

}  // namespace

std::optional<int> SignalBarPosition(int rssiDbm, const std::string& unitName) {
  if (rssiDbm < kWeakestRssi || rssiDbm > 0) {
    LOG_PRINTF(LogFlags(kLogError, kAreaApp), "Invalid signal strength = %d for %s.\n", rssiDbm, unitName.c_str());
    return std::nullopt;
  }
  if (rssiDbm == kWeakestRssi) return 0;
  if (rssiDbm < kFloorRssi + 1) return 1;
  if (rssiDbm < kStrongRssi + 1) return rssiDbm + kSignalOffset;
  return kStrongRssi + kSignalOffset;
}

std::optional<std::string> PropsParentText(const CAccessPoint& unit, const NameByMac& nameByMac) {
  if (unit.IsFirstHop()) return std::nullopt;
  if (unit.m_mode == kModeAp) return std::string("n/a");
  if (unit.m_mode == kModeMaster) return std::string();
  std::string name = nameByMac ? nameByMac(unit.m_masterMac) : std::string();
  if (name.empty()) name = FormatMac(unit.m_masterMac.Bytes());
  return name;
}

CPropsDlg::CPropsDlg(CAccessPoint& unit, QWidget* parent) : QDialog(parent), m_Unit(&unit) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
}

CPropsDlg::~CPropsDlg() { UnregisterOpenDialog(this); }

bool CPropsDlg::OnInitDialog() {
  if (const CAccessPoint* unit = Unit()) {
    setWindowTitle(QString::fromStdString("Detailed Information for " + unit->GetName()));
  }
  return true;
}

void CPropsDlg::OnUnitsRemoved() { m_Unit = CUnitRef(); }

void CPropsDlg::PlaceAt(QPoint point) { move(point); }

// The window leaves the registry as soon as it closes: its unit may go before the deferred delete.
void CPropsDlg::done(int result) {
  UnregisterOpenDialog(this);
  QDialog::done(result);
  close();
}

void CPropsDlg::closeEvent(QCloseEvent* event) {
  UnregisterOpenDialog(this);
  QDialog::closeEvent(event);
}
