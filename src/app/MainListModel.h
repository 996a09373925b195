// The rows of the main list as a Qt item model: the program's own row first, the interfaces of this
// computer beside it, and under each of them the units seen on it. Every row keeps its cell texts,
// so painting, sorting and printing read strings that are already made.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct TreeViewNode;
class CListCfg;

// One row; the invisible root holds the top-level rows.
struct CMainListRow {
  TreeViewNode* m_pNode = nullptr;  // null for the program's own row (and the root)
  CMainListRow* m_pParent = nullptr;
  std::vector<std::unique_ptr<CMainListRow>> m_Children;
  std::vector<std::string> m_Cells;
  int m_Image = -1;  // index in the image list, -1 for none
};

class CMainListModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  // Negative: -1 when the first row orders before the second, 0 equal, 1 after.
  using RowCompare = std::function<int(const CMainListRow&, const CMainListRow&)>;

  explicit CMainListModel(QObject* parent = nullptr);
  ~CMainListModel() override;

  void SetLayout(const CListCfg* layout) { m_pLayout = layout; }
  void SetImages(const QList<QIcon>* images) { m_pImages = images; }
  int ColumnCount() const;

  // Drops every row.
  void Clear();
  // While bulk, changes are told at the end: as one model reset when a row was added or removed
  // (a rebuild of many rows), else as changed texts of the rows, which keeps the view's expanded
  // rows, selection and scroll position. EndBulk gives true when the model was reset.
  void BeginBulk();
  bool EndBulk();
  bool IsBulk() const { return m_Bulk; }

  // A new row under `parent` (null: the top level) at `position` (clamped), with its texts.
  CMainListRow* InsertRow(CMainListRow* parent, int position, TreeViewNode* node, std::vector<std::string> cells,
                          int image);
  // The row's texts or image changed in columns `firstColumn` to `lastColumn`.
  void RowChanged(CMainListRow* row, int firstColumn, int lastColumn);
  // Removes the row with the rows below it.
  void RemoveRow(CMainListRow* row);

  CMainListRow* FindRow(const TreeViewNode* node) const;
  CMainListRow* OwnRow() const;
  const CMainListRow& Root() const { return m_Root; }
  int TopLevelCount() const { return static_cast<int>(m_Root.m_Children.size()); }

  // Orders the children of every row that `sortsChildren` picks, each group on its own; rows
  // that compare equal keep their order.
  void SortGroups(const std::function<bool(const CMainListRow&)>& sortsChildren, const RowCompare& compare);

  // Every row in display order (depth first).
  std::vector<const CMainListRow*> RowsInOrder() const;
  CMainListRow* RowOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const CMainListRow* row, int column = 0) const;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  int PositionOf(const CMainListRow* row) const;
  // Within a bulk change: the model reset starts before the first added or removed row.
  void ResetForBulk();
  // Tells every row's texts as changed, a range per group of rows.
  void TellAllChanged(const CMainListRow& parent);
  void Forget(CMainListRow* row);
  void SortChildren(CMainListRow& row, const std::function<bool(const CMainListRow&)>& sortsChildren,
                    const RowCompare& compare);

  CMainListRow m_Root;
  std::unordered_map<const TreeViewNode*, CMainListRow*> m_ByNode;
  const CListCfg* m_pLayout = nullptr;
  const QList<QIcon>* m_pImages = nullptr;
  bool m_Bulk = false;
  bool m_BulkReset = false;    // the bulk change has begun a model reset
  bool m_BulkChanged = false;  // a row's texts changed within the bulk change
};
