// The ping options dialog.
#include "inspect/PingOptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "inspect/PingOptions.h"
#include "protocol/Requests.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "views/BaseDlg.h"

namespace {

constexpr unsigned kIntervalPresets[] = {500, 1000, 2000, 5000, 10000};
constexpr unsigned kBufSizePresets[] = {0, 10, 100, 500, 1000};

enum class ENumberText { kNumber, kNegative, kTooLarge, kNotNumber };

// A whole decimal number, blanks around it allowed. A value past 64 bits is kTooLarge, never
// wrapped round to a small one.
ENumberText ReadWholeNumber(const QString& text, unsigned long long& value) {
  constexpr int kMaxDigits = 18;  // every number of this many digits fits 64 bits
  value = 0;
  const std::string t = text.trimmed().toStdString();
  size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) ++i;
  const std::string digits = t.substr(i);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return ENumberText::kNotNumber;
  const size_t significant = digits.find_first_not_of('0');
  if (significant == std::string::npos) return ENumberText::kNumber;  // zero, with or without a sign
  if (negative) return ENumberText::kNegative;
  if (digits.size() - significant > kMaxDigits) return ENumberText::kTooLarge;
  value = std::stoull(digits.substr(significant));
  return ENumberText::kNumber;
}

void Fill(QComboBox* box, unsigned current, const unsigned* presets, size_t count) {
  box->clear();
  box->addItem(QString::number(current));
  for (size_t i = 0; i < count; ++i) {
    if (presets[i] != current) box->addItem(QString::number(presets[i]));
  }
  box->setCurrentIndex(0);
}

}  // namespace

CPingOptionsDlg::CPingOptionsDlg(CPingOptions& options, QWidget* parent) : QDialog(parent), m_Options(options) {
  setWindowTitle("Ping Options");
  m_pInterval = new QComboBox(this);
  m_pBufSize = new QComboBox(this);
  for (QComboBox* box : {m_pInterval, m_pBufSize}) {
    box->setEditable(true);
    box->lineEdit()->installEventFilter(this);
  }
  m_pLogStart = new QCheckBox("Log session start and end", this);
  m_pLogSend = new QCheckBox("Log every ping sent", this);
  m_pLogResponse = new QCheckBox("Log every response", this);
  m_pLogMissLate = new QCheckBox("Log out-of-order and late responses", this);
  m_pLogHeard = new QCheckBox("Log the units' pings this computer answers", this);
  m_pResponse = new QCheckBox("Answer the units' pings", this);
  m_pMakeDef = new QCheckBox("Make these the default settings", this);
  CBaseDlg::SetCtrlId(m_pInterval, kIdInterval);
  CBaseDlg::SetCtrlId(m_pBufSize, kIdBufSize);
  const std::pair<QCheckBox*, int> ids[] = {{m_pLogStart, 1099}, {m_pLogSend, 1098}, {m_pLogResponse, 1100},
                                            {m_pLogMissLate, 1114}, {m_pLogHeard, 1112}, {m_pResponse, 1111},
                                            {m_pMakeDef, 1113}};
  for (const auto& [box, id] : ids) CBaseDlg::SetCtrlId(box, id);

  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel("Interval (ms):", this), row, 0);
  grid->addWidget(m_pInterval, row++, 1);
  grid->addWidget(new QLabel("Buffer size (bytes):", this), row, 0);
  grid->addWidget(m_pBufSize, row++, 1);
  for (const auto& entry : ids) grid->addWidget(entry.first, row++, 0, 1, 2);
  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, row, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, &CPingOptionsDlg::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_pResponse, &QCheckBox::toggled, m_pLogHeard, &QWidget::setEnabled);
}

QCheckBox* CPingOptionsDlg::GetBox(int id) const {
  switch (id) {
    case 1099: return m_pLogStart;
    case 1098: return m_pLogSend;
    case 1100: return m_pLogResponse;
    case 1114: return m_pLogMissLate;
    case 1112: return m_pLogHeard;
    case 1111: return m_pResponse;
    case 1113: return m_pMakeDef;
    default: return nullptr;
  }
}

void CPingOptionsDlg::OnInitDialog() {
  Fill(m_pInterval, m_Options.GetInterval(), kIntervalPresets, std::size(kIntervalPresets));
  Fill(m_pBufSize, m_Options.GetBufSize(), kBufSizePresets, std::size(kBufSizePresets));
  m_pLogStart->setChecked(m_Options.IsSet(CPingOptions::kLogStart));
  m_pLogSend->setChecked(m_Options.IsSet(CPingOptions::kLogSend));
  m_pLogResponse->setChecked(m_Options.IsSet(CPingOptions::kLogResponse));
  m_pLogMissLate->setChecked(m_Options.IsSet(CPingOptions::kLogMiss));
  m_pLogHeard->setChecked(m_Options.IsSet(CPingOptions::kLogHeard));
  m_pResponse->setChecked(m_Options.IsSet(CPingOptions::kResponse));
  m_pMakeDef->setChecked(m_Options.IsSet(CPingOptions::kMakeDef));
  m_pLogHeard->setEnabled(m_pResponse->isChecked());
}

bool CPingOptionsDlg::CheckInterval() {
  unsigned long long value = 0;
  switch (ReadWholeNumber(m_pInterval->currentText(), value)) {
    case ENumberText::kNotNumber:
      // Kept as typed, for the technician to correct: nothing is made of it.
      AppMessageBox(kIntervalNotNumber, kProgramTitle);
      return false;
    case ENumberText::kNegative:  // read as unsigned, a negative entry is above the limit
    case ENumberText::kTooLarge:
      value = CPingOptions::kMaxInterval + 1ull;
      break;
    case ENumberText::kNumber:
      break;
  }
  if (value < CPingOptions::kMinInterval) {
    AppMessageBox(kIntervalLow, kProgramTitle);
    m_pInterval->setEditText("10");
  } else if (value > CPingOptions::kMaxInterval) {
    AppMessageBox(kIntervalHigh, kProgramTitle);
    m_pInterval->setEditText("420000");
  }
  return true;
}

bool CPingOptionsDlg::CheckBufSize() {
  unsigned long long value = 0;
  switch (ReadWholeNumber(m_pBufSize->currentText(), value)) {
    case ENumberText::kNotNumber:
      AppMessageBox(kBufferNotNumber, kProgramTitle);
      return false;
    case ENumberText::kNegative:
      AppMessageBox(kBufferNegative, kProgramTitle);
      m_pBufSize->setEditText("0");
      return true;
    case ENumberText::kTooLarge:
      value = kMaxPingBuffer + 1ull;
      break;
    case ENumberText::kNumber:
      break;
  }
  if (value > kMaxPingBuffer) {
    AppMessageBox(kBufferHigh, kProgramTitle);
    m_pBufSize->setEditText(QString::number(kMaxPingBuffer));
  }
  return true;
}

bool CPingOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
  // The focus leaving for a box (the check's own message) or the combo's list is no edit ended.
  if (event->type() == QEvent::FocusOut && !m_bChecking) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      m_bChecking = true;
      if (watched == m_pInterval->lineEdit()) CheckInterval();
      if (watched == m_pBufSize->lineEdit()) CheckBufSize();
      m_bChecking = false;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CPingOptionsDlg::OnOK() {
  // The limits hold also when OK is pressed without the focus leaving a combo first; a value that
  // is no number keeps the dialog open.
  m_bChecking = true;
  const bool valid = CheckInterval() && CheckBufSize();
  m_bChecking = false;
  if (!valid) return;
  m_Options.SetInterval(static_cast<unsigned>(m_pInterval->currentText().trimmed().toULongLong()));
  m_Options.SetBufSize(static_cast<unsigned short>(m_pBufSize->currentText().trimmed().toUInt()));
  m_Options.SetFlag(CPingOptions::kLogStart, m_pLogStart->isChecked());
  m_Options.SetFlag(CPingOptions::kLogSend, m_pLogSend->isChecked());
  m_Options.SetFlag(CPingOptions::kLogResponse, m_pLogResponse->isChecked());
  m_Options.SetFlag(CPingOptions::kLogMiss, m_pLogMissLate->isChecked());
  m_Options.SetFlag(CPingOptions::kLogLate, m_pLogMissLate->isChecked());
  m_Options.SetFlag(CPingOptions::kLogHeard, m_pLogHeard->isChecked());
  m_Options.SetFlag(CPingOptions::kResponse, m_pResponse->isChecked());
  m_Options.SetFlag(CPingOptions::kMakeDef, m_pMakeDef->isChecked());
  if (m_Options.IsSet(CPingOptions::kMakeDef)) {
    if (CApp* app = CApp::Instance()) {
      m_Options.MergeInto(app->Options());
      // The technician was promised defaults: a profile that could not be written is told here.
      if (!app->Options().SaveToRegistry()) AppMessageBox(kDefaultsNotSaved, kProgramTitle);
      // The polling thread answers and logs the units' pings from copies of two of these
      // switches: they are taken again now, not only at the next discovery round.
      if (IAppNetwork* network = app->Network()) network->RefreshPeerSwitches();
    }
  }
  accept();
}
