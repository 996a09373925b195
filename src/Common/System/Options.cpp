// The option store: an ordered list of typed entries.
#include "Common/System/Options.h"

#include "Common/Base/TreeIn.h"

COptionEntry* COptions::Append(const std::string& name, const boost::any& value) {
  auto entry = std::make_unique<COptionEntry>(name);
  entry->SetValue(value);
  AppendEntry(std::move(entry));
  return m_Entries.back().get();
}

void COptions::AppendEntry(std::unique_ptr<COptionEntry> entry) {
  m_Index.emplace(entry->GetName(), m_Entries.size());  // an earlier namesake stays the one found
  m_Entries.push_back(std::move(entry));
}

COptionEntry* COptions::AddUShortOption(const std::string& name, unsigned short value) {
  return Append(name, value);
}

COptionEntry* COptions::AddIntOption(const std::string& name, int value) { return Append(name, value); }

COptionEntry* COptions::AddUIntOption(const std::string& name, unsigned int value) {
  return Append(name, value);
}

COptionEntry* COptions::AddSignedCharOption(const std::string& name, signed char value) {
  return Append(name, value);
}

size_t COptions::FindName(const std::string& name) const {
  const auto found = m_Index.find(name);
  return found != m_Index.end() ? found->second : m_Entries.size();
}

size_t COptions::FindIndex(const COptionEntry& entry) const { return FindName(entry.GetName()); }

bool COptions::GetEntryValue(COptionEntry& entry) const {
  const size_t index = FindIndex(entry);
  if (index == m_Entries.size()) return false;
  entry.AssignValue(*m_Entries[index]);
  return true;
}

bool COptions::SetOrAdd(const COptionEntry& entry) {
  const size_t index = FindIndex(entry);
  if (index < m_Entries.size()) {
    m_Entries[index]->AssignValue(entry);
  } else {
    AppendEntry(std::make_unique<COptionEntry>(entry));
  }
  return true;
}

size_t COptions::UpdateFrom(const COptions& other) {
  for (auto& entry : m_Entries) other.GetEntryValue(*entry);
  return m_Entries.size();
}

size_t COptions::MergeInto(COptions& other) const {
  for (const auto& entry : m_Entries) other.SetOrAdd(*entry);
  return m_Entries.size();
}

size_t COptions::Save(ITreeOut& out) const {
  size_t written = 0;
  for (const auto& entry : m_Entries) written += entry->Save(out) ? 1 : 0;
  return written;
}

void COptions::Load(ITreeIn& in) {
  m_Refused.clear();
  std::string name;
  while (in.ReadNode(name, 1)) {
    const size_t index = FindName(name);
    if (index < m_Entries.size()) {
      m_Entries[index]->Load(in, &m_Refused);
    } else {
      AppendEntry(std::make_unique<COptionEntry>(name, in));
    }
  }
}
