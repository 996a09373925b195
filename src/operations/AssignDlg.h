// The IP assignment dialog: finds free addresses on the subnet of the adapter through which the
// unit is reached, lets the technician pick or type one with netmask and gateway, and on a
// confirmed OK holds the set-IP request for the set-IP operation to broadcast. The dialog itself
// sends only the probes of its search.
#pragma once

#include <QBasicTimer>
#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "operations/FreeAddressScan.h"
#include "operations/IpAssigner.h"

class CAccessPoint;
class CIpInterface;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimerEvent;

// What the dialog needs of the running program beyond the engine's needs.
class IAssignDlgEnv : public IIpAssignerEnv {
 public:
  // Lets the network manager pick up a change of the PC's addresses.
  virtual void CheckAddressChange() = 0;
  // One empty datagram to `address` through `adapter`, so the system asks who has it.
  virtual void SendNullPacket(CIpInterface& adapter, const CIpAddr& address) = 0;
  // An error report that carries the system's error code.
  virtual void ReportSystemError(int number, int systemError) = 0;
  // An error report with a text of its own.
  virtual void ReportFailure(int number, const std::string& text) { ReportSystemError(number, 0); }
  // The unit's first interface took new addresses: the views and the unit's open dialogs show them.
  virtual void TellUnitChanged(CAccessPoint& unit) {}
};

class CAssignDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 102;
  static constexpr int kIdScan = 1117;
  static constexpr int kIdFreeList = 1115;
  static constexpr int kIdNetmask = 1020;
  static constexpr int kIdName = 1021;
  static constexpr int kIdMac = 1019;
  static constexpr int kIdAddress = 1018;
  static constexpr int kIdGateway = 1023;
  static constexpr int kTimerId = 22;
  static constexpr int kTimerMs = 200;
  static constexpr int kStringConfirm = 175;

  CAssignDlg(CAccessPoint& unit, IAssignDlgEnv& env, QWidget* parent = nullptr);
  ~CAssignDlg() override;

  // The texts the set-IP operation fills from the unit before it runs the dialog.
  void SetTexts(const std::string& name, const std::string& mac, const std::string& address,
                const std::string& netmask, const std::string& gateway);

  // False when the dialog ended at once (an adapter mask that leaves no hosts): nothing to run.
  // An adapter missing or closed reports error 185 and leaves the dialog open without data.
  bool OnInitDialog();
  void OnTimer();
  void OnScanButton();
  void OnFreeListSelChange();
  // Refuses an address, netmask or gateway a unit cannot use (the search goes on, the dialog stays
  // open), asks about a doubtful one, then confirms and builds the request.
  void OnOK();
  void OnCancel();

  // The request area: all zero unless a confirmed OK built the request.
  const std::array<uint8_t, kSetIpAreaSize>& Request() const { return m_request; }
  bool HasRequest() const;

  // For tests and the lab: the controls.
  QPushButton* ScanButton() const { return m_scanButton; }
  QListWidget* FreeList() const { return m_freeList; }
  QLineEdit* AddressEdit() const { return m_addressEdit; }
  QLineEdit* NetmaskEdit() const { return m_netmaskEdit; }
  QLineEdit* GatewayEdit() const { return m_gatewayEdit; }
  bool IsScanning() const { return m_scanning; }
  bool IsTimerRunning() const { return m_timer.isActive(); }
  const CFreeAddressScan& Scan() const { return m_scan; }

 protected:
  void timerEvent(QTimerEvent* event) override;
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  CIpInterface* Adapter() const;
  void PutTexts();
  void TakeTexts();
  // The checks and questions of OK; true with the request built.
  bool TakeRequest();
  void PollArpCache();
  void FillFreeList();

  std::array<uint8_t, kSetIpAreaSize> m_request{};
  QPushButton* m_scanButton = nullptr;
  QListWidget* m_freeList = nullptr;
  QLineEdit* m_nameEdit = nullptr;
  QLineEdit* m_macEdit = nullptr;
  QLineEdit* m_addressEdit = nullptr;
  QLineEdit* m_gatewayEdit = nullptr;
  QLineEdit* m_netmaskEdit = nullptr;
  std::string m_name;
  std::string m_mac;
  std::string m_address;
  std::string m_gateway;
  std::string m_netmask;
  CAccessPoint& m_unit;
  IAssignDlgEnv& m_env;
  bool m_scanning = false;
  bool m_arpFailing = false;  // the last reading of the ARP cache failed (logged once)
  CFreeAddressScan m_scan;
  QBasicTimer m_timer;
};
