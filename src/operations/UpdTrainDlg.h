// The firmware dialog of a train unit: the image to send over TFTP and the name it gets on the unit.
// The firmware operation starts the transfer after the dialog closes with OK.
#pragma once

#include <string>

#include "operations/FirmwareImageDlg.h"

class CAccessPoint;
class QLineEdit;

class CUpdTrainDlg : public CFirmwareImageDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 112;
  static constexpr int kIdSoftware = 1068;
  static constexpr int kIdMac = 1072;
  static constexpr int kIdRemoteName = 1073;
  static constexpr int kIdWebVersion = 1074;

  explicit CUpdTrainDlg(CAccessPoint& unit, QWidget* parent = nullptr);

  // The dialog's other value (the image is m_FirmwarePath): set before it runs, read after OK.
  std::string m_RemoteName;

  bool OnInitDialog();
  // Picks the image (starting from no file); remembered only once the operation accepts it.
  void OnBrowse() override;

 private:
  QLineEdit* m_pMac;
  QLineEdit* m_pRemoteName;
  QLineEdit* m_pWebVersion;
};
