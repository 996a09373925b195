// The topology view over a document without a network: nodes from the document's units and its
// notifications, the drawing on screen (pixels of an offscreen render), selection by mouse, zoom,
// path modes, units that name each other as master, per-unit commands, and printing to PDF.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/DocFixture.h"
#include "topology/Connector.h"
#include "topology/Route.h"
#include "ui/CommandIds.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "views/PdfTestSupport.h"
#include "views/TopView.h"
#include "views/ViewsTestSupport.h"

namespace {

using doc_test::Info;
using doc_test::InfoMsg;

// Records the path-data requests the document hands up.
// A view that keeps the units it asks for path data instead of sending the requests; the
// document's RequestAll(null) asks every unit.
class CPathView : public CTopView {
 public:
  using CTopView::CTopView;
  void RequestUnitPaths(CAccessPoint* unit) override {
    if (unit != nullptr) {
      asked.push_back(unit);
      return;
    }
    for (size_t i = 0; i < GetDocument()->GetAccessPointCount(); ++i) asked.push_back(GetDocument()->GetAccessPoint(i));
  }
  std::vector<CAccessPoint*> asked;
};

QColor At(const QImage& image, const QPoint& p) { return QColor::fromRgba(image.pixel(p)); }

bool IsBlack(const QColor& c) { return c.red() < 70 && c.green() < 70 && c.blue() < 70; }

class TopViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("WMXQV_COMMON_APPDATA", scratch.Work().c_str(), 1);
    ::setenv("XDG_DATA_HOME", scratch.Work().c_str(), 1);
    NotificationQueue.Clear();
    doc = std::make_unique<CLumoraDoc>(&host);
    ASSERT_TRUE(resources.Load(WMXQV_PROGRAM_RCC));
    ASSERT_TRUE(resources.SetResourceHandle());  // the unit menus come from the library
  }
  void TearDown() override {
    view.reset();
    doc.reset();
    NotificationQueue.Clear();
  }

  // A unit with the last MAC byte at 10.0.0.<last>, named, with its radio block.
  CAccessPoint* Unit(uint8_t last, const std::string& name, uint8_t mode, uint8_t hops, int master = -1) {
    info_fixture::CInfoBytes b = Info(7, last);
    b.Name(name).Mode(mode).Hops(hops).StateByte(4).Rssi(73);  // linked, -27 dBm
    if (master >= 0) b.Master({0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(master)});
    return doc->OnResponse(InfoMsg(b));
  }
  // A master with two repeaters, one repeater with two clients.
  void SmallNetwork() {
    master = Unit(1, "Master", kModeMaster, 1);
    r1 = Unit(2, "RepA", kModeRepeater, 2, 1);
    r2 = Unit(3, "RepB", kModeRepeater, 2, 1);
    c1 = Unit(4, "CliA", kModeClient, 3, 2);
    c2 = Unit(5, "CliB", kModeClient, 3, 2);
    ASSERT_TRUE(master && r1 && r2 && c1 && c2);
  }
  CTopView& Open() {
    view = std::make_unique<CPathView>(doc.get());
    view->SetNodeMode(kNodeModeNetwork);
    view->resize(900, 600);
    EXPECT_TRUE(view->StartGraphics());
    view->OnInitialUpdate();
    return *view;
  }
  std::vector<std::string> LevelNames(size_t level) const {
    std::vector<std::string> names;
    for (const CNode* n : view->GetLevels().GetLevels().at(level)) names.push_back(n->GetUnit()->GetName());
    return names;
  }
  // Client point inside the node's radio symbol.
  QPoint RadioPoint(const CNode& node) const {
    const CAP& radio = node.GetRadio();
    return view->NodeClientPoint(node) + QPoint(radio.m_x - node.m_x + 20, 20) * view->GetZoom() / 100;
  }
  QImage Render() { return view->viewport()->grab().toImage(); }

  CLogCapture log;
  CViewsScratch scratch;
  CResCont resources;
  CViewsUiHost uiHost;  // the view runs its operations through the real dispatcher
  doc_test::CFakeDocHost host;
  std::unique_ptr<CLumoraDoc> doc;
  std::unique_ptr<CPathView> view;
  CAccessPoint* master = nullptr;
  CAccessPoint* r1 = nullptr;
  CAccessPoint* r2 = nullptr;
  CAccessPoint* c1 = nullptr;
  CAccessPoint* c2 = nullptr;
};

TEST_F(TopViewTest, MasterWithRepeatersAndClientsLaysOutByHops) {
  SmallNetwork();
  CTopView& v = Open();
  // This computer, the master, two repeaters, two clients.
  EXPECT_EQ(v.GetNodeCount(), 6u);
  EXPECT_EQ(v.GetConnectorCount(), 4u);
  ASSERT_EQ(v.GetLevels().GetLevels().size(), 3u);
  // Level 0: this computer and the master (more descendants first); repeaters by descendants;
  // clients under their repeater.
  EXPECT_EQ(LevelNames(0), (std::vector<std::string>{"Master", "pc-host"}));
  EXPECT_EQ(LevelNames(1), (std::vector<std::string>{"RepA", "RepB"}));
  EXPECT_EQ(LevelNames(2), (std::vector<std::string>{"CliA", "CliB"}));
  EXPECT_EQ(v.FindNode(r1)->m_parent, v.FindNode(master));
  EXPECT_EQ(v.FindNode(c2)->m_parent, v.FindNode(r1));
  EXPECT_EQ(v.FindNode(master)->m_descendants, 4);
  // Rows 60 apart plus the node height, each level below the last.
  struct Row {
    CAccessPoint* unit;
    int y;
  };
  const int h = v.FindNode(master)->GetHeight();
  for (const Row& r : {Row{master, 60}, Row{r1, 60 + h + 50}, Row{c1, 60 + 2 * (h + 50)}}) {
    EXPECT_EQ(v.FindNode(r.unit)->m_y, r.y) << r.unit->GetName();
  }
  // Each client's hop count follows its parent's.
  EXPECT_EQ(c1->GetHopCount(), 3);

  v.SetSiblingOrder(kSiblingByName);
  EXPECT_EQ(LevelNames(0), (std::vector<std::string>{"Master", "pc-host"}));
  EXPECT_EQ(v.GetSiblingOrder(), kSiblingByName);
}

TEST_F(TopViewTest, TrainUnitsPairByCar) {
  auto train = [&](uint8_t last, uint32_t car, uint8_t hops, int master) {
    info_fixture::CInfoBytes b = Info(6, last);
    b.Name("Car" + std::to_string(car)).Mode(hops == 1 ? kModeAp : kModeRepeater).Hops(hops).StateByte(2).U32(136, car);
    if (master >= 0) b.Master({0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(master)});
    return doc->OnResponse(InfoMsg(b));
  };
  CAccessPoint* a1 = train(0x21, 1, 1, -1);
  CAccessPoint* a2 = train(0x22, 1, 1, -1);
  CAccessPoint* b1 = train(0x23, 2, 2, 0x21);
  ASSERT_TRUE(a1 && a2 && b1);
  ASSERT_TRUE(a1->IsTrain());
  view = std::make_unique<CPathView>(doc.get());
  view->SetNodeMode(kNodeModeTrain);
  view->resize(900, 600);
  view->OnInitialUpdate();
  // Only the train units; this computer is shown as ever.
  EXPECT_EQ(view->GetNodeCount(), 4u);
  EXPECT_EQ(view->FindNode(a1)->m_tie, view->FindNode(a2));
  EXPECT_EQ(view->FindNode(b1)->m_parent, view->FindNode(a1));
  // The pair sits side by side, 17 apart, 70 right of this computer.
  const CNode* n1 = view->FindNode(a1);
  const CNode* n2 = view->FindNode(a2);
  const CNode* left = n1->m_x < n2->m_x ? n1 : n2;
  const CNode* right = left == n1 ? n2 : n1;
  EXPECT_EQ(right->m_x, left->m_x + left->GetWidth() + 17);
  const CNode* pc = view->FindNode(doc->GetAccessPoint(0));
  EXPECT_EQ(left->m_x, pc->m_x + pc->GetWidth() + 70);
  // The unit of the next car hangs straight under its parent.
  EXPECT_EQ(view->FindNode(b1)->m_x, view->FindNode(a1)->m_x);
  EXPECT_EQ(view->GetConnectorCount(), 1u);
}

TEST_F(TopViewTest, ScreenshotShowsNodesLinesAndSelection) {
  SmallNetwork();
  CTopView& v = Open();
  QImage image = Render();
  ASSERT_FALSE(image.isNull());
  // This computer: a turquoise square.
  const CNode* pc = v.FindNode(doc->GetAccessPoint(0));
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(At(image, RadioPoint(*pc)), QColor(0x00, 0xCE, 0xD1));
  // The master: a black circle, white inside.
  const CNode* m = v.FindNode(master);
  const QPoint centre = RadioPoint(*m);
  EXPECT_EQ(At(image, centre), QColor(Qt::white));
  EXPECT_TRUE(IsBlack(At(image, centre - QPoint(20, 0)))) << At(image, centre - QPoint(20, 0)).name().toStdString();
  // The backbone along y 40, two pixels wide.
  EXPECT_TRUE(IsBlack(At(image, QPoint(3, 40))));
  // The connector from a repeater up to the master: red dots between the two radios.
  const CNode* rep = v.FindNode(r1);
  const QPoint from = RadioPoint(*rep) - QPoint(0, 20);
  const QPoint to = centre + QPoint(0, 20);
  int red = 0;
  for (int i = 1; i < 40; ++i) {
    const QPoint p = from + (to - from) * i / 40;
    const QColor c = At(image, p);
    if (c.red() > 200 && c.green() < 120 && c.blue() < 120) ++red;
  }
  EXPECT_GT(red, 3);

  // A click on the master selects it and draws its outline in the selection colour.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, centre - QPoint(20, 0));
  ASSERT_EQ(v.GetSelectedNode(), m);
  image = Render();
  const QColor outline = At(image, centre - QPoint(19, 0));
  EXPECT_GT(outline.blue(), 200);
  EXPECT_LT(outline.red(), 70);
  // A click on empty space clears it.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(890, 590));
  EXPECT_EQ(v.GetSelectedNode(), nullptr);
  // Zoomed in, a click still finds the node under the pointer.
  v.ZoomIn();
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, RadioPoint(*rep));
  EXPECT_EQ(v.GetSelectedNode(), rep);
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(890, 590));
  // A right click on empty space shows no menu and selects nothing.
  QTest::mouseClick(v.viewport(), Qt::RightButton, {}, QPoint(890, 590));
  EXPECT_EQ(v.GetSelectedNode(), nullptr);
}

TEST_F(TopViewTest, LostUnitFadesAndIsNotDrawnPastTheThreshold) {
  SmallNetwork();
  CTopView& v = Open();
  const CNode* m = v.FindNode(master);
  const QPoint edge = RadioPoint(*m) - QPoint(20, 0);
  master->SetMissCount(3);
  QImage image = Render();
  const QColor faded = At(image, edge);
  EXPECT_GT(faded.red(), 90);  // black at alpha 128 over white
  EXPECT_LT(faded.red(), 170);
  master->SetMissCount(6);
  NotificationQueue.Push({master->GetFirstInterface(), kNotifyMissOrInterface});
  v.OnUpdate(nullptr, kHintUnitChanged, nullptr);
  image = Render();
  EXPECT_EQ(At(image, edge), QColor(Qt::white));
}

// A unit's interface that took new addresses (Set IP applies them before the unit answers) is told
// as a changed interface: the node's title shows the new address, for a unit of each level.
TEST_F(TopViewTest, AChangedInterfaceShowsItsNewAddressInTheTitle) {
  SmallNetwork();
  CTopView& v = Open();
  NotificationQueue.Clear();
  uint8_t last = 100;
  for (CAccessPoint* unit : {master, r1, c1}) {
    SCOPED_TRACE(unit->GetName());
    const CIpAddr moved(0x0A000000u | last++);
    unit->GetFirstInterface()->SetAddresses(moved, CIpAddr(0xFFFF0000u), CIpAddr(0x0A000009u));
    NotificationQueue.Push({unit->GetFirstInterface(), kNotifyMissOrInterface});
    v.OnUpdate(nullptr, kHintUnitChanged, nullptr);
    EXPECT_EQ(v.FindNode(unit)->GetTitle().m_second.GetText().substr(0, moved.ToString().size()), moved.ToString());
  }
  EXPECT_EQ(v.GetNodeCount(), 6u);
  EXPECT_EQ(NotificationQueue.Size(), 0u);
}

TEST_F(TopViewTest, NotificationsAddUpdateAndRemoveNodes) {
  CTopView& v = Open();
  EXPECT_EQ(v.GetNodeCount(), 1u);  // this computer
  NotificationQueue.Clear();
  master = Unit(1, "Master", kModeMaster, 1);
  r1 = Unit(2, "RepA", kModeRepeater, 2, 1);
  v.OnUpdate(nullptr, kHintUnitChanged, nullptr);
  EXPECT_EQ(v.GetNodeCount(), 3u);
  EXPECT_EQ(v.GetConnectorCount(), 1u);
  EXPECT_EQ(NotificationQueue.Size(), 0u);

  // A lost unit's node goes, and with it the selection.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, RadioPoint(*v.FindNode(r1)));
  ASSERT_EQ(v.GetSelectedNode(), v.FindNode(r1));
  r1->SetMissCount(6);
  NotificationQueue.Push({r1->GetFirstInterface(), kNotifyInfoMessage});
  v.OnUpdate(nullptr, kHintUnitChanged, nullptr);
  EXPECT_EQ(v.FindNode(r1), nullptr);
  EXPECT_EQ(v.GetSelectedNode(), nullptr);
  EXPECT_EQ(v.GetConnectorCount(), 0u);

  // An interface that belongs to no unit is logged and skipped.
  CHostIntf* stray = doc->FindHostIntf(doc_test::Mac(0x77), true);
  ASSERT_NE(stray, nullptr);
  NotificationQueue.Push({stray, kNotifyInfoMessage});
  v.OnUpdate(nullptr, kHintUnitChanged, nullptr);
  EXPECT_TRUE(LogContains(log, "Bad data for interface"));

  // The document cleared its units: no nodes, no page grid.
  v.OnUpdate(nullptr, kHintCleared, nullptr);
  EXPECT_EQ(v.GetNodeCount(), 0u);
  EXPECT_FALSE(v.IsShowingPages());
}

TEST_F(TopViewTest, UnitsNamingEachOtherAsMasterDoNotLoop) {
  CAccessPoint* a = Unit(10, "LoopA", kModeClient, 2, 11);
  CAccessPoint* b = Unit(11, "LoopB", kModeClient, 2, 10);
  ASSERT_TRUE(a && b);
  CTopView& v = Open();
  for (int round = 0; round < 5; ++round) v.LayoutAndPaint();
  EXPECT_EQ(v.GetNodeCount(), 3u);
  EXPECT_EQ(v.GetConnectorCount(), 2u);
  EXPECT_EQ(v.FindNode(a)->m_parent, v.FindNode(b));
  EXPECT_EQ(v.FindNode(b)->m_parent, v.FindNode(a));
  EXPECT_EQ(static_cast<int>(a->GetHopCount()), 2);
  EXPECT_EQ(static_cast<int>(b->GetHopCount()), 2);
  EXPECT_FALSE(Render().isNull());
}

TEST_F(TopViewTest, ZoomStepsLimitsAndFit) {
  // Saved zooms: taken as they are, or 100 when below the minimum or not below the zoom limit (a
  // damaged profile; the largest would overflow the scroll-size multiply).
  struct Saved {
    int zoom;
    int restored;
  };
  for (const Saved& s : {Saved{250, 250}, Saved{5, 100}, Saved{9999, 9999}, Saved{10000, 100},
                         Saved{2147483647, 100}, Saved{-1, 100}}) {
    platform::WriteProfileInt("state", "zoom", s.zoom);
    view = std::make_unique<CPathView>(doc.get());
    EXPECT_EQ(view->GetZoom(), s.restored);
    view.reset();
  }
  platform::WriteProfileInt("state", "zoom", 100);
  CTopView& v = Open();
  v.ZoomIn();
  EXPECT_EQ(v.GetZoom(), 114);
  v.ZoomOut();
  v.ZoomOut();
  EXPECT_EQ(v.GetZoom(), 87);
  view.reset();  // writes the zoom back
  EXPECT_EQ(platform::GetProfileInt("state", "zoom", 0), 87u);

  platform::WriteProfileInt("state", "zoom", 9000);
  CTopView& big = Open();
  big.ZoomIn();  // 10260 is not below 10000
  EXPECT_EQ(big.GetZoom(), 9000);

  // Nothing to fit yet: the zoom stays and never becomes 0.
  big.OnUpdate(nullptr, kHintCleared, nullptr);
  big.ZoomToFit();
  EXPECT_EQ(big.GetZoom(), 9000);

  // A drawing far larger than a tiny window still gets a zoom above 0.
  SmallNetwork();
  big.BuildNodes();
  big.resize(4, 4);
  big.ZoomToFit();
  EXPECT_GE(big.GetZoom(), 1);
  // A window of normal size fits the drawing: zoomed so that it fills the width or the height.
  big.resize(900, 600);
  big.ZoomToFit();
  const QSize extent = big.GetLayoutExtent();
  const QSize client = big.viewport()->size();
  EXPECT_LE(extent.width() * big.GetZoom() / 100, client.width());
  EXPECT_LE(extent.height() * big.GetZoom() / 100, client.height() + 1);
}

TEST_F(TopViewTest, PathModesAskForScanListsAndDrawRoutes) {
  SmallNetwork();
  // RepA hears RepB as another way to the master.
  ScanRecord record{};
  const uint8_t bssid[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x03};
  std::copy(std::begin(bssid), std::end(bssid), record.begin());
  record[kScanRssiOffset] = static_cast<uint8_t>(-67);
  record[kScanRootPathOffset] = 1;
  record[kScanStatusOffset] = kScanStatusUsable;
  record[kScanCostOffset] = 10;
  r1->m_scanTable.AddRecord(record);
  r1->NotifyScanTableChanged();
  ASSERT_EQ(r1->m_scanTable.GetAlternatePathCount(), 1u);

  CTopView& v = Open();
  EXPECT_EQ(v.GetPathMode(), kPathModeNone);
  EXPECT_EQ(v.GetRouteCount(), 0u);
  EXPECT_FALSE(v.IsTimerRunning(CTopView::kTimerPathData));
  EXPECT_TRUE(v.IsTimerRunning(CTopView::kTimerRefresh));
  EXPECT_TRUE(view->asked.empty());

  v.SetPathMode(kPathModeAll);
  EXPECT_EQ(v.GetRouteCount(), 1u);
  EXPECT_TRUE(v.IsTimerRunning(CTopView::kTimerPathData));
  EXPECT_EQ(view->asked.size(), doc->GetAccessPointCount());

  // Selected node only: nothing until RepA is selected.
  view->asked.clear();
  v.SetPathMode(kPathModeSelected);
  EXPECT_EQ(v.GetRouteCount(), 0u);
  EXPECT_TRUE(view->asked.empty());
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, RadioPoint(*v.FindNode(r1)));
  EXPECT_EQ(v.GetRouteCount(), 1u);
  EXPECT_EQ(view->asked, (std::vector<CAccessPoint*>{r1}));
  v.OnTimer(CTopView::kTimerPathData);
  EXPECT_EQ(view->asked.size(), 2u);

  // A scan reply about the selected unit lays the drawing out again.
  NotificationQueue.Push({r1->GetFirstInterface(), 4});
  v.OnUpdate(nullptr, kHintUnitChanged, nullptr);
  EXPECT_EQ(v.GetRouteCount(), 1u);

  v.SetPathMode(kPathModeNone);
  EXPECT_EQ(v.GetRouteCount(), 0u);
  EXPECT_FALSE(v.IsTimerRunning(CTopView::kTimerPathData));
  view.reset();
  EXPECT_EQ(platform::GetProfileInt("state", "pathmode", 0), 1u);

  // Detached: no nodes, no timers.
  CTopView& again = Open();
  again.StopRefresh();
  EXPECT_EQ(again.GetNodeCount(), 0u);
  EXPECT_FALSE(again.IsTimerRunning(CTopView::kTimerRefresh));
  again.StartRefresh();
  EXPECT_EQ(again.GetNodeCount(), 6u);
}

TEST_F(TopViewTest, ContextMenuAndCommandsFollowTheUnitAndTheImport) {
  SmallNetwork();
  CTopView& v = Open();
  // Without a selection only the tools that need no unit are enabled: a command that would do
  // nothing is not offered.
  EXPECT_FALSE(v.OnUpdateDeviceCommand(32789));
  EXPECT_TRUE(v.OnUpdateDeviceCommand(32920));
  EXPECT_FALSE(v.OnUpdateDeviceCommand(kCmdProductionTest));
  EXPECT_EQ(v.CreateContextMenu(), nullptr);
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, RadioPoint(*v.FindNode(master)));
  ASSERT_NE(v.GetSelectedNode(), nullptr);
  std::vector<std::string> texts;
  auto enabled = [&](uint32_t id) {
    std::unique_ptr<QMenu> menu(v.CreateContextMenu());
    if (!menu) return -2;
    texts.clear();
    int state = -1;  // not in the menu
    for (const QAction* action : menu->actions()) {
      if (!action->isSeparator()) texts.push_back(action->text().toStdString());
      if (action->data().toUInt() == id) state = action->isEnabled() ? 1 : 0;
    }
    return state;
  };
  EXPECT_EQ(enabled(32917), -1);  // the commissioning progress is not in a unit's menu
  // The entries read as commands, their prompts stay in the status bar.
  ASSERT_FALSE(texts.empty());
  for (const std::string& text : texts) EXPECT_EQ(text.find("Show the"), std::string::npos) << text;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "P&roperties"), texts.end());
  // Every tool of the list's menu is in the topology's too.
  for (uint32_t id : {32912u, 32896u, 32887u, 32909u, 32920u, 32879u, 32882u, 32807u, 32890u, 32789u}) {
    EXPECT_GE(enabled(id), 0) << id;
  }
  EXPECT_EQ(enabled(32783), master->CanSend(kOpProperties) ? 1 : 0);
  EXPECT_EQ(enabled(32779), master->CanSend(kOpWebPage) ? 1 : 0);
  EXPECT_EQ(v.OnUpdateDeviceCommand(32783), master->CanSend(kOpProperties));
  // The console has no operation kind, so no capability of its own: any selected unit may have one.
  const uint32_t mask = master->GetFeatureMask();
  master->SetFeatureMask(mask & ~(1u << kOpTelnet));
  EXPECT_TRUE(v.OnUpdateDeviceCommand(kCmdTelnetConsole));
  EXPECT_EQ(enabled(kCmdTelnetConsole), 1);
  master->SetFeatureMask(mask);

  doc->SetImportFileName("saved.xml");
  EXPECT_EQ(enabled(32779), 0);  // web page, set IP and firmware are grayed for an import
  EXPECT_EQ(enabled(32840), 0);
  EXPECT_EQ(enabled(32789), 0);
  EXPECT_EQ(enabled(32783), master->CanSend(kOpProperties) ? 1 : 0);
  EXPECT_FALSE(v.OnUpdateDeviceCommand(32789));

  // A double click opens the unit's web page (it has an address).
  log.Clear();
  QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, RadioPoint(*v.FindNode(master)));
  EXPECT_TRUE(LogContains(log, "Operation 0 (web page) for 1 unit(s)"));
  // Commands reach the dispatcher, which says the tool is not built yet.
  v.OnDeviceCommand(32783);
  EXPECT_TRUE(LogContains(log, "Operation 3 (properties) for 1 unit(s)"));
  // The production test entry of a node opens its four tables, as "all tables" does.
  EXPECT_TRUE(v.OnUpdateDeviceCommand(kCmdProductionTest));
  log.Clear();
  v.OnDeviceCommand(kCmdProductionTest);
  for (const char* table : {"Operation 5 ", "Operation 6 ", "Operation 7 ", "Operation 8 "}) {
    EXPECT_TRUE(LogContains(log, table)) << table;
  }
  // Without a selection the firmware command does nothing, device management opens its tool.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(890, 590));
  log.Clear();
  v.OnDeviceCommand(32789);
  EXPECT_FALSE(LogContains(log, "Operation 2"));
  v.OnDeviceCommand(32920);
  EXPECT_TRUE(LogContains(log, "Operation 22 (device management) for 0 unit(s)"));
}

TEST_F(TopViewTest, TheProductionDeviceCommandOpensTheRecordWithoutAUnit) {
  SmallNetwork();
  CTopView& v = Open();
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, RadioPoint(*v.FindNode(master)));
  ASSERT_NE(v.GetSelectedNode(), nullptr);
  v.OnDeviceCommand(kCmdProductionDevice);
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(890, 590));  // nothing selected
  ASSERT_EQ(v.GetSelectedNode(), nullptr);
  v.OnDeviceCommand(kCmdProductionDevice);
  EXPECT_EQ(uiHost.m_ProductionDevice, (std::vector<CAccessPoint*>{nullptr, nullptr}));
}

TEST_F(TopViewTest, PrintsTheDrawingOnOnePageOrAGridOfPages) {
  SmallNetwork();
  CTopView& v = Open();
  QTemporaryDir dir;

  // At the print scale (60 of the drawing's pixels to the inch) the network takes the pages of its
  // grid, each printed.
  const QString one = dir.filePath("one.pdf");
  auto printer = PdfPrinter(one);
  ASSERT_TRUE(v.PrintTo(*printer));
  EXPECT_GE(v.GetColumns() * v.GetRows(), 1);
  EXPECT_EQ(PdfPages(one), v.GetColumns() * v.GetRows());
  const QString text = RunTool("pdftotext", {one, "-"});
  EXPECT_TRUE(text.contains("Master"));
  EXPECT_TRUE(text.contains("CliB"));
  // The row of small computers along the top is named for what it is.
  EXPECT_TRUE(text.contains("Wired network"));

  // Pages of a fifth of the drawing's width: a grid of pages, every one printed.
  const QString grid = dir.filePath("grid.pdf");
  auto gridPrinter = PdfPrinter(grid);
  ASSERT_TRUE(v.SetupPages(gridPrinter.get()));
  // (The grid is measured in hundredths of an inch of the printable width.)
  const int hundredths = v.GetPrintableRect().width() * 100 / gridPrinter->resolution();
  const int scale = hundredths * v.GetScaleBase() * 5 / v.GetLayoutExtent().width();
  v.SetPrintScale(scale);
  ASSERT_TRUE(v.SetupPages(gridPrinter.get()));
  v.SetPageLayout(true);  // keep this grid for the job
  const int pages = v.GetColumns() * v.GetRows();
  EXPECT_GE(v.GetColumns(), 5);
  ASSERT_TRUE(v.PrintTo(*gridPrinter));
  EXPECT_EQ(PdfPages(grid), pages);
  // The page grid shows on screen in red.
  const QImage image = Render();
  const int pageWidth = v.GetPageRect().width() * v.GetZoom() / 100;
  const QColor line = At(image, QPoint(pageWidth, 300));
  EXPECT_GT(line.red(), 200);
  EXPECT_LT(line.green(), 60);

  // Fit to page: one page again.
  v.SetPageLayout(false);
  v.SetFitToPage(true);
  v.SetPrintScale(100);
  const QString fit = dir.filePath("fit.pdf");
  auto fitPrinter = PdfPrinter(fit);
  ASSERT_TRUE(v.PrintTo(*fitPrinter));
  EXPECT_EQ(PdfPages(fit), 1);
}

}  // namespace
