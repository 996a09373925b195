#include "inspect/PropsApDlg.h"

#include <QFormLayout>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "protocol/DeviceMsgHeader.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* Field(QWidget* owner, QFormLayout* form, const char* label, int id) {
  auto* field = new QLineEdit(owner);
  field->setObjectName(QString::number(id));
  field->setReadOnly(true);
  form->addRow(label, field);
  return field;
}

QProgressBar* Bar(QWidget* owner, QFormLayout* form, const char* label, int id, int steps) {
  auto* bar = new QProgressBar(owner);
  bar->setObjectName(QString::number(id));
  bar->setRange(0, steps);
  bar->setValue(0);
  bar->setTextVisible(false);
  form->addRow(label, bar);
  return bar;
}

void SetField(QWidget* page, int id, const std::string& text) {
  if (auto* field = page->findChild<QLineEdit*>(QString::number(id))) field->setText(Q(text));
}

}  // namespace

CPropTab1::CPropTab1(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  Field(this, form, "Netmask:", 1066);
  Field(this, form, "Gateway:", 1027);
  Field(this, form, "Connection:", 1016);
  Field(this, form, "Hops:", 1028);
  Field(this, form, "Associations:", 1004);
  Field(this, form, "Bridges:", 1006);
  Field(this, form, "Channel:", 1011);
  Field(this, form, "Misses:", 1038);
  Field(this, form, "Attached:", 1024);
  Field(this, form, "Security:", 1076);
}

void CPropTab1::Refresh(CAccessPoint& unit) {
  SetField(this, 1066, unit.GetNetmask().ToString());
  SetField(this, 1027, unit.GetGateway().ToString());
  SetField(this, 1016, unit.GetConnectionStateText());
  SetField(this, 1028, unit.m_mode == kModeClient ? std::string() : std::to_string(unit.GetHopCount()));
  SetField(this, 1004, std::to_string(static_cast<int>(unit.m_associations) - static_cast<int>(unit.m_bridges)));
  SetField(this, 1006, std::to_string(unit.m_bridges));
  SetField(this, 1011, std::to_string(unit.m_channel));
  SetField(this, 1038, std::to_string(unit.GetMissCount()));
  SetField(this, 1024, unit.GetAttachText());
  SetField(this, 1076, unit.GetSecurityText());
}

CPropTab2::CPropTab2(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  Field(this, form, "Image version:", 1017);
  Field(this, form, "Web version:", 1019);
  Field(this, form, "Product:", 1021);
  Field(this, form, "EIP version:", 1029);
  Field(this, form, "Supplicant version:", 1003);
  Field(this, form, "Kernel date:", 1153);
  Field(this, form, "Override version:", 1020);
  Field(this, form, "Software version:", 1046);
}

void CPropTab2::Refresh(CAccessPoint& unit) {
  SetField(this, 1017, unit.m_imageVer);
  SetField(this, 1019, unit.GetWebVersion());
  SetField(this, 1021, unit.m_product);
  SetField(this, 1029, unit.GetEipVersion());
  SetField(this, 1003, unit.GetSuppVersion());
  SetField(this, 1153, unit.GetKernelDate());
  SetField(this, 1020, unit.GetOverrideVersion());
  SetField(this, 1046, FormatHex6Dotted(unit.m_software.data()));
}

CPropsApDlg::CPropsApDlg(CAccessPoint& unit, QWidget* parent, NameByMac nameByMac, ScreenClamp clamp)
    : CPropsDlg(unit, parent), m_ParentText(PropsParentText(unit, nameByMac)), m_Clamp(std::move(clamp)) {
  unit.m_addrTable.CountByType();
  auto* layout = new QVBoxLayout(this);
  // The window keeps the size of what it shows, so hiding the pages takes their height off it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  m_pMac = Field(this, form, "MAC address:", kIdMac);
  m_pAddress = Field(this, form, "IP address:", kIdAddress);
  m_pSsid = Field(this, form, "SSID:", kIdSsid);
  m_pMode = Field(this, form, "Mode:", kIdMode);
  m_pParent = Field(this, form, "Parent:", kIdParent);
  m_pSignal = Bar(this, form, "Signal:", kIdSignal, kSignalSteps);
  m_pTransmit = Bar(this, form, "Transmit:", kIdTransmit, kThroughputSteps);
  m_pReceive = Bar(this, form, "Receive:", kIdReceive, kThroughputSteps);
  m_pMore = new QPushButton("More...", this);
  m_pMore->setObjectName(QString::number(kIdMore));
  m_pMore->setAutoDefault(false);
  layout->addWidget(m_pMore, 0, Qt::AlignRight);
  m_pExtra = new QWidget(this);
  auto* extra = new QVBoxLayout(m_pExtra);
  extra->setContentsMargins(0, 0, 0, 0);
  auto* mark = new QWidget(m_pExtra);
  mark->setObjectName(QString::number(kIdExtraMark));
  mark->hide();
  extra->addWidget(mark);
  m_pTabs = new QTabWidget(m_pExtra);
  m_pTabs->setObjectName(QString::number(kIdTabs));
  extra->addWidget(m_pTabs);
  layout->addWidget(m_pExtra);
  connect(m_pMore, &QPushButton::clicked, this, [this] { OnMore(); });
  OnInitDialog();
  // The window starts collapsed.
  m_Expanded = true;
  OnMore();
}

bool CPropsApDlg::OnInitDialog() {
  CPropsDlg::OnInitDialog();
  m_pTab1 = new CPropTab1(m_pTabs);
  m_pTab2 = new CPropTab2(m_pTabs);
  m_pTabs->addTab(m_pTab1, "Connection");
  m_pTabs->addTab(m_pTab2, "Version");
  m_pTabs->setCurrentIndex(0);
  CAccessPoint* unit = Unit();
  if (unit != nullptr && unit->SupportsMsgType(kMsgTypeVersion)) unit->RequestVersion();
  return true;
}

void CPropsApDlg::Refresh() {
  CAccessPoint* found = Unit();
  if (found == nullptr) return;
  CAccessPoint& unit = *found;
  m_pMac->setText(Q(unit.GetFirstInterface() != nullptr ? FormatMac(unit.GetFirstInterface()->GetMac().Bytes())
                                                         : std::string()));
  m_pAddress->setText(Q(unit.GetIp().ToString()));
  m_pSsid->setText(Q(unit.m_ssid));
  m_pMode->setText(Q(unit.GetModeText()));
  if (m_ParentText) m_pParent->setText(Q(*m_ParentText));
  if (const std::optional<int> signal = SignalBarPosition(unit.GetRssiDbm(), unit.GetName())) {
    m_pSignal->setValue(*signal);
  }
  m_pTransmit->setValue(std::min(unit.m_txThroughput / kThroughputPerStep, kThroughputSteps));
  m_pReceive->setValue(std::min(unit.m_rxThroughput / kThroughputPerStep, kThroughputSteps));
  m_pTab1->Refresh(unit);
  m_pTab2->Refresh(unit);
}

void CPropsApDlg::OnMore() {
  if (m_Expanded) {
    m_pExtra->hide();
    m_pMore->setText("More...");
    m_Expanded = false;
  } else {
    m_pExtra->show();
    layout()->activate();
    QRect rect = frameGeometry();
    if (m_Clamp) m_Clamp(rect);
    move(rect.topLeft());
    m_pMore->setText("Less");
    m_Expanded = true;
    Refresh();
  }
  layout()->activate();
}
