// The main window's status text (pane 0, the unit totals): the whole text while it fits; in a
// narrower window the totals without their heading, then in their short form ("AP: 1, Rep/Cl: 2"),
// and only then cut with an ellipsis. The whole text is always the label's tool tip.
#pragma once

#include <QLabel>
#include <QString>

#include <string>
#include <vector>

class CStatusTextLabel : public QLabel {
  Q_OBJECT
 public:
  explicit CStatusTextLabel(QWidget* parent = nullptr);

  // Gives whether the text changed.
  bool SetStatusText(const std::string& text);
  const QString& FullText() const { return m_Full; }
  // The forms of the text, longest first: the whole text, and for the totals their shorter forms.
  static std::vector<QString> Forms(const QString& full);
  // The width the whole text needs.
  int FullWidth() const;

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fit();

  QString m_Full;
};
