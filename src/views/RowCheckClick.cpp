// A click anywhere in a row of a list with check boxes toggles that row's box once.
#include "views/RowCheckClick.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QVariant>

CRowCheckClick* CRowCheckClick::Install(QAbstractItemView& view, int checkColumn) {
  return new CRowCheckClick(view, checkColumn);
}

CRowCheckClick::CRowCheckClick(QAbstractItemView& view, int checkColumn)
    : QObject(&view), m_View(view), m_Viewport(view.viewport()), m_CheckColumn(checkColumn) {
  view.viewport()->installEventFilter(this);
  connect(view.model(), &QAbstractItemModel::dataChanged, this, &CRowCheckClick::OnDataChanged);
  connect(&view, &QAbstractItemView::clicked, this, &CRowCheckClick::OnClicked);
}

bool CRowCheckClick::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_Viewport && event->type() == QEvent::MouseButtonRelease) {
    m_bReleasing = true;
    m_bBoxChanged = false;
  }
  return QObject::eventFilter(watched, event);
}

void CRowCheckClick::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
  if (!m_bReleasing) return;
  if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)) return;
  if (topLeft.column() <= m_CheckColumn && m_CheckColumn <= bottomRight.column()) m_bBoxChanged = true;
}

void CRowCheckClick::OnClicked(const QModelIndex& index) {
  const bool boxTookIt = m_bBoxChanged;
  m_bReleasing = false;
  m_bBoxChanged = false;
  // A click on the box was the box's own: it toggled (or the list refused the change) already.
  if (boxTookIt || !index.isValid()) return;
  const QModelIndex box = index.siblingAtColumn(m_CheckColumn);
  const Qt::ItemFlags flags = box.flags();
  if (!flags.testFlag(Qt::ItemIsUserCheckable) || !flags.testFlag(Qt::ItemIsEnabled)) return;
  // A row that shows no box (one without a check state) gets none.
  const QVariant state = box.data(Qt::CheckStateRole);
  if (!state.isValid()) return;
  const bool checked = state.toInt() == Qt::Checked;
  m_View.model()->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
