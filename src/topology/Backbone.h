// The wired backbone across the top of the network drawing, with the wired units of the first
// level hanging from it and a row of hosts along it.
#pragma once

class CGraphics;
class CTopLevels;

class CBackbone {
 public:
  static constexpr int kY = 40;  // the backbone's height in the drawing

  virtual ~CBackbone() = default;
  void SetLayout(const CTopLevels* layout) { m_layout = layout; }
  // At (x, y), its right end at the layout's width.
  virtual void Place(CGraphics& graphics, int x, int y);
  virtual void Draw(CGraphics& graphics) const;

  int m_x = 0;
  int m_y = kY;
  int m_right = 0;

 private:
  const CTopLevels* m_layout = nullptr;  // not owned
};
