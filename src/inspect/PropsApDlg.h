// The property window of a unit that reports a full information message: identity, link bars, and
// "More..." for the pages "Connection" and "Version". Opening it asks the unit for its versions.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "inspect/PropsDlg.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRect;
class QTabWidget;
class QWidget;

// The "Connection" page.
class CPropTab1 : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 203;
  explicit CPropTab1(QWidget* parent);
  void Refresh(CAccessPoint& unit);
};

// The "Version" page.
class CPropTab2 : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 204;
  explicit CPropTab2(QWidget* parent);
  void Refresh(CAccessPoint& unit);
};

class CPropsApDlg : public CPropsDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 107;
  static constexpr int kIdMac = 1036;
  static constexpr int kIdAddress = 1030;
  static constexpr int kIdSsid = 1047;
  static constexpr int kIdMode = 1039;
  static constexpr int kIdParent = 1037;
  static constexpr int kIdSignal = 1045;
  static constexpr int kIdTransmit = 1067;
  static constexpr int kIdReceive = 1042;
  static constexpr int kIdTabs = 1152;
  static constexpr int kIdMore = 1026;
  static constexpr int kIdExtraMark = 1015;
  static constexpr int kSignalSteps = 40;
  static constexpr int kThroughputSteps = 8;
  static constexpr int kThroughputPerStep = 100;

  // Pulls a window rectangle into the screen (the main frame's rule; may be empty).
  using ScreenClamp = std::function<void(QRect& rect)>;

  // Builds the window collapsed, and asks the unit for its versions when it takes that request.
  CPropsApDlg(CAccessPoint& unit, QWidget* parent, NameByMac nameByMac, ScreenClamp clamp = {});

  void Refresh() override;
  // "More..." shows the pages, "Less" hides them again.
  void OnMore();
  bool IsExpanded() const { return m_Expanded; }

 protected:
  bool OnInitDialog() override;

 private:
  std::optional<std::string> m_ParentText;
  ScreenClamp m_Clamp;
  bool m_Expanded = false;
  QLineEdit* m_pMac;
  QLineEdit* m_pAddress;
  QLineEdit* m_pSsid;
  QLineEdit* m_pMode;
  QLineEdit* m_pParent;
  QProgressBar* m_pSignal;
  QProgressBar* m_pTransmit;
  QProgressBar* m_pReceive;
  QPushButton* m_pMore;
  QWidget* m_pExtra;
  QTabWidget* m_pTabs;
  CPropTab1* m_pTab1;
  CPropTab2* m_pTab2;
};
