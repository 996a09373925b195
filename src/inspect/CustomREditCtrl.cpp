// The log control of the export and the settings report.
#include "inspect/CustomREditCtrl.h"

#include <QFont>

CCustomREditCtrl::CCustomREditCtrl(QWidget* parent) : QTextEdit(parent) { setReadOnly(true); }

void CCustomREditCtrl::SetFontByName(const std::string& face, int height) {
  m_FontName = face;
  m_FontHeight = height;
  QFont font(QString::fromStdString(face));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(height > 0 ? height : font.pixelSize());
  setFont(font);
}
