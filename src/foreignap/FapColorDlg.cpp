// The colour legend.
#include "foreignap/FapColorDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

#include "foreignap/TreeEntry.h"
#include "views/BaseDlg.h"

// Lays out one row per colour, a filled swatch beside its meaning, with an OK button below. The
// table holds the address of each swatch member, so the loop that creates the controls also fills
// the members that Swatch returns.
CFapColorDlg::CFapColorDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Foreign AP Colours");
  auto* grid = new QGridLayout(this);
  struct SRow {
    CGrayStatic** swatch;
    int swatchId, textId;
    COLORREF colour;
    const char* text;
  } rows[] = {{&m_pInactive, 1238, 1239, kEntryInactive, "The entry is inactive"},
              {&m_pModified, 1240, 1241, kEntryModified, "The whitelist entry settings are modifed"}};
  int row = 0;
  for (const SRow& r : rows) {
    *r.swatch = new CGrayStatic(this);
    CBaseDlg::SetCtrlId(*r.swatch, r.swatchId);
    (*r.swatch)->setText(QString(10, ' '));
    (*r.swatch)->SetBkColour(r.colour);
    auto* text = new QLabel(r.text, this);
    CBaseDlg::SetCtrlId(text, r.textId);
    grid->addWidget(*r.swatch, row, 0);
    grid->addWidget(text, row, 1);
    ++row;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // After the loop row is one past the last legend row, here 2, so the button lies under both
  // columns.
  grid->addWidget(buttons, row, 0, 1, 2);
}
