// Lists whose columns are shares of the list's width, as several tool windows lay them out: how
// wide a cell must be for the widest MAC or IPv4 address in the list's font, and the default window
// width at which a column's share is that wide.
#pragma once

#include <QAbstractItemView>
#include <QLayout>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <algorithm>

// The text of the font's widest hexadecimal digit, or decimal digit when `hex` is false.
inline QChar WidestDigit(const QFontMetrics& metrics, bool hex) {
  const QString digits = hex ? QStringLiteral("0123456789ABCDEF") : QStringLiteral("0123456789");
  QChar widest = digits[0];
  for (const QChar digit : digits) {
    if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest)) widest = digit;
  }
  return widest;
}

// The widest MAC address ("00:11:22:33:44:55" in upper-case hex) the list's font can show.
inline QString WidestMacText(const QWidget& list) {
  const QString pair(2, WidestDigit(list.fontMetrics(), true));
  return QStringList(6, pair).join(':');
}

// The widest IPv4 address ("255.255.255.255") the list's font can show.
inline QString WidestIpText(const QWidget& list) {
  const QString octet(3, WidestDigit(list.fontMetrics(), false));
  return QStringList(4, octet).join('.');
}

// The width a cell of the list needs to show `text` whole: the text and the item's margins on
// either side, as the style sizes an item view's cell.
inline int CellWidthFor(const QAbstractItemView& list, const QString& text) {
  const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
  return list.fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// The smallest viewport width W at which a column of (share * (W / parts)) / divisor pixels (integer
// divisions, as the windows share out their lists) is at least `needed` wide.
inline int ViewportWidthForShare(int needed, int share, int parts, int divisor = 1) {
  const int part = (needed * divisor + share - 1) / share;
  return part * parts;
}

// Widens the window, whose layout holds `list`, until the list's viewport is at least `viewport`
// pixels wide at the window's default size, keeping room for a vertical scroll bar (a long list
// shows one). A window already wide enough keeps its size. Call once the window has its layout and
// default size, before it is shown.
inline void WidenForViewport(QWidget& window, QAbstractItemView& list, int viewport) {
  window.ensurePolished();
  list.ensurePolished();
  if (window.layout() != nullptr) window.layout()->activate();
  const int frame = 2 * list.frameWidth();
  const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list.verticalScrollBar());
  const int available = list.width() - frame - scrollBar;
  if (available < viewport) window.resize(window.width() + viewport - available, window.height());
}

// The window opens wide enough that the columns of `macShare` and `ipShare` parts (of `parts`, a
// part's width divided by `divisor`) show a whole MAC and IPv4 address in the list's font.
inline void WidenForAddressColumns(QWidget& window, QAbstractItemView& list, int macShare, int ipShare, int parts,
                                   int divisor = 1) {
  WidenForViewport(window, list,
                   std::max(ViewportWidthForShare(CellWidthFor(list, WidestMacText(list)), macShare, parts, divisor),
                            ViewportWidthForShare(CellWidthFor(list, WidestIpText(list)), ipShare, parts, divisor)));
}
