#include "operations/FirmwareImageDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CFirmwareImageDlg::CFirmwareImageDlg(CAccessPoint& unit, const char* title, QWidget* parent)
    : QDialog(parent), m_Unit(unit) {
  setWindowTitle(title);
  setModal(true);
  m_pLayout = new QVBoxLayout(this);
  m_pForm = new QFormLayout;
  m_pLayout->addLayout(m_pForm);
}

QLineEdit* CFirmwareImageDlg::AddField(const char* label, int id) { return AddReadOnlyField(this, m_pForm, label, id); }

void CFirmwareImageDlg::AddVersionRows(int softwareId) {
  m_pAddress = AddField("IP address:", kIdAddress);
  m_pBoot = AddField("Boot version:", kIdBootVersion);
  m_pSoftware = AddField("Software version:", softwareId);
}

void CFirmwareImageDlg::AddImageRow() {
  m_pPath = NamedControl(new QLineEdit(this), kIdPath);
  auto* browse = NamedControl(new QPushButton("Browse...", this), kIdBrowse);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(m_pPath, 1);
  pathRow->addWidget(browse);
  m_pForm->addRow("Firmware image:", pathRow);
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  m_Edits.Bind(m_pPath, &m_FirmwarePath);
}

QLineEdit* CFirmwareImageDlg::AddEdit(const char* label, int id, std::string* value) {
  auto* edit = NamedControl(new QLineEdit(this), id);
  m_pForm->addRow(label, edit);
  m_Edits.Bind(edit, value);
  return edit;
}

void CFirmwareImageDlg::AddButtons() {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  m_pLayout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFirmwareImageDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(460, sizeHint().height());
}

void CFirmwareImageDlg::accept() {
  UpdateData(true);
  QDialog::accept();
}
