// The topology view's drawing session.
#include "topology/Graphics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

#include "Common/Logging/Logging.h"
#include "topology/TopCanvas.h"

namespace {
// Maps between layout and window coordinates, measures text and builds fonts for the shapes. Zoom,
// scroll position and style are asked from the view on each call, so a session holds no copy that
// could go stale. Without a view, coordinates pass through unchanged, repaint requests do nothing
// and a default style is used. The measuring and font helpers are static and need no session.
constexpr int kPercent = 100;
constexpr int kScreenDpi = 96;      // point sizes are turned into pixels at this resolution
constexpr int kPointsPerInch = 72;
constexpr const char* kFontFamily = "Arial";
// An error of the painting side; the view's switch catches it and reports the failure.
constexpr int kStartupFailure = 1;

const CTopStyle& DefaultStyle() {
  static const CTopStyle style;
  return style;
}
}  // namespace

CGraphics::CGraphics(ITopCanvas* view, QPainter* painter) : m_pView(view), m_pPainter(painter) {}

CGraphics::~CGraphics() = default;

bool CGraphics::Startup() {
  // The cast gives null both without an application object and with a plain QCoreApplication,
  // which cannot paint.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    LOG_PRINTF(LogFlags(kLogError, kAreaTopview), "Can't start the drawing library: no GUI application.\n");
    throw kStartupFailure;
  }
  m_Started = true;
  return m_Started;
}

const CTopStyle& CGraphics::GetStyle() const {
  return m_pView != nullptr ? m_pView->GetStyle() : DefaultStyle();
}

QPoint CGraphics::LayoutToClient(const QPoint& point) const {
  if (m_pView == nullptr) return point;
  const float scale = static_cast<float>(m_pView->GetZoom()) / kPercent;
  const QPoint scroll = m_pView->GetScrollPosition();
  // The cast truncates before the scroll is taken off: 33 at zoom 50 is 16.5, so 16, and scroll 10
  // gives 6. ClientToLayout turns that 6 into 32, so a round trip can lose a pixel.
  return QPoint(static_cast<int>(point.x() * scale) - scroll.x(), static_cast<int>(point.y() * scale) - scroll.y());
}

QPoint CGraphics::ClientToLayout(const QPoint& point) const {
  if (m_pView == nullptr) return point;
  const int zoom = m_pView->GetZoom();
  if (zoom <= 0) return point;  // the view never lets its zoom reach 0; stay defined if it did
  const float scale = static_cast<float>(zoom) / kPercent;
  const QPoint scroll = m_pView->GetScrollPosition();
  return QPoint(static_cast<int>((point.x() + scroll.x()) / scale), static_cast<int>((point.y() + scroll.y()) / scale));
}

void CGraphics::InvalidateLayoutRect(const QRect& rect) {
  if (m_pView == nullptr) return;
  const QPoint topLeft = LayoutToClient(rect.topLeft());
  const QPoint bottomRight = LayoutToClient(QPoint(rect.x() + rect.width(), rect.y() + rect.height()));
  // The extra pixel on each side covers what the truncated corners may have cut off.
  m_pView->InvalidateClientRect(QRect(topLeft, bottomRight).normalized().adjusted(-1, -1, 1, 1));
}

QSizeF CGraphics::MeasureText(const QFont& font, const std::string& text) {
  const QFontMetricsF metrics(font);
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 0, 0), Qt::AlignCenter, QString::fromStdString(text));
  return QSizeF(std::ceil(bounds.width()), std::ceil(bounds.height()));
}

QFont CGraphics::MakeFont(int pixelSize, bool bold) {
  QFont font(kFontFamily);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

int CGraphics::PointsToPixels(int points) {
  // Rounds to the nearest pixel: 10 points are 13.33, so 13, and 8 points are 10.67, so 11.
  return static_cast<int>(std::lround(static_cast<double>(points) * kScreenDpi / kPointsPerInch));
}
