// The firmware dialog of one unit: the image to send over FTP and the unit's FTP password. The
// firmware operation runs it and sends the image after it closes with OK.
#pragma once

#include <string>

#include "operations/FirmwareImageDlg.h"

class CAccessPoint;
class QLineEdit;

class CUpdfwDlg : public CFirmwareImageDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 111;
  static constexpr int kIdName = 1068;
  static constexpr int kIdPassword = 1073;
  static constexpr int kIdSoftware = 1074;

  explicit CUpdfwDlg(CAccessPoint& unit, QWidget* parent = nullptr);

  // The dialog's other value (the image is m_FirmwarePath): set before it runs, read after OK.
  std::string m_Password;

  // Fills the controls from the values and the unit.
  bool OnInitDialog();
  // Picks the image; the chosen path is also remembered for the next firmware dialog.
  void OnBrowse() override;

 private:
  QLineEdit* m_pName;
  QLineEdit* m_pPassword;
};
