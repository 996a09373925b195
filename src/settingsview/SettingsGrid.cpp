// The settings viewer's rows.
#include "settingsview/SettingsGrid.h"

CGridRow& CGridRow::AddGroup(const std::string& name, uint32_t data) {
  auto row = std::make_unique<CGridRow>();
  row->m_Name = name;
  row->m_IsGroup = true;
  row->m_Data = data;
  row->m_Parent = this;
  m_Children.push_back(std::move(row));
  return *m_Children.back();
}

CGridRow& CGridRow::AddValue(const std::string& name, const std::string& value, uint32_t data) {
  auto row = std::make_unique<CGridRow>();
  row->m_Name = name;
  row->m_Value = value;
  row->m_Data = data;
  row->m_Parent = this;
  m_Children.push_back(std::move(row));
  return *m_Children.back();
}

int CGridRow::Depth() const {
  int depth = -1;
  for (const CGridRow* p = m_Parent; p != nullptr; p = p->m_Parent) ++depth;
  return depth;
}

uint32_t CGridRow::TextColour(uint8_t compareMark) const {
  if (!IsSetting()) return m_Data == kRowWaiting ? kGridMarkedColour : kGridTextColour;
  return (m_Mark & compareMark) != 0 ? kGridMarkedColour : kGridTextColour;
}

void CGridRow::ExpandAll(bool expand) {
  m_Expanded = expand;
  for (auto& child : m_Children) child->ExpandAll(expand);
}

size_t CGridRow::CountAll() const {
  size_t count = m_Children.size();
  for (const auto& child : m_Children) count += child->CountAll();
  return count;
}
