// The device record dialog's controls, checks and record file.
#include "prodtest/ProdDeviceDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "prodtest/ProdDeviceEntry.h"
#include "prodtest/ProdHistory.h"
#include "prodtest/ProdRecord.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/FolderPicker.h"

namespace {

// Shares its index with kFlagBoxIds, kFlagBits, m_FlagBoxes and m_Flags, so a change of order must
// be made in all of them. "Radio replaced" is index 5: control 1018, bit 0x0400.
constexpr const char* kFlagBoxTexts[CProdDeviceDlg::kFlagBoxCount] = {
    "Cable A replaced", "Cable B replaced", "Cable C replaced", "Cables relooped", "RF absorber changed",
    "Radio replaced"};

constexpr int kProductCount = static_cast<int>(std::size(kProdProducts));

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
void SetText(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }

// The object name is "ctl" and the control id, such as "ctl1170" for the MAC, so a control can be
// found by its number.
QLineEdit* AddEdit(QGridLayout* grid, int row, const char* label, int id, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString("ctl%1").arg(id));
  grid->addWidget(new QLabel(label, parent), row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

}  // namespace

// Options are taken from the caller, else from the application, else from a default set that
// m_OwnOptions keeps alive as long as the dialog. Whichever it is, m_pOptions is set before the
// prefix and the folder are read from it.
CProdDeviceDlg::CProdDeviceDlg(CAccessPoint* unit, QWidget* parent, CAppOptions* options) : QDialog(parent) {
  if (options == nullptr) {
    if (CApp* app = CApp::Instance()) options = &app->Options();
  }
  if (options == nullptr) {
    m_OwnOptions = std::make_unique<CAppOptions>();
    options = m_OwnOptions.get();
  }
  m_pOptions = options;
  // m_Prefix must hold a usable prefix before ParseMac runs, so a setting that cannot be read is
  // logged and replaced by the default.
  if (!ParseMacPrefix(m_pOptions->m_ProdMacPrefix, m_Prefix)) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "The MAC prefix setting \"%s\" is not three hex pairs; %s is used.\n",
               m_pOptions->m_ProdMacPrefix.c_str(), kDefaultMacPrefix);
    ParseMacPrefix(kDefaultMacPrefix, m_Prefix);
  }
  // An empty record folder setting means the default folder, as everywhere records are kept.
  m_Folder = ProdRecordFolder(m_pOptions->m_RecordDir);
  // Without a radio that has a first interface the MAC field starts empty and the operator types
  // it.
  if (CHost::IsRadio(unit)) {
    if (const CHostIntf* first = unit->GetFirstInterface()) {
      std::array<uint8_t, 6> mac{};
      std::copy(first->GetMac().Bytes(), first->GetMac().Bytes() + 6, mac.begin());
      m_MacText = ProdColonMac(mac);
    }
  }

  setWindowTitle("Production Device Record");
  auto* grid = new QGridLayout;
  m_MacEdit = AddEdit(grid, 0, "MAC address", kIdMac, this);
  m_CpuEdit = AddEdit(grid, 1, "CPU serial number", kIdCpuSerial, this);
  m_RadioEdit = AddEdit(grid, 2, "Radio serial number", kIdRadioSerial, this);
  m_AssemblyEdit = AddEdit(grid, 3, "Assembly revision", kIdAssemblyRev, this);
  m_ProductCombo = new QComboBox(this);
  m_ProductCombo->setObjectName(QString("ctl%1").arg(kIdProduct));
  grid->addWidget(new QLabel("Product number", this), 4, 0);
  grid->addWidget(m_ProductCombo, 4, 1);

  auto* rework = new QGroupBox(this);
  auto* reworkLayout = new QGridLayout(rework);
  m_ReworkedBox = new QCheckBox("Reworked unit", rework);
  m_ReworkedBox->setObjectName(QString("ctl%1").arg(kIdReworked));
  reworkLayout->addWidget(m_ReworkedBox, 0, 0, 1, 2);
  m_ReworkLabel = new QLabel("Rework done:", rework);
  m_ReworkLabel->setObjectName(QString("ctl%1").arg(kIdReworkLabel));
  reworkLayout->addWidget(m_ReworkLabel, 1, 0, 1, 2);
  for (int i = 0; i < kFlagBoxCount; ++i) {
    auto* box = new QCheckBox(kFlagBoxTexts[i], rework);
    box->setObjectName(QString("ctl%1").arg(kFlagBoxIds[static_cast<size_t>(i)]));
    // Two boxes per row from row 2 on: box 5 lands in row 4, column 1, just above the notes label
    // in row 5. More than six boxes would run into the notes.
    reworkLayout->addWidget(box, 2 + i / 2, i % 2);
    m_FlagBoxes[static_cast<size_t>(i)] = box;
  }
  m_NotesLabel = new QLabel("Rework notes", rework);
  m_NotesLabel->setObjectName(QString("ctl%1").arg(kIdReworkNotesLabel));
  m_NotesEdit = new QLineEdit(rework);
  m_NotesEdit->setObjectName(QString("ctl%1").arg(kIdReworkNotes));
  reworkLayout->addWidget(m_NotesLabel, 5, 0, 1, 2);
  reworkLayout->addWidget(m_NotesEdit, 6, 0, 1, 2);

  auto* folderRow = new QHBoxLayout;
  m_FolderEdit = new QLineEdit(this);
  m_FolderEdit->setObjectName(QString("ctl%1").arg(kIdRecordFolder));
  auto* browse = new QPushButton("Browse...", this);
  browse->setObjectName(QString("ctl%1").arg(kIdBrowse));
  browse->setAutoDefault(false);
  folderRow->addWidget(new QLabel("Record folder", this));
  folderRow->addWidget(m_FolderEdit, 1);
  folderRow->addWidget(browse);

  m_HistoryButton = new QPushButton("History...", this);
  m_HistoryButton->setObjectName(QString("ctl%1").arg(kIdHistory));
  // Keeps Enter for OK, the default button; the Browse button is treated the same way.
  m_HistoryButton->setAutoDefault(false);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName(QString("ctl%1").arg(kIdOk));
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_HistoryButton);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(rework);
  top->addLayout(folderRow);
  top->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
  connect(m_HistoryButton, &QPushButton::clicked, this, [this] { OnHistory(); });
  // Uses clicked, which Qt sends only for the user's action. UpdateData sets the box from code,
  // and a toggled signal would call OnReworkClicked again from there.
  connect(m_ReworkedBox, &QCheckBox::clicked, this, [this] { OnReworkClicked(); });

  // This function and the next are defaults that can be replaced once the dialog is built.
  m_PickFolder = [this](const std::string& initial) {
    return PickFolder(this, "Select the production record folder", initial);
  };
  m_OpenHistory = [this](const std::array<uint8_t, 6>& mac, const std::string& folder) {
    CProdHistory history(mac, folder, this);
    history.DoModal();
  };
}

// Defined here, where CAppOptions is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CProdDeviceDlg::~CProdDeviceDlg() = default;

// Runs its work once, since a second pass would add the products to the list again. The products
// go in before UpdateData, because an index can only be selected in a filled list.
bool CProdDeviceDlg::OnInitDialog() {
  if (m_bInitialized) return true;
  m_bInitialized = true;
  for (const char* product : kProdProducts) m_ProductCombo->addItem(product);
  UpdateData(false);
  EnableReworkControls(m_bReworked);
  return true;
}

int CProdDeviceDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// Moves all the fields at once, so a method that changes one member first takes the controls in
// and then shows them again; otherwise text typed since the last call would be lost. m_Mac and
// m_ProductNum are not part of it: ParseMac sets the one, OnOK and LoadLatestRecord the other.
void CProdDeviceDlg::UpdateData(bool save) {
  if (save) {
    m_CpuSerial = Text(m_CpuEdit);
    m_MacText = Text(m_MacEdit);
    m_RadioSerial = Text(m_RadioEdit);
    m_AssemblyRev = Text(m_AssemblyEdit);
    // The index is -1 when nothing is selected, which OnOK turns down.
    m_ProductIndex = m_ProductCombo->currentIndex();
    m_bReworked = m_ReworkedBox->isChecked();
    for (size_t i = 0; i < m_FlagBoxes.size(); ++i) m_Flags[i] = m_FlagBoxes[i]->isChecked();
    m_ReworkNotes = Text(m_NotesEdit);
    m_Folder = Text(m_FolderEdit);
    return;
  }
  SetText(m_CpuEdit, m_CpuSerial);
  SetText(m_MacEdit, m_MacText);
  SetText(m_RadioEdit, m_RadioSerial);
  SetText(m_AssemblyEdit, m_AssemblyRev);
  m_ProductCombo->setCurrentIndex(m_ProductIndex);
  m_ReworkedBox->setChecked(m_bReworked);
  for (size_t i = 0; i < m_FlagBoxes.size(); ++i) m_FlagBoxes[i]->setChecked(m_Flags[i]);
  SetText(m_NotesEdit, m_ReworkNotes);
  SetText(m_FolderEdit, m_Folder);
}

// Works on m_MacText, not on the control, so UpdateData(true) must come first if the operator may
// have typed.
bool CProdDeviceDlg::ParseMac() { return ParseDeviceMac(m_MacText, m_Prefix, m_Mac); }

// Ticks count only while the unit is marked as reworked. With cable A and the radio replaced the
// result is kReworked together with 0x1000 and 0x0400; with no tick it is kReworked alone, which
// OnOK tests for.
uint16_t CProdDeviceDlg::GetReworkFlags() const {
  if (!m_bReworked) return 0;
  uint16_t flags = kReworked;
  for (size_t i = 0; i < m_Flags.size(); ++i) {
    if (m_Flags[i]) flags |= kFlagBits[i];
  }
  return flags;
}

// Ticks are only greyed out, not cleared, when the unit is no longer reworked; GetReworkFlags
// ignores them then.
void CProdDeviceDlg::EnableReworkControls(bool reworked) {
  m_NotesEdit->setEnabled(reworked);
  for (QCheckBox* box : m_FlagBoxes) box->setEnabled(reworked);
  m_ReworkLabel->setEnabled(reworked);
  m_NotesLabel->setEnabled(reworked);
  // The MAC names the record that was loaded; it stays as it is while the unit counts as reworked.
  m_MacEdit->setEnabled(!reworked);
}

void CProdDeviceDlg::OnReworkClicked() {
  UpdateData(true);
  // The MAC is needed to find the unit's earlier record, so the mark is refused without a valid
  // one. The UpdateData at the end then takes the tick out of the box again.
  if (m_bReworked && !ParseMac()) {
    AppMessageBox("you must first enter valid Mac Address!!", "");
    m_bReworked = false;
  } else {
    EnableReworkControls(m_bReworked);
    if (m_bReworked) LoadLatestRecord();
  }
  UpdateData(false);
}

// Needs m_Mac from a successful ParseMac and m_Folder from the controls. It changes only members;
// the caller shows them.
void CProdDeviceDlg::LoadLatestRecord() {
  CProdRecord latest;
  latest.FindLatestRecord(m_Mac, m_Folder);
  std::string message;
  // When no record can be read the entries stay as typed and the unit stays marked as reworked, so
  // the operator can fill in the rest by hand.
  if (latest.ReadRecord(message) != 0) {
    AppMessageBox("Error loading Production Test Record for Device Under Test\n File - " + ProdDottedMac(m_Mac) +
                      "_Production_Test_Record_XXX.csv\n Directory - " + m_Folder,
                  "Error", EBoxIcon::kError);
    return;
  }
  const ProdDeviceRecord& record = latest.GetDeviceRecord();
  // Serial numbers the operator has already typed win over the record's, while the assembly
  // revision and the product are always taken from the record.
  if (m_CpuSerial.empty()) m_CpuSerial = record.cpuSerial;
  if (m_RadioSerial.empty()) m_RadioSerial = record.radioSerial;
  m_AssemblyRev = record.assemblyRev;
  m_ProductNum = record.productNum;
  for (int i = 0; i < kProductCount; ++i) {
    // A product number that is not in the list leaves the present selection as it was.
    if (record.productNum == kProdProducts[i]) m_ProductIndex = i;
  }
  // The earlier record's rework is not carried over: ticks and notes start empty, to describe the
  // rework done this time.
  m_Flags.fill(false);
  m_ReworkNotes.clear();
}

// Each failed check returns with the dialog still open and before the folder setting or a file is
// touched. ParseMac has to succeed before m_Mac is used for the file name and the record.
void CProdDeviceDlg::OnOK() {
  UpdateData(true);
  if (m_ProductIndex < 0 || m_ProductIndex >= kProductCount) {
    AppMessageBox("Product Number must be selected before continuing!!", "");
    return;
  }
  if (m_CpuSerial.empty() || m_RadioSerial.empty() || m_MacText.empty()) {
    AppMessageBox(" All Three of CPU, Radio and MAC must be filled in for a complete record", "");
    return;
  }
  if (!ParseMac()) {
    AppMessageBox(" Invalid Mac address ", "");
    return;
  }
  const uint16_t flags = GetReworkFlags();
  // Flags equal to kReworked mean that no box is ticked; a note alone is then enough to describe
  // the rework.
  if (m_bReworked && flags == kReworked && m_ReworkNotes.empty()) {
    AppMessageBox("If this is a reworked unit you must select/describe the rework!", "");
    return;
  }
  // The record is a comma-separated file, so a comma or a line break inside a field would shift
  // what follows it. The MAC and the product number need no check, as both are written from parsed
  // or listed values.
  for (const std::string* field : {&m_CpuSerial, &m_RadioSerial, &m_AssemblyRev, &m_ReworkNotes}) {
    if (!IsRecordFieldText(*field)) {
      AppMessageBox("A record field cannot hold a comma or a line break:\n" + *field, "");
      return;
    }
  }
  // Replaces what was typed with the colon form of the parsed MAC, which the later UpdateData also
  // shows.
  m_MacText = ProdColonMac(m_Mac);
  m_ProductNum = kProdProducts[m_ProductIndex];
  m_pOptions->m_RecordDir = m_Folder;
  // A reworked unit passes on the last run number of its latest record; for other units no record
  // is looked up and 0 goes in.
  int lastRun = 0;
  if (m_bReworked) {
    CProdRecord latest;
    latest.FindLatestRecord(m_Mac, m_Folder);
    lastRun = latest.GetLastRun();
  }
  const std::string name = ProdDeviceRecordName(ProdDottedMac(m_Mac), DeviceRecordRun(m_bReworked, lastRun));
  UpdateData(false);
  // The dialog closes only once the file is written; after a failure it stays open with the
  // entries intact, so another folder can be tried.
  if (WriteDeviceRecord(m_Folder, name)) done(QDialog::Accepted);
}

void CProdDeviceDlg::OnCancel() { done(QDialog::Rejected); }

void CProdDeviceDlg::OnBrowseFolder() {
  // Takes in what was typed in the other fields, since showing the new folder below rewrites every
  // control.
  UpdateData(true);
  const std::string chosen = m_PickFolder ? m_PickFolder(m_Folder) : std::string();
  if (chosen.empty()) return;
  m_Folder = chosen;
  // The setting changes at once, so a browsed folder stays chosen even if the dialog is then
  // cancelled; a typed folder reaches the setting only through OnOK.
  m_pOptions->m_RecordDir = chosen;
  UpdateData(false);
}

void CProdDeviceDlg::OnHistory() {
  UpdateData(true);
  ParseMac();
  // Uses the folder as it stands in the control, whether or not it has been stored in the options
  // yet.
  if (m_OpenHistory) m_OpenHistory(m_Mac, m_Folder);
}

// Builds the record from the members alone, so OnOK must have set m_Mac and m_ProductNum first.
// The error box is installed before the write so that a failure can be shown to the operator; the
// result tells OnOK whether to close.
bool CProdDeviceDlg::WriteDeviceRecord(const std::string& folder, const std::string& name) {
  CProdRecord record;
  record.SetWriteErrorBox([](const std::string& text) { AppMessageBox(text, "Write Error"); });
  record.SetMac(m_Mac);
  record.SetCpuSerial(m_CpuSerial);
  record.SetRadioSerial(m_RadioSerial);
  record.SetAssemblyRev(m_AssemblyRev);
  record.SetProductNum(m_ProductNum);
  record.SetReworkFlags(GetReworkFlags());
  record.SetReworkNotes(m_ReworkNotes);
  return record.WriteDeviceRecordCsv(folder, name);
}
