// Page grid, scale and page-by-page printing of a view's drawing.
#include "views/PrintMixin.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "views/AppPrinter.h"

namespace {
constexpr int kHundredthsPerInch = 100;
// The scale base is this fraction of the printable area's smaller side, in hundredths of an inch.
constexpr int kScaleBaseNumerator = 3;
constexpr int kScaleBaseDenominator = 40;

int PagesFor(int extent, int page) {
  if (extent <= 0 || page <= 0) {
    return 0;
  }
  // Any part of the drawing, however thin, gets its page: rounding up by 0.99 alone would drop a
  // strip thinner than a hundredth of a page.
  return (extent + page - 1) / page;
}
}  // namespace

CPrintMixin::~CPrintMixin() = default;

QRect CPrintMixin::GetPrintableRect(QPrinter& printer, double marginInches) {
  // The painter's origin is the printable area's top-left corner; the margin is measured from the
  // paper's edge, so the unprintable strips count towards it.
  const int resolution = printer.resolution();
  const QRect full = printer.pageLayout().fullRectPixels(resolution);
  const QRect paint = printer.pageLayout().paintRectPixels(resolution);
  const int margin = static_cast<int>(marginInches * resolution);
  const int left = std::max(0, margin - (paint.left() - full.left()));
  const int top = std::max(0, margin - (paint.top() - full.top()));
  const int right = std::min(paint.width(), paint.width() - margin + (full.right() - paint.right()));
  const int bottom = std::min(paint.height(), paint.height() - margin + (full.bottom() - paint.bottom()));
  return QRect(QPoint(left, top), QPoint(right, bottom)).normalized().adjusted(0, 0, -1, -1);
}

bool CPrintMixin::SetupPages(QPrinter* printer) {
  if (!printer) {
    printer = GetAppPrinter(true);
  }
  if (!printer) {
    return false;
  }
  m_PrintableRect = GetPrintableRect(*printer, 0);
  int width = m_PrintableRect.width();
  int height = m_PrintableRect.height();
  const QSize extent = GetExtent();
  const int resolution = std::max(1, printer->resolution());
  m_DeviceScale = 1.0;
  if (!m_bFitToPage) {
    // At a print scale the drawing is measured on paper, in hundredths of an inch, whatever the
    // printer's resolution: in its dots a drawing came out a few times smaller on every finer
    // printer, down to a corner of the page.
    m_DeviceScale = static_cast<double>(resolution) / kHundredthsPerInch;
    width = width * kHundredthsPerInch / resolution;
    height = height * kHundredthsPerInch / resolution;
    const int smaller = std::min(std::abs(width), std::abs(height));
    m_ScaleBase = smaller * kScaleBaseNumerator / kScaleBaseDenominator;
  } else {
    m_ScaleBase = kFitScaleBase;
    if (extent.width() < 1 || extent.height() < 1) {
      m_PrintScale = kDefaultPrintScale;
    } else {
      m_PrintScale = std::min(width * 100 / extent.width(), height * 100 / extent.height());
    }
  }
  // A drawing far larger than the paper would get scale 0 and pages of no size.
  m_PrintScale = std::max(1, m_PrintScale);
  m_PageRect = QRect(0, 0, width * m_ScaleBase / m_PrintScale, height * m_ScaleBase / m_PrintScale);
  ComputeGrid(extent);
  return width > 0 && height > 0;
}

void CPrintMixin::ComputeGrid(const QSize& extent) {
  m_Columns = PagesFor(extent.width(), m_PageRect.width());
  m_Rows = PagesFor(extent.height(), m_PageRect.height());
  if (m_Columns == 0 || m_Rows == 0) {
    m_Columns = 0;
    m_Rows = 0;
  }
}

void CPrintMixin::RecomputeGrid() {
  if (!m_bPageLayout) {
    return;
  }
  if (m_bFitToPage) {
    SetupPages(nullptr);
  } else {
    ComputeGrid(GetExtent());
  }
}

int CPrintMixin::PrepareDC(QPrinter& printer) {
  if (!m_bPageLayout) {
    SetupPages(&printer);
  }
  return m_Columns * m_Rows;
}

void CPrintMixin::PrintPage(QPainter& painter, int page) {
  if (m_Columns <= 0 || m_Rows <= 0 || m_ScaleBase <= 0 || page < 1) {
    return;
  }
  const int column = (page - 1) % m_Columns;
  const int row = (page - 1) / m_Columns;
  painter.save();
  const double scale = static_cast<double>(m_PrintScale) / m_ScaleBase * m_DeviceScale;
  painter.translate(m_PrintableRect.topLeft());
  painter.scale(scale, scale);
  const QPoint origin(column * m_PageRect.width(), row * m_PageRect.height());
  painter.translate(-origin);
  // Each printed page shows exactly its rectangle of the grid.
  painter.setClipRect(QRect(origin, m_PageRect.size()));
  DrawPage(painter);
  painter.restore();
}

bool CPrintMixin::PrintAll(QPrinter& printer) {
  const int pages = PrepareDC(printer);
  if (pages <= 0) {
    return false;
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    // A PDF file that cannot be made, a printer that refuses the job: said, not dropped.
    TellPrintFailure(printer, PrintSubject());
    return false;
  }
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) {
      printer.newPage();
    }
    PrintPage(painter, page);
  }
  if (!painter.end()) {
    TellPrintFailure(printer, PrintSubject());
    return false;
  }
  return true;
}

bool CPrintMixin::Preview(QWidget* parent) {
  // Without a printer the pages are shown on the default paper; the preview's print button then
  // offers a PDF file.
  QPrinter paper(QPrinter::HighResolution);
  QPrinter* printer = HasPrinter() ? GetAppPrinter(true) : &paper;
  if (!printer) {
    return false;
  }
  QPrintPreviewDialog dialog(printer, parent);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [this](QPrinter* target) { PrintAll(*target); });
  dialog.exec();
  return true;
}

void CPrintMixin::DrawPageGrid(QPainter& painter) const {
  painter.save();
  painter.setPen(Qt::red);
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < m_Columns; ++i) {
    for (int j = 0; j < m_Rows; ++j) {
      painter.drawRect(QRect(i * m_PageRect.width(), j * m_PageRect.height(), m_PageRect.width(), m_PageRect.height()));
    }
  }
  painter.restore();
}

void CPrintMixin::TogglePageLayout() {
  m_bPageLayout = !m_bPageLayout;
  if (m_bPageLayout) {
    m_bPageLayout = SetupPages(nullptr);
  }
}

bool CPrintMixin::PrintZoomIn(double factor) {
  const int scale = static_cast<int>(m_PrintScale * factor);
  if (scale >= kMaxPrintScale) {
    return false;
  }
  m_PrintScale = scale;
  SetupPages(nullptr);
  return true;
}

bool CPrintMixin::PrintZoomOut(double factor, int minZoom) {
  if (factor <= 0) {
    return false;
  }
  const int scale = static_cast<int>(m_PrintScale / factor);
  if (scale < minZoom || scale < 1) {
    return false;
  }
  m_PrintScale = scale;
  SetupPages(nullptr);
  return true;
}

void CPrintMixin::ToggleFitToPage() {
  m_bFitToPage = !m_bFitToPage;
  m_PrintScale = kDefaultPrintScale;
  SetupPages(nullptr);
}
