// The settings viewer dialog.
#include "settingsview/ViewConfigDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <functional>

#include "Common/Base/TreeOut.h"
#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/SettingsArchive.h"
#include "model/UnitText.h"
#include "model/XmlParser.h"
#include "platform/Assert.h"
#include "platform/LocalTime.h"
#include "settingsview/SettingsReport.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReport.h"
#include "views/DlgInfo.h"

namespace {

constexpr int kDataRole = Qt::UserRole + 1;  // the row's data word
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
constexpr const char* kArchiveFilter = "Settings Files (*.settings)|*.settings|AllFiles(*.*)|*.*|";
constexpr const char* kImportFilter = "Settings Files (*.settings)|*.settings|XML Files (*.xml)|*.xml|AllFiles(*.*)|*.*|";
constexpr const char* kReportFilter = "Report Files (*.rtf)|*.rtf|AllFiles(*.*)|*.*|";
constexpr const char* kImportError = "Import Error";

SettingsFileChooser& Chooser() {
  static SettingsFileChooser chooser;
  return chooser;
}

// "Name|*.a|Other|*.*|" as a Qt filter list.
QString QtFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
  return filters.join(";;");
}

std::string AskFile(QWidget* owner, const SSettingsFileAsk& ask) {
  if (const SettingsFileChooser& chooser = Chooser()) return chooser(owner, ask);
  QString start = QString::fromStdString(ask.m_Folder);
  if (!ask.m_FileName.empty()) start = start.isEmpty() ? QString::fromStdString(ask.m_FileName)
                                                       : start + "/" + QString::fromStdString(ask.m_FileName);
  QFileDialog dialog(owner, QString::fromStdString(ask.m_Title), start, QtFilter(ask.m_Filter));
  dialog.setAcceptMode(ask.m_Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(ask.m_Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QString ext = QString::fromStdString(ask.m_DefaultExt);
  ext.remove("*.");
  dialog.setDefaultSuffix(ext);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return dialog.selectedFiles().front().toStdString();
}

std::string FolderOf(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  platform::LocalTimeOf(now, local);
  char stamp[64] = "";
  std::strftime(stamp, sizeof stamp, "%m.%d.%Y_%H.%M.%S", &local);
  return stamp;
}

QColor ToQColor(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

CLumoraDoc& DocumentOf(CLumoraDoc* doc) {
  if (doc != nullptr) return *doc;
  CApp* app = CApp::Instance();
  CLumoraDoc* appDoc = app != nullptr ? app->Document() : GetDocument();
  WMX_ASSERT(appDoc != nullptr);
  return *appDoc;
}

}  // namespace

void SetSettingsFileChooser(SettingsFileChooser chooser) { Chooser() = std::move(chooser); }

std::string& CViewConfigDlg::RememberedFolder() {
  static std::string folder;
  return folder;
}

CViewConfigDlg::CViewConfigDlg(const std::vector<CAccessPoint*>& units, CLumoraDoc* doc, QWidget* parent)
    : CBaseDlg(units, parent), m_Doc(DocumentOf(doc)), m_View(m_Doc) {
  m_pDlgInfo = DlgInfoTable[kOpSettingsViewer];
  setMinimumSize(kMinWidth, kMinHeight);
  m_pSsid = new QComboBox(this);
  m_pFamily = new QComboBox(this);
  m_pTree = new QTreeView(this);
  m_pModel = new QStandardItemModel(0, 2, m_pTree);
  m_pModel->setHorizontalHeaderLabels({"Property", "Value"});
  m_pTree->setModel(m_pModel);
  m_pTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pTree->header()->setStretchLastSection(true);
  m_pTree->setStyleSheet("QTreeView { background: white; }");
  m_pDisplay = new QRadioButton("Display", this);
  m_pAutoCompare = new QRadioButton("Auto Compare", this);
  m_pImportCompare = new QRadioButton("Import Compare", this);
  m_pModes = new QButtonGroup(this);
  m_pModes->addButton(m_pDisplay, kViewDisplay);
  m_pModes->addButton(m_pAutoCompare, kViewAutoCompare);
  m_pModes->addButton(m_pImportCompare, kViewImportCompare);
  m_pDisplay->setChecked(true);
  m_pImportLabel = new QLabel(this);
  m_pImportLabel->setTextFormat(Qt::PlainText);
  m_pSaveArchive = new QPushButton("Save Settings", this);
  m_pSaveReport = new QPushButton("Save Report", this);
  m_pImport = new QPushButton("Import", this);
  m_pImport->hide();
  m_pOk = new QPushButton("OK", this);
  auto* modeLabel = new QLabel("Mode:", this);
  SetCtrlId(m_pTree, kIdGrid);
  SetCtrlId(m_pSsid, kIdSsid);
  SetCtrlId(m_pFamily, kIdFamily);
  SetCtrlId(m_pDisplay, kIdDisplay);
  SetCtrlId(m_pAutoCompare, kIdAutoCompare);
  SetCtrlId(m_pImportCompare, kIdImportCompare);
  SetCtrlId(m_pImportLabel, kIdImportLabel);
  SetCtrlId(modeLabel, kIdModeLabel);
  SetCtrlId(m_pSaveArchive, kIdSaveArchive);
  SetCtrlId(m_pSaveReport, kIdSaveReport);
  SetCtrlId(m_pImport, kIdImport);

  auto* top = new QHBoxLayout();
  top->addWidget(new QLabel("SSID:", this));
  top->addWidget(m_pSsid, 1);
  top->addWidget(new QLabel("Family:", this));
  top->addWidget(m_pFamily);
  top->addStretch();
  top->addWidget(m_pSaveReport);
  auto* modes = new QHBoxLayout();
  modes->addWidget(modeLabel);
  modes->addWidget(m_pDisplay);
  modes->addWidget(m_pAutoCompare);
  modes->addWidget(m_pImportCompare);
  modes->addStretch();
  modes->addWidget(m_pSaveArchive);
  modes->addWidget(m_pImport);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(m_pImportLabel, 1);
  bottom->addWidget(m_pOk);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_pTree, 1);
  layout->addLayout(modes);
  layout->addLayout(bottom);
  resize(800, 600);

  connect(m_pSsid, &QComboBox::activated, this, [this](int) { OnSelectionChanged(); });
  connect(m_pFamily, &QComboBox::activated, this, [this](int) { OnSelectionChanged(); });
  connect(m_pDisplay, &QRadioButton::clicked, this, &CViewConfigDlg::OnDisplay);
  connect(m_pAutoCompare, &QRadioButton::clicked, this, &CViewConfigDlg::OnAutoCompare);
  connect(m_pImportCompare, &QRadioButton::clicked, this, &CViewConfigDlg::OnImportCompare);
  connect(m_pImport, &QPushButton::clicked, this, &CViewConfigDlg::OnImport);
  connect(m_pSaveArchive, &QPushButton::clicked, this, &CViewConfigDlg::OnSaveArchive);
  connect(m_pSaveReport, &QPushButton::clicked, this, &CViewConfigDlg::OnSaveReport);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pTree, &QTreeView::customContextMenuRequested, this, &CViewConfigDlg::ToggleBranch);
  // Names deeper in the tree show once their branch opens: the name column follows them.
  connect(m_pTree, &QTreeView::expanded, this, [this] { m_pTree->resizeColumnToContents(0); });
}

CViewConfigDlg::~CViewConfigDlg() { WindowGone(); }

QRadioButton* CViewConfigDlg::ModeButton(int mode) const {
  return mode == kViewAutoCompare ? m_pAutoCompare : mode == kViewImportCompare ? m_pImportCompare : m_pDisplay;
}

bool CViewConfigDlg::RequestData() {
  if (!CBaseDlg::RequestData()) return false;
  // This computer has no settings to show.
  bool any = false;
  for (size_t i = 0; i < m_Units.size(); ++i) {
    if (m_Units[i] != nullptr && m_Units[i]->IsLocalInterface()) m_Pending[i] = 0;
    any = any || m_Pending[i] != 0;
  }
  return any;
}

bool CViewConfigDlg::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog()) return false;
  const bool imported = m_Doc.IsImported();
  setWindowTitle(imported ? kTitleImported : kTitle);
  m_pImportCompare->setEnabled(!imported);
  m_pImportLabel->hide();
  if (!m_View.FillSelectors()) {
    AppMessageBox(kNoUnits, "Error", EBoxIcon::kError);
    return false;
  }
  FillCombos(false);
  m_pSsid->setCurrentIndex(0);
  m_pFamily->setCurrentIndex(0);
  m_View.SelectSsid(0, m_pFamily->currentData().toInt());
  StartDlgTimer(kRefreshTimer, 0);
  return true;
}

void CViewConfigDlg::FillCombos(bool keepSelection) {
  const int family = m_View.FamilySelection();
  m_pSsid->clear();
  // Units that report no radio information have an empty SSID; its entry says so rather than
  // looking like no choice at all.
  for (const std::string& ssid : m_View.SsidEntries()) {
    m_pSsid->addItem(ssid.empty() ? QString(kNoSsidEntry) : QString::fromStdString(ssid));
  }
  m_pFamily->clear();
  for (const auto& [name, data] : m_View.FamilyEntries()) m_pFamily->addItem(QString::fromStdString(name), data);
  if (!keepSelection) return;
  m_pSsid->setCurrentIndex(m_View.CurrentSsidEntry());
  const int familyEntry = m_pFamily->findData(family);
  m_pFamily->setCurrentIndex(familyEntry < 0 ? 0 : familyEntry);
}

void CViewConfigDlg::RestartRetrieval() {
  // The rows were made from settings that the newly applied reply may have replaced: none is kept.
  m_Grid.RemoveAll();
  m_pModel->removeRows(0, m_pModel->rowCount());
  m_View.SetRebuild();
  if (m_View.FillSelectors()) {
    FillCombos(true);
    m_View.SelectSsid(m_pSsid->currentIndex(), m_pFamily->currentData().toInt());
  }
  StartDlgTimer(kRefreshTimer, 0);
}

void CViewConfigDlg::OnTimerEvent(int timerId) {
  if (timerId != kRefreshTimer) {
    CBaseDlg::OnTimerEvent(timerId);
    return;
  }
  KillDlgTimer(kRefreshTimer);
  Refresh();
}

void CViewConfigDlg::Refresh() {
  const bool retrieving = m_Doc.IsSettingsRetrieving();
  m_View.Refresh(m_Grid, retrieving);
  SetWaiting(retrieving);
  ShowGrid();
  m_pTree->setFocus();
}

void CViewConfigDlg::SetWaiting(bool waiting) {
  if (waiting == m_bWaiting) return;
  m_bWaiting = waiting;
  if (waiting) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
}

void CViewConfigDlg::OnUnitsRemoved() {
  KillDlgTimer(kRefreshTimer);
  m_Grid.RemoveAll();
  m_pModel->removeRows(0, m_pModel->rowCount());
  m_View.ForgetUnits();
  SetWaiting(false);
  CBaseDlg::OnUnitsRemoved();
}

void CViewConfigDlg::AddItems(const CGridRow& row, QStandardItem* parent) {
  const QColor colour = ToQColor(row.TextColour(m_View.CompareMark()));
  auto* name = new QStandardItem(QString::fromStdString(row.m_Name));
  auto* value = new QStandardItem(row.m_IsGroup ? QString() : QString::fromStdString(row.m_Value));
  for (QStandardItem* item : {name, value}) {
    item->setForeground(colour);
    item->setData(row.m_Data, kDataRole);
    item->setEditable(false);
  }
  parent->appendRow({name, value});
  for (const auto& child : row.m_Children) AddItems(*child, name);
}

void CViewConfigDlg::ApplyExpansion(const CGridRow& row, const QModelIndex& index) {
  m_pTree->setExpanded(index, row.m_Expanded);
  for (size_t i = 0; i < row.m_Children.size(); ++i) {
    ApplyExpansion(*row.m_Children[i], m_pModel->index(static_cast<int>(i), 0, index));
  }
}

void CViewConfigDlg::ShowGrid() {
  m_pModel->removeRows(0, m_pModel->rowCount());
  for (const auto& row : m_Grid.Rows()) AddItems(*row, m_pModel->invisibleRootItem());
  for (size_t i = 0; i < m_Grid.Rows().size(); ++i) {
    ApplyExpansion(*m_Grid.Rows()[i], m_pModel->index(static_cast<int>(i), 0));
  }
  m_pTree->resizeColumnToContents(0);
}

void CViewConfigDlg::ToggleBranch(const QPoint& pos) {
  const QModelIndex index = m_pTree->indexAt(pos).siblingAtColumn(0);
  if (!index.isValid() || !m_pModel->hasChildren(index)) return;
  const bool expand = !m_pTree->isExpanded(index);
  std::function<void(const QModelIndex&)> apply = [&](const QModelIndex& at) {
    m_pTree->setExpanded(at, expand);
    for (int i = 0; i < m_pModel->rowCount(at); ++i) apply(m_pModel->index(i, 0, at));
  };
  apply(index);
}

void CViewConfigDlg::OnSelectionChanged() {
  const int entry = m_pSsid->currentIndex();
  if (entry < 0) return;
  m_View.SelectSsid(entry, m_pFamily->currentData().toInt());
  StartDlgTimer(kRefreshTimer, 0);
}

void CViewConfigDlg::SetMode(int mode) {
  m_View.SetMode(mode);
  ModeButton(mode)->setChecked(true);
}

void CViewConfigDlg::OnDisplay() {
  SetMode(kViewDisplay);
  m_View.UpdateSsidIgnore(m_pSsid->currentIndex());
  m_pImport->hide();
  m_PreviousMode = kViewDisplay;
  StartDlgTimer(kRefreshTimer, 0);
}

void CViewConfigDlg::OnAutoCompare() {
  SetMode(kViewAutoCompare);
  m_View.UpdateSsidIgnore(m_pSsid->currentIndex());
  m_pImport->hide();
  m_PreviousMode = kViewAutoCompare;
  StartDlgTimer(kRefreshTimer, 0);
}

std::string CViewConfigDlg::ChooseArchive(bool forCompare) {
  SSettingsFileAsk ask;
  ask.m_Title = "XML Settings Import File";
  ask.m_Filter = kImportFilter;
  ask.m_DefaultExt = "*.settings";
  if (forCompare) {
    ask.m_Folder = RememberedFolder();
  } else {
    ask.m_FileName = m_ImportPath;
  }
  const std::string path = AskFile(this, ask);
  if (path.empty()) return path;
  RememberedFolder() = FolderOf(path);
  m_pImportLabel->setText("Import File: " + QFileInfo(QString::fromStdString(path)).fileName());
  m_pImportLabel->show();
  if (forCompare) m_ImportPath = path;
  return path;
}

bool CViewConfigDlg::ReadArchive(const std::string& path) {
  // The entries that did not decode are named once the file has been read: no box opens while the
  // reading is under way.
  std::vector<std::string> badEntries;
  const ESettingsArchiveRead result =
      ReadSettingsArchiveFile(path, m_Doc.GetTemplate(), m_View.Records(), [&badEntries](const CSettingsRecord& record) {
        badEntries.push_back("Error Parsing input file, entry " + record.m_name + " - " +
                             FormatMac(record.m_mac.Bytes()));
      });
  switch (result) {
    case ESettingsArchiveRead::kRead:
      m_View.SetImported(true);
      for (const std::string& text : badEntries) AppMessageBox(text, kImportError);
      return true;
    case ESettingsArchiveRead::kCannotOpen:
      AppMessageBox("Not Able to open this file", kImportError);
      return false;
    case ESettingsArchiveRead::kNotValid:
      AppMessageBox("The import file is not valid.", kImportError);
      return false;
    case ESettingsArchiveRead::kCutShort:
      AppMessageBox(kCutShortImportText, kImportError);
      return false;
    case ESettingsArchiveRead::kTooOld:
      AppMessageBox(
          "This import file was generated by an older version of the utility.\nThis file does not contain any "
          "config settings information.",
          kImportError);
      return false;
  }
  return false;
}

void CViewConfigDlg::RestoreAfterFailedImport(int mode, const QString& label, bool labelShown,
                                              const std::string& importPath) {
  SetMode(mode);
  m_ImportPath = importPath;
  m_pImportLabel->setText(label);
  m_pImportLabel->setVisible(labelShown);
  if (mode != kViewImportCompare) m_pImport->hide();
  // The grid shows that mode's rows again, and a report saved now is that mode's.
  m_View.UpdateSsidIgnore(m_pSsid->currentIndex());
  StartDlgTimer(kRefreshTimer, 0);
}

void CViewConfigDlg::OnImportCompare() {
  SetMode(kViewImportCompare);
  if (!m_View.IsImported()) {
    const QString label = m_pImportLabel->text();
    const bool labelShown = !m_pImportLabel->isHidden();
    const std::string importPath = m_ImportPath;
    const std::string path = ChooseArchive(true);
    if (path.empty()) {
      RestoreAfterFailedImport(m_PreviousMode, label, labelShown, importPath);
      return;
    }
    if (!ReadArchive(path)) {
      RestoreAfterFailedImport(m_PreviousMode, label, labelShown, importPath);
      return;
    }
    m_pSsid->setCurrentIndex(m_pSsid->count() - 1);
    OnSelectionChanged();
    m_PreviousMode = kViewImportCompare;
  }
  m_View.UpdateSsidIgnore(m_pSsid->currentIndex());
  m_pImport->show();
  StartDlgTimer(kRefreshTimer, 0);
}

void CViewConfigDlg::OnImport() {
  const QString label = m_pImportLabel->text();
  const bool labelShown = !m_pImportLabel->isHidden();
  const std::string path = ChooseArchive(false);
  if (path.empty()) {
    RestoreAfterFailedImport(kViewDisplay, label, labelShown, m_ImportPath);
    return;
  }
  if (!ReadArchive(path)) {
    // The records of the archive read before stay, and so do the mode and the label naming it.
    RestoreAfterFailedImport(m_View.GetMode(), label, labelShown, m_ImportPath);
    return;
  }
  StartDlgTimer(kRefreshTimer, 0);
}

void CViewConfigDlg::OnSaveArchive() {
  SSettingsFileAsk ask;
  ask.m_Save = true;
  ask.m_Title = "Config Settings Save File";
  ask.m_Filter = kArchiveFilter;
  ask.m_DefaultExt = "*.settings";
  ask.m_Folder = RememberedFolder();
  ask.m_FileName = "DUZ_Settings_" + LocalStamp() + ".settings";
  const std::string path = AskFile(this, ask);
  if (path.empty()) return;
  m_ArchivePath = path;
  RememberedFolder() = FolderOf(path);
  CApp* app = CApp::Instance();
  const bool saved = SaveSettingsArchiveFile(path, m_Doc, [app](ITreeOut& out) {
    if (app != nullptr) app->WriteAppInfo(out);
  });
  if (!saved) ReportAppError({kErrCannotWrite, nullptr, 0, this});
}

void CViewConfigDlg::OnSaveReport() {
  // The report is what the grid shows as the button is pressed: while the file dialog is open a
  // retrieval may empty the grid to its waiting row.
  CApp* app = CApp::Instance();
  const int mode = m_View.GetMode();
  const SReportView view{mode, m_View.AllSsids(), m_View.CompareMark(),
                         app != nullptr ? app->GetVersionText() : std::string()};
  const std::vector<SRtfRun> runs = BuildReportRuns(m_Grid, view);
  SSettingsFileAsk ask;
  ask.m_Save = true;
  ask.m_Title = "Config Settings Report File";
  ask.m_Filter = kReportFilter;
  ask.m_DefaultExt = "*.rtf";
  ask.m_Folder = RememberedFolder();
  ask.m_FileName = DefaultReportName(mode, std::time(nullptr));
  const std::string path = AskFile(this, ask);
  if (path.empty()) return;
  if (!WriteReportFile(path, runs)) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaGui), "Settings report %s could not be written.\n", path.c_str());
    AppMessageBox("The report could not be written to " + path + ".", "Report Error");
    return;
  }
  m_ReportPath = path;
  RememberedFolder() = FolderOf(path);
}

void CViewConfigDlg::OnOK() {
  KillDlgTimer(kRefreshTimer);
  CBaseDlg::OnOK();
}

void CViewConfigDlg::OnCancel() {
  KillDlgTimer(kRefreshTimer);
  CBaseDlg::OnCancel();
}
