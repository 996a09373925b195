// The list report, page by page.
#include "views/ListCtrlPrint.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <string>

#include "views/AppPrinter.h"

namespace {
constexpr int kSideMarginChars = 6;  // both margins and the gap, in average character widths
constexpr int kDefaultScreenDpi = 96;

// A font whose size is in screen pixels, so that the report's scale alone sizes it on paper.
QFont ScreenPixelFont(const QFont& font) {
  QFont result(font);
  result.setPixelSize(std::max(1, QFontInfo(font).pixelSize()));
  return result;
}

QString ToQt(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

int CListCtrlPrint::FontHeightValue(const QFont& font) { return -std::max(1, QFontInfo(font).pixelSize()); }

QFont CListCtrlPrint::FontFromHeightValue(const QFont& font, int heightValue) {
  QFont result = ScreenPixelFont(font);
  if (heightValue < 0) {
    result.setPixelSize(-heightValue);
  } else if (heightValue > 0) {
    // A cell height: the character height that gives cells of that height in this face.
    const int pixels = result.pixelSize();
    const int cell = std::max(1, QFontMetrics(result).height());
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(static_cast<double>(heightValue) * pixels / cell))));
  }
  return result;
}

int CListCtrlPrint::PagesFor(int itemCount, int rowsPerPage) {
  if (itemCount <= 0 || rowsPerPage <= 0) {
    return 0;
  }
  return (itemCount + rowsPerPage - 1) / rowsPerPage;
}

void CListCtrlPrint::CalcMetrics(QPrinter& printer) {
  CalcMetrics(printer.width(), printer.height(), printer.logicalDpiY());
}

void CListCtrlPrint::CalcMetrics(int horzRes, int vertRes, int printerDpiY) {
  m_RowsPerPage = 0;
  m_XScale = 1.0;
  m_YScale = 1.0;
  m_PageRect = QRect();
  if (!m_pList) {
    return;
  }
  m_ColumnCount = m_pList->GetColumnCount();
  m_RowHeight = std::max(0, m_pList->GetRowHeight());
  m_HeaderHeight = std::max(0, m_pList->GetHeaderHeight());
  int rowWidth = 0;
  for (int column = 0; column < m_ColumnCount; ++column) {
    rowWidth += std::max(0, m_pList->GetColumnWidth(column));
  }
  const int averageChar = QFontMetrics(ScreenPixelFont(m_pList->GetFont())).averageCharWidth();
  const int reportWidth = rowWidth + kSideMarginChars * averageChar;
  if (horzRes <= 0 || vertRes <= 0 || printerDpiY <= 0 || reportWidth <= 0 || m_RowHeight <= 0) {
    return;  // no page to print on, or nothing of any size to print
  }
  const int screenDpi = m_pList->GetScreenDpiY() > 0 ? m_pList->GetScreenDpiY() : kDefaultScreenDpi;
  // The list's whole width, with its margins, spans the paper.
  m_XScale = static_cast<double>(horzRes) / reportWidth;
  m_YScale = static_cast<double>(printerDpiY) / screenDpi;
  m_PageRect.setCoords(kSideChars * averageChar, 0,
                       static_cast<int>(std::floor(horzRes / m_XScale)) - 2 * kSideChars * averageChar,
                       static_cast<int>(std::floor(vertRes / m_YScale)));
  const int printedRow = static_cast<int>(std::floor(m_RowHeight * m_YScale));
  if (printedRow > 0) {
    m_RowsPerPage = std::max(0, vertRes / printedRow - kReservedLines);
  }
}

bool CListCtrlPrint::OnPreparePrinting(QPrinter& printer, const IListPrintSource* list) {
  m_pList = list;
  m_LastPage = 0;
  if (!list) {
    return false;
  }
  m_ItemCount = list->GetItemCount();
  if (m_ItemCount <= 0) {
    return false;
  }
  printer.setPageOrientation(QPageLayout::Landscape);
  CalcMetrics(printer);
  m_LastPage = PagesFor(m_ItemCount, m_RowsPerPage);
  return m_LastPage > 0;
}

void CListCtrlPrint::OnBeginPrinting(QPrinter& printer, const std::string& title, const std::string& date) {
  if (!m_pList) {
    return;
  }
  m_Title = title;
  m_Date = date;
  m_BodyFont = ScreenPixelFont(m_pList->GetFont());
  m_TitleFont = FontFromHeightValue(m_BodyFont, FontHeightValue(m_BodyFont) + kTitleHeightIncrease);
  m_TitleFont.setWeight(QFont::Bold);
  m_TitleFont.setStretch(QFont::AnyStretch);  // the face's own width
  CalcMetrics(printer);
  m_ItemCount = m_pList->GetItemCount();
  m_LastPage = PagesFor(m_ItemCount, m_RowsPerPage);
}

void CListCtrlPrint::OnPrint(QPainter& painter, int page) {
  if (!m_pList || page < 1 || page > m_LastPage) {
    return;
  }
  const int rh = m_RowHeight;
  const int first = (page - 1) * m_RowsPerPage;
  const int last = std::min(first + m_RowsPerPage, m_ItemCount);
  std::vector<int> order = m_pList->GetColumnOrder();
  // Every column is printed once, whatever the order table holds.
  std::vector<bool> seen(static_cast<size_t>(std::max(0, m_ColumnCount)), false);
  std::vector<int> columns;
  for (int column : order) {
    if (column >= 0 && column < m_ColumnCount && !seen[static_cast<size_t>(column)]) {
      seen[static_cast<size_t>(column)] = true;
      columns.push_back(column);
    }
  }
  for (int column = 0; column < m_ColumnCount; ++column) {
    if (!seen[static_cast<size_t>(column)]) {
      columns.push_back(column);
    }
  }

  painter.save();
  painter.scale(m_XScale, m_YScale);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBackground(Qt::white);

  painter.setFont(m_TitleFont);
  painter.drawText(QRect(m_PageRect.left(), m_PageRect.top(), m_PageRect.right() - m_PageRect.left(), rh),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, ToQt(m_Title));

  painter.translate(m_PageRect.left(), 0);
  const int footer = m_PageRect.bottom() - kFooterLines * rh;
  painter.drawLine(0, footer, m_PageRect.right(), footer);
  const QRect footerText(m_PageRect.left(), footer + rh / 2, m_PageRect.right() - m_PageRect.left(), rh);
  painter.drawText(footerText, Qt::AlignLeft | Qt::TextSingleLine | Qt::TextDontClip, QString::number(page));
  painter.drawText(footerText, Qt::AlignRight | Qt::TextSingleLine | Qt::TextDontClip, ToQt(m_Date));

  painter.translate(0, kHeaderLines * rh);
  int x = 0;
  const QFontMetrics headingMetrics(m_TitleFont);
  for (int column : columns) {
    const int width = std::max(0, m_pList->GetColumnWidth(column));
    if (width > 0) {
      const QString heading = ToQt(m_pList->GetHeading(column)).left(kMaxHeadingChars);
      painter.drawText(QRect(x, 0, width, rh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       headingMetrics.elidedText(heading, Qt::ElideRight, width));
    }
    x += width;
  }
  painter.drawLine(0, rh, x, rh);

  painter.setFont(m_BodyFont);
  for (int row = first; row < last; ++row) {
    PrintRow(painter, row, m_HeaderHeight + (row - first) * rh, columns);
  }
  painter.restore();
}

void CListCtrlPrint::PrintRow(QPainter& painter, int row, int top, const std::vector<int>& order) {
  const QFontMetrics metrics(m_BodyFont);
  const int space = metrics.horizontalAdvance(' ');
  int x = 0;
  for (int column : order) {
    const int width = std::max(0, m_pList->GetColumnWidth(column));
    const QRect cell(QPoint(x + space / 2, top), QPoint(x + width - space / 2 - 1, top + m_RowHeight - 1));
    if (cell.width() > 0) {
      // A text wider than its column is cut at the column's edge, with an ellipsis: cut by the
      // text's own measure, so that no rendering of the page (a preview scales it) can let it run
      // into the next column.
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       metrics.elidedText(ToQt(m_pList->GetItemText(row, column)), Qt::ElideRight, cell.width()));
    }
    x += width;
  }
  painter.drawLine(0, top + m_RowHeight, x, top + m_RowHeight);
}

void CListCtrlPrint::OnEndPrinting() {
  m_TitleFont = QFont();
  m_BodyFont = QFont();
}

bool CListCtrlPrint::Print(QPrinter& printer, const IListPrintSource& list, const std::string& title,
                           const std::string& date) {
  if (!OnPreparePrinting(printer, &list)) {
    return false;
  }
  const std::string what = "The list";
  QPainter painter;
  if (!painter.begin(&printer)) {
    // A PDF file that cannot be made, a printer that refuses the job: said, not dropped.
    TellPrintFailure(printer, what);
    return false;
  }
  OnBeginPrinting(printer, title, date);
  for (int page = 1; page <= m_LastPage; ++page) {
    if (page > 1) {
      printer.newPage();
    }
    OnPrint(painter, page);
  }
  const bool ended = painter.end();
  OnEndPrinting();
  if (!ended) TellPrintFailure(printer, what);
  return ended;
}

bool CListCtrlPrint::Preview(QWidget* parent, QPrinter& printer, const IListPrintSource& list,
                             const std::string& title, const std::string& date) {
  if (!OnPreparePrinting(printer, &list)) {
    return false;
  }
  QPrintPreviewDialog dialog(&printer, parent);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [&](QPrinter* target) { Print(*target, list, title, date); });
  dialog.exec();
  return true;
}
