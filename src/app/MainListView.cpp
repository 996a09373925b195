// The main list of units.
#include "app/MainListView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/LumoraDoc.h"

CMainListView::CMainListView(CLumoraDoc* doc, QWidget* parent) : QWidget(parent), m_pDoc(doc) {
  auto* layout = new QVBoxLayout(this);
  m_pLabel = new QLabel("No radios found yet.", this);
  m_pLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(m_pLabel);
}

void CMainListView::OnUpdate(IDocView*, int, void*) {
  // Entry 0 is this computer.
  const size_t entries = m_pDoc != nullptr ? m_pDoc->GetAccessPointCount() : 0;
  const size_t units = entries > 0 ? entries - 1 : 0;
  m_pLabel->setText(units == 0 ? QString("No radios found yet.") : QString("Radios found: %1").arg(units));
}

void CMainListView::SelectColumns() {}
void CMainListView::RebuildList() { OnUpdate(nullptr, 0, nullptr); }
void CMainListView::ResetColumns() {}
void CMainListView::Activate() {}
void CMainListView::Deactivate() {}
std::vector<CAccessPoint*> CMainListView::GetSelectedDevices() const { return {}; }
