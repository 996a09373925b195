// A small tool dialog that records what the dialog base asks of it, and units that support the
// operations a test gives them.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <deque>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "views/BaseDlg.h"
#include "views/DlgInfo.h"
#include "views/OpenDialogRegistry.h"

// What happened, in order: "init", "request <index>", "notify <unit name>".
using ToolEvents = std::vector<std::string>;

class CTestTool : public CBaseDlg {
 public:
  CTestTool(const std::vector<CAccessPoint*>& units, ToolEvents* events, int kind = kOpScanTable)
      : CBaseDlg(units), m_pEvents(events) {
    m_pDlgInfo = DlgInfoTable[kind];
  }
  bool OnInitDialog() override {
    Record("init");
    return CBaseDlg::OnInitDialog();
  }
  void OnNotify(CAccessPoint* unit) override { Record("notify " + unit->GetName()); }
  void RequestUnit(size_t index) override { Record("request " + std::to_string(index)); }

 private:
  void Record(const std::string& what) {
    if (m_pEvents != nullptr) m_pEvents->push_back(what);
  }
  ToolEvents* m_pEvents;
};

// The same tool under another class.
class CDerivedTestTool : public CTestTool {
 public:
  using CTestTool::CTestTool;
};

// Radios named "u0", "u1", ... that support the operation kinds they are given.
class CTestUnits {
 public:
  CAccessPoint* Add(std::initializer_list<int> kinds, bool thisComputer = false) {
    CAccessPoint& unit = m_Units.emplace_back();
    uint32_t mask = 0;
    for (int kind : kinds) mask |= 1u << kind;
    unit.SetFeatureMask(mask);
    unit.SetName("u" + std::to_string(m_Units.size() - 1));
    unit.SetThisComputer(thisComputer);
    return &unit;
  }

 private:
  std::deque<CAccessPoint> m_Units;  // stable addresses
};

// Modeless dialogs delete themselves on the next turn of the event loop.
inline void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
