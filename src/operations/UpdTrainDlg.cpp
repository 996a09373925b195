#include "operations/UpdTrainDlg.h"

#include <QLineEdit>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/FirmwarePaths.h"
#include "operations/UnitLaunch.h"

namespace {

constexpr char kBrowseTitle[] = "Firmware Code Image File";

}  // namespace

CUpdTrainDlg::CUpdTrainDlg(CAccessPoint& unit, QWidget* parent)
    : CFirmwareImageDlg(unit, kTrainFirmwareTool, parent) {
  m_pMac = AddField("MAC address:", kIdMac);
  AddVersionRows(kIdSoftware);
  m_pWebVersion = AddField("Web version:", kIdWebVersion);
  AddImageRow();
  m_pRemoteName = AddEdit("File name on the unit:", kIdRemoteName, &m_RemoteName);
  AddButtons();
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

void CUpdTrainDlg::OnBrowse() {
  UpdateData(true);
  std::string path;
  if (ChooseImageFile(this, kBrowseTitle, path)) m_FirmwarePath = path;
  UpdateData(false);
}
