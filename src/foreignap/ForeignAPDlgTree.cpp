// The foreign-AP dialog's tree: its five roots, the rows of the detected APs and the whitelist,
// sorting, the context menu and its commands.
#include "foreignap/ForeignAPDlg.h"

#include <QFont>
#include <QMenu>
#include <QTreeWidgetItem>

#include <algorithm>
#include <set>

#include "foreignap/APTreeCtrl.h"
#include "foreignap/TreeRows.h"

namespace {

// One column of the tree; format and width are passed to InsertColumn as they are.
struct SColumn {
  const char* heading;
  int width;
  int format;
};
// The order is shared with ApRowTexts and WhitelistRowTexts, whose cells are matched to columns by
// position. The MAC must stay first, since RebuildTree reads it from the start of the row's text,
// and OnCommand rewrites SSID and Channel as columns 1 and 2.
constexpr SColumn kColumns[kTreeColumnCount] = {
    {"MAC", 170, 2},         {"SSID", 190, 2},          {"Channel", 70, 2},      {"RSSI", 40, 1},
    {"Detected By", 170, 2}, {"First Detected", 90, 1}, {"Last Detected", 90, 1}, {"Is VarDent", 65, 1},
    {"WMX2 Name", 110, 1},   {"WL Added", 80, 1},
};

// The values index m_pRoots and are the numbers callers pass to Root(). A further root also needs
// a larger array and a wider bound in Root().
enum ERoot { kRootForeign = 0, kRootConnected, kRootWhitelist, kRootActive, kRootNotScanned };

// A COLORREF keeps red in its lowest byte, the reverse of the usual RGB notation: 0x00FF8040 gives
// red 0x40, green 0x80 and blue 0xFF.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A row carries all its columns in one tab-separated text. An empty cell keeps its tab, so "a", ""
// and "b" become a, two tabs and b, and the later cells stay in their columns.
QString JoinCells(const std::vector<std::string>& cells) {
  QString text;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += '\t';
    text += QString::fromStdString(cells[i]);
  }
  return text;
}

}  // namespace

// ---- tree -------------------------------------------------------------------------------------------

int CForeignAPDlg::InitTree() {
  // To be called once, before the first RebuildTree. The sum of the widths is returned so that
  // OnInitDialog can size the window to the columns.
  int total = 0;
  for (int i = 0; i < kTreeColumnCount; ++i) {
    m_pTree->InsertColumn(i, kColumns[i].heading, kColumns[i].format, kColumns[i].width);
    total += kColumns[i].width;
  }
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  auto root = [tree](const char* text, QTreeWidgetItem* parent) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    return item;
  };
  m_pRoots[kRootForeign] = root("Foreign APs", nullptr);
  QFont bold = m_pRoots[kRootForeign]->font(0);
  bold.setBold(true);
  m_pRoots[kRootForeign]->setFont(0, bold);
  m_pRoots[kRootConnected] = root("Connected WMX2s", nullptr);
  m_pRoots[kRootWhitelist] = root("White List APs", nullptr);
  // Active and Not Scanned are children of White List APs, so code that clears or sorts rows must
  // work on these two and leave their parent's children alone.
  m_pRoots[kRootActive] = root("Active", m_pRoots[kRootWhitelist]);
  m_pRoots[kRootNotScanned] = root("Not Scanned", m_pRoots[kRootWhitelist]);
  for (QTreeWidgetItem* item : m_pRoots) item->setExpanded(true);
  return total;
}

// An index outside 0 to 4 gives null, and so does a valid one before InitTree has run.
QTreeWidgetItem* CForeignAPDlg::Root(int index) const { return index >= 0 && index < 5 ? m_pRoots[index] : nullptr; }

// Keeps the entry's colour and the row's background in step. The row must already have its entry,
// or only the background is set.
void CForeignAPDlg::SetRowColour(QTreeWidgetItem* item, COLORREF colour) {
  if (CTreeEntry* entry = CAPTreeCtrl::EntryOf(item)) entry->m_Colour = colour;
  item->setBackground(0, QBrush(ToQColor(colour)));
}

void CForeignAPDlg::SetRowTexts(QTreeWidgetItem* item, const std::vector<std::string>& cells) {
  item->setText(0, JoinCells(cells));
}

// The caller chooses the root. The entry is attached before the colour is set, because
// SetRowColour finds it through the row. The pointers stored in the entry let DeleteRow and
// OnCommand get from an entry to its row.
QTreeWidgetItem* CForeignAPDlg::InsertApItem(CfAPentry* entry, QTreeWidgetItem* root) {
  auto* item = new QTreeWidgetItem(root);
  CAPTreeCtrl::SetEntry(item, entry);
  SetRowTexts(item, ApRowTexts(*entry, m_Engine.LastPassTime(), Now()));
  SetRowColour(item, ApRowColour(*entry, Now()));
  entry->m_pItem = item;
  entry->m_pParent = root;
  return item;
}

QTreeWidgetItem* CForeignAPDlg::InsertWhitelistItem(CWLentry* entry) {
  // The link decides the place: an entry linked to a detected access point goes under Active, the
  // others under Not Scanned.
  QTreeWidgetItem* root = m_pRoots[entry->IsLinked() ? kRootActive : kRootNotScanned];
  auto* item = new QTreeWidgetItem(root);
  CAPTreeCtrl::SetEntry(item, entry);
  SetRowTexts(item, WhitelistRowTexts(*entry, m_Engine.LastPassTime(), Now()));
  SetRowColour(item, WhitelistRowColour(*entry, Now()));
  entry->m_pItem = item;
  entry->m_pParent = root;
  return item;
}

// The rows are thrown away and made again from the engine's lists, so they need no comparing with
// the old ones. What the user had open and the place in view are noted first and restored at the
// end.
void CForeignAPDlg::RebuildTree(int expandBits) {
  if (m_pRoots[0] == nullptr) return;
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  // The bits can only open a root, not close one: 0x1 is for Foreign APs, 0x2 for Connected WMX2s
  // and 0x4 for Active. Not Scanned has no bit and merely stays open if it was.
  const bool expandForeign = m_pRoots[kRootForeign]->isExpanded() || (expandBits & 0x1) != 0;
  const bool expandConnected = m_pRoots[kRootConnected]->isExpanded() || (expandBits & 0x2) != 0;
  const bool expandActive = m_pRoots[kRootActive]->isExpanded() || (expandBits & 0x4) != 0;
  const bool expandNotScanned = m_pRoots[kRootNotScanned]->isExpanded();
  // The first row in view, by its MAC (17 characters), so that it stays in view.
  const QTreeWidgetItem* top = FirstVisibleRow();
  const QString topMac = top != nullptr ? top->text(0).left(17) : QString();

  tree->setUpdatesEnabled(false);
  // The entries outlive their rows, so their pointers are cleared before the rows are deleted. A
  // whitelisted detected entry gets no new row and keeps null.
  for (const auto& e : m_Engine.Detected()) e->m_pItem = e->m_pParent = nullptr;
  for (const auto& e : m_Engine.Whitelist()) e->m_pItem = e->m_pParent = nullptr;
  // White List APs is left out because its children are the Active and Not Scanned roots, which
  // must survive.
  for (int r : {kRootForeign, kRootConnected, kRootActive, kRootNotScanned}) qDeleteAll(m_pRoots[r]->takeChildren());

  QTreeWidgetItem* remembered = nullptr;
  auto check = [&](QTreeWidgetItem* row) {
    // If several rows share the address, the last one inserted is kept. When a root was at the
    // top, its caption matches no address and the view is not scrolled.
    if (!topMac.isEmpty() && row->text(0).left(17) == topMac) remembered = row;
  };
  for (const auto& e : m_Engine.Detected()) {
    // A whitelisted access point is shown by its whitelist row, so it must not appear a second
    // time here.
    if (e->IsWhitelisted()) continue;
    check(InsertApItem(e.get(), m_pRoots[e->GetClass() == kClassUnit ? kRootConnected : kRootForeign]));
  }
  for (const auto& e : m_Engine.Whitelist()) check(InsertWhitelistItem(e.get()));
  // The new rows stand in the order of the engine's lists, so the sort is asked for again once
  // they are all in.
  if (m_pTree->RequestSort() == 1) m_pTree->UpdateArrows();

  if (expandForeign) m_pRoots[kRootForeign]->setExpanded(true);
  if (expandConnected) m_pRoots[kRootConnected]->setExpanded(true);
  if (expandActive) {
    // An open Active root cannot be seen under a closed parent, so the parent is opened with it.
    m_pRoots[kRootWhitelist]->setExpanded(true);
    m_pRoots[kRootActive]->setExpanded(true);
  }
  if (expandNotScanned) {
    m_pRoots[kRootWhitelist]->setExpanded(true);
    m_pRoots[kRootNotScanned]->setExpanded(true);
  }
  tree->setUpdatesEnabled(true);
  // Scrolling waits until the rows are sorted and the roots expanded, as both change where the row
  // lies.
  if (remembered != nullptr) tree->scrollToItem(remembered, QAbstractItemView::PositionAtTop);
  tree->viewport()->update();
}

QTreeWidgetItem* CForeignAPDlg::FirstVisibleRow() const {
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  // One pixel below the top edge, halfway across the view; the result is null when no row lies
  // there.
  return tree->itemAt(QPoint(tree->viewport()->width() / 2, 1));
}

void CForeignAPDlg::OnSortRequest(int column, bool ascending) {
  // Rows are sorted within their own root and do not move between roots. They are taken out and
  // put back without being deleted, so the entries' row pointers stay valid.
  for (int r : {kRootActive, kRootNotScanned, kRootForeign, kRootConnected}) {
    QList<QTreeWidgetItem*> rows = m_pRoots[r]->takeChildren();
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      // The arguments are swapped: a goes before b when CompareEntries(b, a) gives 1. Any other
      // result, a tie included, is not "before", and the stable sort then keeps tied rows in their
      // present order.
      return CompareEntries(CAPTreeCtrl::EntryOf(b), CAPTreeCtrl::EntryOf(a), column, ascending) == 1;
    });
    m_pRoots[r]->addChildren(rows);
  }
}

void CForeignAPDlg::DeleteRow(CTreeEntry* entry) {
  // Deleting an item also takes it out of the tree, and an entry without a row is accepted, since
  // deleting null does nothing.
  delete entry->m_pItem;
  entry->m_pItem = nullptr;
  entry->m_pParent = nullptr;
}

// The result has one element for each selected row and may contain nulls, for rows that carry no
// entry. Users of the list have to test for them.
std::vector<CTreeEntry*> CForeignAPDlg::SelectedEntries() const {
  std::list<QTreeWidgetItem*> rows;
  m_pTree->GetTreeCtrl()->GetSelectedList(rows);
  std::vector<CTreeEntry*> entries;
  for (QTreeWidgetItem* row : rows) entries.push_back(CAPTreeCtrl::EntryOf(row));
  return entries;
}

// The bits are returned for the menu and also kept in m_MenuBits, where OnCommand checks them
// before it acts.
uint8_t CForeignAPDlg::PrepareContextMenu(QTreeWidgetItem* row) {
  m_MenuBits = 0;
  if (row == nullptr || CAPTreeCtrl::EntryOf(row) == nullptr) return 0;
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  // A click inside a multiple selection keeps it; any other click selects that row alone. With
  // three rows selected, clicking one of them offers commands for all three, while clicking a
  // fourth leaves just the fourth.
  if (!(tree->GetSelectedCount() > 1 && tree->IsSelected(row))) {
    tree->SelectAll(false);
    tree->SetItemState(row, CMultiTree::kStateSelected | CMultiTree::kStateFocused,
                       CMultiTree::kStateSelected | CMultiTree::kStateFocused);
  }
  const std::vector<CTreeEntry*> selected = SelectedEntries();
  // A new vector is built because a vector of CTreeEntry pointers does not convert to one of const
  // CTreeEntry pointers.
  m_MenuBits = MenuEnableBits(std::vector<const CTreeEntry*>(selected.begin(), selected.end()), Now());
  return m_MenuBits;
}

void CForeignAPDlg::ShowContextMenu(const QPoint& pos) {
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  QTreeWidgetItem* row = tree->itemAt(pos);
  if (row == nullptr || CAPTreeCtrl::EntryOf(row) == nullptr) return;
  const uint8_t bits = PrepareContextMenu(row);
  QMenu menu(this);
  struct SItem {
    int command;
    uint8_t bit;
    const char* text;
  } items[] = {
      {kCmdFapAddToWhitelist, kMenuAddToWhitelist, "Add to Whitelist"},
      {kCmdFapRemoveFromWhitelist, kMenuRemoveFromWhitelist, "Remove from Whitelist"},
      {kCmdFapUpdateModified, kMenuUpdateModified, "Update Modified Whitelist Entry"},
      {kCmdFapRemoveInactive, kMenuRemoveInactive, "Remove Inactive Foreign AP"},
  };
  for (const SItem& item : items) {
    QAction* action = menu.addAction(item.text);
    // Commands that do not apply are shown greyed out, so the menu keeps its shape.
    action->setEnabled((bits & item.bit) != 0);
    action->setData(item.command);
  }
  QAction* chosen = menu.exec(tree->viewport()->mapToGlobal(pos));
  // The command reads the selection anew, because a pass may have rebuilt the rows while the menu
  // was open.
  if (chosen != nullptr) OnCommand(chosen->data().toInt());
}

// A command acts only if the last PrepareContextMenu allowed it, so code that calls this directly
// must prepare a row first. The entries are collected up front, which lets the loops below delete
// rows as they go.
void CForeignAPDlg::OnCommand(int command) {
  const std::vector<CTreeEntry*> selected = SelectedEntries();
  switch (command) {
    case kCmdFapAddToWhitelist: {
      if ((m_MenuBits & kMenuAddToWhitelist) == 0) return;
      for (CTreeEntry* entry : selected) {
        // A selection may mix detected and whitelist rows; the kind must be checked before the
        // cast.
        if (entry == nullptr || entry->m_Kind != kEntryKindDetected) continue;
        auto* detected = static_cast<CfAPentry*>(entry);
        if (detected->IsWhitelisted()) continue;
        // The detected entry stays with the engine and loses only its row, which the new whitelist
        // row replaces. The file is written after each addition.
        CWLentry* wl = m_Engine.AddToWhitelist(detected);
        SaveWhitelist();
        DeleteRow(detected);
        InsertWhitelistItem(wl);
      }
      m_pRoots[kRootWhitelist]->setExpanded(true);
      m_pRoots[kRootActive]->setExpanded(true);
      break;
    }
    case kCmdFapRemoveFromWhitelist: {
      if ((m_MenuBits & kMenuRemoveFromWhitelist) == 0) return;
      // Addresses are collected, not entries, because removing an address takes away all its
      // whitelist entries and would leave other selected pointers to them dangling. Two selected
      // rows with one address therefore make a single removal.
      std::vector<CMacAddr> bssids;
      for (CTreeEntry* entry : selected) {
        if (entry == nullptr || entry->m_Kind != kEntryKindWhitelist) continue;
        if (std::find(bssids.begin(), bssids.end(), entry->m_Bssid) == bssids.end()) bssids.push_back(entry->m_Bssid);
      }
      for (const CMacAddr& bssid : bssids) {
        std::vector<CfAPentry*> linked;
        for (const auto& wl : m_Engine.Whitelist()) {
          if (wl->m_Bssid != bssid) continue;
          // The row pointer and the link are stored in the whitelist entry, so both are used
          // before RemoveWhitelistEntries drops it.
          DeleteRow(wl.get());
          if (wl->m_pLinked != nullptr) linked.push_back(wl->m_pLinked);
        }
        m_Engine.RemoveWhitelistEntries(bssid);
        for (CfAPentry* detected : linked) {
          // If two removed entries were linked to the same access point, it is in the list twice;
          // the first round gives it a row and the second skips it. One that still counts as
          // whitelisted gets no row here.
          if (detected->m_pItem != nullptr || detected->IsWhitelisted()) continue;
          InsertApItem(detected, m_pRoots[detected->GetClass() == kClassUnit ? kRootConnected : kRootForeign]);
        }
        SaveWhitelist();
      }
      break;
    }
    case kCmdFapUpdateModified: {
      if ((m_MenuBits & kMenuUpdateModified) == 0) return;
      for (CTreeEntry* entry : selected) {
        if (entry == nullptr || entry->m_Kind != kEntryKindWhitelist) continue;
        auto* wl = static_cast<CWLentry*>(entry);
        m_Engine.AcceptModified(wl);
        SaveWhitelist();
        if (wl->m_pItem != nullptr) {
          // Only SSID and Channel are rewritten, in place, so the row keeps its position and the
          // tree is not rebuilt.
          const std::vector<std::string> cells = WhitelistRowTexts(*wl, m_Engine.LastPassTime(), Now());
          m_pTree->SetItemColumnText(wl->m_pItem, 1, QString::fromStdString(cells[1]));
          m_pTree->SetItemColumnText(wl->m_pItem, 2, QString::fromStdString(cells[2]));
          SetRowColour(wl->m_pItem, kEntryWhite);
        }
      }
      break;
    }
    case kCmdFapRemoveInactive: {
      if ((m_MenuBits & kMenuRemoveInactive) == 0) return;
      for (CTreeEntry* entry : selected) {
        if (entry == nullptr || entry->m_Kind != kEntryKindDetected) continue;
        // The row goes only with its entry: the engine decides, and the entry is gone after it, so
        // the row stops naming it before it goes too.
        QTreeWidgetItem* row = entry->m_pItem;
        // When the engine refuses, the entry and its row both stay as they are.
        if (!m_Engine.RemoveInactive(static_cast<CfAPentry*>(entry)) || row == nullptr) continue;
        CAPTreeCtrl::SetEntry(row, nullptr);
        delete row;
      }
      m_pRoots[kRootForeign]->setExpanded(true);
      break;
    }
    default:
      return;
  }
  // The permission is used up: the selection may now be in another state, so the next command
  // needs a new PrepareContextMenu.
  m_MenuBits = 0;
  m_pTree->GetTreeCtrl()->viewport()->update();
}
