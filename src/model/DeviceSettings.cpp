// Decoding of a unit's settings blob, and the comparison and difference of two units' settings.
#include "model/DeviceSettings.h"

#include "model/SettingTemplate.h"
#include "protocol/WireBytes.h"

void CDeviceSettings::Clear() {
  m_ordered.clear();
  m_nodes.clear();
  m_cursor = 0;
  m_levels.fill(nullptr);
  m_numRecs = 0;
  m_templateVersion = 0;
  m_docTemplateVersion = 0;
}

uint32_t CDeviceSettings::Decode(std::span<const uint8_t> blob, uint16_t templateVersion,
                                 const CSettingTemplate& tmpl) {
  Clear();
  m_templateVersion = templateVersion;
  uint32_t count = 0;
  uint32_t lastLevel = 0;
  size_t offset = 0;
  // A record of a head alone (a group, an empty list) may end the blob: it is read too.
  while (offset + kSettingRecordHeadSize <= blob.size()) {
    const std::span<const uint8_t> record = blob.subspan(offset);
    const uint16_t id = wire::Get16(record.data(), 0);
    const std::shared_ptr<CSettingDef>& def = tmpl.FindShared(id);
    size_t consumed = 0;
    if (def) {
      auto node = std::make_unique<CSettingNode>();
      consumed = node->Decode(record, def);
      if (consumed == CSettingNode::kRefused) break;
      const uint32_t level = node->GetLevel();
      // A node may go one level below the last kept one, no deeper: its parent would be missing.
      if (level <= lastLevel + 1) {
        lastLevel = level;
        node->m_parent = m_levels[level];
        m_levels[level + 1] = node.get();
        m_ordered.insert(node.get());
        m_nodes.push_back(std::move(node));
      }
    } else {
      consumed = wire::Get16(record.data(), kSettingRecordLengthOffset);
      if (consumed > record.size() - kSettingRecordHeadSize) break;
    }
    offset += kSettingRecordHeadSize + consumed;
    ++count;
  }
  m_docTemplateVersion = tmpl.GetVersion();
  m_numRecs = count;
  return count;
}

CSettingNode* CDeviceSettings::NextNode(bool first) {
  if (first) {
    m_cursor = 0;
  } else if (m_cursor < m_nodes.size()) {
    ++m_cursor;
  }
  return m_cursor < m_nodes.size() ? m_nodes[m_cursor].get() : nullptr;
}

namespace {
using NodeIt = std::multiset<CSettingNode*, SettingNodeOrder>::const_iterator;

// Unit-specific settings take no part in comparisons, on either side.
NodeIt SkipUnitSpecific(NodeIt it, NodeIt end) {
  while (it != end && (*it)->IsUnitSpecific()) ++it;
  return it;
}
}  // namespace

bool CDeviceSettings::IsEqual(const CDeviceSettings& other) const {
  if (m_docTemplateVersion != other.m_docTemplateVersion) return false;
  NodeIt p = SkipUnitSpecific(m_ordered.begin(), m_ordered.end());
  NodeIt q = SkipUnitSpecific(other.m_ordered.begin(), other.m_ordered.end());
  for (; p != m_ordered.end(); p = SkipUnitSpecific(++p, m_ordered.end()),
                               q = SkipUnitSpecific(++q, other.m_ordered.end())) {
    if (q == other.m_ordered.end()) return false;
    if ((*p)->GetId() != (*q)->GetId() || !(*p)->IsEqual(**q)) return false;
  }
  return q == other.m_ordered.end();
}

bool CDeviceSettings::Diff(CDeviceSettings& other, uint8_t tag) const {
  if (m_docTemplateVersion != other.m_docTemplateVersion) {
    other.MarkAllAdded(tag);
    return false;
  }
  other.ClearMarks();
  bool same = true;
  const NodeIt pEnd = m_ordered.end();
  const NodeIt qEnd = other.m_ordered.end();
  NodeIt p = SkipUnitSpecific(m_ordered.begin(), pEnd);
  NodeIt q = SkipUnitSpecific(other.m_ordered.begin(), qEnd);
  // Both sets in id order, side by side.
  while (p != pEnd && q != qEnd) {
    CSettingNode& theirs = **q;
    if ((*p)->GetId() < theirs.GetId()) {
      p = SkipUnitSpecific(++p, pEnd);  // a setting the other set lacks: nothing there to mark
    } else if ((*p)->GetId() > theirs.GetId()) {
      MarkAdded(theirs, tag);
      q = SkipUnitSpecific(++q, qEnd);
    } else {
      if ((*p)->IsEqual(theirs)) {
        p = SkipUnitSpecific(++p, pEnd);
        q = SkipUnitSpecific(++q, qEnd);
        continue;
      }
      MarkChanged(theirs, tag, (*p)->GetText());
      p = SkipUnitSpecific(++p, pEnd);
      q = SkipUnitSpecific(++q, qEnd);
    }
    same = false;
  }
  if (p != pEnd) return false;
  for (; q != qEnd; q = SkipUnitSpecific(++q, qEnd)) {
    MarkAdded(**q, tag);
    same = false;
  }
  return same;
}

void CDeviceSettings::MarkAdded(CSettingNode& node, uint8_t tag) {
  node.m_mark = tag | kSettingMarkAdded;
  MarkParents(node, tag);
}

void CDeviceSettings::MarkChanged(CSettingNode& node, uint8_t tag, const std::string& value) {
  node.m_mark = tag;
  node.m_otherText = value;
  MarkParents(node, tag);
}

void CDeviceSettings::MarkParents(CSettingNode& node, uint8_t tag) {
  for (CSettingNode* parent = node.m_parent; parent != nullptr && parent->GetLevel() != 0;
       parent = parent->m_parent) {
    if (parent->m_mark != 0) break;  // it and everything above it are marked already
    parent->m_mark = tag;
  }
}

void CDeviceSettings::MarkAllAdded(uint8_t tag) {
  for (auto& node : m_nodes) MarkAdded(*node, tag);
}

void CDeviceSettings::ClearMarks() {
  for (auto& node : m_nodes) node->m_mark = 0;
}
