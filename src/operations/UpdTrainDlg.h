// The firmware dialog of a train unit: the image to send over TFTP and the name it gets on the unit.
// The firmware operation starts the transfer after the dialog closes with OK.
#pragma once

#include <QDialog>

#include <string>

class CAccessPoint;
class QLineEdit;

class CUpdTrainDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 112;
  static constexpr int kIdSoftware = 1068;
  static constexpr int kIdBootVersion = 1069;
  static constexpr int kIdPath = 1070;
  static constexpr int kIdAddress = 1071;
  static constexpr int kIdMac = 1072;
  static constexpr int kIdRemoteName = 1073;
  static constexpr int kIdWebVersion = 1074;
  static constexpr int kIdBrowse = 1007;

  explicit CUpdTrainDlg(CAccessPoint& unit, QWidget* parent = nullptr);

  // The dialog's values: set before it runs, read after OK.
  std::string m_FirmwarePath;
  std::string m_RemoteName;

  bool OnInitDialog();
  void UpdateData(bool save);
  // Picks the image (starting from no file); remembered only once the operation accepts it.
  void OnBrowse();
  void accept() override;
  CAccessPoint& Unit() const { return m_Unit; }

 private:
  CAccessPoint& m_Unit;
  QLineEdit* m_pSoftware;
  QLineEdit* m_pBoot;
  QLineEdit* m_pPath;
  QLineEdit* m_pAddress;
  QLineEdit* m_pMac;
  QLineEdit* m_pRemoteName;
  QLineEdit* m_pWebVersion;
};
