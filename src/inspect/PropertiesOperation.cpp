#include "inspect/PropertiesOperation.h"

#include <QRect>

#include "app/App.h"
#include "app/MainFrame.h"
#include "inspect/PropsApDlg.h"
#include "inspect/PropsOldDlg.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "views/OpenDialogRegistry.h"

namespace {

constexpr int kCascadeStep = 20;  // pixels between the windows of one selection
constexpr int kLevelWithRadioInfo = 3;

void ClampToScreen(QRect& rect) {
  if (const CMainFrame* frame = CMainFrame::Instance()) frame->ClampRectToScreen(rect);
}

std::string NameOfMac(const CMacAddr& mac) {
  CApp* app = CApp::Instance();
  CLumoraDoc* doc = app != nullptr ? app->Document() : nullptr;
  return doc != nullptr ? doc->GetNameByMac(mac) : std::string();
}

}  // namespace

EPropsKind PropsKindOf(const CAccessPoint& unit) {
  if (unit.IsUtility()) return unit.GetInterfaceCount() > 0 ? EPropsKind::kUtility : EPropsKind::kNone;
  if (unit.GetInfoLevel() < kLevelWithRadioInfo) return EPropsKind::kOld;
  return EPropsKind::kAp;
}

QWidget* FindPropsDialog(CAccessPoint* unit) {
  if (QWidget* open = FindOpenDialog<CPropsApDlg>(unit)) return open;
  if (QWidget* open = FindOpenDialog<CPropsOldDlg>(unit)) return open;
  return FindOpenDialog<CPropsUtilDlg>(unit);
}

int PropertiesOperation(const std::vector<CAccessPoint*>& units, QPoint point) {
  QWidget* owner = CMainFrame::Instance();
  for (size_t i = 0; i < units.size(); ++i) {
    CAccessPoint* unit = units[i];
    if (unit == nullptr) continue;
    // An open window of the kind stays as it is; the unit's version request is not sent again.
    CPropsDlg* dialog = nullptr;
    switch (PropsKindOf(*unit)) {
      case EPropsKind::kNone:
        continue;
      case EPropsKind::kUtility:
        if (FindOpenDialog<CPropsUtilDlg>(unit) != nullptr) continue;
        dialog = new CPropsUtilDlg(*unit, owner);
        break;
      case EPropsKind::kOld:
        if (FindOpenDialog<CPropsOldDlg>(unit) != nullptr) continue;
        dialog = new CPropsOldDlg(*unit, owner);
        break;
      case EPropsKind::kAp:
        if (FindOpenDialog<CPropsApDlg>(unit) != nullptr) continue;
        dialog = new CPropsApDlg(*unit, owner, &NameOfMac, &ClampToScreen);
        break;
    }
    dialog->Refresh();
    const int offset = kCascadeStep * static_cast<int>(i);
    QRect rect = dialog->frameGeometry();
    rect.moveTopLeft(QPoint(point.x() + offset, point.y() + offset));
    ClampToScreen(rect);
    dialog->PlaceAt(rect.topLeft());
    dialog->show();
    RegisterOpenDialog({unit}, dialog);
  }
  return 1;
}
