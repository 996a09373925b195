// The main list tests' bench (MainListViewTest.cpp, MainListViewColumnsTest.cpp,
// MainListViewCommandsTest.cpp): the list over a document without a network, the program's main list
// layout and resource library, adapters and units built from info message bytes, and the rows in
// display order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ViewsTestSupport.h"
#include "app/MainListText.h"
#include "app/MainListView.h"
#include "model/DocFixture.h"
#include "ui/Images.h"
#include "ui/ResCont.h"
#include "views/ListCfg.h"

namespace main_list_test {

using doc_test::CFakeDocHost;
using info_fixture::CInfoBytes;

constexpr int kMainListResource = 133;

inline std::string MainLayoutText() {
  std::ifstream in(std::string(WMXQV_SOURCE_DIR) + "/resources/html/133.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The document's clear reaches the list at once, as the main frame passes it on.
class CViewHost : public CFakeDocHost {
 public:
  void UnitsCleared() override {
    CFakeDocHost::UnitsCleared();
    if (view != nullptr) view->OnUpdate(nullptr, kHintCleared, nullptr);
  }
  CMainListView* view = nullptr;
};

inline CInfoBytes Unit(int level, uint8_t last, const std::string& name) {
  CInfoBytes b = doc_test::Info(level, last);
  b.Fill(22, 32, 0).Name(name);
  return b;
}

class MainListTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", m_Scratch.Work().c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", m_Scratch.Work().c_str(), 1);
    NotificationQueue.Clear();
    m_Doc = std::make_unique<CLumoraDoc>(&m_Host);
    ASSERT_EQ(m_Layout.LoadWithUserDataFromText(MainLayoutText(), kMainListResource), 1);
    ASSERT_TRUE(m_Res.Load(WMXQV_PROGRAM_RCC));
    ASSERT_TRUE(m_Res.SetResourceHandle());  // the unit menus come from the library
    m_Images = std::make_unique<CImages>(m_Res);
  }
  void TearDown() override {
    m_Host.view = nullptr;
    m_View.reset();
    m_Doc.reset();
    NotificationQueue.Clear();
  }

  CMainListView& View() {
    if (!m_View) {
      m_View = std::make_unique<CMainListView>(m_Doc.get(), &m_Layout, m_Images.get());
      m_View->resize(1200, 600);
      m_Host.view = m_View.get();
    }
    return *m_View;
  }

  // An adapter of this computer, as the network enters it.
  CHostIntf* AddAdapter(uint8_t last) {
    const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, last};
    m_Doc->AddHostIntf(std::make_unique<CHostIntf>(CMacAddr(mac)));
    CHostIntf* record = m_Doc->FindHostIntf(CMacAddr(mac), false);
    record->SetLocalFlag(true);
    const uint8_t ip[4] = {192, 168, last, 1};
    const uint8_t mask[4] = {255, 255, 255, 0};
    record->SetAddresses(CIpAddr(ip), CIpAddr(mask), CIpAddr());
    m_Doc->GetAccessPoint(0)->AddInterface(record);
    NotificationQueue.Push({record, kNotifyMissOrInterface});
    return record;
  }

  // A unit whose info message was received on the adapters.
  CAccessPoint* AddUnit(const CInfoBytes& bytes, std::vector<CHostIntf*> seenBy) {
    CAccessPoint* unit = m_Doc->OnResponse(doc_test::InfoMsg(bytes));
    EXPECT_NE(unit, nullptr);
    if (unit == nullptr) return nullptr;
    for (CHostIntf* adapter : seenBy) unit->GetFirstInterface()->AddSighting(adapter);
    return unit;
  }

  // `count` units "unit100", "unit101" and on, received on the adapter.
  std::vector<CAccessPoint*> AddNamedUnits(int count, CHostIntf* adapter) {
    std::vector<CAccessPoint*> units;
    for (int i = 0; i < count; ++i) {
      units.push_back(AddUnit(Unit(7, static_cast<uint8_t>(i), "unit" + std::to_string(100 + i)), {adapter}));
    }
    return units;
  }

  void Drain() { View().OnUpdate(nullptr, kHintUnitChanged, nullptr); }

  std::vector<const CMainListRow*> Rows() { return View().Model()->RowsInOrder(); }
  // The names of the rows in display order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const CMainListRow* row : Rows()) names.push_back(row->m_Cells[kColName]);
    return names;
  }
  const CMainListRow* RowOfMac(const std::string& mac) {
    for (const CMainListRow* row : Rows()) {
      if (row->m_Cells[kColMac] == mac) return row;
    }
    return nullptr;
  }
  void Select(const std::vector<const CMainListRow*>& rows) {
    View().selectionModel()->clearSelection();
    for (const CMainListRow* row : rows) {
      View().selectionModel()->select(View().Model()->IndexOf(row),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  CViewsScratch m_Scratch;
  CListCfg m_Layout;
  CResCont m_Res;
  std::unique_ptr<CImages> m_Images;
  CViewHost m_Host;
  std::unique_ptr<CLumoraDoc> m_Doc;
  std::unique_ptr<CMainListView> m_View;
};

}  // namespace main_list_test
