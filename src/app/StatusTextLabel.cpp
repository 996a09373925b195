// The main window's status text.
#include "app/StatusTextLabel.h"

#include <QRegularExpression>
#include <QResizeEvent>

namespace {
constexpr int kMargin = 8;  // the label's own frame and spacing, in pixels
}  // namespace

CStatusTextLabel::CStatusTextLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

std::vector<QString> CStatusTextLabel::Forms(const QString& full) {
  std::vector<QString> forms{full};
  static const QRegularExpression totals(R"(^Totals - Access Points : (\d+) , Repeaters/Clients : (\d+)(.*)$)");
  const QRegularExpressionMatch match = totals.match(full);
  if (!match.hasMatch()) return forms;
  const QString aps = match.captured(1);
  const QString clients = match.captured(2);
  forms.push_back(QString("Access Points: %1, Repeaters/Clients: %2").arg(aps, clients));
  forms.push_back(QString("AP: %1, Rep/Cl: %2").arg(aps, clients));
  return forms;
}

bool CStatusTextLabel::SetStatusText(const std::string& text) {
  const QString full = QString::fromStdString(text);
  if (full == m_Full) return false;
  m_Full = full;
  setToolTip(m_Full);
  Fit();
  return true;
}

int CStatusTextLabel::FullWidth() const { return fontMetrics().horizontalAdvance(m_Full) + kMargin; }

QSize CStatusTextLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void CStatusTextLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void CStatusTextLabel::Fit() {
  const int room = std::max(0, width() - kMargin);
  const std::vector<QString> forms = Forms(m_Full);
  for (const QString& form : forms) {
    if (fontMetrics().horizontalAdvance(form) <= room) {
      setText(form);
      return;
    }
  }
  setText(fontMetrics().elidedText(forms.back(), Qt::ElideRight, room));
}
