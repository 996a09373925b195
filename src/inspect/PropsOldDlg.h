// The property windows of older units (addresses only) and of utility peers (other computers
// running this program: addresses, version, operating system, misses).
#pragma once

#include "inspect/PropsDlg.h"

class QFormLayout;

// A property window made of read-only fields, each under its control id.
class CPropsFieldsDlg : public CPropsDlg {
  Q_OBJECT
 public:
  CPropsFieldsDlg(CAccessPoint& unit, QWidget* parent);

 protected:
  void AddField(const char* label, int id);
  void SetField(int id, const std::string& text);
  // The MAC, address, netmask and gateway of the unit's first interface.
  void SetAddressFields();

 private:
  QFormLayout* m_pForm;
};

class CPropsOldDlg : public CPropsFieldsDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 108;
  CPropsOldDlg(CAccessPoint& unit, QWidget* parent);
  void Refresh() override;
};

class CPropsUtilDlg : public CPropsFieldsDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 180;
  CPropsUtilDlg(CAccessPoint& unit, QWidget* parent);
  void Refresh() override;
};
