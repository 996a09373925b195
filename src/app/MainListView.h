// The main list of units, the first view of the main frame: one row for this computer, one per
// local interface and under each interface every unit seen on it.
#pragma once

#include <QWidget>

#include <vector>

#include "views/DocView.h"

class CAccessPoint;
class CLumoraDoc;
class QLabel;

class CMainListView : public QWidget, public IDocView {
  Q_OBJECT
 public:
  CMainListView(CLumoraDoc* doc, QWidget* parent = nullptr);

  CLumoraDoc* GetDocument() const { return m_pDoc; }
  void OnUpdate(IDocView* sender, int hint, void* hintObject) override;
  QWidget* Widget() override { return this; }

  // What the main frame's commands ask of the list.
  void SelectColumns();
  void RebuildList();
  void ResetColumns();
  void Activate();
  void Deactivate();
  std::vector<CAccessPoint*> GetSelectedDevices() const;

 private:
  CLumoraDoc* m_pDoc;
  QLabel* m_pLabel;
};
