// One drawing session of the topology view: the long-lived one the view keeps (it starts the
// painting side), and short-lived ones built for each paint, click or timer tick that carry the
// painter (or none) to the shapes and map between layout and window coordinates.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSizeF>

#include <string>

class ITopCanvas;
class QFont;
class QPainter;
struct CTopStyle;

class CGraphics {
 public:
  // `view` may be null (a drawing onto an image, or measuring only); `painter` null when the
  // session only measures or repaints.
  explicit CGraphics(ITopCanvas* view, QPainter* painter = nullptr);
  virtual ~CGraphics();
  CGraphics(const CGraphics&) = delete;
  CGraphics& operator=(const CGraphics&) = delete;

  // Checks that the painting side can run (a GUI application exists). Without it logs the failure
  // and throws an int, which the switch to the topology view reports. Returns whether it started.
  bool Startup();
  bool IsStarted() const { return m_Started; }

  ITopCanvas* GetView() const { return m_pView; }
  QPainter* GetPainter() const { return m_pPainter; }
  const CTopStyle& GetStyle() const;

  // p x zoom / 100 (truncated) minus the scroll position, and back.
  QPoint LayoutToClient(const QPoint& point) const;
  QPoint ClientToLayout(const QPoint& point) const;
  // Repaints the window's part that shows the layout rectangle.
  void InvalidateLayoutRect(const QRect& rect);

  // The size a text takes in the font, in layout pixels (lines split at line feeds).
  static QSizeF MeasureText(const QFont& font, const std::string& text);
  // A font of the drawing: the family at a pixel size (point sizes are taken at 96 dots per inch,
  // so the drawing looks the same on screen and on paper).
  static QFont MakeFont(int pixelSize, bool bold);
  static int PointsToPixels(int points);

 private:
  ITopCanvas* m_pView;
  QPainter* m_pPainter;
  bool m_Started = false;
};
