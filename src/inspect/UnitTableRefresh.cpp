// What the unit tables share.
#include "inspect/UnitTableRefresh.h"

#include "app/App.h"

CListCfg* UnitListLayout(int layout) {
  CApp* app = CApp::Instance();
  return app != nullptr ? app->Layout(layout) : nullptr;
}

void SetRowTexts(CTableDlg& dlg, int row, const CAccessPoint* owner, const std::vector<std::string>& texts) {
  if (row < 0) return;
  if (dlg.GetUnitCount() > 1 && owner != nullptr) dlg.SetCell(row, CTableLogic::kUnitColumn, owner->GetName());
  for (size_t i = 0; i < texts.size(); ++i) dlg.SetCell(row, static_cast<int>(i) + 1, texts[i]);
}
