#include "operations/UpdTrainDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/FirmwareDlgParts.h"
#include "operations/FirmwarePaths.h"
#include "operations/UnitLaunch.h"

namespace {

constexpr char kBrowseTitle[] = "Firmware Code Image File";

}  // namespace

CUpdTrainDlg::CUpdTrainDlg(CAccessPoint& unit, QWidget* parent) : QDialog(parent), m_Unit(unit) {
  setWindowTitle(kTrainFirmwareTool);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_pMac = AddReadOnlyField(this, form, "MAC address:", kIdMac);
  m_pAddress = AddReadOnlyField(this, form, "IP address:", kIdAddress);
  m_pBoot = AddReadOnlyField(this, form, "Boot version:", kIdBootVersion);
  m_pSoftware = AddReadOnlyField(this, form, "Software version:", kIdSoftware);
  m_pWebVersion = AddReadOnlyField(this, form, "Web version:", kIdWebVersion);
  m_pPath = NamedControl(new QLineEdit(this), kIdPath);
  auto* browse = NamedControl(new QPushButton("Browse...", this), kIdBrowse);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(m_pPath, 1);
  pathRow->addWidget(browse);
  form->addRow("Firmware image:", pathRow);
  m_pRemoteName = NamedControl(new QLineEdit(this), kIdRemoteName);
  form->addRow("File name on the unit:", m_pRemoteName);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  layout->addWidget(buttons);
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &CUpdTrainDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(460, sizeHint().height());
}

bool CUpdTrainDlg::OnInitDialog() {
  const CHostIntf* first = m_Unit.GetFirstInterface();
  m_pMac->setText(first != nullptr ? QText(FormatMac(first->GetMac().Bytes())) : QString());
  m_pAddress->setText(QText(m_Unit.GetIp().ToString()));
  m_pBoot->setText(QText(m_Unit.GetBootVersionText()));
  m_pSoftware->setText(QText(m_Unit.GetSoftwareText()));
  m_pWebVersion->setText(QText(m_Unit.GetWebVersion()));
  UpdateData(false);
  return true;
}

void CUpdTrainDlg::UpdateData(bool save) {
  if (save) {
    m_FirmwarePath = m_pPath->text().toStdString();
    m_RemoteName = m_pRemoteName->text().toStdString();
  } else {
    m_pPath->setText(QText(m_FirmwarePath));
    m_pRemoteName->setText(QText(m_RemoteName));
  }
}

void CUpdTrainDlg::OnBrowse() {
  UpdateData(true);
  std::string path;
  if (ChooseImageFile(this, kBrowseTitle, path)) m_FirmwarePath = path;
  UpdateData(false);
}

void CUpdTrainDlg::accept() {
  UpdateData(true);
  QDialog::accept();
}
