// The production test's iperf3 settings window.
#include "prodtest/ProdThroughputDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

#include "Common/System/SystemInfo.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

namespace {

constexpr const char* kBadAddress = "Server IP Address is not a valid address format ddd.ddd.ddd.ddd ";
constexpr const char* kPreviewMiddle = " -i1 -fk --client ";

}  // namespace

CProdThroughput::CProdThroughput(CAppOptions* options, const std::string& uutIp, const std::string& uutDottedMac,
                                 QWidget* parent)
    : QDialog(parent), m_pOptions(options), m_UutMac(uutDottedMac) {
  setWindowTitle("Production Test Settings");
  if (m_pOptions != nullptr) {
    m_Server = m_pOptions->m_Iperf3ServerAddr;
    m_Exe = m_pOptions->m_Iperf3Dir;
    m_Options = m_pOptions->m_Iperf3Options;
    m_Folder = ProdRecordFolder(m_pOptions->m_RecordDir);
  }
  m_Seconds = IperfOptionValue(m_Options, "-t");
  m_Window = IperfOptionValue(m_Options, "-w");
  m_Preview = m_Options + kPreviewMiddle + m_Server;
  m_Instructions = "To Start Throughput Test (on Unit under test -" + uutIp +
                   ") :\n1) Start Iperf on Recieving PC in Server Mode (iperf \u2013s \u2013i1 \u2013w252K)\n"
                   "2) Make sure correct Iperf executable is selected below\n3) Press Start Test button\n";

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromStdString(m_Instructions), this));
  auto* form = new QFormLayout;
  const auto field = [this](QLineEdit*& edit) {
    edit = new QLineEdit(this);
    return edit;
  };
  auto* exeRow = new QHBoxLayout;
  exeRow->addWidget(field(m_pExe), 1);
  auto* browseExe = new QPushButton("...", this);
  exeRow->addWidget(browseExe);
  form->addRow("Iperf3 program", exeRow);
  form->addRow("Test seconds (-t)", field(m_pSeconds));
  form->addRow("Window size (-w)", field(m_pWindow));
  form->addRow("Server IP address", field(m_pServer));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(field(m_pFolder), 1);
  auto* browseFolder = new QPushButton("...", this);
  folderRow->addWidget(browseFolder);
  form->addRow("Record folder", folderRow);
  form->addRow("Options", field(m_pPreview));
  m_pPreview->setReadOnly(true);
  layout->addLayout(form);

  auto* runRow = new QHBoxLayout;
  m_pStart = new QPushButton("Start", this);
  m_pStart->setAutoDefault(false);
  runRow->addWidget(m_pStart);
  m_pProgressText = new QLabel("Progress Throughput Test", this);
  m_pProgress = new QProgressBar(this);
  runRow->addWidget(m_pProgressText);
  runRow->addWidget(m_pProgress, 1);
  layout->addLayout(runRow);
  m_pResult = new QLabel(this);
  layout->addWidget(m_pResult);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  m_pSlice = new QTimer(this);

  connect(buttons, &QDialogButtonBox::accepted, this, &CProdThroughput::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browseExe, &QPushButton::clicked, this, &CProdThroughput::OnBrowseIperf);
  connect(browseFolder, &QPushButton::clicked, this, &CProdThroughput::OnBrowseFolder);
  connect(m_pStart, &QPushButton::clicked, this, &CProdThroughput::OnStartTest);
  for (QLineEdit* edit : {m_pSeconds, m_pWindow, m_pServer}) {
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (!m_bShowing) OnOptionsChanged();
    });
  }
  connect(m_pSlice, &QTimer::timeout, this, [this] {
    ++m_Counter;
    m_pProgress->setValue(std::min(m_Counter, kProgressSteps));
  });
  ShowData();
  ResetRunState();
}

CProdThroughput::~CProdThroughput() {
  ++m_Generation;
  m_Process.Kill();
}

QLineEdit* CProdThroughput::Field(int id) const {
  switch (id) {
    case kIdExe: return m_pExe;
    case kIdSeconds: return m_pSeconds;
    case kIdWindow: return m_pWindow;
    case kIdServer: return m_pServer;
    case kIdFolder: return m_pFolder;
    case kIdPreview: return m_pPreview;
    default: return nullptr;
  }
}

std::string CProdThroughput::GetResultText() const { return m_pResult->text().toStdString(); }

void CProdThroughput::UpdateData() {
  m_Exe = m_pExe->text().toStdString();
  m_Seconds = m_pSeconds->text().toStdString();
  m_Window = m_pWindow->text().toStdString();
  m_Server = m_pServer->text().toStdString();
  m_Folder = m_pFolder->text().toStdString();
}

void CProdThroughput::ShowData() {
  m_bShowing = true;
  const auto set = [](QLineEdit* edit, const std::string& text) {
    if (edit->text().toStdString() != text) edit->setText(QString::fromStdString(text));
  };
  set(m_pExe, m_Exe);
  set(m_pSeconds, m_Seconds);
  set(m_pWindow, m_Window);
  set(m_pServer, m_Server);
  set(m_pFolder, m_Folder);
  set(m_pPreview, m_Preview);
  m_bShowing = false;
}

void CProdThroughput::OnOptionsChanged() {
  UpdateData();
  m_Options = IperfOptionsText(m_Seconds, m_Window);
  m_Preview = m_Options + kPreviewMiddle + m_Server;
  ShowData();
}

void CProdThroughput::OnBrowseIperf() {
  UpdateData();
  const std::string chosen = PickProdFile(this, "", m_Exe, "iperf3 (iperf3);;All files (*)");
  if (chosen.empty()) return;
  m_Exe = chosen;
  ShowData();
}

void CProdThroughput::OnBrowseFolder() {
  UpdateData();
  const std::string chosen = BrowseForFolder(this, "", m_Folder.c_str());
  if (chosen.empty()) return;
  m_Folder = chosen;
  ShowData();
}

void CProdThroughput::OnOK() {
  UpdateData();
  if (!IsDottedIpv4(m_Server)) {
    AppMessageBox(kBadAddress, "Error", EBoxIcon::kError);
    return;
  }
  if (m_pOptions != nullptr) {
    m_pOptions->m_Iperf3ServerAddr = m_Server;
    m_pOptions->m_Iperf3Dir = m_Exe;
    m_pOptions->m_Iperf3Options = m_Options;
    m_pOptions->m_RecordDir = m_Folder;
  }
  ++m_Generation;
  m_Process.Kill();
  QDialog::accept();
}

void CProdThroughput::SetRunningState() {
  m_bRunning = true;
  m_pStart->setText("Running");
  m_pStart->setEnabled(false);
  m_pProgressText->show();
  m_pProgress->show();
  m_pProgress->setRange(0, kProgressSteps);
  m_pProgress->setValue(0);
  m_Counter = 0;
  m_pResult->clear();
}

void CProdThroughput::ResetRunState() {
  m_bRunning = false;
  m_pSlice->stop();
  m_pStart->setText("Start");
  m_pStart->setEnabled(true);
  m_pProgressText->hide();
  m_pProgress->hide();
}

void CProdThroughput::OnStartTest() {
  UpdateData();
  if (!IsDottedIpv4(m_Server)) {
    AppMessageBox(kBadAddress, "Error", EBoxIcon::kError);
    return;
  }
  // The address is kept at once, whatever becomes of the dialog.
  if (m_pOptions != nullptr) m_pOptions->m_Iperf3ServerAddr = m_Server;
  // The folder the option names (not the one being edited), by the same rule as the test's runs.
  const std::string recordDir = ProdRecordFolder(m_pOptions != nullptr ? m_pOptions->m_RecordDir : m_Folder);
  m_ResultsFile = IperfResultsFile(recordDir, m_UutMac, std::time(nullptr));
  SetRunningState();
  m_pSlice->start(kProgressSliceMs);
  const uint64_t generation = ++m_Generation;
  m_Process.Kill();
  m_Process.Start(IperfStandaloneArguments(m_Exe, m_Options, m_Server, m_ResultsFile),
                  [this, generation](const IperfExit& exit) {
                    m_UiQueue.Post([this, generation, exit] {
                      if (generation == m_Generation) OnRunEnded(exit);
                    });
                  });
}

void CProdThroughput::OnRunEnded(const IperfExit& exit) {
  // The results file of this run stays in the record folder.
  if (exit.started) {
    m_pResult->setText(exit.exitCode != 0 ? "Throughput Test - Failed!!\nPlease Check Server and Retry."
                                          : "Throughput Test - Succeeded!!\nClose Dialog to continue.");
  } else {
    m_pResult->setText(QString::fromStdString("iperf3 could not be started: " + exit.error));
  }
  ResetRunState();
}
