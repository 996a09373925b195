// Mouse clicks on an item view as a technician makes them: on a cell's text, or on the check box
// the view draws in a cell. The events go to the view's viewport as the window system gives them.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace list_clicks {

// The view's delegate as it lays out a cell, to find where it draws the check box.
class CCellLayout : public QStyledItemDelegate {
 public:
  static QStyleOptionViewItem Option(const QAbstractItemView& view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = view.visualRect(index);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    option.showDecorationSelected = view.style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, &view);
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    CCellLayout layout;
    layout.initStyleOption(&option, index);
    return option;
  }
};

// Where the view draws the check box of the cell.
inline QPoint CheckBoxPoint(const QAbstractItemView& view, const QModelIndex& index) {
  const QStyleOptionViewItem option = CCellLayout::Option(view, index);
  return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view).center();
}

// A point on the cell's text: right of its check box when it has one.
inline QPoint TextPoint(const QAbstractItemView& view, const QModelIndex& index) {
  const QStyleOptionViewItem option = CCellLayout::Option(view, index);
  const QRect text = view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
  return QPoint(text.left() + 4, text.center().y());
}

// A left click (press and release) at `at` in the view's viewport.
inline void Click(QAbstractItemView& view, QPoint at) {
  QWidget* viewport = view.viewport();
  const QPointF local(at);
  const QPointF global(viewport->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

// Where a technician clicks a row.
enum class EWhere { kBox, kName, kOtherColumn };

inline const char* WhereText(EWhere where) {
  return where == EWhere::kBox ? "the box" : where == EWhere::kName ? "the name" : "another column";
}

// Clicks the row of `box` (the cell with the check box) at `where`; `other` is the column clicked
// for kOtherColumn.
inline void ClickRow(QAbstractItemView& view, const QModelIndex& box, EWhere where, int other) {
  switch (where) {
    case EWhere::kBox:
      Click(view, CheckBoxPoint(view, box));
      break;
    case EWhere::kName:
      Click(view, TextPoint(view, box));
      break;
    case EWhere::kOtherColumn:
      Click(view, view.visualRect(box.siblingAtColumn(other)).center());
      break;
  }
}

// The check state of the box in `column` of every top-level row, in the model's order.
inline std::vector<Qt::CheckState> CheckStates(const QAbstractItemView& view, int column = 0) {
  std::vector<Qt::CheckState> states;
  const QAbstractItemModel& model = *view.model();
  for (int row = 0; row < model.rowCount(); ++row) {
    states.push_back(static_cast<Qt::CheckState>(model.index(row, column).data(Qt::CheckStateRole).toInt()));
  }
  return states;
}

// Clicks every row of the view at each place a technician clicks, twice from where it starts (so
// from either state), and expects each click to toggle that row's box once and leave the others;
// `after` runs after each click with the states it expects (the list's own checks).
inline void ExpectEachClickTogglesItsRow(QAbstractItemView& view, int otherColumn,
                                         const std::function<void(const std::vector<Qt::CheckState>&)>& after) {
  for (const EWhere where : {EWhere::kBox, EWhere::kName, EWhere::kOtherColumn}) {
    for (int row = 0; row < view.model()->rowCount(); ++row) {
      for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(std::string(WhereText(where)) + ", row " + std::to_string(row) + ", turn " + std::to_string(turn));
        std::vector<Qt::CheckState> expected = CheckStates(view);
        expected[static_cast<size_t>(row)] = expected[static_cast<size_t>(row)] == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        ClickRow(view, view.model()->index(row, 0), where, otherColumn);
        EXPECT_EQ(CheckStates(view), expected);
        after(expected);
      }
    }
  }
}

}  // namespace list_clicks
