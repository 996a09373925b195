#include "operations/UpdfwDlg.h"

#include <QLineEdit>

#include <cstdio>

#include "model/AccessPoint.h"
#include "model/UnitText.h"
#include "operations/FirmwarePaths.h"

namespace {

constexpr int kLevelWithVersions = 3;  // older units report no boot or software version
constexpr char kBrowseTitle[] = "Firmware Code Image File";

}  // namespace

CUpdfwDlg::CUpdfwDlg(CAccessPoint& unit, QWidget* parent) : CFirmwareImageDlg(unit, "Firmware Update", parent) {
  m_pName = AddField("Unit:", kIdName);
  AddVersionRows(kIdSoftware);
  AddImageRow();
  m_pPassword = AddEdit("FTP password:", kIdPassword, &m_Password);
  m_pPassword->setEchoMode(QLineEdit::Password);
  AddButtons();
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

void CUpdfwDlg::OnBrowse() {
  UpdateData(true);
  ChooseFtpImage(this, kBrowseTitle, m_FirmwarePath);
  UpdateData(false);
}
