// A static text that paints its own background and text colours over the system's grey brush.
#pragma once

#include <QLabel>

#include <cstdint>

class CGrayStatic : public QLabel {
  Q_OBJECT
 public:
  explicit CGrayStatic(QWidget* parent = nullptr);

  // 0x00BBGGRR.
  void SetBkColour(uint32_t colour);
  uint32_t GetBkColour() const { return m_BkColour; }
  uint32_t GetTextColour() const { return m_TextColour; }

 private:
  void ApplyColours();

  uint32_t m_BkColour;
  uint32_t m_TextColour = 0xFFFFFF;  // white
};
