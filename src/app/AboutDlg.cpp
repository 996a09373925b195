// The about box.
#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/App.h"
#include "app/MainFrame.h"
#include "ui/AppNames.h"
#include "ui/ResCont.h"

namespace {
constexpr int kTitlePixelHeight = 20;
constexpr int kTitleWeight = 600;  // semi-bold
constexpr const char* kTitleFace = "Courier New";
constexpr const char* kAboutTextFile = "strings/about.txt";

QLabel* PlainLabel(QWidget* parent, int id) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::number(id));
  label->setTextFormat(Qt::PlainText);
  return label;
}
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent),
      m_pTitle(PlainLabel(this, kTitleId)),
      m_pBuildTime(PlainLabel(this, kBuildTimeId)),
      m_pVersion(PlainLabel(this, kVersionId)) {
  setWindowTitle(QString("About ") + kProgramTitle);
  std::string title;
  if (!LoadResText(kAboutTextFile, title)) title = kProgramTitle;
  while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
  m_pTitle->setText(QString::fromStdString(title));
  auto* details = new QFormLayout;
  details->addRow("Built:", m_pBuildTime);
  details->addRow("Version:", m_pVersion);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pTitle);
  layout->addLayout(details);
  layout->addWidget(buttons);
}

bool CAboutDlg::OnInitDialog() {
  QFont font(kTitleFace);
  font.setPixelSize(kTitlePixelHeight);
  font.setWeight(static_cast<QFont::Weight>(kTitleWeight));
  font.setUnderline(true);
  font.setItalic(false);
  font.setFixedPitch(true);
  font.setStyleHint(QFont::TypeWriter);
  m_pTitle->setFont(font);
  if (const CApp* app = CApp::Instance()) {
    m_pBuildTime->setText(QString::fromStdString(app->BuildTime()));
    m_pVersion->setText(QString::fromStdString(app->ProductVersion()));
  }
  return true;
}

int CAboutDlg::exec() {
  OnInitDialog();
  return QDialog::exec();
}

void CApp::OnAppAbout() {
  CAboutDlg about(m_pMainFrame.get());
  about.exec();
}
