// The rich-edit control of the export log and the settings report: a text control that can be
// given a fixed-pitch font by name.
#pragma once

#include <QTextEdit>

#include <string>

class CCustomREditCtrl : public QTextEdit {
  Q_OBJECT
 public:
  explicit CCustomREditCtrl(QWidget* parent = nullptr);

  // Keeps the face and height and gives the control a fixed-pitch font of them.
  void SetFontByName(const std::string& face, int height);
  int GetFontHeight() const { return m_FontHeight; }
  const std::string& GetFontName() const { return m_FontName; }

 private:
  int m_FontHeight = 0;
  std::string m_FontName;
};
