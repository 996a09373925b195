// The detection settings dialog.
#include "foreignap/ForAPSettingsDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "foreignap/ForApOptions.h"
#include "foreignap/ForeignAPDlg.h"
#include "ui/AppMessageBox.h"
#include "views/BaseDlg.h"

namespace {

// Edits a copy of the scan period and option bits, and runs the whitelist commands through the
// parent dialog. The constructor copies the options into members, DoDataExchange moves values
// between members and controls, and Apply writes the members back to the options. Delete, export
// and import do not wait for OK: each puts its outcome into the status text and refreshes the
// controls. The three tables here share one index, so a check box's id, bit and text must stay at
// the same position.
constexpr int kCheckIds[6] = {1012, 1224, 1225, 1226, 1229, 1230};
constexpr uint8_t kCheckBits[6] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
constexpr const char* kCheckTexts[6] = {
    "Units in master mode scan", "Every radio unit scans", "Pop up for foreign APs",
    "Pop up for connected units", "Pop-ups enabled", "Option 0x20",
};
constexpr const char* kFilter = "Whitelist Files (*.xml);;XML Files (*.xml);;AllFiles(*.*) (*)";

}  // namespace

CForAPSettingsDlg::CForAPSettingsDlg(CForApOptions* options, CForeignAPDlg* parent)
    : QDialog(parent), m_pOptions(options), m_pParent(parent) {
  setWindowTitle("Foreign AP Settings");
  m_Period = options->m_ScanPeriod;
  for (int i = 0; i < 6; ++i) m_Checks[i] = (options->m_Options & kCheckBits[i]) != 0 ? 1 : 0;

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Scan period (secs):", this), 0, 0);
  // The spin box takes any number, so that a period out of range meets the range message.
  m_pPeriod = new QSpinBox(this);
  m_pPeriod->setRange(0, 999999);
  CBaseDlg::SetCtrlId(m_pPeriod, 1222);
  grid->addWidget(m_pPeriod, 0, 1);
  for (int i = 0; i < 6; ++i) {
    m_pCheckBoxes[i] = new QCheckBox(kCheckTexts[i], this);
    CBaseDlg::SetCtrlId(m_pCheckBoxes[i], kCheckIds[i]);
    grid->addWidget(m_pCheckBoxes[i], 1 + i, 0, 1, 2);
  }
  m_pStatus = new QLabel(this);
  CBaseDlg::SetCtrlId(m_pStatus, 1235);
  grid->addWidget(m_pStatus, 7, 0, 1, 2);
  struct SButton {
    int id;
    const char* text;
    void (CForAPSettingsDlg::*handler)();
  } buttons[] = {{1231, "Delete all whitelist entries", &CForAPSettingsDlg::OnDeleteAll},
                 {1227, "Export whitelist...", &CForAPSettingsDlg::OnExport},
                 {1221, "Import whitelist...", &CForAPSettingsDlg::OnImport}};
  int row = 8;
  for (const SButton& b : buttons) {
    auto* button = new QPushButton(b.text, this);
    CBaseDlg::SetCtrlId(button, b.id);
    // Without this, Enter in the dialog could press one of these buttons, for example the one that
    // deletes the whitelist.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, b.handler);
    grid->addWidget(button, row++, 0, 1, 2);
  }
  auto* ok = new QPushButton("OK", this);
  CBaseDlg::SetCtrlId(ok, 1223);
  connect(ok, &QPushButton::clicked, this, &CForAPSettingsDlg::accept);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  connect(cancel, &QPushButton::clicked, this, &CForAPSettingsDlg::reject);
  grid->addWidget(ok, row, 0);
  grid->addWidget(cancel, row, 1);

  // The chooser serves both export and import. AnyFile lets the user name a file that does not
  // exist yet, which an export needs.
  m_ChooseFile = [this](const std::string& title, const std::string& start) {
    QFileDialog dialog(this, QString::fromStdString(title), QString::fromStdString(start), kFilter);
    dialog.setDefaultSuffix("xml");
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().front().toStdString();
  };
  DoDataExchange(false);
}

bool CForAPSettingsDlg::DoDataExchange(bool save) {
  if (!save) {
    m_pPeriod->setValue(m_Period);
    for (int i = 0; i < 6; ++i) m_pCheckBoxes[i]->setChecked(m_Checks[i] != 0);
    m_pStatus->setText(QString::fromStdString(m_Status));
    return true;
  }
  // The check boxes are taken before the period is tested, so they are stored even when the method
  // returns false. The period member changes only after the range test, and keeps its last valid
  // value otherwise.
  for (int i = 0; i < 6; ++i) m_Checks[i] = m_pCheckBoxes[i]->isChecked() ? 1 : 0;
  const int period = m_pPeriod->value();
  if (period < kForApMinScanPeriod || period > kForApMaxScanPeriod) {
    AppMessageBox("Please enter an integer between " + std::to_string(kForApMinScanPeriod) + " and " +
                      std::to_string(kForApMaxScanPeriod) + ".",
                  "Foreign AP Settings");
    m_pPeriod->setFocus();
    return false;
  }
  m_Period = period;
  return true;
}

void CForAPSettingsDlg::accept() {
  // A refused period keeps the dialog open, with the focus on the spin box, so the user can
  // correct it.
  if (!DoDataExchange(true)) return;
  QDialog::accept();
}

void CForAPSettingsDlg::Apply() {
  // Accepting the dialog does not touch the options; they take the new values only here.
  m_pOptions->m_ScanPeriod = m_Period;
  for (int i = 0; i < 6; ++i) {
    if (m_Checks[i] != 0) {
      m_pOptions->m_Options |= kCheckBits[i];
    } else {
      // Clearing one bit at a time keeps the bits that have no check box. With options 0x41 and
      // all boxes unchecked, 0x01 is cleared and 0x40 remains.
      m_pOptions->m_Options &= static_cast<uint8_t>(~kCheckBits[i]);
    }
  }
}

void CForAPSettingsDlg::OnDeleteAll() {
  if (!AppAskYesNo("Confirm - Delete all Whitelist entries", "Warning")) return;
  m_Status = m_pParent->DeleteAllWhitelist()
                 ? "Whitelist Deleted!"
                 : "Whitelist deleted, but the whitelist file could not be written: it still holds the old entries";
  DoDataExchange(false);
}

void CForAPSettingsDlg::OnExport() {
  // The refresh at the end writes the members back into the controls, so the user's edits are
  // taken first. Otherwise a changed check box would jump back to its old state.
  DoDataExchange(true);
  const std::string path = m_ChooseFile("Whitelist Export File", m_pParent->ExportImportPath());
  if (path.empty()) return;
  // ExportWhitelist takes no path argument, so the choice is stored before the call. It also
  // becomes the start path of the next file chooser.
  m_pParent->ExportImportPath() = path;
  m_Status = m_pParent->ExportWhitelist() != 0 ? "Failed Whitelist exporting" : "Current Whitelist exported to " + path;
  DoDataExchange(false);
}

void CForAPSettingsDlg::OnImport() {
  DoDataExchange(true);
  const std::string path = m_ChooseFile("Whitelist Import File", m_pParent->ExportImportPath());
  if (path.empty()) return;
  // The question comes before the path is stored, so answering no leaves both the whitelist and
  // the remembered path alone.
  if (!AppAskYesNo("Confirm - Replace current whitelist with Import file - " + path, "Warning")) return;
  m_pParent->ExportImportPath() = path;
  // A file that cannot be read, or is no whitelist, leaves the list and its file as they were, and
  // says why.
  std::string problem;
  // The reason in problem is shown only for a refused import; in the second case the new list is
  // in use although saving it failed.
  switch (m_pParent->ImportWhitelist(problem)) {
    case EWhitelistImport::kImported:
      m_Status = "New Whitelist Imported from " + path;
      break;
    case EWhitelistImport::kImportedNotSaved:
      m_Status = "New Whitelist Imported from " + path + ", but the whitelist file could not be written";
      break;
    case EWhitelistImport::kRefused:
      m_Status = "Failed Whitelist importing from " + path + ": " + problem;
      break;
  }
  DoDataExchange(false);
}
