#include "operations/UpdCfgMulti.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/FirmwarePaths.h"
#include "operations/TransferEngine.h"
#include "operations/TransferHost.h"
#include "operations/TransferProgressDlg.h"
#include "operations/UpdCfgDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "views/ListShares.h"

namespace {

// The window's title, and the tool named when another transfer holds a unit.
constexpr char kToolName[] = "Update Configuration of Units";

constexpr const char* kDhcpQuestion = "    Are these Units all using DHCP?";
constexpr const char* kDhcpCaption = "DHCP Check";
constexpr const char* kSomeFailed = "Configuration Update Completed with one or more errors, Please Check log for details";
// Column widths in 30ths of the list's width.
constexpr int kColumnWidths[CUpdCfgMulti::kColumns] = {3, 3, 2, 4, 2, 4, 2, 3, 5, 2};
constexpr int kShareTotal = 30;
constexpr const char* kColumnNames[CUpdCfgMulti::kColumns] = {"AP Name", "IP",   "UseDHCP", "MAC",     "Mode",
                                                              "Parent",  "Hops", "Product", "Version", "Channel"};

QString Name(int id) { return QString("ctl%1").arg(id); }

std::string Format3(const char* format, const std::string& a, const std::string& b, const std::string& c) {
  char text[512];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
  return text;
}

}  // namespace

CUpdCfgMulti::CUpdCfgMulti(const std::vector<CAccessPoint*>& units, QWidget* parent)
    : QDialog(parent), m_rows(BuildUpdateRows(units)) {
  setWindowTitle(kToolName);
  auto* grid = new QGridLayout;
  const auto edit = [&](int row, const char* label, int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(Name(id));
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  const auto check = [&](const char* text, int id) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(Name(id));
    return c;
  };
  const auto button = [&](const char* text, int id) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(Name(id));
    b->setAutoDefault(false);
    return b;
  };
  edit(0, "Config image", kIdConfigFile);
  grid->addWidget(button("...", kIdBrowseConfig), 0, 2);
  edit(1, "Config mode", kIdModeText)->setReadOnly(true);
  grid->addWidget(check("Include firmware", kIdIncludeFirmware), 2, 1);
  edit(3, "Firmware image", kIdFirmwareFile);
  grid->addWidget(button("...", kIdBrowseFirmware), 3, 2);
  edit(4, "Password", kIdPassword)->setEchoMode(QLineEdit::Password);
  grid->addWidget(check("Maintain channel", kIdMaintainChannel), 5, 1);
  grid->addWidget(check("Learn name number", kIdLearnNameNumber), 6, 1);
  grid->addWidget(check("Set user defaults", kIdSetUserDefaults), 7, 1);
  grid->addWidget(check("Defaults changed", kIdDefaultsChanged), 8, 1);
  grid->addWidget(check("Save only", kIdSaveOnly), 9, 1);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(Name(kIdList));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setColumnCount(kColumns);
  QStringList headers;
  for (const char* header : kColumnNames) headers << header;
  m_list->setHeaderLabels(headers);

  auto* rowButtons = new QHBoxLayout;
  rowButtons->addWidget(button("Move Up", kIdMoveUp));
  rowButtons->addWidget(button("Move Down", kIdMoveDown));
  rowButtons->addWidget(button("Edit", kIdEdit));
  rowButtons->addWidget(button("Remove", kIdRemove));
  rowButtons->addStretch();
  rowButtons->addWidget(button("Start", kIdStart));
  auto* cancelTransfer = button("Cancel", kIdCancelTransfer);
  cancelTransfer->setToolTip("Ends the transfer to the current unit; the run goes on with the next unit.");
  cancelTransfer->setEnabled(false);
  rowButtons->addWidget(cancelTransfer);
  rowButtons->addWidget(button("Close", kIdClose));
  m_progress = new QLabel(this);
  m_progress->setObjectName("progress");
  m_bar = new QProgressBar(this);
  m_bar->setObjectName("bytes");
  m_bar->setRange(0, 1);
  m_bar->setValue(0);
  m_bar->setFormat("");
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(m_progress, 1);
  progressRow->addWidget(m_bar);

  m_log = new QPlainTextEdit(this);
  m_log->setObjectName(Name(kIdLog));
  m_log->setReadOnly(true);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(m_list);
  top->addLayout(rowButtons);
  top->addLayout(progressRow);
  top->addWidget(m_log);
  resize(900, 600);
  WidenForAddressColumns(*this, *m_list, kColumnWidths[kUpdateRowMacColumn], kColumnWidths[kUpdateRowIpColumn],
                         kShareTotal);

  connect(Button(kIdBrowseConfig), &QPushButton::clicked, this, [this] { OnBrowseConfig(); });
  connect(Button(kIdBrowseFirmware), &QPushButton::clicked, this, [this] { OnBrowseFirmware(); });
  connect(Check(kIdIncludeFirmware), &QCheckBox::clicked, this, [this] { OnIncludeFirmware(); });
  connect(Check(kIdSetUserDefaults), &QCheckBox::clicked, this, [this] { OnSetUserDefaults(); });
  connect(Button(kIdMoveUp), &QPushButton::clicked, this, [this] { OnMoveUp(); });
  connect(Button(kIdMoveDown), &QPushButton::clicked, this, [this] { OnMoveDown(); });
  connect(Button(kIdEdit), &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(Button(kIdRemove), &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(Button(kIdStart), &QPushButton::clicked, this, [this] { OnStart(); });
  connect(Button(kIdCancelTransfer), &QPushButton::clicked, this, [this] { OnCancelTransfer(); });
  connect(Button(kIdClose), &QPushButton::clicked, this, [this] { reject(); });
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  RegisterOpenDialog(units.size() == 1 ? units : std::vector<CAccessPoint*>(), this);
}

CUpdCfgMulti::~CUpdCfgMulti() {
  UnregisterOpenDialog(this);
  if (m_control) m_control->Cancel();
}

QLineEdit* CUpdCfgMulti::Edit(int id) const { return findChild<QLineEdit*>(Name(id)); }
QCheckBox* CUpdCfgMulti::Check(int id) const { return findChild<QCheckBox*>(Name(id)); }
QPushButton* CUpdCfgMulti::Button(int id) const { return findChild<QPushButton*>(Name(id)); }

int CUpdCfgMulti::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CUpdCfgMulti::SelectRow(int row) {
  QTreeWidgetItem* item = m_list->topLevelItem(row);
  if (item == nullptr) return;
  m_list->setCurrentItem(item);
  item->setSelected(true);
  m_list->scrollToItem(item);
}

void CUpdCfgMulti::SizeColumns() {
  const int w = m_list->viewport()->width() / kShareTotal;
  for (int column = 0; column < kColumns; ++column) m_list->setColumnWidth(column, kColumnWidths[column] * w);
  m_columnsSized = true;
}

void CUpdCfgMulti::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The shares need the list's laid-out width, which it has once the window is shown.
  if (!m_columnsSized) SizeColumns();
}

void CUpdCfgMulti::OnInitDialog() {
  if (isVisible()) SizeColumns();
  bool ask = false;
  for (const UpdateUnitRow& row : m_rows) {
    const CAccessPoint* unit = row.m_Unit.Get();
    ask = ask || (unit != nullptr && NeedsDhcpQuestion(*unit));
  }
  if (ask) {
    const bool dhcp = AppAskYesNo(kDhcpQuestion, kDhcpCaption);
    for (UpdateUnitRow& row : m_rows) row.m_UseDhcp = dhcp;
  }
  Edit(kIdFirmwareFile)->setEnabled(false);
  Button(kIdBrowseFirmware)->setEnabled(false);
  Check(kIdDefaultsChanged)->setEnabled(m_values.m_SetUserDefaults);
  Check(kIdSaveOnly)->setEnabled(m_values.m_SetUserDefaults);
  FillList();
}

void CUpdCfgMulti::FillRow(int index) {
  QTreeWidgetItem* item = m_list->topLevelItem(index);
  const UpdateUnitRow& row = m_rows[static_cast<size_t>(index)];
  const CAccessPoint* live = row.m_Unit.Get();
  if (live == nullptr) {
    // The unit is gone: its row keeps what the technician gave it.
    item->setText(0, QString::fromStdString(row.m_Name));
    item->setText(1, QString::fromStdString(row.m_IpAddress));
    item->setText(2, row.m_UseDhcp ? "Yes" : "No");
    return;
  }
  const CAccessPoint& unit = *live;
  const CHostIntf* first = unit.GetFirstInterface();
  item->setText(0, QString::fromStdString(row.m_Name));
  item->setText(1, QString::fromStdString(row.m_IpAddress));
  item->setText(2, row.m_UseDhcp ? "Yes" : "No");
  item->setText(3, first != nullptr ? QString::fromStdString(FormatMac(first->GetMac().Bytes())) : QString());
  item->setText(4, QString::fromStdString(unit.GetModeText()));
  item->setText(5, unit.IsLinked() && !unit.IsFirstHop() ? QString::fromStdString(FormatMac(unit.m_masterMac.Bytes()))
                                                         : QString());
  item->setText(6, unit.m_mode == 1 && !unit.GetHopDisplayFlag() ? QString() : QString::number(row.m_Hops));
  item->setText(7, QString::fromStdString(unit.m_product));
  item->setText(8, QString::fromStdString(unit.GetSoftwareText()));
  item->setText(9, QString::number(unit.m_channel));
}

void CUpdCfgMulti::FillList() {
  const QSignalBlocker quiet(m_list);
  m_list->clear();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    m_list->addTopLevelItem(new QTreeWidgetItem);
    FillRow(static_cast<int>(i));
  }
}

void CUpdCfgMulti::TakeControls() {
  m_values.m_ConfigFile = Edit(kIdConfigFile)->text().trimmed().toStdString();
  m_values.m_FirmwareFile = Edit(kIdFirmwareFile)->text().trimmed().toStdString();
  m_values.m_Password = Edit(kIdPassword)->text().toStdString();
  m_values.m_IncludeFirmware = Check(kIdIncludeFirmware)->isChecked();
  m_values.m_MaintainChannel = Check(kIdMaintainChannel)->isChecked();
  m_values.m_SetUserDefaults = Check(kIdSetUserDefaults)->isChecked();
  m_values.m_DefaultsChanged = Check(kIdDefaultsChanged)->isChecked();
  m_values.m_LearnNameNumber = Check(kIdLearnNameNumber)->isChecked();
  m_values.m_SaveOnly = Check(kIdSaveOnly)->isChecked();
}

void CUpdCfgMulti::PutControls() {
  Edit(kIdConfigFile)->setText(QString::fromStdString(m_values.m_ConfigFile));
  Edit(kIdFirmwareFile)->setText(QString::fromStdString(m_values.m_FirmwareFile));
  Edit(kIdPassword)->setText(QString::fromStdString(m_values.m_Password));
  Edit(kIdModeText)->setText(QString::fromStdString(m_modeText));
  Check(kIdIncludeFirmware)->setChecked(m_values.m_IncludeFirmware);
  Check(kIdMaintainChannel)->setChecked(m_values.m_MaintainChannel);
  Check(kIdSetUserDefaults)->setChecked(m_values.m_SetUserDefaults);
  Check(kIdDefaultsChanged)->setChecked(m_values.m_DefaultsChanged);
  Check(kIdLearnNameNumber)->setChecked(m_values.m_LearnNameNumber);
  Check(kIdSaveOnly)->setChecked(m_values.m_SaveOnly);
}

void CUpdCfgMulti::OnBrowseConfig() {
  TakeControls();
  std::string path = m_values.m_ConfigFile;
  if (ChooseImageFile(this, "Config Image File", path)) {
    m_values.m_ConfigFile = path;
    if (!path.empty()) {
      m_configMode = CheckConfigImage(path);
      m_modeText = ModeToText(m_configMode);
    }
  }
  PutControls();
}

void CUpdCfgMulti::OnBrowseFirmware() {
  TakeControls();
  std::string path = m_values.m_FirmwareFile;
  if (ChooseImageFile(this, "Firmware Image File", path)) m_values.m_FirmwareFile = path;
  PutControls();
}

void CUpdCfgMulti::OnIncludeFirmware() {
  TakeControls();
  if (!m_values.m_IncludeFirmware) {
    m_values.m_FirmwareFile.clear();
    Edit(kIdFirmwareFile)->clear();
  }
  Edit(kIdFirmwareFile)->setEnabled(m_values.m_IncludeFirmware);
  Button(kIdBrowseFirmware)->setEnabled(m_values.m_IncludeFirmware);
}

void CUpdCfgMulti::OnSetUserDefaults() {
  TakeControls();
  Check(kIdDefaultsChanged)->setEnabled(m_values.m_SetUserDefaults);
  Check(kIdSaveOnly)->setEnabled(m_values.m_SetUserDefaults);
}

void CUpdCfgMulti::OnMoveUp() {
  const int s = SelectedRow();
  if (s <= 0) return;
  std::swap(m_rows[static_cast<size_t>(s)], m_rows[static_cast<size_t>(s - 1)]);
  FillList();
  SelectRow(s - 1);
  m_list->setFocus();
}

void CUpdCfgMulti::OnMoveDown() {
  const int s = SelectedRow();
  if (s < 0 || s + 1 >= static_cast<int>(m_rows.size())) return;
  std::swap(m_rows[static_cast<size_t>(s)], m_rows[static_cast<size_t>(s + 1)]);
  FillList();
  SelectRow(s + 1);
  m_list->setFocus();
}

void CUpdCfgMulti::OnRemove() {
  const int s = SelectedRow();
  if (s < 0) return;
  m_rows.erase(m_rows.begin() + s);
  FillList();
  m_list->setFocus();
}

void CUpdCfgMulti::OnEdit() {
  const int s = SelectedRow();
  if (s < 0) return;
  UpdateUnitRow& row = m_rows[static_cast<size_t>(s)];
  CUpdCfgModDlg dialog(row, this);
  dialog.SetOtherRows(RowAddressHolders(m_rows, s));
  dialog.OnInitDialog();
  const int result = m_runModDlg ? m_runModDlg(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return;
  row.m_IpAddress = dialog.IpAddress();
  row.m_UseDhcp = dialog.UseDhcp();
  row.m_Name = dialog.Name();
  FillRow(s);
  AppendLog(Format3("Updating AP name %s IP %s DHCP %s", row.m_Name, row.m_IpAddress, row.m_UseDhcp ? "yes" : "no"));
}

void CUpdCfgMulti::OnSelectionChanged() {
  const int s = SelectedRow();
  if (s < 0) return;
  Button(kIdMoveUp)->setEnabled(s != 0);
  Button(kIdMoveDown)->setEnabled(s + 1 < static_cast<int>(m_rows.size()));
}

std::string CUpdCfgMulti::LogText() const { return m_log->toPlainText().toStdString(); }

void CUpdCfgMulti::AppendLog(const std::string& line) {
  QTextCursor cursor = m_log->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QString::fromStdString(line) + "\n");
  m_log->setTextCursor(cursor);
}

bool CUpdCfgMulti::event(QEvent* event) {
  if (event->type() == kTransferStatusEvent) {
    AppendLog(static_cast<CTransferStatusEvent*>(event)->Text());
    return true;
  }
  if (event->type() == kTransferProgressEvent) {
    const auto* progress = static_cast<CTransferProgressEvent*>(event);
    const uint64_t total = progress->Total();
    const uint64_t sent = progress->Sent();
    if (total > 0) {
      m_bar->setRange(0, static_cast<int>((total + 1023) / 1024));
      m_bar->setValue(static_cast<int>(std::min(sent, total) / 1024));
    }
    m_bar->setFormat(QString::fromStdString(FormatTransferBytes(sent, total)));
    const char* step = sent == 0                      ? "connecting..."
                       : total > 0 && sent >= total ? "waiting for the unit to confirm"
                                                    : "sending the image";
    m_progress->setText(QString::fromStdString(m_rowLabel + ": " + step));
    return true;
  }
  return QDialog::event(event);
}

void CUpdCfgMulti::SetRunning(bool running) {
  m_running = running;
  Button(kIdStart)->setEnabled(!running);
  Button(kIdCancelTransfer)->setEnabled(running);
  for (int id : {kIdMoveUp, kIdMoveDown, kIdEdit, kIdRemove, kIdBrowseConfig, kIdBrowseFirmware}) {
    Button(id)->setEnabled(!running && (id != kIdBrowseFirmware || m_values.m_IncludeFirmware));
  }
  if (!running) {
    m_progress->clear();
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->setFormat("");
  }
}

void CUpdCfgMulti::OnStart() {
  if (m_running) return;
  TakeControls();
  // The file that is sent is the one checked, and the mode warning follows it. Without a file the
  // run still goes: each transfer reports that no configuration image was given.
  uint32_t mode = 0;
  if (const std::string problem =
          m_values.m_ConfigFile.empty() ? std::string() : ConfigImageProblem(m_values.m_ConfigFile, mode);
      !problem.empty()) {
    AppendLog(problem);
    AppMessageBox(problem, kProgramTitle);
    return;
  }
  m_configMode = mode;
  m_modeText = ModeToText(mode);
  Edit(kIdModeText)->setText(QString::fromStdString(m_modeText));
  // Firmware that goes with the configuration is the image Update Firmware would take; an empty path
  // goes to the transfers, which tell why nothing could be built, and without a configuration no
  // firmware goes.
  if (!m_values.m_ConfigFile.empty() && m_values.m_IncludeFirmware && !m_values.m_FirmwareFile.empty()) {
    if (const std::string problem = FirmwareImageProblem(m_values.m_FirmwareFile); !problem.empty()) {
      AppendLog(problem);
      AppMessageBox(problem, kProgramTitle);
      return;
    }
  }
  // What speaks against a row's address is asked about once; a row that cannot go is skipped at its
  // turn with its reasons, and the others run.
  UpdateRowQuestion question = UpdateRowWarnings(m_rows, m_values);
  AddressReport rows;
  rows.warnings = question.warnings;
  if (!ConfirmAddressReport(rows)) {
    AppendLog("Configuration Updates aborted by User!\n");
    return;
  }
  AppendLog("Starting to update configuration on devices");
  const CAccessPoint* first = m_rows.empty() ? nullptr : m_rows.front().m_Unit.Get();
  if (first != nullptr && m_configMode != 0 && m_configMode != first->m_mode) {
    const std::string modeText = ModeToText(m_configMode);
    const std::string unitMode = first->GetModeText();
    AppendLog(Format3("The netmode (%s) in the config file selected (%s) does not match with the devices' "
                      "currrent setting (%s).",
                      modeText, m_values.m_ConfigFile, unitMode));
    if (!AppAskOkCancel(Format3("The netmode (%s) in the config file selected (%s) does not match with the "
                                "devices' currrent setting (%s). Please confirm that would like to continue and "
                                "change the operating mode!",
                                modeText, m_values.m_ConfigFile, unitMode),
                        "Warning")) {
      AppendLog("Configuration Updates aborted by User!\n");
      m_lastSuccesses = 0;
      return;
    }
    AppendLog("User Selected to continue with the updates!");
  }
  // The image files of the transfers are built under full paths in private temporary folders: the
  // process's working folder stays where it is.
  SetRunning(true);
  m_run.Start(m_rows, m_values, this, [this](const std::string& line) { AppendLog(line); });
  m_run.AskedAtStart(std::move(question.holders));
  StartNextRow();
}

void CUpdCfgMulti::StartNextRow() {
  ConfigTransferRequest request;
  TransferUnitFacts facts;
  if (m_closeWhenEnded || !m_run.Next(request, facts)) {
    EndRun();
    return;
  }
  std::string refusal;
  const UnitClaimPtr claim = ClaimUnitTransfer(facts.m_Mac, facts.m_Name, kToolName, refusal);
  if (!claim) {
    // Another tool's transfer holds the unit: the row fails with the reason, the run goes on.
    AppendLog(refusal);
    m_run.Finish(0, false);
    StartNextRow();
    return;
  }
  m_control = NewTransferControl(this);
  m_rowLabel = facts.m_Name + " (" + facts.m_Address + ")";
  m_progress->setText(QString::fromStdString(m_rowLabel + ": building the image..."));
  m_bar->setRange(0, 0);
  m_bar->setFormat("");
  const ConfigTransferWork transfer =
      m_transfer ? m_transfer
                 : ConfigTransferWork([](const ConfigTransferRequest& r, const TransferUnitFacts& unit,
                                         const TransferControlPtr& control, std::string& text) {
                     return TransferConfiguration(r, unit, text, control);
                   });
  const TransferControlPtr control = m_control;
  RunTransferTask(
      this, claim,
      [transfer, request, facts, control] {
        std::string text;
        const int result = transfer(request, facts, control, text);
        control->MarkEnded();
        return result;
      },
      [this, control](int result) {
        if (control != m_control) return;
        m_control.reset();
        m_run.Finish(result, control->IsCancelled());
        PutControls();
        StartNextRow();
      });
}

void CUpdCfgMulti::EndRun() {
  const bool closing = m_closeWhenEnded;
  m_closeWhenEnded = false;
  const int successes = m_run.Successes();
  const int rows = m_run.Rows();
  m_lastSuccesses = successes;
  SetRunning(false);
  if (closing) {
    AppendLog("Configuration Updates cancelled by the user.");
    QDialog::reject();
    return;
  }
  const std::string summary = ConfigUpdateSummary(successes, rows);
  AppendLog(summary);
  if (successes == rows) {
    AppMessageBox(summary, "Success", EBoxIcon::kInformation);
  } else {
    AppMessageBox(kSomeFailed, "Error", EBoxIcon::kError);
  }
}

void CUpdCfgMulti::OnCancelTransfer() {
  if (m_control) m_control->Cancel();
}

void CUpdCfgMulti::reject() {
  if (MayCloseRunWindow(m_running, m_closeWhenEnded, m_control,
                        "A configuration run is in progress. Cancel it and close the window?")) {
    QDialog::reject();
  }
}

void CUpdCfgMulti::OnUnitsRemoved() {
  // Nothing more goes out for units the program no longer knows; what runs ends now.
  if (m_running) m_closeWhenEnded = true;
  if (m_control) m_control->Cancel();
  for (UpdateUnitRow& row : m_rows) row.m_Unit = CUnitRef();
}
