#include "operations/UpdFwMulti.h"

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
#include <QTimerEvent>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

#include "model/AccessPoint.h"
#include "operations/FirmwareDlgParts.h"
#include "operations/FirmwarePaths.h"
#include "operations/FtpUpload.h"
#include "operations/TransferHost.h"
#include "operations/TransferProgressDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "views/ListShares.h"

namespace {

// The window's title, and the tool named when another transfer holds a unit.
constexpr char kToolName[] = "Firmware Update of Several Units";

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

// The default upload of one row: a session of its own with the transfer time-outs, quiet texts.
int UploadRow(const TransferUnitFacts& unit, const std::string& path, const std::string& password,
              const TransferControlPtr& control, const QPointer<QObject>& window, std::string& reply) {
  platform::CInetSession session;
  session.EnableStatusCallback([](uint32_t status) { TransferHost().DownloadStatus(status); });
  platform::CFtpPutControl put;
  if (control) put.m_Cancelled = [control] { return control->IsCancelled(); };
  put.m_Progress = [window, unit](uint64_t sent, uint64_t total) { PostTransferProgress(window, unit, sent, total); };
  // The time-out was read with the unit's facts: a transfer thread never reads the settings.
  const uint32_t timeout = unit.m_TimeoutMs != 0 ? unit.m_TimeoutMs : FtpTimeoutFromSeconds(kFtpMinTimeoutSeconds);
  return FtpUploadToAddress(nullptr, session, unit.m_Address, platform::kFtpPort, unit.m_Mac.Bytes(), path, password,
                            /*quiet=*/true, reply, put, timeout);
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
  setWindowTitle(kToolName);
  setModal(true);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pLog->setReadOnly(true);
  auto* browse = NamedControl(new QPushButton("Browse...", this), kIdBrowse);
  auto* remove = NamedControl(new QPushButton("Remove", this), kIdRemove);
  auto* start = NamedControl(new QPushButton("Start", this), kIdStart);
  auto* close = NamedControl(new QPushButton("Close", this), kIdClose);
  m_pStart = start;
  m_pCancel = NamedControl(new QPushButton("Cancel", this), kIdCancelTransfer);
  m_pCancel->setToolTip("Ends the upload to the current unit; the run goes on with the next unit.");
  m_pCancel->setEnabled(false);
  m_pProgress = new QLabel(this);
  m_pProgress->setObjectName("progress");
  m_pBar = new QProgressBar(this);
  m_pBar->setObjectName("bytes");
  m_pBar->setRange(0, 1);
  m_pBar->setValue(0);
  m_pBar->setFormat("");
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
  rowButtons->addWidget(m_pCancel);
  rowButtons->addWidget(close);
  grid->addLayout(rowButtons, 3, 0, 1, 3);
  grid->addWidget(m_pProgress, 4, 0, 1, 2);
  grid->addWidget(m_pBar, 4, 2);
  grid->addWidget(m_pLog, 5, 0, 1, 3);
  for (QPushButton* button : {browse, remove, start, close, m_pMoveUp, m_pMoveDown, m_pCancel}) {
    button->setAutoDefault(false);
  }
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancelTransfer(); });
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
  WidenForAddressColumns(*this, *m_pList, kColumnShares[kUpdateRowMacColumn], kColumnShares[kUpdateRowIpColumn],
                         kShareTotal);
  RegisterOpenDialog(units.size() == 1 ? units : std::vector<CAccessPoint*>(), this);
}

CUpdFwMulti::~CUpdFwMulti() {
  UnregisterOpenDialog(this);
  if (m_Control) m_Control->Cancel();
}

bool CUpdFwMulti::OnInitDialog() {
  QStringList titles;
  for (const char* title : kColumnTitles) titles << title;
  m_pList->setHeaderLabels(titles);
  // The shares need the list's laid-out width, which it has once the window is shown.
  if (isVisible()) SizeColumns();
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
  ChooseFtpImage(this, kBrowseTitle, m_FirmwarePath);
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
  if (m_Running) return;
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

void CUpdFwMulti::SizeColumns() {
  const int share = m_pList->viewport()->width() / kShareTotal;
  for (int column = 0; column < kUpdateRowColumns; ++column) {
    m_pList->setColumnWidth(column, share * kColumnShares[column]);
  }
  m_ColumnsSized = true;
}

void CUpdFwMulti::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_ColumnsSized) SizeColumns();
}

void CUpdFwMulti::SetRunning(bool running) {
  m_Running = running;
  m_pStart->setEnabled(!running);
  m_pCancel->setEnabled(running);
  for (int id : {kIdMoveUp, kIdMoveDown, kIdRemove, kIdBrowse}) {
    if (auto* button = findChild<QPushButton*>(QString::number(id))) button->setEnabled(!running);
  }
  m_pPath->setReadOnly(running);
  m_pPassword->setReadOnly(running);
  if (!running) {
    m_pProgress->clear();
    m_pBar->setRange(0, 1);
    m_pBar->setValue(0);
    m_pBar->setFormat("");
  }
}

void CUpdFwMulti::RunUpdates() {
  if (m_Running) return;
  UpdateData(true);
  // An empty path is reported row by row by the run; a file that is no firmware image goes nowhere.
  if (!m_FirmwarePath.empty()) {
    if (const std::string problem = FirmwareImageProblem(m_FirmwarePath); !problem.empty()) {
      AppendLog(problem);
      AppMessageBox(problem, kProgramTitle);
      return;
    }
  }
  m_Run.m_Log = [this](const std::string& text) { AppendLog(text); };
  m_Run.m_RequestInfo = [this](const CUnitRef& ref) {
    if (CAccessPoint* unit = ref.Get(); unit != nullptr && m_RequestInfo) m_RequestInfo(*unit);
  };
  // The units' facts are copied here, on the thread that owns the records; the uploads read only them.
  std::vector<CFirmwareRow> rows;
  for (const UpdateUnitRow& row : m_Rows) {
    CFirmwareRow r{TakeUnitFacts(row.m_Unit.Get()), row.m_Name, row.m_IpAddress};
    r.m_Facts.m_Unit = row.m_Unit;
    if (r.m_Facts.m_Name.empty()) r.m_Facts.m_Name = row.m_Name;
    rows.push_back(std::move(r));
  }
  SetRunning(true);
  m_Run.Start(std::move(rows), m_FirmwarePath, m_Password);
  StartNextRow();
}

void CUpdFwMulti::StartNextRow() {
  const CFirmwareRow* row = m_CloseWhenEnded ? nullptr : m_Run.Next();
  if (row == nullptr) {
    EndRun();
    return;
  }
  std::string refusal;
  const UnitClaimPtr claim = ClaimUnitTransfer(row->m_Facts.m_Mac, row->m_Name, kToolName, refusal);
  if (!claim) {
    // Another tool's transfer holds the unit: the row fails with the reason, the run goes on.
    m_Run.Finish(0, refusal, false);
    StartNextRow();
    return;
  }
  m_Control = NewTransferControl(this);
  m_RowLabel = row->m_Name + " (" + row->m_Facts.m_Address + ")";
  m_pProgress->setText(QText(m_RowLabel + ": connecting..."));
  m_pBar->setRange(0, 0);
  m_pBar->setFormat("");
  const TransferUnitFacts facts = row->m_Facts;
  const std::string path = m_Run.Path();
  const std::string password = m_Run.Password();
  const Uploader upload = m_Upload ? m_Upload : Uploader(&UploadRow);
  const TransferControlPtr control = m_Control;
  const QPointer<QObject> window(this);
  auto reply = std::make_shared<std::string>();
  RunTransferTask(
      this, claim,
      [=] {
        const int uploaded = upload(facts, path, password, control, window, *reply);
        control->MarkEnded();
        return uploaded;
      },
      [this, reply, control](int uploaded) {
        if (control != m_Control) return;
        m_Control.reset();
        m_Run.Finish(uploaded, *reply, control->IsCancelled());
        UpdateData(false);
        StartNextRow();
      });
}

void CUpdFwMulti::EndRun() {
  const bool closing = m_CloseWhenEnded;
  if (m_Run.IsRunning()) AppendLog("Firmware Transfers cancelled by the user.\r\n");
  SetRunning(false);
  if (closing) {
    m_CloseWhenEnded = false;
    QDialog::reject();
    return;
  }
  const CFirmwareRunResult& result = m_Run.Result();
  if (result.AllSucceeded()) {
    AppMessageBox(FirmwareRunSummary(result), "Success", EBoxIcon::kInformation);
  } else {
    AppMessageBox(kSomeFailed, "Error", EBoxIcon::kError);
  }
}

void CUpdFwMulti::OnCancelTransfer() {
  if (m_Control) m_Control->Cancel();
}

void CUpdFwMulti::reject() {
  if (MayCloseRunWindow(m_Running, m_CloseWhenEnded, m_Control,
                        "A firmware run is in progress. Cancel it and close the window?")) {
    QDialog::reject();
  }
}

void CUpdFwMulti::OnUnitsRemoved() {
  // Nothing more goes out for units the program no longer knows; what runs ends now.
  m_CloseWhenEnded = true;
  if (m_Control) m_Control->Cancel();
  for (UpdateUnitRow& row : m_Rows) row.m_Unit = CUnitRef();
}

bool CUpdFwMulti::event(QEvent* e) {
  if (e->type() == kTransferProgressEvent) {
    const auto* progress = static_cast<CTransferProgressEvent*>(e);
    const uint64_t total = progress->Total();
    const uint64_t sent = progress->Sent();
    if (total > 0) {
      m_pBar->setRange(0, static_cast<int>((total + 1023) / 1024));
      m_pBar->setValue(static_cast<int>(std::min(sent, total) / 1024));
    }
    m_pBar->setFormat(QText(FormatTransferBytes(sent, total)));
    const char* step = sent == 0                      ? "connecting..."
                       : total > 0 && sent >= total ? "waiting for the unit to confirm"
                                                    : "sending the image";
    m_pProgress->setText(QText(m_RowLabel + ": " + step));
    return true;
  }
  return QDialog::event(e);
}

std::string CUpdFwMulti::ProgressText() const {
  return m_pProgress->text().toStdString() + " | " + m_pBar->format().toStdString();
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
