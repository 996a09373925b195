#include "inspect/PropsOldDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <string>

#include "Common/System/OsVersion.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"

namespace {

constexpr int kIdMac = 1036;
constexpr int kIdAddress = 1030;
constexpr int kIdNetmask = 1066;
constexpr int kIdGateway = 1027;
constexpr int kIdVersion = 1046;
constexpr int kIdSystem = 1005;
constexpr int kIdMisses = 1038;

}  // namespace

CPropsFieldsDlg::CPropsFieldsDlg(CAccessPoint& unit, QWidget* parent) : CPropsDlg(unit, parent) {
  auto* layout = new QVBoxLayout(this);
  m_pForm = new QFormLayout;
  layout->addLayout(m_pForm);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

void CPropsFieldsDlg::AddField(const char* label, int id) {
  auto* field = new QLineEdit(this);
  field->setObjectName(QString::number(id));
  field->setReadOnly(true);
  m_pForm->addRow(label, field);
}

void CPropsFieldsDlg::SetField(int id, const std::string& text) {
  if (auto* field = findChild<QLineEdit*>(QString::number(id))) field->setText(QString::fromStdString(text));
}

void CPropsFieldsDlg::SetAddressFields() {
  const CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  const CHostIntf* first = unit->GetFirstInterface();
  SetField(kIdMac, first != nullptr ? FormatMac(first->GetMac().Bytes()) : std::string());
  SetField(kIdAddress, unit->GetIp().ToString());
  SetField(kIdNetmask, unit->GetNetmask().ToString());
  SetField(kIdGateway, unit->GetGateway().ToString());
}

CPropsOldDlg::CPropsOldDlg(CAccessPoint& unit, QWidget* parent) : CPropsFieldsDlg(unit, parent) {
  AddField("MAC address:", kIdMac);
  AddField("IP address:", kIdAddress);
  AddField("Netmask:", kIdNetmask);
  AddField("Gateway:", kIdGateway);
  OnInitDialog();
}

void CPropsOldDlg::Refresh() { SetAddressFields(); }

CPropsUtilDlg::CPropsUtilDlg(CAccessPoint& unit, QWidget* parent) : CPropsFieldsDlg(unit, parent) {
  AddField("MAC address:", kIdMac);
  AddField("IP address:", kIdAddress);
  AddField("Netmask:", kIdNetmask);
  AddField("Gateway:", kIdGateway);
  AddField("Version:", kIdVersion);
  AddField("Operating system:", kIdSystem);
  AddField("Misses:", kIdMisses);
  OnInitDialog();
}

void CPropsUtilDlg::Refresh() {
  const CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  SetAddressFields();
  const std::array<uint8_t, 4>& v = unit->GetVersion();
  SetField(kIdVersion, std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                           std::to_string(v[3]));
  // The peer's version key carries the version code of its operating system.
  const std::array<uint8_t, 8> key = unit->GetVersionKey();
  const uint32_t code = static_cast<uint32_t>(key[0]) | (static_cast<uint32_t>(key[1]) << 8) |
                        (static_cast<uint32_t>(key[2]) << 16) | (static_cast<uint32_t>(key[3]) << 24);
  SetField(kIdSystem, std::string("Win") + OsVersionName(code));
  SetField(kIdMisses, std::to_string(unit->GetMissCount()));
}
