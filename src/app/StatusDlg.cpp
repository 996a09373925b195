// The status window.
#include "app/StatusDlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/AppNames.h"

namespace {
constexpr int kMinimumWidth = 320;  // room for the longest transfer state
}

CStatusDlg::CStatusDlg(QWidget* parent) : QDialog(parent), m_pLabel(new QLabel(this)) {
  setWindowTitle(kProgramTitle);
  setModal(false);
  m_pLabel->setObjectName(QString::number(kTextId));
  m_pLabel->setTextFormat(Qt::PlainText);
  m_pLabel->setMinimumWidth(kMinimumWidth);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pLabel);
  show();
}

void CStatusDlg::SetStatusText(const std::string& text) {
  m_Text = text;
  m_pLabel->setText(QString::fromStdString(text));
}

void CStatusDlg::OnCancel() {
  QDialog::reject();
  hide();
}
