// The export dialog.
#include "inspect/ExportDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Common/Base/CrtFile.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "app/RichEdit.h"
#include "inspect/CustomREditCtrl.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "protocol/DeviceMsgHeader.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ErrorReport.h"

namespace {

constexpr int kErrorOpenFile = 147;
constexpr int kXmlWriter = 1;
constexpr int kRootLevel = 0;
constexpr int kSystemLevel = 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

template <typename Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

std::string WithXmlExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (hasExtension && name.find("xml", dot) != std::string::npos) return name;
  return name + ".xml";
}

CExportDlg::CExportDlg(QWidget* parent, CLumoraDoc* doc, std::function<void(ITreeOut&)> writeAppInfo)
    : QDialog(parent),
      m_pDoc(doc),
      m_WriteAppInfo(std::move(writeAppInfo)),
      m_pDetails(Named(new QCheckBox("Unit details", this), kIdDetails)),
      m_pTables(Named(new QCheckBox("Unit tables", this), kIdTables)),
      m_pEvents(Named(new QCheckBox("Events", this), kIdEvents)),
      m_pSettings(Named(new QCheckBox("Stored settings and templates", this), kIdSettings)),
      m_pFileName(Named(new QLineEdit(this), kIdFileName)),
      m_pBrowse(Named(new QPushButton("...", this), kIdBrowse)),
      m_pStart(Named(new QPushButton("Export", this), kIdStart)),
      m_pCancel(new QPushButton("Cancel", this)),
      m_pProgressLabel(Named(new QLabel(this), kIdProgressLabel)),
      m_pProgress(Named(new QProgressBar(this), kIdProgress)),
      m_pLog(Named(new CCustomREditCtrl(this), kIdLog)),
      m_Timers(*this),
      m_Procedure(*this) {
  setWindowTitle("Export");
  setModal(true);
  m_pCancel->setObjectName("IDCANCEL");
  // The field keeps a path of any length the system takes: a name it cannot hold is refused when
  // it is tried, with the system's reason, and never cut to another name.
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_pDetails, 0, 0);
  grid->addWidget(m_pTables, 0, 1);
  grid->addWidget(m_pEvents, 1, 0);
  grid->addWidget(m_pSettings, 1, 1);
  grid->addWidget(new QLabel("File:", this), 2, 0);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(m_pFileName, 1);
  fileRow->addWidget(m_pBrowse);
  grid->addLayout(fileRow, 2, 1);
  grid->addWidget(m_pProgressLabel, 3, 0);
  grid->addWidget(m_pProgress, 3, 1);
  grid->addWidget(m_pLog, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_pStart);
  buttons->addWidget(m_pCancel);
  grid->addLayout(buttons, 5, 0, 1, 2);
  m_pProgressLabel->hide();
  m_pProgress->hide();
  m_pStart->setAutoDefault(false);
  m_pCancel->setAutoDefault(false);
  connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(m_pStart, &QPushButton::clicked, this, [this] { OnStart(); });
  // Cancel ends the dialog at any step; the timers die with it and nothing is written.
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 420);
}

CExportDlg::~CExportDlg() = default;

bool CExportDlg::OnInitDialog() {
  m_pDetails->setChecked(true);
  m_pTables->setChecked(true);
  m_pSettings->setChecked(true);
  m_pFileName->setText(Q(m_FileName));
  m_pStart->setEnabled(true);
  return true;
}

bool CExportDlg::Browse() {
  std::string name = m_pFileName->text().toStdString();
  bool chosen = false;
  if (m_ChooseFile) {
    chosen = m_ChooseFile(this, name);
  } else {
    QFileDialog dialog(this, QString(), Q(name), "XML Files (*.xml)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("xml");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      name = dialog.selectedFiles().front().toStdString();
      chosen = true;
    }
  }
  if (!chosen) return false;
  m_FileName = WithXmlExtension(name);
  m_pFileName->setText(Q(m_FileName));
  return true;
}

void CExportDlg::OnBrowse() {
  // A run writes the file it started with: another file is chosen once it is done.
  if (m_Procedure.IsRunning()) return;
  Browse();
  m_pStart->setEnabled(true);
  m_pCancel->setText("Cancel");
}

void CExportDlg::OnStart() {
  if (m_Procedure.IsRunning()) return;
  // A typed name is the file written, as it stands: only a name chosen by browsing gets ".xml".
  m_FileName = m_pFileName->text().toStdString();
  if (QFileInfo::exists(Q(m_FileName)) &&
      !AppAskOkCancel("The file selected already exists, overwrite?", "File Exists Warning", EBoxIcon::kWarning,
                      EBoxDefault::kSecond)) {
    return;
  }
  m_Procedure.Start();
}

void CExportDlg::timerEvent(QTimerEvent* event) {
  if (const std::optional<uint32_t> id = m_Timers.Find(event->timerId())) {
    OnTimerEvent(static_cast<int>(*id));
    return;
  }
  QDialog::timerEvent(event);
}

// The file is tried the way the archive will be written, beside the old one: a test that opened
// the name itself would empty an earlier archive before the new one exists.
bool CExportDlg::CheckOutputFile() {
  CCrtFile probe;
  if (!m_FileName.empty() && probe.OpenReplace(m_FileName)) {
    probe.Discard();
    return true;
  }
  if (!AppAskOkCancel("Unable to open file for writing at this location! \nWould you like to browse for another location?",
                      "File Write Error")) {
    return false;
  }
  return Browse();
}

std::vector<CAccessPoint*> CExportDlg::RadioUnits() {
  std::vector<CAccessPoint*> units;
  if (m_pDoc == nullptr) return units;
  for (size_t i = 0; i < m_pDoc->GetAccessPointCount(); ++i) {
    CAccessPoint* unit = m_pDoc->GetAccessPoint(i);
    if (CHost::IsRadio(unit)) units.push_back(unit);
  }
  return units;
}

bool CExportDlg::SupportsScanList(const CAccessPoint& unit) const { return unit.SupportsMsgType(kMsgTypeScan); }
void CExportDlg::RequestTables(CAccessPoint& unit) { unit.RequestTables(); }
bool CExportDlg::TablesPending(const CAccessPoint& unit) const { return unit.TablesPending(); }
void CExportDlg::RequestVersion(CAccessPoint& unit) { unit.RequestVersion(); }
std::string CExportDlg::UnitName(const CAccessPoint& unit) const { return unit.GetDisplayName(); }
std::string CExportDlg::UnitAddress(const CAccessPoint& unit) const { return unit.GetIp().ToString(); }

void CExportDlg::Log(const std::string& text, uint32_t colour, int size) {
  if (size == 0) {
    RichEditAppendLine(m_pLog, text, colour);
  } else {
    RichEditAppendLineSized(m_pLog, text, colour, size);
  }
}

void CExportDlg::ShowProgress(int maximum, int step) {
  m_pStart->setText("Running");
  m_pStart->setEnabled(false);
  m_pBrowse->setEnabled(false);
  m_pFileName->setReadOnly(true);
  m_pProgressLabel->setText("Export Progress");
  m_pProgressLabel->show();
  m_ProgressStep = step;
  m_pProgress->setRange(0, maximum);
  m_pProgress->setValue(0);
  m_pProgress->show();
}

void CExportDlg::StepProgress() {
  m_pProgress->setValue(std::min(m_pProgress->maximum(), m_pProgress->value() + m_ProgressStep));
}

void CExportDlg::SetProgress(int position) { m_pProgress->setValue(position); }

bool CExportDlg::EventQueryChosen() const { return m_pEvents->isChecked(); }

bool CExportDlg::WriteArchive() {
  uint8_t options = 0;
  if (m_pDetails->isChecked()) options |= kExportDetails;
  if (m_pTables->isChecked()) options |= kExportTables;
  if (m_pEvents->isChecked()) options |= kExportEvents;
  if (m_pSettings->isChecked()) options |= kExportSettings;
  if (m_pDoc != nullptr) m_pDoc->SetExportOptions(options);

  // The archive goes to a file beside the old one, which takes its place only once complete.
  CCrtFile file;
  if (!file.OpenReplace(m_FileName)) {
    ReportAppError({kErrorOpenFile, nullptr, errno, this});
    return false;
  }
  {
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, kXmlWriter);
    const int root = out->BeginNode("Archive", kRootLevel);
    const int system = out->BeginNode("System", kSystemLevel);
    if (m_WriteAppInfo) m_WriteAppInfo(*out);
    out->EndNode(system);
    if (m_pDoc != nullptr) m_pDoc->WriteTree(*out);
    out->EndNode(root);
  }
  if (file.Close() != 0) {
    ReportAppError({kErrorOpenFile, nullptr, errno, this});
    return false;
  }
  m_Written = 1;
  return true;
}

// A run that went through its steps leaves Export disabled until another file is chosen; one that
// ended at a bad name leaves it as it was, so a corrected name can be exported at once.
void CExportDlg::ShowDone() {
  m_pStart->setText("Export");
  m_pBrowse->setEnabled(true);
  m_pFileName->setReadOnly(false);
  m_pProgressLabel->hide();
  m_pProgress->hide();
  m_pCancel->setText("Close");
}
