// The note window of the production test.
#include "prodtest/AddNoteDlg.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
constexpr int kNoteFontPoints = 14;
}  // namespace

CAddNoteDlg::CAddNoteDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Add Note");
  QFont font("Courier", kNoteFontPoints);
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  m_pNote = new QPlainTextEdit(this);
  m_pNote->setMinimumSize(640, 200);
  layout->addWidget(m_pNote);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CAddNoteDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CAddNoteDlg::OnOK() {
  m_Note = m_pNote->toPlainText().toStdString();
  QDialog::accept();
}
