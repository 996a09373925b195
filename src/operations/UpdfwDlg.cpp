#include "operations/UpdfwDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "model/AccessPoint.h"
#include "model/UnitText.h"
#include "operations/FirmwareDlgParts.h"
#include "operations/FirmwarePaths.h"

namespace {

constexpr int kLevelWithVersions = 3;  // older units report no boot or software version
constexpr char kBrowseTitle[] = "Firmware Code Image File";

}  // namespace

CUpdfwDlg::CUpdfwDlg(CAccessPoint& unit, QWidget* parent) : QDialog(parent), m_Unit(unit) {
  setWindowTitle("Firmware Update");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_pName = AddReadOnlyField(this, form, "Unit:", kIdName);
  m_pAddress = AddReadOnlyField(this, form, "IP address:", kIdAddress);
  m_pBoot = AddReadOnlyField(this, form, "Boot version:", kIdBootVersion);
  m_pSoftware = AddReadOnlyField(this, form, "Software version:", kIdSoftware);
  m_pPath = NamedControl(new QLineEdit(this), kIdPath);
  auto* browse = NamedControl(new QPushButton("Browse...", this), kIdBrowse);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(m_pPath, 1);
  pathRow->addWidget(browse);
  form->addRow("Firmware image:", pathRow);
  m_pPassword = NamedControl(new QLineEdit(this), kIdPassword);
  m_pPassword->setEchoMode(QLineEdit::Password);
  form->addRow("FTP password:", m_pPassword);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  layout->addWidget(buttons);
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &CUpdfwDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(460, sizeHint().height());
}

bool CUpdfwDlg::OnInitDialog() {
  m_pName->setText(QText(m_Unit.GetName()));
  m_pAddress->setText(QText(m_Unit.GetIp().ToString()));
  if (m_Unit.GetInfoLevel() >= kLevelWithVersions) {
    char boot[16];
    std::snprintf(boot, sizeof boot, "%d.%d", m_Unit.m_bootver[0], m_Unit.m_bootver[1]);
    m_pBoot->setText(boot);
    m_pSoftware->setText(QText(FormatHex6Dotted(m_Unit.m_software.data())));
  } else {
    m_pSoftware->setText("unavailable");
  }
  UpdateData(false);
  return true;
}

void CUpdfwDlg::UpdateData(bool save) {
  if (save) {
    m_FirmwarePath = m_pPath->text().toStdString();
    m_Password = m_pPassword->text().toStdString();
  } else {
    m_pPath->setText(QText(m_FirmwarePath));
    m_pPassword->setText(QText(m_Password));
  }
}

void CUpdfwDlg::OnBrowse() {
  UpdateData(true);
  std::string path = m_FirmwarePath;
  if (ChooseImageFile(this, kBrowseTitle, path)) {
    m_FirmwarePath = path;
    RememberedPaths().m_FtpFirmware = path;
  }
  UpdateData(false);
}

void CUpdfwDlg::accept() {
  UpdateData(true);
  QDialog::accept();
}
