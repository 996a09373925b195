// The form the event-log and sniffing windows lay out: labels in the first column, each field
// over the two columns to its right (or in the middle one, with its button in the last), and the
// window's button row at the bottom.
#pragma once

class QGridLayout;
class QLayout;
class QWidget;

class CToolGrid {
 public:
  explicit CToolGrid(QWidget* owner);

  // `label` and `field` over both columns; no label leaves the first column empty.
  void AddRow(const char* label, QWidget* field);
  // `label`, `field` in the middle column and `button` in the last.
  void AddRow(const char* label, QWidget* field, QWidget* button);
  // `label` and a row of fields over both columns.
  void AddRow(const char* label, QLayout* fields);
  // `widget` over all three columns.
  void AddFullRow(QWidget* widget);
  // The last row: `left`, space, `right`.
  void AddButtons(QWidget* left, QWidget* right);

 private:
  void AddLabel(const char* label);

  QWidget* m_pOwner;
  QGridLayout* m_pGrid;
  int m_Row = 0;
};
