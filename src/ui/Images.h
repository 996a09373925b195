// The unit icons: one list of 16x16 images with a table of 17 entries, and the choice of an entry
// by the radio mode a unit announces.
#pragma once

#include <array>
#include <cstdint>

#include <QIcon>
#include <QList>

class CResCont;

class CImages {
 public:
  static constexpr int kEntryCount = 17;
  static constexpr int kImageSize = 16;  // pixels, both ways

  // Loads the 17 icons from the library, appending each to the list.
  explicit CImages(const CResCont& resources);
  virtual ~CImages() = default;

  // The icon of the entry the mode selects; a null icon for a mode outside the table.
  QIcon GetIconForType(uint8_t mode) const;
  // The image index of that entry; entry 0's index for a mode outside the table.
  int GetIconForTypeOrDefault(uint8_t mode) const;
  QIcon GetIconHandle(int n) const { return m_Entries[static_cast<size_t>(n)].m_Icon; }
  int GetIcon(int n) const { return m_Entries[static_cast<size_t>(n)].m_Index; }
  // The image list itself (what list controls show).
  const QList<QIcon>& Images() const { return m_List; }

  // The icon ids of the entries, in entry order.
  static const std::array<int, kEntryCount>& EntryIconIds();
  // The entry a radio mode selects, -1 for none.
  static int EntryForMode(uint8_t mode);

 private:
  struct CEntry {
    QIcon m_Icon;
    int m_Index = -1;
  };
  std::array<CEntry, kEntryCount> m_Entries;
  QList<QIcon> m_List;
};
