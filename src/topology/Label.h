// One text block of a node's title, measured and drawn in the drawing's label font on a
// half-transparent white ground.
#pragma once

#include <string>

class CGraphics;

class CLabel {
 public:
  static constexpr int kFontPixels = 14;

  virtual ~CLabel() = default;
  // Puts the label at (x, y) and measures its text.
  virtual void Place(CGraphics& graphics, float x, float y);
  virtual void Draw(CGraphics& graphics) const;

  void SetText(const std::string& text) { m_text = text; }
  const std::string& GetText() const { return m_text; }

  float m_x = 0;
  float m_y = 0;
  float m_width = 0;
  float m_height = 0;

 private:
  std::string m_text;
};
