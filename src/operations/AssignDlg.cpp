/*
 * Runs the IP assignment dialog: a timer-driven search for free addresses beside the fields in
 * which the technician picks or types the values. Opening takes netmask and gateway from the
 * unit's adapter and sets up the search. Each timer tick may send a probe and then reads the ARP
 * cache to refresh the list of free addresses. The texts live both in the edits and in string
 * members, so one side must be copied to the other before it is used. OK stops the ticks, judges
 * the values, asks its questions and fills the request area, which the caller reads after the
 * dialog closes.
 */
#include "operations/AssignDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "network/IpInterface.h"
#include "operations/AddressCheck.h"
#include "protocol/DeviceMsgHeader.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ResCont.h"

namespace {

constexpr const char* kFindMore = "Find More";
constexpr const char* kStopScanning = "Stop Scanning";
constexpr const char* kDoneScanning = "Done Scanning";
constexpr const char* kNeedMaskAndGateway = "You must set the Network IP mask and gateway to continue";

QLineEdit* AddEdit(QGridLayout* grid, int row, const char* label, int id, bool readOnly, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString("ctl%1").arg(id));
  edit->setReadOnly(readOnly);
  grid->addWidget(new QLabel(label, parent), row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

}  // namespace

CAssignDlg::CAssignDlg(CAccessPoint& unit, IAssignDlgEnv& env, QWidget* parent)
    : QDialog(parent), m_unit(unit), m_env(env) {
  setWindowTitle("Assign IP Address");
  auto* grid = new QGridLayout;
  m_nameEdit = AddEdit(grid, 0, "Name", kIdName, true, this);
  m_macEdit = AddEdit(grid, 1, "MAC", kIdMac, true, this);
  m_addressEdit = AddEdit(grid, 2, "IP address", kIdAddress, false, this);
  m_netmaskEdit = AddEdit(grid, 3, "Netmask", kIdNetmask, false, this);
  m_gatewayEdit = AddEdit(grid, 4, "Gateway", kIdGateway, false, this);
  m_freeList = new QListWidget(this);
  m_freeList->setObjectName(QString("ctl%1").arg(kIdFreeList));
  m_scanButton = new QPushButton(kFindMore, this);
  m_scanButton->setObjectName(QString("ctl%1").arg(kIdScan));
  // A push button in a QDialog is auto-default unless told otherwise, so Enter with the focus here
  // would start or stop the search instead of pressing OK.
  m_scanButton->setAutoDefault(false);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_scanButton);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(new QLabel("Free addresses", this));
  top->addWidget(m_freeList);
  top->addLayout(buttons);
  connect(m_scanButton, &QPushButton::clicked, this, [this] { OnScanButton(); });
  connect(m_freeList, &QListWidget::itemSelectionChanged, this, [this] { OnFreeListSelChange(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CAssignDlg::~CAssignDlg() { m_timer.stop(); }

// Fills the members alone; the edits show them once OnInitDialog reaches PutTexts, so call this
// before it. The netmask and gateway given here are replaced there by those of the adapter's
// subnet.
void CAssignDlg::SetTexts(const std::string& name, const std::string& mac, const std::string& address,
                          const std::string& netmask, const std::string& gateway) {
  m_name = name;
  m_mac = mac;
  m_address = address;
  m_netmask = netmask;
  m_gateway = gateway;
}

// Looks for the message magic in the first four bytes, copied out because the byte array need not
// be aligned for a uint32_t.
bool CAssignDlg::HasRequest() const {
  uint32_t magic = 0;
  std::memcpy(&magic, m_request.data(), sizeof magic);
  return magic == kDeviceMsgMagic;
}

// Looked up anew at each use and never kept, since the adapter may go away while the dialog is
// open. Null when the unit has no interface or that interface has no local adapter.
CIpInterface* CAssignDlg::Adapter() const {
  const CHostIntf* first = m_unit.GetFirstInterface();
  return first != nullptr ? first->GetLocalInterface() : nullptr;
}

void CAssignDlg::PutTexts() {
  m_nameEdit->setText(QString::fromStdString(m_name));
  m_macEdit->setText(QString::fromStdString(m_mac));
  m_addressEdit->setText(QString::fromStdString(m_address));
  m_netmaskEdit->setText(QString::fromStdString(m_netmask));
  m_gatewayEdit->setText(QString::fromStdString(m_gateway));
}

void CAssignDlg::TakeTexts() {
  m_address = m_addressEdit->text().trimmed().toStdString();
  m_netmask = m_netmaskEdit->text().trimmed().toStdString();
  m_gateway = m_gatewayEdit->text().trimmed().toStdString();
}

bool CAssignDlg::OnInitDialog() {
  // Comes before the adapter is looked up, so that the subnet is taken from the PC's current
  // addresses.
  m_env.CheckAddressChange();
  CIpInterface* adapter = Adapter();
  if (adapter == nullptr || !adapter->IsOpen()) {
    m_env.ReportError(kErrAdapterNotOpen);
    return true;  // open without data: nothing probed, no timer
  }
  AssignSubnet taken;
  if (TakeAssignSubnet(*adapter, m_unit, taken) != 0) {
    m_env.ReportError(kErrAdapterMaskUnusable);
    done(QDialog::Accepted);  // the request stays zero: nothing is sent
    return false;
  }
  m_netmask = taken.netmask;
  m_gateway = taken.gateway;
  const CIpAddr own[] = {adapter->GetIp(), adapter->GetGateway()};
  m_scan.Start(taken.subnet, own, [this](const CIpAddr& address) {
    if (CIpInterface* a = Adapter(); a != nullptr && a->IsOpen()) m_env.SendNullPacket(*a, address);
  });
  PutTexts();
  // OnScanButton flips the flag, so setting it to true here opens the dialog with the search
  // paused and the button reading "Find More". A subnet without hosts left gives the disabled
  // "Done Scanning" instead.
  m_scanning = true;
  OnScanButton();
  m_freeList->clear();
  // Runs while the search is paused too, because answers to probes already sent still have to be
  // picked up.
  m_timer.start(kTimerMs, this);
  return true;
}

void CAssignDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timer.timerId()) {
    OnTimer();
    return;
  }
  QDialog::timerEvent(event);
}

void CAssignDlg::OnTimer() {
  m_scan.AddTick();
  CIpInterface* adapter = Adapter();
  if (adapter == nullptr || !adapter->IsOpen()) return;
  // When the probes run out, OnScanButton checks for remaining hosts; with none it disables the
  // button for good.
  if (m_scanning && !m_scan.ProbeNext()) {
    m_scanning = false;
    OnScanButton();
  }
  PollArpCache();
}

// Serves the click, the opening and the end of the probes. It toggles, so code calling it must
// first set m_scanning to the opposite of the state it wants.
void CAssignDlg::OnScanButton() {
  if (!m_scan.HasHostsLeft()) {
    m_scanning = false;
    m_scanButton->setText(kDoneScanning);
    m_scanButton->setEnabled(false);
  } else {
    m_scanning = !m_scanning;
    m_scanButton->setText(m_scanning ? kStopScanning : kFindMore);
  }
  m_scanButton->update();
}

void CAssignDlg::PollArpCache() {
  CIpInterface* adapter = Adapter();
  if (adapter == nullptr) return;
  const ArpReading arp = m_env.ReadArpCache();
  if (!arp.read) {
    // Nothing is known of the probes this time: none may look free. Said once while it lasts.
    if (!m_arpFailing) LOG_PRINTF(kLogNetError, "%s", ArpReadFailureText(arp.error).c_str());
    m_arpFailing = true;
    return;
  }
  m_arpFailing = false;
  // The list is rebuilt only when the scan reports a change, not on each of the five ticks a
  // second.
  if (m_scan.ApplyArp(arp.rows, adapter->GetName())) FillFreeList();
}

void CAssignDlg::FillFreeList() {
  // The rows keep their order; a row that went is gone and the rows below move up.
  const QString selected = m_freeList->currentItem() != nullptr ? m_freeList->currentItem()->text() : QString();
  const QSignalBlocker quiet(m_freeList);
  m_freeList->clear();
  for (size_t row = 0; row < m_scan.Rows().size(); ++row) {
    const QString text = QString::fromStdString(m_scan.RowAddress(row).ToString());
    m_freeList->addItem(text);
    if (text == selected) m_freeList->setCurrentRow(static_cast<int>(row));
  }
  m_freeList->update();
}

void CAssignDlg::OnFreeListSelChange() {
  const QListWidgetItem* item = m_freeList->currentItem();
  if (item == nullptr) return;
  // PutTexts rewrites every edit, so a netmask or gateway typed since the last copy must be taken
  // first or it would be lost.
  TakeTexts();
  m_address = item->text().toStdString();
  PutTexts();
}

void CAssignDlg::OnOK() {
  // The address search stops while OK is weighed; an OK that is refused or declined lets it go on.
  const bool searching = m_timer.isActive();
  m_timer.stop();
  if (!TakeRequest()) {
    // Restarts only a search that was running: a dialog opened without a usable adapter has no
    // timer, and a refused OK must not give it one.
    if (searching && !m_timer.isActive()) m_timer.start(kTimerMs, this);
    return;
  }
  // Calls done directly, because accept() is overridden to come back to OnOK.
  QDialog::done(QDialog::Accepted);
}

bool CAssignDlg::TakeRequest() {
  TakeTexts();
  if (m_gateway.empty() || m_netmask.empty()) {
    AppMessageBox(kNeedMaskAndGateway, kProgramTitle);
    return false;
  }
  // Each typed address goes out exactly as typed, or not at all.
  CIpAddr address, netmask, gateway;
  // Stops at the first text that is no address, so one message appears at a time. An empty IP
  // address, which the test above lets pass, is refused here.
  if (!CheckTypedAddress("IP address", m_address, address) || !CheckTypedAddress("netmask", m_netmask, netmask) ||
      !CheckTypedAddress("gateway", m_gateway, gateway)) {
    return false;
  }
  const CHostIntf* first = m_unit.GetFirstInterface();
  const CMacAddr unitMac = first != nullptr ? first->GetMac() : CMacAddr();
  const CIpInterface* adapter = Adapter();
  AddressReport report;
  report.Add(CheckUnitNetmask(netmask));
  report.Add(CheckUnitHost(address, netmask));
  report.Add(CheckUnitGateway(gateway, address, netmask));
  if (address != m_unit.GetIp()) {
    // What speaks against a new address; a unit that keeps its own is not asked about it again.
    report.Add(CheckAddressHeld(address, unitMac, KnownUnitAddresses(m_unit)));
    // A refusal already decides the outcome, so the ARP cache is read only while the values could
    // still go out.
    if (!report.IsRefused()) {
      const ArpReading arp = m_env.ReadArpCache();
      if (!arp.read) {
        LOG_PRINTF(kLogNetWarn, "The ARP cache could not be read (err=%x): %s is checked without it.\n",
                   static_cast<unsigned>(arp.error), address.ToString().c_str());
      }
      const CIpAddr adapterGateway = adapter != nullptr ? adapter->GetGateway() : CIpAddr();
      // The adapter's gateway counts first; the typed one stands in when the adapter has none. A
      // clash is added as a warning, which the technician may accept.
      const std::string clash = AddressClash(address, unitMac, adapter != nullptr ? adapter->GetIp() : CIpAddr(),
                                             adapterGateway != CIpAddr() ? adapterGateway : gateway, arp.rows);
      if (!clash.empty()) report.warnings.push_back(clash);
    }
  }
  if (!ConfirmAddressReport(report)) return false;
  if (!AppAskOkCancel(LoadResString(kStringConfirm), kProgramTitle)) return false;
  TakeTexts();
  // The unit's record keeps its address until the unit itself reports the new one.
  m_request = BuildSetIpRequest(m_unit, m_address, m_netmask, m_gateway);
  return true;
}

// Esc and closing the window arrive here as well, through reject(). The request area is left
// untouched.
void CAssignDlg::OnCancel() {
  m_timer.stop();
  QDialog::done(QDialog::Rejected);
}
