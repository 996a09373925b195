// The property windows and the properties operation, offscreen: the fields against the unit's
// values for each kind of window, the signal bar's scale, the parent text, More/Less, the cascade
// and the one window of a kind per unit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "Common/Logging/LogItem.h"
#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "inspect/PropertiesOperation.h"
#include "inspect/PropsApDlg.h"
#include "inspect/PropsOldDlg.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "support/LogCapture.h"
#include "views/OpenDialogRegistry.h"

namespace {

std::string Text(QWidget& dialog, int id) {
  auto* field = dialog.findChild<QLineEdit*>(QString::number(id));
  EXPECT_NE(field, nullptr) << id;
  return field != nullptr ? field->text().toStdString() : std::string();
}

int Bar(QWidget& dialog, int id) { return dialog.findChild<QProgressBar*>(QString::number(id))->value(); }

CIpAddr Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return CIpAddr((uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d);
}

class PropsDlgTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QWidget* dialog : OpenDialogsInOrder()) delete dialog;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  CAccessPoint* Unit(const std::string& name, int level, uint8_t mode, uint8_t last) {
    CAccessPoint& unit = m_Units.emplace_back();
    unit.SetName(name);
    unit.SetInfoLevel(level);
    unit.m_mode = mode;
    const uint8_t mac[6] = {0x00, 0x30, 0x1a, 0x4c, 0x00, last};
    CHostIntf& intf = m_Intfs.emplace_back(CMacAddr(mac));
    intf.SetAddresses(Ip(10, 0, 0, last), Ip(255, 255, 255, 0), Ip(10, 0, 0, 254));
    unit.AddInterface(&intf);
    return &unit;
  }

  // The units let go of their interfaces when they end, so the interfaces outlive them.
  std::deque<CHostIntf> m_Intfs;
  std::deque<CAccessPoint> m_Units;
};

TEST_F(PropsDlgTest, SignalBarScale) {
  struct Case {
    int rssi;
    std::optional<int> position;
  };
  const Case cases[] = {{-100, 0}, {-99, 1}, {-90, 1}, {-80, 1}, {-79, 1}, {-60, 20},
                        {-40, 40}, {-39, 40}, {0, 40},  {-101, std::nullopt}, {1, std::nullopt}};
  CLogCapture log;
  for (const Case& c : cases) EXPECT_EQ(SignalBarPosition(c.rssi, "mast"), c.position) << c.rssi;
  const std::vector<std::string> errors = log.TextsAt(kLogError);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Invalid signal strength = -101 for mast."), std::string::npos);
  EXPECT_NE(errors[1].find("Invalid signal strength = 1 for mast."), std::string::npos);
}

TEST_F(PropsDlgTest, ParentTextByModeAndHop) {
  CAccessPoint* ap = Unit("ap", 7, kModeAp, 1);
  CAccessPoint* master = Unit("master", 7, kModeMaster, 2);
  CAccessPoint* client = Unit("client", 7, kModeClient, 3);
  const uint8_t parentMac[6] = {0x00, 0x30, 0x1a, 0x4c, 0x00, 0x02};
  client->m_masterMac = CMacAddr(parentMac);
  const NameByMac known = [](const CMacAddr&) { return std::string("master"); };
  const NameByMac unknown = [](const CMacAddr&) { return std::string(); };
  EXPECT_EQ(PropsParentText(*ap, known), "n/a");
  EXPECT_EQ(PropsParentText(*master, known), "");
  EXPECT_EQ(PropsParentText(*client, known), "master");
  EXPECT_EQ(PropsParentText(*client, unknown), "00:30:1A:4C:00:02");
  // A first-hop unit leaves the field as it is.
  ap->SetHopCount(1);
  EXPECT_EQ(PropsParentText(*ap, known), std::nullopt);
}

TEST_F(PropsDlgTest, FullWindowShowsTheUnitAndTogglesItsPages) {
  for (int level : {7, 8}) {
    CAccessPoint* unit = Unit("north mast", level, kModeClient, 7);
    unit->m_ssid = "plant-net";
    unit->m_rssi = 40;  // -60 dBm
    unit->m_txThroughput = 350;
    unit->m_rxThroughput = 1200;
    unit->m_associations = 5;
    unit->m_bridges = 2;
    unit->m_channel = 11;
    unit->m_product = "WMX2-5";
    unit->m_imageVer = "5.98.1";
    unit->m_software = {0x05, 0x62, 0x01, 0x00, 0x0a, 0x00};
    unit->SetMissCount(3);
    CPropsApDlg dialog(*unit, nullptr, [](const CMacAddr&) { return std::string("master"); });
    dialog.Refresh();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Detailed Information for north mast");
    EXPECT_EQ(Text(dialog, CPropsApDlg::kIdMac), "00:30:1A:4C:00:07");
    EXPECT_EQ(Text(dialog, CPropsApDlg::kIdAddress), "10.0.0.7");
    EXPECT_EQ(Text(dialog, CPropsApDlg::kIdSsid), "plant-net");
    EXPECT_EQ(Text(dialog, CPropsApDlg::kIdMode), "Ethernet Client");
    EXPECT_EQ(Text(dialog, CPropsApDlg::kIdParent), "master");
    EXPECT_EQ(Bar(dialog, CPropsApDlg::kIdSignal), 20);
    EXPECT_EQ(Bar(dialog, CPropsApDlg::kIdTransmit), 3);
    EXPECT_EQ(Bar(dialog, CPropsApDlg::kIdReceive), 8);
    EXPECT_EQ(Text(dialog, 1066), "255.255.255.0");
    EXPECT_EQ(Text(dialog, 1027), "10.0.0.254");
    EXPECT_EQ(Text(dialog, 1028), "");  // a client shows no hop count
    EXPECT_EQ(Text(dialog, 1004), "3");
    EXPECT_EQ(Text(dialog, 1006), "2");
    EXPECT_EQ(Text(dialog, 1011), "11");
    EXPECT_EQ(Text(dialog, 1038), "3");
    EXPECT_EQ(Text(dialog, 1017), "5.98.1");
    EXPECT_EQ(Text(dialog, 1021), "WMX2-5");
    EXPECT_EQ(Text(dialog, 1046), "05.62.01.00.0a.00");
    auto* tabs = dialog.findChild<QTabWidget*>(QString::number(CPropsApDlg::kIdTabs));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Connection");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Version");

    // The window opens collapsed; More... shows the pages, Less hides them again.
    auto* more = dialog.findChild<QPushButton*>(QString::number(CPropsApDlg::kIdMore));
    dialog.show();
    const int collapsed = dialog.height();
    EXPECT_FALSE(dialog.IsExpanded());
    EXPECT_EQ(more->text().toStdString(), "More...");
    EXPECT_FALSE(tabs->isVisible());
    unit->m_channel = 6;
    more->click();
    EXPECT_TRUE(dialog.IsExpanded());
    EXPECT_EQ(more->text().toStdString(), "Less");
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_GT(dialog.height(), collapsed);
    EXPECT_EQ(Text(dialog, 1011), "6");  // growing refreshes the values
    more->click();
    EXPECT_EQ(more->text().toStdString(), "More...");
    EXPECT_EQ(dialog.height(), collapsed);
  }
}

TEST_F(PropsDlgTest, OlderAndUtilityWindowsShowTheirFields) {
  CAccessPoint* old = Unit("old", 1, 0, 9);
  CPropsOldDlg oldDialog(*old, nullptr);
  oldDialog.Refresh();
  EXPECT_EQ(Text(oldDialog, 1036), "00:30:1A:4C:00:09");
  EXPECT_EQ(Text(oldDialog, 1030), "10.0.0.9");
  EXPECT_EQ(Text(oldDialog, 1066), "255.255.255.0");
  EXPECT_EQ(Text(oldDialog, 1027), "10.0.0.254");

  CAccessPoint* peer = Unit("bench pc", 1, 0, 12);
  peer->SetKind(kUnitUtility);
  peer->SetMissCount(2);
  CPropsUtilDlg utilDialog(*peer, nullptr);
  utilDialog.Refresh();
  EXPECT_EQ(utilDialog.windowTitle().toStdString(), "Detailed Information for bench pc");
  EXPECT_EQ(Text(utilDialog, 1030), "10.0.0.12");
  EXPECT_EQ(Text(utilDialog, 1046), "0.0.0.0");
  EXPECT_EQ(Text(utilDialog, 1005).rfind("Win", 0), 0u);
  EXPECT_EQ(Text(utilDialog, 1038), "2");
}

TEST_F(PropsDlgTest, OperationCascadesAndOpensOneWindowOfAKindPerUnit) {
  CAccessPoint* a = Unit("a", 7, kModeAp, 1);
  CAccessPoint* b = Unit("b", 8, kModeAp, 2);
  CAccessPoint* c = Unit("c", 1, 0, 3);
  CAccessPoint* d = Unit("d", 7, kModeAp, 4);
  CAccessPoint& bare = m_Units.emplace_back();  // a utility peer without an interface
  bare.SetKind(kUnitUtility);
  EXPECT_EQ(PropsKindOf(*a), EPropsKind::kAp);
  EXPECT_EQ(PropsKindOf(*c), EPropsKind::kOld);
  EXPECT_EQ(PropsKindOf(bare), EPropsKind::kNone);

  EXPECT_EQ(PropertiesOperation({b}, QPoint(300, 200)), 1);
  QWidget* openB = FindPropsDialog(b);
  ASSERT_NE(openB, nullptr);
  const QPoint whereB = openB->pos();
  EXPECT_EQ(PropertiesOperation({a, b, c, d, &bare}, QPoint(100, 120)), 1);
  EXPECT_EQ(OpenDialogCount(), 4u);
  // B keeps its window where it was; the others keep their places by index.
  EXPECT_EQ(FindPropsDialog(b), openB);
  EXPECT_EQ(openB->pos(), whereB);
  EXPECT_EQ(FindPropsDialog(a)->pos(), QPoint(100, 120));
  EXPECT_EQ(FindPropsDialog(c)->pos(), QPoint(140, 160));
  EXPECT_EQ(FindPropsDialog(d)->pos(), QPoint(160, 180));
  EXPECT_NE(dynamic_cast<CPropsOldDlg*>(FindPropsDialog(c)), nullptr);
  EXPECT_EQ(FindPropsDialog(&bare), nullptr);

  // News of the unit refreshes its window; closing takes it out of the registry.
  a->m_ssid = "renamed";
  DispatchApNotification(a, 0);
  EXPECT_EQ(Text(*FindPropsDialog(a), CPropsApDlg::kIdSsid), "renamed");
  FindPropsDialog(a)->close();
  EXPECT_EQ(FindPropsDialog(a), nullptr);
  EXPECT_EQ(OpenDialogCount(), 3u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PropsDlgTest, WindowsToldOfTheUnitsRemovalLetGoOfTheirUnits) {
  // Heap records, freed as Clear All frees them: after the registry told the windows.
  auto full = std::make_unique<CAccessPoint>();
  full->SetName("full");
  full->SetInfoLevel(7);
  full->m_mode = kModeAp;
  auto old = std::make_unique<CAccessPoint>();
  old->SetName("old");
  old->SetInfoLevel(1);
  EXPECT_EQ(PropertiesOperation({full.get(), old.get()}, QPoint(50, 50)), 1);
  auto* fullDialog = static_cast<CPropsDlg*>(FindPropsDialog(full.get()));
  auto* oldDialog = static_cast<CPropsDlg*>(FindPropsDialog(old.get()));
  ASSERT_NE(fullDialog, nullptr);
  ASSERT_NE(oldDialog, nullptr);
  EXPECT_EQ(fullDialog->Unit(), full.get());
  TellUnitsRemoved();
  EXPECT_EQ(fullDialog->Unit(), nullptr);
  EXPECT_EQ(oldDialog->Unit(), nullptr);
  const std::string ssid = Text(*fullDialog, CPropsApDlg::kIdSsid);
  full.reset();
  old.reset();
  // A refresh after the records went shows what was there, and closing touches nothing of them.
  fullDialog->RefreshUnit();
  oldDialog->RefreshUnit();
  EXPECT_EQ(Text(*fullDialog, CPropsApDlg::kIdSsid), ssid);
  fullDialog->close();
  oldDialog->close();
  EXPECT_EQ(OpenDialogCount(), 0u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
