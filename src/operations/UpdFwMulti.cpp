#include "operations/UpdFwMulti.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimerEvent>
#include <QTreeWidget>

#include "model/AccessPoint.h"
#include "operations/FirmwareDlgParts.h"
#include "operations/FirmwarePaths.h"
#include "operations/FtpUpload.h"
#include "operations/TransferHost.h"
#include "ui/AppMessageBox.h"

namespace {

constexpr char kBrowseTitle[] = "Firmware Image File";
constexpr char kSomeFailed[] = "Firmware Update Completed with one or more errors, Please Check log for details";
// Column titles and their shares of the list's width, in 27ths.
constexpr const char* kColumnTitles[kUpdateRowColumns] = {"AP Name", "IP",      "UseDHCP", "MAC",    "Mode",
                                                          "Parent",  "Hops",    "Product", "Version"};
constexpr int kColumnShares[kUpdateRowColumns] = {3, 3, 2, 4, 2, 4, 2, 3, 4};
constexpr int kShareTotal = 27;

// The log keeps the units' own line ends; the edit control shows one break for each.
QString LogLine(const std::string& text) {
  QString line = QText(text);
  line.replace("\r\n", "\n");
  return line;
}

}  // namespace

CUpdFwMulti::CUpdFwMulti(const std::vector<CAccessPoint*>& units, QWidget* parent)
    : QDialog(parent),
      m_Rows(BuildUpdateRows(units)),
      m_pPath(NamedControl(new QLineEdit(this), kIdPath)),
      m_pPassword(NamedControl(new QLineEdit(this), kIdPassword)),
      m_pLog(NamedControl(new QPlainTextEdit(this), kIdLog)),
      m_pList(NamedControl(new QTreeWidget(this), kIdList)),
      m_pMoveUp(NamedControl(new QPushButton("Move Up", this), kIdMoveUp)),
      m_pMoveDown(NamedControl(new QPushButton("Move Down", this), kIdMoveDown)) {
  setWindowTitle("Firmware Update of Several Units");
  setModal(true);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pLog->setReadOnly(true);
  auto* browse = NamedControl(new QPushButton("Browse...", this), kIdBrowse);
  auto* remove = NamedControl(new QPushButton("Remove", this), kIdRemove);
  auto* start = NamedControl(new QPushButton("Start", this), kIdStart);
  auto* close = NamedControl(new QPushButton("Close", this), kIdClose);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Firmware image:", this), 0, 0);
  grid->addWidget(m_pPath, 0, 1);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(new QLabel("FTP password:", this), 1, 0);
  grid->addWidget(m_pPassword, 1, 1);
  grid->addWidget(m_pList, 2, 0, 1, 3);
  auto* rowButtons = new QHBoxLayout;
  rowButtons->addWidget(m_pMoveUp);
  rowButtons->addWidget(m_pMoveDown);
  rowButtons->addWidget(remove);
  rowButtons->addStretch(1);
  rowButtons->addWidget(start);
  rowButtons->addWidget(close);
  grid->addLayout(rowButtons, 3, 0, 1, 3);
  grid->addWidget(m_pLog, 4, 0, 1, 3);
  for (QPushButton* button : {browse, remove, start, close, m_pMoveUp, m_pMoveDown}) button->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(m_pMoveUp, &QPushButton::clicked, this, [this] { OnMoveUp(); });
  connect(m_pMoveDown, &QPushButton::clicked, this, [this] { OnMoveDown(); });
  connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  resize(760, 520);
}

bool CUpdFwMulti::OnInitDialog() {
  QStringList titles;
  for (const char* title : kColumnTitles) titles << title;
  m_pList->setHeaderLabels(titles);
  const int share = m_pList->viewport()->width() / kShareTotal;
  for (int column = 0; column < kUpdateRowColumns; ++column) m_pList->setColumnWidth(column, share * kColumnShares[column]);
  FillList();
  UpdateData(false);
  return true;
}

void CUpdFwMulti::UpdateData(bool save) {
  if (save) {
    m_FirmwarePath = m_pPath->text().toStdString();
    m_Password = m_pPassword->text().toStdString();
  } else {
    m_pPath->setText(QText(m_FirmwarePath));
    m_pPassword->setText(QText(m_Password));
  }
}

void CUpdFwMulti::FillList() {
  m_pList->clear();
  for (const UpdateUnitRow& row : m_Rows) {
    QStringList texts;
    for (const std::string& text : UpdateRowTexts(row)) texts << QText(text);
    m_pList->addTopLevelItem(new QTreeWidgetItem(texts));
  }
}

int CUpdFwMulti::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
  return selected.isEmpty() ? -1 : m_pList->indexOfTopLevelItem(selected.front());
}

void CUpdFwMulti::SelectRow(int row) {
  QTreeWidgetItem* item = m_pList->topLevelItem(row);
  if (item == nullptr) return;
  m_pList->setCurrentItem(item);
  item->setSelected(true);
  m_pList->scrollToItem(item);
  m_pList->setFocus();
}

void CUpdFwMulti::OnSelectionChanged() {
  const int row = SelectedRow();
  if (row < 0) return;
  const bool last = row + 1 == static_cast<int>(m_Rows.size());
  m_pMoveUp->setEnabled(row != 0);
  m_pMoveDown->setEnabled(row == 0 || !last);
}

void CUpdFwMulti::OnBrowse() {
  UpdateData(true);
  std::string path = m_FirmwarePath;
  if (ChooseImageFile(this, kBrowseTitle, path)) {
    m_FirmwarePath = path;
    RememberedPaths().m_FtpFirmware = path;
  }
  UpdateData(false);
}

void CUpdFwMulti::OnMoveUp() {
  const int moved = MoveUpdateRowUp(m_Rows, SelectedRow());
  if (moved < 0) return;
  FillList();
  SelectRow(moved);
}

void CUpdFwMulti::OnMoveDown() {
  const int moved = MoveUpdateRowDown(m_Rows, SelectedRow());
  if (moved < 0) return;
  FillList();
  SelectRow(moved);
}

void CUpdFwMulti::OnRemove() {
  if (!RemoveUpdateRow(m_Rows, SelectedRow())) return;
  FillList();
  m_pList->setFocus();
}

void CUpdFwMulti::OnStart() {
  UpdateData(true);
  if (m_StartTimer == 0) m_StartTimer = startTimer(1);
}

void CUpdFwMulti::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_StartTimer) {
    QDialog::timerEvent(event);
    return;
  }
  killTimer(m_StartTimer);
  m_StartTimer = 0;
  RunUpdates();
}

CFirmwareRunResult CUpdFwMulti::RunUpdates() {
  TransferHost().BeginWaitCursor();
  UpdateData(true);
  CFirmwareRun run;
  if (m_Upload) {
    run.m_Upload = m_Upload;
  } else {
    run.m_Upload = [this](CAccessPoint& unit, const std::string& path, const std::string& password, std::string& reply) {
      return FtpUploadToUnit(this, unit, path, password, /*quiet=*/true, reply);
    };
  }
  run.m_Log = [this](const std::string& text) { AppendLog(text); };
  run.m_RequestInfo = m_RequestInfo;
  run.m_RowDone = [this] {
    UpdateData(false);
    repaint();
  };
  std::vector<CFirmwareRow> rows;
  for (const UpdateUnitRow& row : m_Rows) rows.push_back({row.m_Unit, row.m_Name, row.m_IpAddress});
  const CFirmwareRunResult result = run.Run(rows, m_FirmwarePath, m_Password);
  TransferHost().EndWaitCursor();
  if (result.AllSucceeded()) {
    AppMessageBox(FirmwareRunSummary(result), "Success");
  } else {
    AppMessageBox(kSomeFailed, "Error");
  }
  return result;
}

void CUpdFwMulti::accept() {
  UpdateData(true);
  QDialog::accept();
}

void CUpdFwMulti::AppendLog(const std::string& text) {
  m_pLog->moveCursor(QTextCursor::End);
  m_pLog->insertPlainText(LogLine(text + "\r\n"));
}

std::string CUpdFwMulti::LogText() const { return m_pLog->toPlainText().toStdString(); }
