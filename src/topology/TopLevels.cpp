// The layout of the topology drawing.
#include "topology/TopLevels.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "topology/Node.h"

namespace {

// Layout pixels.
constexpr int kGap = 35;                     // between neighbours of a level
constexpr int kPairGap = kGap / 2;           // inside a car pair (train layout)
constexpr int kBetweenPairs = kGap * 2;      // between two pairs (train layout)
constexpr int kTrainStart = 600;             // start cursor of every train level, room to pull left
constexpr int kTopMargin = 60;
constexpr int kLevelGap = 50;
constexpr int kLeftMargin = 20;
constexpr int kShiftStep = 20;               // network layout: a crowded level moves left in steps
constexpr int kShiftSlack = 10;              // ... until the parent is this close
constexpr int kLevelJitter = 100;            // odd levels go right of the parent, even ones left
constexpr int kJitterMid = 16383;            // midpoint of the generator's 15-bit values
constexpr int kJitterDivisor = 327;          // spreads them to about +-50
constexpr int kOffLeftEdge = -99999;         // score of a shift that pushes a node left of 0
// The runtime library's pseudo-random generator, whose first value after a seed gives the jitter.
constexpr uint32_t kRandMultiplier = 214013;
constexpr uint32_t kRandIncrement = 2531011;

const CHostIntf* FirstInterface(const CNode* node) {
  const CAccessPoint* unit = node != nullptr ? node->GetUnit() : nullptr;
  return unit != nullptr ? unit->GetFirstInterface() : nullptr;
}

CMacAddr FirstMac(const CNode* node) {
  const CHostIntf* first = FirstInterface(node);
  return first != nullptr ? first->GetMac() : CMacAddr();
}

std::string UpperName(const CNode* node) {
  const CAccessPoint* unit = node->GetUnit();
  std::string name = unit != nullptr ? unit->GetName() : std::string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Units of equal key keep a fixed order: their first MAC, then the record's handle.
bool IdentityLess(const CNode* a, const CNode* b) {
  const CMacAddr ma = FirstMac(a);
  const CMacAddr mb = FirstMac(b);
  if (ma != mb) return ma < mb;
  const uint32_t ha = a->GetUnit() != nullptr ? a->GetUnit()->GetHandle() : 0;
  const uint32_t hb = b->GetUnit() != nullptr ? b->GetUnit()->GetHandle() : 0;
  return ha < hb;
}

size_t Find(const CTopLevels::Level& level, const CNode* node, size_t from) {
  for (size_t i = from; i < level.size(); ++i) {
    if (level[i] == node) return i;
  }
  return level.size();
}

}  // namespace

// ---- Levels -------------------------------------------------------------------------------------

void CTopLevels::AddNode(CNode* node) {
  if (node == nullptr) return;
  if (m_levels.size() < static_cast<size_t>(node->m_level) + 1) m_levels.resize(node->m_level + 1);
  m_levels[node->m_level].push_back(node);
}

bool CTopLevels::RemoveNode(CNode* node) {
  if (node == nullptr) return false;
  if (node->m_level < m_levels.size()) {
    Level& own = m_levels[node->m_level];
    const auto it = std::find(own.begin(), own.end(), node);
    if (it != own.end()) {
      own.erase(it);
      return true;
    }
  }
  for (Level& level : m_levels) {
    const auto it = std::find(level.begin(), level.end(), node);
    if (it != level.end()) {
      level.erase(it);
      return true;
    }
  }
  return false;
}

void CTopLevels::MoveNode(CNode* node) {
  RemoveNode(node);
  AddNode(node);
}

void CTopLevels::Regroup(CNode* node) {
  if (node != nullptr) {
    MoveNode(node);
    return;
  }
  std::vector<CNode*> taken;
  for (size_t i = 0; i < m_levels.size(); ++i) {
    Level& level = m_levels[i];
    for (size_t k = level.size(); k-- > 0;) {
      if (level[k]->m_level != i) {
        taken.push_back(level[k]);
        level.erase(level.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
  }
  for (CNode* n : taken) AddNode(n);
}

void CTopLevels::Clear() {
  m_levels.clear();
  m_width = 0;
  m_height = 0;
}

void CTopLevels::CountDescendants(const std::vector<CNode*>& nodes) {
  for (CNode* node : nodes) node->m_descendants = 0;
  std::unordered_set<const CNode*> passed;
  for (CNode* node : nodes) {
    passed.clear();
    passed.insert(node);
    for (CNode* up = node->m_parent; up != nullptr && passed.insert(up).second; up = up->m_parent) {
      ++up->m_descendants;
    }
  }
}

int CTopLevels::RandomPart(const CNode& node) {
  const CMacAddr first = FirstMac(&node);
  const uint8_t* mac = first.Bytes();
  uint32_t state = static_cast<uint32_t>(mac[2]) | static_cast<uint32_t>(mac[3]) << 8 |
                   static_cast<uint32_t>(mac[4]) << 16 | static_cast<uint32_t>(mac[5]) << 24;
  state = state * kRandMultiplier + kRandIncrement;
  const int r = static_cast<int>((state >> 16) & 0x7FFF);
  return (r - kJitterMid) / kJitterDivisor;  // truncates toward zero
}

// ---- Ordering -----------------------------------------------------------------------------------

void CTopLevels::SortRun(Level& level, size_t from, size_t to) {
  const auto first = level.begin() + static_cast<std::ptrdiff_t>(from);
  const auto last = level.begin() + static_cast<std::ptrdiff_t>(to);
  if (m_siblingOrder == kSiblingByName) {
    std::stable_sort(first, last, [](const CNode* a, const CNode* b) {
      const std::string na = UpperName(a);
      const std::string nb = UpperName(b);
      if (na != nb) return na < nb;
      return IdentityLess(a, b);
    });
  } else {
    std::stable_sort(first, last, [](const CNode* a, const CNode* b) {
      if (a->m_descendants != b->m_descendants) return a->m_descendants > b->m_descendants;
      return IdentityLess(a, b);
    });
  }
}

void CTopLevels::OrderLevels(int siblingOrder) {
  m_siblingOrder = siblingOrder;
  if (m_nodeMode == kNodeModeTrain) {
    OrderTrainLevels();
  } else {
    OrderNetworkLevels();
  }
}

void CTopLevels::OrderNetworkLevels() {
  if (m_levels.empty()) return;
  if (m_levels[0].size() > 1) SortRun(m_levels[0], 0, m_levels[0].size());
  for (size_t i = 1; i < m_levels.size(); ++i) {
    Level& level = m_levels[i];
    size_t j = 0;
    for (const CNode* q : m_levels[i - 1]) {
      const size_t start = j;
      // A childless node gathers the parentless ones; any other node its own children.
      const CNode* wanted = q->m_childCount == 0 ? nullptr : q;
      for (size_t k = j; k < level.size(); ++k) {
        if (level[k]->m_parent == wanted) std::swap(level[k], level[j++]);
      }
      if (j - start > 1) SortRun(level, start, j);
    }
  }
}

void CTopLevels::PairTies(Level& level, size_t from, size_t to) {
  size_t i = from;
  while (i < to) {
    CNode* node = level[i];
    CNode* tie = node->m_tie;
    if (tie == nullptr || i + 1 >= to) {
      ++i;
      continue;
    }
    const CNode* next = level[i + 1];
    const bool c = next->m_tie != nullptr && FirstMac(next->m_tie) < FirstMac(next);
    node->m_pairSide = c ? 1 : 0;
    tie->m_pairSide = c ? 0 : 1;
    const size_t at = Find(level, tie, i + 1);
    if (at >= to) {
      ++i;  // the tie lies outside the range: the node stays unpaired
      continue;
    }
    std::swap(level[at], level[i + 1]);
    if (!c) std::swap(level[i], level[i + 1]);
    i += 2;
  }
}

void CTopLevels::OrderTrainLevels() {
  if (m_levels.empty()) return;
  PairTies(m_levels[0], 0, m_levels[0].size());
  for (size_t i = 1; i < m_levels.size(); ++i) {
    Level& level = m_levels[i];
    size_t j = 0;
    for (const CNode* q : m_levels[i - 1]) {
      CNode* p = q->m_parent;
      if (p == nullptr) continue;
      const size_t at = Find(level, p, j);
      if (at >= level.size()) continue;
      p->m_pairSide = q->m_pairSide == 0 ? 1 : 0;
      std::swap(level[at], level[j++]);
      CNode* t = p->m_tie;
      if (t == nullptr) continue;
      t->m_pairSide = q->m_pairSide;
      const size_t tAt = Find(level, t, j);
      if (tAt >= level.size()) continue;
      std::swap(level[tAt], level[j++]);
      if (t->m_pairSide != 0) std::swap(level[j - 2], level[j - 1]);
    }
    PairTies(level, j, level.size());
  }
}

// ---- Placing ------------------------------------------------------------------------------------

void CTopLevels::PlaceNodes(CGraphics* graphics) {
  for (size_t i = m_levels.size(); i-- > 0;) {
    for (CNode* node : m_levels[i]) {
      node->m_workX = 0;
      node->Place(graphics, 0, 0);
    }
  }

  if (m_nodeMode == kNodeModeTrain) {
    PlaceTrainX();
  } else {
    PlaceNetworkX();
  }

  bool any = false;
  int minX = 0;
  for (const Level& level : m_levels) {
    if (level.empty()) continue;
    if (!any || level.front()->m_workX < minX) minX = level.front()->m_workX;
    any = true;
  }
  minX -= kLeftMargin;

  int y = kTopMargin;
  int width = 0;
  int emptyRun = 0;
  for (const Level& level : m_levels) {
    int rowHeight = 0;
    for (CNode* node : level) {
      node->Place(graphics, node->m_workX - minX, y);
      rowHeight = std::max(rowHeight, node->GetHeight());
    }
    y += rowHeight;
    if (!level.empty()) {
      width = std::max(width, level.back()->m_workX + level.back()->GetWidth());
      y += kLevelGap;
      emptyRun = 0;
    } else {
      y += kLevelGap / (emptyRun + 1);
      ++emptyRun;
    }
  }
  m_height = y;
  m_width = width + kGap;
}

void CTopLevels::PlaceTrainX() {
  for (size_t i = 0; i < m_levels.size(); ++i) {
    Level& level = m_levels[i];
    int cursor = kTrainStart;
    for (size_t k = 0; k < level.size(); ++k) {
      CNode* node = level[k];
      if (i > 0 && node->IsDeeperThanParent()) {
        node->m_workX = node->m_parent->m_workX;
        CNode* tie = node->m_tie;
        if (tie != nullptr && node->m_pairSide == 0 && k > 0 && level[k - 1] == tie) {
          tie->m_workX = node->m_workX - tie->GetWidth() - kPairGap;
        }
      } else {
        node->m_workX = std::max(cursor, node->m_workX);
      }
      cursor = node->m_workX + node->GetWidth();
      if (k + 1 < level.size()) cursor += level[k + 1] == node->m_tie ? kPairGap : kBetweenPairs;
    }
  }
}

void CTopLevels::PlaceNetworkX() {
  // Bottom-up: each parent starts at the mean of its children.
  for (size_t i = m_levels.size(); i-- > 0;) {
    int cursor = 0;
    for (CNode* node : m_levels[i]) {
      node->m_workX = std::max(cursor, node->m_workX);
      cursor = node->m_workX + node->GetWidth() + kGap;
      CNode* parent = node->m_parent;
      if (i > 0 && parent != nullptr && parent->m_childCount > 0) {
        parent->m_workX += node->m_workX / parent->m_childCount;
      }
    }
  }
  // Top-down: each child goes near its parent, a crowded level moving left to make room.
  for (size_t m = 1; m < m_levels.size(); ++m) {
    Level& level = m_levels[m];
    int cursor = 0;
    for (size_t n = 0; n < level.size(); ++n) {
      CNode* node = level[n];
      const CNode* parent = node->m_parent;
      if (parent == nullptr) {
        node->m_workX = cursor;
      } else {
        const int p = parent->m_workX;
        const int jitter = (m % 2 == 1 ? kLevelJitter : -kLevelJitter) + RandomPart(*node);
        if (p < cursor) {
          int shift = 0;
          while (n > 0 && p < cursor - shift - kShiftSlack &&
                 ShiftLeft(m, n - 1, shift + kShiftStep, false) >= -1) {
            shift += kShiftStep;
          }
          if (shift > 0) {
            ShiftLeft(m, n - 1, shift, true);
            cursor -= shift;
          }
          node->m_workX = cursor;
        } else {
          node->m_workX = std::max(p + jitter, cursor);
        }
      }
      cursor = node->m_workX + node->GetWidth() + kGap;
    }
  }
}

int CTopLevels::ShiftLeft(size_t level, size_t index, int amount, bool apply) {
  if (level >= m_levels.size() || index >= m_levels[level].size()) return 0;
  const Level& row = m_levels[level];
  CNode* node = row[index];
  int score = 0;
  if (!apply) {
    const int room = node->m_workX - amount;
    if (room < 0) return kOffLeftEdge;
    if (node->m_parent != nullptr) {
      const int p = node->m_parent->m_workX;
      score = std::abs(node->m_workX - p) < std::abs(room - p) ? -1 : 1;
    }
  } else {
    node->m_workX -= amount;
  }
  if (index > 0) {
    const CNode* left = row[index - 1];
    int gap = node->m_workX - (left->m_workX + left->GetWidth() + kGap);
    if (!apply) gap -= amount;
    if (gap < 0) score += ShiftLeft(level, index - 1, -gap, apply);
  }
  return score;
}
