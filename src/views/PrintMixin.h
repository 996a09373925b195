// Printing of a drawing that may need several pages: the view that mixes this in supplies its
// extent and its drawing; this cuts the drawing into a grid of pages at the user's print scale, or
// fits it on one page, shows the grid on screen when asked, and prints page by page.
#pragma once

#include <QRect>
#include <QSize>

#include <string>

class QPainter;
class QPrinter;
class QWidget;

class CPrintMixin {
 public:
  static constexpr int kDefaultPrintScale = 100;  // percent: the drawing at its own size
  static constexpr int kMaxPrintScale = 10000;    // zooming in stops below this many percent
  static constexpr int kFitScaleBase = 100;       // fitted drawings use a plain percentage

  virtual ~CPrintMixin();

  // Begin printing: sets the grid up on the printer unless the page layout already holds one.
  // Returns the number of pages.
  virtual int PrepareDC(QPrinter& printer);
  // Prints page n (from 1) of the grid.
  virtual void PrintPage(QPainter& painter, int page);
  // The view's drawing in layout pixels, and the drawing's size.
  virtual void DrawPage(QPainter& painter) = 0;
  virtual QSize GetExtent() const = 0;

  // Fixes the printable rectangle, the scale and the grid for a printer (null: the program's
  // printer, asking the user when there is none). False when no printer can be used.
  bool SetupPages(QPrinter* printer);
  // After every layout of the drawing, while the page layout is on.
  void RecomputeGrid();
  // The number of pages the grid has.
  int PreparePrinting() const { return m_Columns * m_Rows; }
  // The printable rectangle in device units of the paint area, with a margin in inches.
  static QRect GetPrintableRect(QPrinter& printer, double marginInches);

  // A whole job on a printer (a PDF file or the preview's printer); false when nothing printed. A
  // printer or file that does not take the job is told in a box.
  bool PrintAll(QPrinter& printer);
  // What a failed job names ("The drawing").
  virtual std::string PrintSubject() const { return "The drawing"; }
  // The print preview of the program's printer; false when there is no printer.
  bool Preview(QWidget* parent);
  // Outlines every page of the grid (screen drawing in layout pixels).
  void DrawPageGrid(QPainter& painter) const;

  // The page-layout commands of the view.
  void TogglePageLayout();
  bool PrintZoomIn(double factor);
  bool PrintZoomOut(double factor, int minZoom);
  void ToggleFitToPage();

  bool IsFitToPage() const { return m_bFitToPage; }
  void SetFitToPage(bool on) { m_bFitToPage = on; }
  bool IsPageLayout() const { return m_bPageLayout; }
  void SetPageLayout(bool on) { m_bPageLayout = on; }
  int GetScaleBase() const { return m_ScaleBase; }
  int GetPrintScale() const { return m_PrintScale; }
  void SetPrintScale(int percent) { m_PrintScale = percent; }
  int GetColumns() const { return m_Columns; }
  int GetRows() const { return m_Rows; }
  const QRect& GetPageRect() const { return m_PageRect; }
  // The printable rectangle in printer dots.
  const QRect& GetPrintableRect() const { return m_PrintableRect; }

 private:
  void ComputeGrid(const QSize& extent);

  bool m_bFitToPage = false;
  bool m_bPageLayout = false;
  int m_ScaleBase = 0;
  int m_PrintScale = kDefaultPrintScale;
  int m_Columns = 0;
  int m_Rows = 0;
  QRect m_PrintableRect;
  QRect m_PageRect;
  // Printer dots per unit of the page grid: hundredths of an inch at a print scale, dots when fitted.
  double m_DeviceScale = 1.0;
};
