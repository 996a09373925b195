#include "inspect/ToolGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

CToolGrid::CToolGrid(QWidget* owner) : m_pOwner(owner), m_pGrid(new QGridLayout(owner)) {}

void CToolGrid::AddLabel(const char* label) {
  if (label != nullptr) m_pGrid->addWidget(new QLabel(label, m_pOwner), m_Row, 0);
}

void CToolGrid::AddRow(const char* label, QWidget* field) {
  AddLabel(label);
  m_pGrid->addWidget(field, m_Row++, 1, 1, 2);
}

void CToolGrid::AddRow(const char* label, QWidget* field, QWidget* button) {
  AddLabel(label);
  m_pGrid->addWidget(field, m_Row, 1);
  m_pGrid->addWidget(button, m_Row++, 2);
}

void CToolGrid::AddRow(const char* label, QLayout* fields) {
  AddLabel(label);
  m_pGrid->addLayout(fields, m_Row++, 1, 1, 2);
}

void CToolGrid::AddFullRow(QWidget* widget) { m_pGrid->addWidget(widget, m_Row++, 0, 1, 3); }

void CToolGrid::AddButtons(QWidget* left, QWidget* right) {
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(left);
  buttons->addStretch();
  buttons->addWidget(right);
  m_pGrid->addLayout(buttons, m_Row, 0, 1, 3);
}
