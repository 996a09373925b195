// The fixed sizes of the topology drawing's symbols, in layout pixels, and the colour helper the
// shapes share.
#pragma once

#include <QColor>

#include <cstdint>

constexpr int kRadioSize = 40;     // S: the radio symbol's circle or square
constexpr int kComputerSize = 20;  // P: a computer's square
constexpr int kSpacing = 8;        // G: between title and radio, and the aerial's unit

inline QColor ArgbColour(uint32_t argb) {
  return QColor::fromRgba(static_cast<QRgb>(argb));
}
