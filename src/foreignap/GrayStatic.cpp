// The swatch of the colour legend.
#include "foreignap/GrayStatic.h"

#include <QPalette>

namespace {
// Shows a colour swatch by putting a background and a text colour into the label's Qt palette.
constexpr uint32_t kStockGrey = 0x808080;  // the system's stock grey brush
// The lowest byte is red, so 0xFF0000 gives pure blue.
QColor ToQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

CGrayStatic::CGrayStatic(QWidget* parent) : QLabel(parent), m_BkColour(kStockGrey) {
  // Without this, Qt would not fill the label with its Window colour.
  setAutoFillBackground(true);
  ApplyColours();
}

void CGrayStatic::SetBkColour(uint32_t colour) {
  m_BkColour = colour;
  ApplyColours();
}

void CGrayStatic::ApplyColours() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(m_BkColour));
  palette.setColor(QPalette::WindowText, ToQColor(m_TextColour));
  setPalette(palette);
}
