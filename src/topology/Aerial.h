// The aerial of a radio or of a clients computer: a short mast leaning out to one side from its
// attachment point, with a crown on top.
#pragma once

class CGraphics;

class CAerial {
 public:
  virtual ~CAerial() = default;
  // Attachment point and direction (+1 right, -1 left).
  virtual void Place(int x, int y, int direction);
  virtual void Draw(CGraphics& graphics) const;

  int m_x = 0;
  int m_y = 0;
  int m_direction = 1;
};
