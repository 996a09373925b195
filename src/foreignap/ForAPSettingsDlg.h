// The detection settings: the scan period and option bits, which wait for OK, and the
// whitelist's delete-all, export and import, which act at once.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class CForApOptions;
class CForeignAPDlg;
class QCheckBox;
class QLabel;
class QSpinBox;

class CForAPSettingsDlg : public QDialog {
  Q_OBJECT
 public:
  CForAPSettingsDlg(CForApOptions* options, CForeignAPDlg* parent);

  // The period and the check boxes into the options, other bits kept.
  void Apply();
  void OnDeleteAll();
  void OnExport();
  void OnImport();

  // Takes the controls' values (false with the range message for a period out of range) or, with
  // `save` false, puts the values back into the controls.
  bool DoDataExchange(bool save);
  const std::string& GetStatus() const { return m_Status; }

  // The file chooser (title, start path; empty: cancelled); a test replaces it.
  std::function<std::string(const std::string& title, const std::string& start)> m_ChooseFile;

  void accept() override;

 private:
  CForApOptions* m_pOptions;
  CForeignAPDlg* m_pParent;
  int m_Period = 0;
  int m_Checks[6] = {};
  std::string m_Status;
  QSpinBox* m_pPeriod = nullptr;
  QCheckBox* m_pCheckBoxes[6] = {};
  QLabel* m_pStatus = nullptr;
};
