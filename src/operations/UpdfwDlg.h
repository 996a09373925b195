// The firmware dialog of one unit: the image to send over FTP and the unit's FTP password. The
// firmware operation runs it and sends the image after it closes with OK.
#pragma once

#include <QDialog>

#include <string>

class CAccessPoint;
class QLineEdit;

class CUpdfwDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 111;
  static constexpr int kIdName = 1068;
  static constexpr int kIdBootVersion = 1069;
  static constexpr int kIdPath = 1070;
  static constexpr int kIdAddress = 1071;
  static constexpr int kIdPassword = 1073;
  static constexpr int kIdSoftware = 1074;
  static constexpr int kIdBrowse = 1007;

  explicit CUpdfwDlg(CAccessPoint& unit, QWidget* parent = nullptr);

  // The dialog's values: set before it runs, read after OK.
  std::string m_FirmwarePath;
  std::string m_Password;

  // Fills the controls from the values and the unit.
  bool OnInitDialog();
  // Controls to values (`save`) or values to controls.
  void UpdateData(bool save);
  // Picks the image; the chosen path is also remembered for the next firmware dialog.
  void OnBrowse();
  void accept() override;
  CAccessPoint& Unit() const { return m_Unit; }

 private:
  CAccessPoint& m_Unit;
  QLineEdit* m_pName;
  QLineEdit* m_pBoot;
  QLineEdit* m_pPath;
  QLineEdit* m_pAddress;
  QLineEdit* m_pPassword;
  QLineEdit* m_pSoftware;
};
