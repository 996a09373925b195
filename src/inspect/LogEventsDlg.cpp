// The event-logging dialog.
#include "inspect/LogEventsDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Common/Base/CrtFile.h"
#include "Common/Base/TreeOut.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "inspect/FilterDlg.h"
#include "inspect/SniffDlg.h"
#include "inspect/ToolGrid.h"
#include "model/AccessPoint.h"
#include "model/SniffState.h"
#include "platform/ShellFolders.h"
#include "ui/ErrorReport.h"
#include "views/DlgInfo.h"
#include "views/TableLogic.h"

namespace {

constexpr const char* kNoCounter = " - ";
constexpr int kLineWriterKind = 2;  // the CSV and text writers

struct IntervalChoice {
  const char* text;
  int seconds;
};
constexpr std::array<IntervalChoice, 5> kIntervals = {{
    {" 1 sec", 1}, {"5 sec", 5}, {"10 sec", 10}, {"30 sec", 30}, {" 1 min", 60}}};

// The save dialog's file types in their order, with the format each stands for. The binary writer
// writes nothing at all, so a binary file would always come out empty: it is not offered.
struct FileType {
  const char* filter;
  int format;
  int exportType;  // the type by which the table export names its files
};
constexpr std::array<FileType, 3> kFileTypes = {{
    {"Text File (*.txt)", CLogEventsDlg::kFormatText, CTableLogic::kExportText},
    {"Comma-seperated values (*.csv)", CLogEventsDlg::kFormatCsv, CTableLogic::kExportCsv},
    {"XML File (*.xml)", CLogEventsDlg::kFormatXml, CTableLogic::kExportXml},
}};

const FileType* TypeOfFormat(int format) {
  for (const FileType& type : kFileTypes) {
    if (type.format == format) return &type;
  }
  return nullptr;
}

// The format a file name's extension names, or 0 for none the dialog writes.
int FormatOfName(const std::string& name) {
  const std::filesystem::path path(name);
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".xml") return CLogEventsDlg::kFormatXml;
  if (ext == ".csv") return CLogEventsDlg::kFormatCsv;
  if (ext == ".txt") return CLogEventsDlg::kFormatText;
  return 0;
}

}  // namespace

CLogEventsDlg::CLogEventsDlg(const std::vector<CAccessPoint*>& units, QWidget* parent) : CBaseDlg(units, parent) {
  m_pDlgInfo = DlgInfoTable[kOpEventLogging];
  m_pUnitName = new QLabel(this);
  // A path of any length the system takes is kept whole: one it cannot hold is refused at Save
  // with the system's reason, never cut to another name.
  m_pFileName = new QLineEdit(this);
  m_pBrowse = new QPushButton("Browse...", this);
  m_pInterval = new QComboBox(this);
  m_pFilter = new QPushButton("Event Filter", this);
  m_pCounter1 = new QLabel(kNoCounter, this);
  m_pCounter2 = new QLabel(kNoCounter, this);
  m_pSave = new QPushButton("Save", this);
  m_pOk = new QPushButton("OK", this);
  for (QLabel* label : {m_pUnitName, m_pCounter1, m_pCounter2}) label->setTextFormat(Qt::PlainText);
  SetCtrlId(m_pUnitName, kIdUnitName);
  SetCtrlId(m_pFileName, kIdFileName);
  SetCtrlId(m_pBrowse, kIdBrowse);
  SetCtrlId(m_pInterval, kIdInterval);
  SetCtrlId(m_pFilter, kIdFilter);
  SetCtrlId(m_pCounter1, kIdCounter1);
  SetCtrlId(m_pCounter2, kIdCounter2);
  SetCtrlId(m_pSave, kIdSave);

  CToolGrid grid(this);
  grid.AddRow("Unit:", m_pUnitName);
  grid.AddRow("File:", m_pFileName, m_pBrowse);
  grid.AddRow("Interval:", m_pInterval, m_pFilter);
  auto* counters = new QHBoxLayout();
  counters->addWidget(m_pCounter1);
  counters->addWidget(m_pCounter2);
  counters->addStretch();
  grid.AddRow("Counters:", counters);
  grid.AddButtons(m_pSave, m_pOk);
  resize(520, 200);

  connect(m_pBrowse, &QPushButton::clicked, this, &CLogEventsDlg::OnBrowse);
  connect(m_pSave, &QPushButton::clicked, this, &CLogEventsDlg::OnSave);
  connect(m_pFileName, &QLineEdit::editingFinished, this, &CLogEventsDlg::TakeTypedFileName);
  connect(m_pFilter, &QPushButton::clicked, this, &CLogEventsDlg::OnFilter);
  connect(m_pInterval, qOverload<int>(&QComboBox::activated), this, &CLogEventsDlg::OnInterval);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
}

CLogEventsDlg::~CLogEventsDlg() { WindowGone(); }

std::string CLogEventsDlg::DefaultFileName() {
  // Saved where the user keeps documents: the root of the system disk is no place a user may write.
  // A fresh account may have no documents folder yet: it is made, and when it cannot be, the home
  // folder takes its place.
  std::string folder = platform::ReadyDocumentsFolder();
  if (folder.back() != '/') folder += '/';
  return folder + kDefaultName + ".xml";
}

void CLogEventsDlg::TakeTypedFileName() {
  const std::string typed = m_pFileName->text().trimmed().toStdString();
  if (typed.empty() || typed == m_FileName) return;
  m_FileName = typed;
  if (const int format = FormatOfName(typed)) m_Format = format;
}

bool CLogEventsDlg::RequestData() {
  const bool any = CBaseDlg::RequestData();
  for (size_t i = 0; i < m_Units.size(); ++i) {
    if (m_Units[i] != nullptr && m_Units[i]->IsLocalInterface()) m_Pending[i] = 0;
  }
  return any;
}

bool CLogEventsDlg::CreateModeless() {
  m_Format = kFormatXml;
  m_FileName = DefaultFileName();
  return CBaseDlg::CreateModeless();
}

void CLogEventsDlg::CloseRunningSniffer() {
  if (m_pFirstUnit == nullptr || m_pFirstUnit->IsLocalInterface()) return;
  const uint8_t state = m_pFirstUnit->GetSniffState().View().m_State;
  if (state == kSniffRunning || state == kSniffSuspended) SendSniffMode(*m_pFirstUnit, kSniffClose);
}

void CLogEventsDlg::OnUnitsRemoved() {
  CloseRunningSniffer();
  CBaseDlg::OnUnitsRemoved();
}

bool CLogEventsDlg::SendStatusQuery() {
  if (m_pFirstUnit == nullptr || m_pFirstUnit->IsLocalInterface()) return false;
  return SendSniffMode(*m_pFirstUnit, kSniffStatus);
}

bool CLogEventsDlg::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog()) return false;
  SendStatusQuery();
  setWindowTitle(kTitle);
  m_pUnitName->setText(QString::fromStdString(m_pFirstUnit != nullptr ? m_pFirstUnit->GetName() : std::string()));
  if (m_FileName.empty()) m_FileName = DefaultFileName();
  m_pFileName->setText(QString::fromStdString(m_FileName));
  m_pInterval->clear();
  for (const IntervalChoice& choice : kIntervals) m_pInterval->addItem(choice.text, choice.seconds);
  m_pInterval->setCurrentIndex(0);
  return true;
}

void CLogEventsDlg::OnTimerEvent(int timerId) {
  if (timerId == kBaseTimerId) {
    SendStatusQuery();
    return;
  }
  CBaseDlg::OnTimerEvent(timerId);
}

void CLogEventsDlg::OnNotify(CAccessPoint* unit) {
  if (unit == nullptr || !ServesUnit(unit) || m_pFirstUnit == nullptr) return;
  const SniffView view = m_pFirstUnit->GetSniffState().View();
  if (view.m_Mode != kSniffStatus) return;
  if (view.m_State != kSniffIdle) {
    m_pCounter1->setText(QString::number(static_cast<int32_t>(view.m_Counter1)));
    m_pCounter2->setText(QString::number(static_cast<int32_t>(view.m_Counter2)));
  } else {
    m_pCounter1->setText(kNoCounter);
    m_pCounter2->setText(kNoCounter);
  }
  m_bStatusShown = true;
}

void CLogEventsDlg::OnBrowse() {
  QStringList filters;
  for (const FileType& type : kFileTypes) filters << type.filter;
  QFileDialog dialog(this, kBrowseTitle, QString::fromStdString(m_FileName));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  if (const FileType* current = TypeOfFormat(m_Format)) dialog.selectNameFilter(current->filter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string chosen = dialog.selectedFiles().front().toStdString();
  ChooseFile(chosen, std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))));
}

void CLogEventsDlg::ChooseFile(const std::string& chosen, int typeIndex) {
  if (typeIndex < 0 || typeIndex >= static_cast<int>(kFileTypes.size())) return;
  const FileType& type = kFileTypes[static_cast<size_t>(typeIndex)];
  m_Format = type.format;
  m_FileName = CTableLogic::ExportFileName(chosen, type.exportType);
  m_pFileName->setText(QString::fromStdString(m_FileName));
}

void CLogEventsDlg::ReportSaveError(int error) { ReportFileError(kErrorOpenFile, m_FileName, error, this); }

bool CLogEventsDlg::OnSave() {
  TakeTypedFileName();
  CCrtFile file;
  errno = 0;
  if (m_FileName.empty() || !file.OpenReplace(m_FileName)) {
    ReportSaveError(m_FileName.empty() ? 0 : errno);
    return false;
  }
  {
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, m_Format);
    if (!out) {
      file.Discard();
      return false;
    }
    const int root = out->BeginNode("Archive", 0);
    ExportRows(*out);
    out->EndNode(root);
  }
  // The file is written beside the old one and takes its place only now: a full disk shows here,
  // and the old file is then left as it was.
  errno = 0;
  if (file.Close() != 0) {
    ReportSaveError(errno);
    return false;
  }
  return true;
}

void CLogEventsDlg::ExportRows(ITreeOut& out) {
  if (out.GetKind() == kLineWriterKind) {
    // A CSV or text file holds the events themselves, one line each, unit after unit.
    const bool several = GetUnitCount() > 1;
    for (CAccessPoint* unit : GetUnits()) {
      if (unit == nullptr) continue;
      const std::string device = unit->GetName();
      unit->m_eventTable.ForEach(
          [&](CEventEntry& entry) { WriteEventElement(out, entry, several ? &device : nullptr); });
    }
    return;
  }
  const int units = out.BeginNode("AccessPoints", 1);
  for (const CAccessPoint* unit : GetUnits()) {
    if (unit != nullptr) unit->WriteSummary(out);
  }
  out.EndNode(units);
  for (const CAccessPoint* unit : GetUnits()) {
    if (unit != nullptr) unit->m_eventTable.Write(out, 1);
  }
}

void CLogEventsDlg::SetFilter(const CEventFilter& filter) {
  m_Filter = filter;
  m_pCounter1->setText(m_Filter.IsActive() ? kFilterActive : "");
}

void CLogEventsDlg::OnFilter() {
  CEventInfo<CLogEventsDlg> info(*this);
  CFilterDlg dialog(info, m_Filter, this);
  if (dialog.Run()) SetFilter(dialog.GetFilter());
}

void CLogEventsDlg::OnInterval(int index) {
  if (index >= 0 && index < m_pInterval->count()) m_Interval = m_pInterval->itemData(index).toInt();
}

void CLogEventsDlg::OnDestroy() {
  CloseRunningSniffer();
  CBaseDlg::OnDestroy();
}
