// The colour legend of the detection tree: what its grey and red rows mean.
#pragma once

#include <QDialog>

#include "foreignap/GrayStatic.h"

class CFapColorDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CFapColorDlg(QWidget* parent = nullptr);

  CGrayStatic* Swatch(int index) const { return index == 0 ? m_pInactive : m_pModified; }

 private:
  CGrayStatic* m_pInactive = nullptr;
  CGrayStatic* m_pModified = nullptr;
};
