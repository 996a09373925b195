// The topology drawing of the discovered units, the main frame's second view.
#pragma once

#include <QWidget>

#include "views/DocView.h"

class CLumoraDoc;

class CTopView : public QWidget, public IDocView {
  Q_OBJECT
 public:
  CTopView(CLumoraDoc* doc, QWidget* parent = nullptr);
  ~CTopView() override;

  void OnUpdate(IDocView* sender, int hint, void* hintObject) override;
  QWidget* Widget() override { return this; }

  // Prepares the drawing; false when the view cannot draw (the frame then keeps to the list).
  bool StartGraphics();
  void OnInitialUpdate();
  void StartRefresh();
  void StopRefresh();
  void BuildNodes();

  // 1 no paths, 2 the paths of every node, 3 those of the selected node.
  void SetPathMode(int mode);
  int GetPathMode() const { return m_pathMode; }
  void SetSiblingOrder(int order);
  int GetSiblingOrder() const { return m_siblingOrder; }
  void ZoomToFit();
  void ZoomIn();
  void ZoomOut();
  // The printer's page grid over the drawing.
  void ShowPages(bool show);
  bool IsShowingPages() const { return m_showPages; }

 private:
  CLumoraDoc* m_pDoc;
  int m_pathMode = 1;
  int m_siblingOrder = 0;
  bool m_showPages = false;
};
