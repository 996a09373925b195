// The topology view.
#include "views/TopView.h"

CTopView::CTopView(CLumoraDoc* doc, QWidget* parent) : QWidget(parent), m_pDoc(doc) {}
CTopView::~CTopView() = default;
void CTopView::OnUpdate(IDocView*, int, void*) {}
bool CTopView::StartGraphics() { return true; }
void CTopView::OnInitialUpdate() {}
void CTopView::StartRefresh() {}
void CTopView::StopRefresh() {}
void CTopView::BuildNodes() {}
void CTopView::SetPathMode(int mode) { m_pathMode = mode; }
void CTopView::SetSiblingOrder(int order) { m_siblingOrder = order; }
void CTopView::ZoomToFit() {}
void CTopView::ZoomIn() {}
void CTopView::ZoomOut() {}
void CTopView::ShowPages(bool show) { m_showPages = show; }
