// What the shapes of the topology drawing need of the window that shows them: its zoom and scroll
// position, a way to repaint part of it, and the colours and limits the drawing follows. The view
// implements it; a test can draw onto an image through its own.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>

// The colours (ARGB) and limits the shapes draw with, and the unit icons of the title.
struct CTopStyle {
  uint32_t m_SelectionColour = 0xFF0000FF;  // outline of the selected radio
  uint32_t m_PathColour = 0xFF0000FF;       // routes, and the selection in path mode 3
  uint32_t m_ActivityColour = 0xFFFF0000;   // the ring of a connected unit
  uint32_t m_LinkColour = 0xFFFF0000;       // connectors to the parents
  int m_LostThreshold = 5;                  // a unit with more misses is not drawn
  int m_PathMode = 1;
  bool m_AutoCommissioning = false;         // uncommissioned units get their own icon
  std::function<QIcon(uint8_t mode)> m_IconForMode;  // null icon: the mode has none
  std::function<QIcon(int entry)> m_IconByEntry;     // entries of the unit icon table
};

class ITopCanvas {
 public:
  virtual ~ITopCanvas() = default;
  // Percent.
  virtual int GetZoom() const = 0;
  virtual QPoint GetScrollPosition() const = 0;
  // Repaints the rectangle of the window (client coordinates).
  virtual void InvalidateClientRect(const QRect& rect) = 0;
  virtual const CTopStyle& GetStyle() const = 0;
};
