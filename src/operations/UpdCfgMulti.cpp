#include "operations/UpdCfgMulti.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/TransferEngine.h"
#include "operations/TransferHost.h"
#include "operations/UpdCfgDlg.h"
#include "ui/AppMessageBox.h"

namespace {

constexpr const char* kDhcpQuestion = "    Are these Units all using DHCP?";
constexpr const char* kDhcpCaption = "DHCP Check";
constexpr const char* kSomeFailed = "Configuration Update Completed with one or more errors, Please Check log for details";
constexpr int kColumnWidths[CUpdCfgMulti::kColumns] = {3, 3, 2, 4, 2, 4, 2, 3, 5, 2};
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
  setWindowTitle("Update Configuration of Units");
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
  rowButtons->addWidget(button("Close", kIdClose));

  m_log = new QPlainTextEdit(this);
  m_log->setObjectName(Name(kIdLog));
  m_log->setReadOnly(true);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(m_list);
  top->addLayout(rowButtons);
  top->addWidget(m_log);
  resize(900, 600);

  connect(Button(kIdBrowseConfig), &QPushButton::clicked, this, [this] { OnBrowseConfig(); });
  connect(Button(kIdBrowseFirmware), &QPushButton::clicked, this, [this] { OnBrowseFirmware(); });
  connect(Check(kIdIncludeFirmware), &QCheckBox::clicked, this, [this] { OnIncludeFirmware(); });
  connect(Check(kIdSetUserDefaults), &QCheckBox::clicked, this, [this] { OnSetUserDefaults(); });
  connect(Button(kIdMoveUp), &QPushButton::clicked, this, [this] { OnMoveUp(); });
  connect(Button(kIdMoveDown), &QPushButton::clicked, this, [this] { OnMoveDown(); });
  connect(Button(kIdEdit), &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(Button(kIdRemove), &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(Button(kIdStart), &QPushButton::clicked, this, [this] { OnStart(); });
  connect(Button(kIdClose), &QPushButton::clicked, this, [this] { reject(); });
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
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

void CUpdCfgMulti::OnInitDialog() {
  const int w = m_list->viewport()->width() / 30;
  for (int column = 0; column < kColumns; ++column) m_list->setColumnWidth(column, kColumnWidths[column] * w);
  bool ask = false;
  for (const UpdateUnitRow& row : m_rows) ask = ask || NeedsDhcpQuestion(*row.m_Unit);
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
  const CAccessPoint& unit = *row.m_Unit;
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
  return QDialog::event(event);
}

int CUpdCfgMulti::OnStart() {
  TransferHost().BeginWaitCursor();
  // The image files of the transfers are built in the temporary folder.
  const QString saved = QDir::currentPath();
  QDir::setCurrent(QDir::tempPath());
  const auto finish = [&] {
    QDir::setCurrent(saved);
    TransferHost().EndWaitCursor();
  };
  TakeControls();
  AppendLog("Starting to update configuration on devices");
  if (!m_rows.empty()) {
    const CAccessPoint& first = *m_rows.front().m_Unit;
    if (m_configMode != 0 && m_configMode != first.m_mode) {
      const std::string modeText = ModeToText(m_configMode);
      AppendLog(Format3("The netmode (%s) in the config file selected (%s) does not match with the devices' "
                        "currrent setting (%s).",
                        modeText, m_values.m_ConfigFile, first.GetModeText()));
      if (!AppAskOkCancel(Format3("The netmode (%s) in the config file selected (%s) does not match with the "
                                  "devices' currrent setting (%s). Please confirm that would like to continue and "
                                  "change the operating mode!",
                                  modeText, m_values.m_ConfigFile, first.GetModeText()),
                          "Warning")) {
        AppendLog("Configuration Updates aborted by User!\n");
        finish();
        return 0;
      }
      AppendLog("User Selected to continue with the updates!");
    }
  }
  const ConfigTransferFn transfer = [this](const ConfigTransferRequest& request) {
    int result = 0;
    if (m_transfer) {
      result = m_transfer(request);
    } else {
      std::string text;
      result = TransferConfiguration(request, text, 1);
    }
    PutControls();
    repaint();
    return result;
  };
  const int successes = RunConfigUpdates(m_rows, m_values, this, transfer, [this](const std::string& line) { AppendLog(line); });
  const int rows = static_cast<int>(m_rows.size());
  const std::string summary = ConfigUpdateSummary(successes, rows);
  AppendLog(summary);
  finish();
  if (successes == rows) {
    AppMessageBox(summary, "Success");
  } else {
    AppMessageBox(kSomeFailed, "Error");
  }
  return successes;
}
