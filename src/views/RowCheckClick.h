// Lists whose rows carry a check box, where choosing a row with the mouse is how a unit is picked:
// a click anywhere in a row toggles its box once.
#pragma once

#include <QModelIndex>
#include <QObject>

class QAbstractItemView;
class QEvent;

class CRowCheckClick : public QObject {
 public:
  // Makes a click on a row of `view` toggle the box in `checkColumn` of that row. The view's own
  // handling of a click on the box itself stays: the box toggles once, not again for its row. The
  // toggle is the model's, so whatever the list does when a box changes (or refuses a change)
  // applies to it as well. The keyboard is left as the view handles it.
  static CRowCheckClick* Install(QAbstractItemView& view, int checkColumn = 0);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CRowCheckClick(QAbstractItemView& view, int checkColumn);
  void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
  void OnClicked(const QModelIndex& index);

  QAbstractItemView& m_View;
  // Kept from the start: the filter still sees the viewport's events while the view is destroyed,
  // when the view can no longer be asked for it.
  QObject* const m_Viewport;
  const int m_CheckColumn;
  // Set as a mouse button is released over the list: the view first lets the box handle the click,
  // then says which row was clicked.
  bool m_bReleasing = false;
  bool m_bBoxChanged = false;  // the box of the clicked row changed during that release
};
