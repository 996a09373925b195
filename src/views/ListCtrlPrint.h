// The list report: prints a list as it stands on screen (title, column headings, rows, page
// number and date) in landscape, scaled so that the list's full width fits the paper.
#pragma once

#include <QFont>
#include <QRect>

#include <string>
#include <vector>

#include "views/ListPrintSource.h"

class QPainter;
class QPrinter;
class QWidget;

class CListCtrlPrint {
 public:
  static constexpr int kHeaderLines = 4;    // the title and the space above the headings, in rows
  static constexpr int kFooterLines = 3;    // the footer rule sits this many rows above the bottom
  static constexpr int kReservedLines = 8;  // rows of a page that hold no list row
  static constexpr int kSideChars = 2;      // left margin, in average character widths
  static constexpr int kMaxHeadingChars = 1023;
  // The title font's height value is the list font's plus this (see FontHeightValue).
  static constexpr int kTitleHeightIncrease = 22;

  // Sets the printer to landscape and measures the report; false when there is nothing to print
  // (no list, an empty list, or a page too small for a single row).
  bool OnPreparePrinting(QPrinter& printer, const IListPrintSource* list);
  // Stores title and date and makes the fonts.
  void OnBeginPrinting(QPrinter& printer, const std::string& title, const std::string& date);
  // Prints page n (from 1).
  void OnPrint(QPainter& painter, int page);
  void OnEndPrinting();

  // A whole job; false when nothing was printed.
  bool Print(QPrinter& printer, const IListPrintSource& list, const std::string& title, const std::string& date);
  // The print preview on a printer; false when there is nothing to print.
  bool Preview(QWidget* parent, QPrinter& printer, const IListPrintSource& list, const std::string& title,
               const std::string& date);

  void CalcMetrics(QPrinter& printer);
  // The same from the printable area's size in device pixels and the printer's resolution.
  void CalcMetrics(int horzRes, int vertRes, int printerDpiY);

  int GetLastPage() const { return m_LastPage; }
  int GetRowsPerPage() const { return m_RowsPerPage; }
  int GetItemCount() const { return m_ItemCount; }
  double GetXScale() const { return m_XScale; }
  double GetYScale() const { return m_YScale; }
  const QRect& GetPageRect() const { return m_PageRect; }

  // Pages for a number of rows: no page for no row, and no page that would hold none.
  static int PagesFor(int itemCount, int rowsPerPage);
  // A font's size as a height value in screen pixels: negative, the height of its characters
  // (what a font chosen by size has); positive, the height of its cells (ascent and descent).
  static int FontHeightValue(const QFont& font);
  // The font with the size a height value gives; 0 keeps the font's own size.
  static QFont FontFromHeightValue(const QFont& font, int heightValue);
  const QFont& GetTitleFont() const { return m_TitleFont; }
  const QFont& GetBodyFont() const { return m_BodyFont; }

 private:
  void PrintRow(QPainter& painter, int row, int top, const std::vector<int>& order);

  const IListPrintSource* m_pList = nullptr;
  std::string m_Title;
  std::string m_Date;
  QFont m_TitleFont;
  QFont m_BodyFont;
  QRect m_PageRect;
  int m_RowHeight = 0;
  int m_HeaderHeight = 0;
  int m_RowsPerPage = 0;
  int m_ItemCount = 0;
  int m_ColumnCount = 0;
  int m_LastPage = 0;
  double m_XScale = 1.0;
  double m_YScale = 1.0;
};
