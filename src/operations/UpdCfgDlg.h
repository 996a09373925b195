// The configuration update dialog of one unit: the image files, the unit's name, address or DHCP,
// a channel to keep, the FTP password and the user-defaults options. On OK the caller reads the
// values and runs the transfer; the dialog sends nothing. Also the small dialog that changes the
// name and address of one row of the multi-unit list.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/UnitRef.h"
#include "operations/AddressCheck.h"
#include "operations/ConfigUpdate.h"
#include "operations/FirmwarePaths.h"

class CAccessPoint;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Checks the configuration image at `path`: a failing check shows its message; the mode found is
// returned either way (0 when none).
uint32_t CheckConfigImage(const std::string& path);

// The two version fields of a unit: the boot version ("%d.%d") and the software version as dotted
// hexadecimal, or "unavailable" for a unit that reports no extended information.
void ShowUnitVersions(const CAccessPoint& unit, QLabel* boot, QLabel* software);

class CUpdCfgDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 201;
  static constexpr int kIdBrowseConfig = 1007;
  static constexpr int kIdBrowseFirmware = 1008;
  static constexpr int kIdIncludeFirmware = 1012;
  static constexpr int kIdBootVersion = 1069;
  static constexpr int kIdSoftwareVersion = 1074;
  static constexpr int kIdConfigFile = 1145;
  static constexpr int kIdPassword = 1146;
  static constexpr int kIdName = 1147;
  static constexpr int kIdAddress = 1148;
  static constexpr int kIdFirmwareFile = 1149;
  static constexpr int kIdChannel = 1150;
  static constexpr int kIdModeText = 1151;
  static constexpr int kIdUseDhcp = 1162;
  static constexpr int kIdUseLastValues = 1163;
  static constexpr int kIdMaintainChannel = 1164;
  static constexpr int kIdSetUserDefaults = 1273;
  static constexpr int kIdDefaultsChanged = 1274;
  static constexpr int kIdLearnNameNumber = 1275;
  static constexpr int kIdSaveOnly = 1278;

  explicit CUpdCfgDlg(CAccessPoint& unit, QWidget* parent = nullptr);

  // Set by the configuration operation from its remembered values before initialisation.
  void SetConfigFile(const std::string& path) { m_values.m_ConfigFile = path; }
  void SetFirmwareFile(const std::string& path) { m_values.m_FirmwareFile = path; }
  void SetIncludeFirmware(bool include) { m_values.m_IncludeFirmware = include; }

  // Asks the DHCP question of old firmware, applies the remembered values, checks the chosen image
  // and fills the controls. Runs once, before the dialog is shown.
  void OnInitDialog();

  // Commands, as the controls run them.
  void OnBrowseConfig();
  void OnBrowseFirmware();
  void OnIncludeFirmware();
  void OnUseDhcp();
  void OnUseLastValues();
  void OnMaintainChannel();
  void OnSetUserDefaults();
  void OnLearnNameNumber();
  // Checks what would be sent before the dialog ends: the image at the path as typed (its mode is the
  // one the mode warning compares), the name, the channel to keep and the address; a value that
  // cannot be right keeps the dialog open with a message naming its field.
  void OnOK();
  void OnCancel();

  // The values, read after OK.
  const ConfigUpdateValues& Values() const { return m_values; }
  uint32_t ConfigMode() const { return m_configMode; }
  const std::string& ModeText() const { return m_modeText; }
  bool UseLastValues() const { return m_useLastValues; }

  // The values remembered for the program run (the last OK with use last values), emptied.
  static void ForgetRememberedValues();

  // The controls, for tests and the lab.
  QLineEdit* Edit(int id) const;
  QCheckBox* Check(int id) const;
  QPushButton* Button(int id) const;
  QLabel* Field(int id) const;

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  void TakeControls();
  void PutControls();
  void TakeUnitValues();
  void TakeRememberedValues();
  void SetConfigImage(const std::string& path);

  CAccessPoint& m_unit;
  ConfigUpdateValues m_values;
  bool m_useLastValues = false;
  uint32_t m_configMode = 0;
  std::string m_modeText;
  std::string m_rememberedName;
  std::string m_rememberedIp;
  bool m_rememberedDhcp = false;
};

class CUpdCfgModDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 206;

  explicit CUpdCfgModDlg(const UpdateUnitRow& row, QWidget* parent = nullptr);

  // The static addresses of the run's other rows: an address one of them holds is refused.
  void SetOtherRows(std::vector<AddressHolder> rows) { m_otherRows = std::move(rows); }

  // The address edit is usable only while the unit does not take its address by DHCP.
  void OnInitDialog();
  void OnUseDhcp();

  // Read after OK and copied back into the row.
  const std::string& Name() const { return m_name; }
  const std::string& IpAddress() const { return m_ipAddress; }
  bool UseDhcp() const { return m_useDhcp; }

  QLineEdit* NameEdit() const { return m_nameEdit; }
  QLineEdit* AddressEdit() const { return m_addressEdit; }
  QCheckBox* DhcpCheck() const { return m_dhcpCheck; }

  // Takes the controls into the values and ends with OK. A name the unit cannot hold, an address that
  // is not one, one a unit cannot use or one another row or unit holds is refused; one in use or
  // outside the PC's adapter subnet is warned about first.
  void accept() override;

 private:
  CUnitRef m_unit;
  std::vector<AddressHolder> m_otherRows;
  std::string m_name;
  std::string m_ipAddress;
  bool m_useDhcp = false;
  QLineEdit* m_nameEdit = nullptr;
  QLineEdit* m_addressEdit = nullptr;
  QCheckBox* m_dhcpCheck = nullptr;
};
