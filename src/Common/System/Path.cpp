// Windows-style paths.
#include "Common/System/Path.h"

#include <strings.h>

#include <memory>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

CPath::CPath() : m_Components(m_scMinSize) {}

CPath::CPath(const char* text) : m_Components(m_scMinSize) { Parse(text); }

CPath::~CPath() = default;

void CPath::CheckFailed(const char* condition) { LOG_PRINTF(kLogSysError, "%s", condition); }

void CPath::Clear() {
  m_Relative = false;
  m_Leaf = false;
  for (std::string& component : m_Components) component.clear();
  if (m_Components.size() < m_scMinSize) m_Components.resize(m_scMinSize);
}

void CPath::Assign(const CPath& other) {
  m_Components = other.m_Components;
  m_Relative = other.m_Relative;
  m_Leaf = other.m_Leaf;
}

bool CPath::Equals(const CPath& other) const {
  if (size() != other.size() || m_Relative != other.m_Relative || m_Leaf != other.m_Leaf) return false;
  for (size_t i = 0; i < size(); ++i) {
    if (::strcasecmp(m_Components[i].c_str(), other.m_Components[i].c_str()) != 0) return false;
  }
  return true;
}

bool CPath::Equals(const char* text) const {
  std::unique_ptr<CPath> parsed(NewEmpty());
  parsed->SetText(text);
  return Equals(*parsed);
}

std::string CPath::GetText() const {
  std::string text;
  if (!m_Components[0].empty()) text += "\\\\" + m_Components[0] + "\\";
  if (!m_Components[1].empty()) {
    text += m_Components[1];
    if (!m_Relative) text += '\\';
  }
  const size_t count = size();
  for (size_t i = 2; i + 1 < count; ++i) {
    if (!m_Components[i].empty()) text += m_Components[i] + "\\";
  }
  if (count > m_scMinSize) {
    text += m_Components[count - 1];
    if (!m_Leaf) text += '\\';
  }
  return text;
}

std::string CPath::GetServer() const { return m_Components[0]; }

std::string CPath::GetDrive() const { return m_Components[1]; }

namespace {
// One past the last directory: the leaf, when there is one, is not a directory.
size_t DirectoryEnd(size_t count, bool leaf) { return leaf && count > CPath::m_scMinSize ? count - 1 : count; }
}  // namespace

std::string CPath::GetDirectoryText() const {
  std::string text;
  const size_t end = DirectoryEnd(size(), m_Leaf);
  for (size_t i = m_scMinSize; i < end; ++i) {
    if (m_Components[i].empty()) continue;
    if (text.empty()) text += '\\';
    text += m_Components[i] + "\\";
  }
  return text;
}

std::string CPath::GetLastDirectory() const {
  const size_t end = DirectoryEnd(size(), m_Leaf);
  return end > m_scMinSize ? m_Components[end - 1] : std::string();
}

std::string CPath::GetLeaf() const { return m_Leaf ? m_Components.back() : std::string(); }

size_t CPath::FindServerPrefix(const std::string& text) const {
  size_t hit = text.find("\\\\");
  return hit == std::string::npos ? hit : hit + 2;
}

size_t CPath::FindDriveColon(const std::string& text) const { return text.find(':'); }

void CPath::Parse(const char* pszText) {
  m_Relative = false;
  m_Leaf = false;
  const std::string text = pszText != nullptr ? pszText : "";
  if (text.empty()) {
    m_Components.resize(m_scMinSize);
    return;
  }
  size_t pos = 0;
  size_t index = m_scMinSize;
  const size_t server = FindServerPrefix(text);
  if (server != std::string::npos) {
    pos = server;
    index = 0;
  } else {
    const size_t colon = FindDriveColon(text);
    if (colon != std::string::npos) {
      if (colon == 0) {
        CheckFailed("pcHit != pszPath");
      } else {
        SetComponent(text.data() + colon - 1, text.data() + colon + 1, 1);
      }
      pos = colon + 1;
    }
    if (pos >= text.size() || text[pos] != '\\') m_Relative = true;
  }
  index = SplitComponents(text, pos, index, true);
  m_Leaf = pos < text.size() && !IsSeparator(text.back());
  m_Components.resize(index);
  if (m_Components.size() < m_scMinSize) {
    CheckFailed("size() >= m_scMinSize");
    m_Components.resize(m_scMinSize);
  }
}

size_t CPath::SplitComponents(const std::string& text, size_t pos, size_t index, bool includeLast) {
  size_t start = pos;
  for (size_t i = pos; i < text.size(); ++i) {
    if (IsSeparator(text[i])) {
      index = SetComponent(text.data() + start, text.data() + i, index);
      start = i + 1;
    }
  }
  if (includeLast && start < text.size()) index = SetComponent(text.data() + start, text.data() + text.size(), index);
  return index;
}

size_t CPath::SetComponent(const char* begin, const char* end, size_t index) {
  if (begin == end) return index;
  if (index < m_Components.size()) {
    m_Components[index].assign(begin, end);
  } else {
    if (index > m_Components.size()) {
      CheckFailed("this->size() == index + 1");
      m_Components.resize(index);  // keeps the component at the index it was meant for
    }
    m_Components.emplace_back(begin, end);
  }
  return index + 1;
}

void CPath::SetText(const char* text) {
  Clear();
  Parse(text);
}

void CPath::AppendSubpath(const char* text) {
  std::string leaf;
  const bool hadLeaf = m_Leaf && size() > m_scMinSize;
  if (hadLeaf) {
    leaf = std::move(m_Components.back());
    m_Components.pop_back();
  }
  m_Leaf = false;
  const std::string pieces = text != nullptr ? text : "";
  size_t index = SplitComponents(pieces, 0, size(), true);
  if (hadLeaf) {
    SetComponent(leaf.data(), leaf.data() + leaf.size(), index);
    m_Leaf = true;
  }
}

void CPath::SetLeaf(const char* name) {
  const std::string leaf = name != nullptr ? name : "";
  if (m_Leaf && size() > m_scMinSize) {
    if (leaf.empty()) {
      m_Components.pop_back();
      m_Leaf = false;
    } else {
      m_Components.back() = leaf;
    }
  } else if (!leaf.empty()) {
    m_Components.push_back(leaf);
    m_Leaf = true;
  }
}
