// What the firmware dialogs of one unit share: a form of the unit's read-only rows, the image row
// with its Browse button, text fields bound to the dialog's values, and OK and Cancel. OK takes
// the fields' texts into the values.
#pragma once

#include <QDialog>

#include <string>

#include "operations/FirmwareDlgParts.h"

class CAccessPoint;
class QFormLayout;
class QLineEdit;
class QVBoxLayout;

class CFirmwareImageDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdBootVersion = 1069;
  static constexpr int kIdPath = 1070;
  static constexpr int kIdAddress = 1071;
  static constexpr int kIdBrowse = 1007;

  // The image: set before the dialog runs, read after OK.
  std::string m_FirmwarePath;

  // Controls to values (`save`) or values to controls.
  void UpdateData(bool save) { m_Edits.Update(save); }
  void accept() override;
  CAccessPoint& Unit() const { return m_Unit; }

 protected:
  CFirmwareImageDlg(CAccessPoint& unit, const char* title, QWidget* parent);
  // A read-only row under `id`.
  QLineEdit* AddField(const char* label, int id);
  // The unit's address, boot version and software version (this under `softwareId`).
  void AddVersionRows(int softwareId);
  // The image row: its field is bound to m_FirmwarePath, its button runs OnBrowse.
  void AddImageRow();
  // An editable row under `id`, bound to `value`.
  QLineEdit* AddEdit(const char* label, int id, std::string* value);
  // OK and Cancel below the form; the dialog takes its size.
  void AddButtons();
  virtual void OnBrowse() = 0;

  CAccessPoint& m_Unit;
  QLineEdit* m_pAddress = nullptr;
  QLineEdit* m_pBoot = nullptr;
  QLineEdit* m_pSoftware = nullptr;
  QLineEdit* m_pPath = nullptr;

 private:
  QVBoxLayout* m_pLayout;
  QFormLayout* m_pForm;
  CBoundEdits m_Edits;
};
