// The main frame's commands: their states while frozen or showing an archive, import, clear all,
// the print and unit commands in the menus and toolbars, and printing without a printer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QAccessible>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MainFrameFixture.h"
#include "model/XmlParser.h"
#include "support/LogCapture.h"
#include "ui/MenuResource.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "views/AppPrinter.h"
#include "views/BaseDlg.h"
#include "views/DlgInfo.h"
#include "views/TopView.h"

namespace {

using namespace main_frame_test;

TEST_F(MainFrameTest, CommandStatesFollowFrozenAndImported) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.UpdateCommandUI();
  EXPECT_TRUE(frame.Action(kCmdScanNow)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdPause)->isChecked());
  EXPECT_FALSE(frame.Action(kCmdCloseDialogs)->isEnabled());

  frame.Action(kCmdPause)->trigger();
  EXPECT_TRUE(m_Doc.IsFrozen());
  EXPECT_TRUE(frame.Action(kCmdPause)->isChecked());
  EXPECT_FALSE(frame.Action(kCmdScanNow)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdSubnetSweep)->isEnabled());
  frame.OnCommand(kCmdSubnetSweep);
  EXPECT_EQ(m_Net.m_Sweeps, 0);

  m_Doc.SetImportFileName("/somewhere/apdata.xml");
  frame.UpdateCommandUI();
  EXPECT_FALSE(frame.Action(kCmdPause)->isEnabled());
  EXPECT_FALSE(frame.Action(32920)->isEnabled());  // device management acts on live units
  EXPECT_TRUE(frame.Action(32896)->isEnabled());   // the settings viewer reads the archive's units

  m_Doc.SetImportFileName("");
  frame.UpdateCommandUI();
  frame.Action(kCmdPause)->trigger();
  EXPECT_FALSE(m_Doc.IsFrozen());
  frame.Action(kCmdSubnetSweep)->trigger();
  EXPECT_EQ(m_Net.m_Sweeps, 1);
  m_Net.Reset();
  frame.Action(kCmdScanNow)->trigger();
  EXPECT_EQ(m_Net.m_Rounds, 1);
  EXPECT_EQ(m_Net.m_Scans, 1);
}

// --- import and clear all ----------------------------------------------------------------------

std::string Archive(const char* version) {
  return std::string("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Archive>\n<System>\n\t<AppVersion>") + version +
         "</AppVersion>\n</System>\n<Interfaces>\n"
         "<Interface>\n\t<MAC>00:11:22:33:44:01</MAC>\n\t<IP>10.0.0.99</IP>\n\t<description>eth0</description>\n"
         "</Interface>\n<Interface>\n\t<MAC>00:11:22:33:44:05</MAC>\n\t<IP>10.0.0.5</IP>\n"
         "\t<description></description>\n</Interface>\n</Interfaces>\n<AccessPoints>\n"
         "<AP>\n\t<type>Vardent</type>\n\t<level>ext4</level>\n\t<MAC>00:11:22:33:44:05</MAC>\n"
         "\t<name>mast</name>\n\t<netmode>Master</netmode>\n</AP>\n</AccessPoints>\n</Archive>\n";
}

TEST_F(MainFrameTest, ImportMergesOldArchivesReadsNewOnesAndStaysPaused) {
  struct Case {
    const char* version;
    bool merged;  // a merge takes an adapter with a description as this computer's
  } cases[] = {{"7.0.27.0", true}, {"3.0.27.0", true}, {"3.0.28.0", false}, {"7.1.0.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CLumoraDoc doc;
    AddUnit(doc, 9);
    const std::string path = m_Scratch.Start() + "/archive.xml";
    CScratch::Write(path, Archive(c.version));
    CMainFrame frame(&m_Net, &doc, &m_Options);
    std::string offered;
    frame.SetChooseImportFile([&](const std::string& start, std::string& chosen) {
      offered = start;
      chosen = path;
      return true;
    });
    const int cleared = m_Net.m_ClearedReceived;
    frame.Action(kCmdImport)->trigger();
    // What was received for the units it replaced is dropped with them.
    EXPECT_EQ(m_Net.m_ClearedReceived, cleared + 1);
    EXPECT_EQ(doc.GetImportFileName(), path);
    EXPECT_EQ(frame.GetExportFile(), path);
    ASSERT_EQ(doc.GetAccessPointCount(), 2u);  // this computer and the archive's radio
    EXPECT_EQ(doc.GetAccessPoint(1)->GetName(), "mast");
    ASSERT_NE(doc.FindHostIntf(Mac(1), false), nullptr);
    EXPECT_EQ(doc.FindHostIntf(Mac(1), false)->IsLocalInterface(), c.merged);
    EXPECT_TRUE(doc.IsFrozen());
    EXPECT_FALSE(frame.IsPolling());
    EXPECT_FALSE(frame.Action(kCmdPause)->isEnabled());
  }
}

TEST_F(MainFrameTest, ImportRefusalsAndBadFiles) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  int offers = 0;
  bool chosen = true;
  std::string path = m_Scratch.Start() + "/missing.xml";
  frame.SetChooseImportFile([&](const std::string&, std::string& name) {
    ++offers;
    name = path;
    return chosen;
  });
  // Device management is open and shown throughout: an import that goes no further than its file
  // leaves it untouched, its settings not saved, and opens no other.
  CFakeMgmt mgmt;
  RegisterOpenDialog({Self(m_Doc)}, &mgmt);
  mgmt.show();
  int mgmtOpened = 0;
  ToolRegistry().AddOperation(kOpDeviceManagement, EToolScope::kAllUnits,
                              [&mgmtOpened](const std::vector<CAccessPoint*>&, QPoint) { return ++mgmtOpened > 0; });
  const auto expectMgmtUntouched = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(mgmt.m_Saves, 0);
    EXPECT_TRUE(mgmt.isVisible());
    EXPECT_EQ(FindOpenDialog<CFakeMgmt>(Self(m_Doc)), &mgmt);
    EXPECT_EQ(mgmtOpened, 0);
  };
  // Serial logging that runs refuses the import before any file is offered.
  CFakeSerialLog serialLog;
  serialLog.m_bBusy = true;
  RegisterOpenDialog({Self(m_Doc)}, &serialLog);
  frame.OnCommand(kCmdImport);
  EXPECT_EQ(offers, 0);
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0].first, "Logging of Units is currently active you must stop to import!");
  expectMgmtUntouched("refused while logging");
  serialLog.m_bBusy = false;

  chosen = false;
  frame.OnCommand(kCmdImport);  // no file chosen
  EXPECT_EQ(offers, 1);
  expectMgmtUntouched("no file chosen");
  chosen = true;

  frame.OnCommand(kCmdImport);  // a file that cannot be read: error 147, nothing changes
  EXPECT_EQ(offers, 2);
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind("The chosen file could not be opened.", 0), 0u) << m_Errors[0];
  EXPECT_FALSE(m_Doc.IsImported());
  EXPECT_FALSE(m_Doc.IsFrozen());
  expectMgmtUntouched("a file that cannot be read");

  path = m_Scratch.Start() + "/other.xml";
  CScratch::Write(path, "<Archive><Interfaces/></Archive>");
  frame.OnCommand(kCmdImport);
  EXPECT_EQ(m_Boxes.m_Boxes.back(), std::make_pair(std::string("The import file is not valid."), std::string("Import Error")));
  EXPECT_FALSE(m_Doc.IsImported());
  EXPECT_EQ(m_Net.m_ClearedReceived, 0);  // nothing was imported: what was received still counts
  expectMgmtUntouched("a file that is not an archive");
  EXPECT_EQ(m_Doc.GetAccessPointCount(), 1u);

  // The program's other files pass the version check, and so does an archive cut short in a copy:
  // they are refused, with the reason, before the units are cleared (they would import none, or
  // the units before the cut with the last one read in part).
  AddUnit(m_Doc, 5);
  const std::string system = "<System>\n\t<AppVersion>7.1.0.0</AppVersion>\n</System>\n";
  const std::string kind = "The import file is not an exported device archive: ";
  std::string twoUnits = Archive("7.1.0.0");
  twoUnits.insert(twoUnits.find("</AccessPoints>"),
                  "<AP>\n\t<type>Vardent</type>\n\t<level>ext4</level>\n\t<MAC>00:11:22:33:44:01</MAC>\n"
                  "\t<name>second</name>\n</AP>\n");
  struct Case {
    const char* what;
    std::string text;
    std::string box;
  } cases[] = {
      {"a whitelist", "<WhiteList>\n" + system + "<WLEntry>\n\t<Ssid>x</Ssid>\n</WLEntry>\n</WhiteList>\n",
       kind + "it is a file of another kind: its root element is \"WhiteList\", not \"Archive\"."},
      {"a settings file", "<Archive>\n" + system + "<AccessPoints>\n<AP>\n\t<name>mast</name>\n</AP>\n</AccessPoints>\n</Archive>\n",
       kind + "it has no \"Interfaces\" list, so it is not an exported network (a settings file or a table export, "
              "for instance)."},
      {"cut in the middle of a unit", twoUnits.substr(0, twoUnits.find("\t<name>sec") + 10), kCutShortImportText},
      {"cut after a whole unit", twoUnits.substr(0, twoUnits.find("<AP>", twoUnits.find("mast"))), kCutShortImportText},
      {"cut in the root's end tag", twoUnits.substr(0, twoUnits.size() - 4), kCutShortImportText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    path = m_Scratch.Start() + "/other-kind.xml";
    CScratch::Write(path, c.text);
    frame.OnCommand(kCmdImport);
    EXPECT_EQ(m_Boxes.m_Boxes.back(), std::make_pair(c.box, std::string("Import Error")));
    EXPECT_EQ(m_Doc.GetAccessPointCount(), 2u);
    EXPECT_FALSE(m_Doc.IsImported());
    EXPECT_FALSE(m_Doc.IsFrozen());
    EXPECT_EQ(m_Net.m_ClearedReceived, 0);
    expectMgmtUntouched(c.what);
  }
}

TEST_F(MainFrameTest, ClearAllEmptiesTheDocumentBetweenStopAndStartOfTheNetwork) {
  CFrameDocHost host;
  CLumoraDoc doc(&host);
  AddUnit(doc, 5);
  AddUnit(doc, 6);
  CMainFrame frame(&m_Net, &doc, &m_Options);
  QDialog tool;
  RegisterOpenDialog({doc.GetAccessPoint(1)}, &tool);
  frame.UpdateCommandUI();
  EXPECT_TRUE(frame.Action(kCmdCloseDialogs)->isEnabled());
  frame.Action(kCmdClearAll)->trigger();
  EXPECT_EQ(doc.GetAccessPointCount(), 1u);
  EXPECT_EQ(m_Net.m_Stops, 1);
  EXPECT_EQ(m_Net.m_Starts, 1);
  EXPECT_TRUE(m_Net.m_bStoppedWhileClearing);
  EXPECT_FALSE(m_Net.m_bClearing);
  EXPECT_FALSE(doc.IsFrozen());  // replies flow again
  EXPECT_EQ(OpenDialogCount(), 0u);
  EXPECT_EQ(frame.LastViewHint(), kHintCleared);
}

// The clear empties the drawing and starts the views' pause; the rebuild Clear All asks for comes
// when the pause ends, and this computer's node is back without a filter being touched.
TEST_F(MainFrameTest, ClearAllWithTheTopologyShownRebuildsItOnceThePauseEnds) {
  CFrameDocHost host;
  CLumoraDoc doc(&host);
  AddUnit(doc, 5);
  CMainFrame frame(&m_Net, &doc, &m_Options);
  frame.SetListView(new CMainListView(&doc, &frame));
  frame.Action(kCmdTopologyView)->trigger();
  CTopView* top = frame.GetTopView();
  ASSERT_NE(top, nullptr);
  ASSERT_NE(top->FindNode(Self(doc)), nullptr);

  frame.Action(kCmdClearAll)->trigger();
  EXPECT_EQ(top->GetNodeCount(), 0u);
  EXPECT_TRUE(frame.IsTimerRunning(kTimerViewPause));
  const int updates = frame.ViewUpdates();
  frame.OnTimer(kTimerViewPause);
  EXPECT_EQ(frame.ViewUpdates(), updates + 1);
  EXPECT_EQ(frame.LastViewHint(), kHintFirstFill);
  EXPECT_NE(top->FindNode(Self(doc)), nullptr);
  // Rebuilt once: the next pause's end only refreshes.
  frame.OnTimer(kTimerViewPause);
  EXPECT_EQ(frame.LastViewHint(), kHintUnitChanged);
}

TEST_F(MainFrameTest, ClearAllKeepsDeviceManagementAndRespectsTheOtherTools) {
  AddUnit(m_Doc, 5);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  CFakeForeignAp foreignAp;
  RegisterOpenDialog({Self(m_Doc)}, &foreignAp);
  frame.OnCommand(kCmdClearAll);
  EXPECT_EQ(m_Doc.GetAccessPointCount(), 2u);
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0].first, "Foreign AP detection is currently active you must stop to clear application!");
  UnregisterOpenDialog(&foreignAp);

  CFakeMgmt mgmt;
  RegisterOpenDialog({Self(m_Doc)}, &mgmt);
  frame.OnCommand(kCmdClearAll);
  EXPECT_EQ(m_Doc.GetAccessPointCount(), 1u);
  EXPECT_EQ(mgmt.m_Saves, 1);  // its settings were saved before the units went
}

// Device management lives for the whole run: an import, like Clear All, saves its settings before
// the units go and opens it again, hidden, at its corner; without it open, neither opens one. The
// stand-in goes with the units as the tool does, and the one opened again is registered under the
// new entry of this computer.
TEST_F(MainFrameTest, ImportAndClearAllKeepDeviceManagement) {
  AddUnit(m_Doc, 5);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  const std::string path = m_Scratch.Start() + "/archive.xml";
  CScratch::Write(path, Archive("7.1.0.0"));
  frame.SetChooseImportFile([&](const std::string&, std::string& chosen) {
    chosen = path;
    return true;
  });
  std::vector<std::unique_ptr<CFakeMgmt>> windows;  // every one opened; the last is the open one
  std::vector<QPoint> opened;
  const auto open = [&](QPoint at) {
    if (!windows.empty()) UnregisterOpenDialog(windows.back().get());
    windows.push_back(std::make_unique<CFakeMgmt>());
    windows.back()->move(at);
    windows.back()->show();
    RegisterOpenDialog({Self(m_Doc)}, windows.back().get());
    opened.push_back(at);
  };
  ToolRegistry().AddOperation(kOpDeviceManagement, EToolScope::kAllUnits,
                              [&open](const std::vector<CAccessPoint*>&, QPoint at) {
                                open(at);
                                return true;
                              });
  frame.OnCommand(kCmdImport);
  frame.OnCommand(kCmdClearAll);
  EXPECT_TRUE(opened.empty());

  open(QPoint(140, 90));
  for (const int command : {kCmdImport, kCmdClearAll, kCmdImport}) {
    SCOPED_TRACE(command);
    CFakeMgmt* before = windows.back().get();
    const QPoint corner = before->frameGeometry().topLeft();
    const size_t count = windows.size();
    frame.OnCommand(command);
    EXPECT_EQ(before->m_Saves, 1);
    ASSERT_EQ(windows.size(), count + 1);
    EXPECT_EQ(opened.back(), corner);
    EXPECT_FALSE(windows.back()->isVisible());
  }
  UnregisterOpenDialog(windows.back().get());
}

// The ids of a menu's actions (separators and sub-menus left out), by the menu's title without its
// accelerator mark.
std::map<std::string, std::vector<int>> MenuIds(const CMainFrame& frame) {
  std::map<std::string, std::vector<int>> menus;
  for (QAction* top : frame.menuBar()->actions()) {
    if (top->menu() == nullptr) continue;
    std::vector<int>& ids = menus[top->text().remove('&').toStdString()];
    for (QAction* item : top->menu()->actions()) {
      if (!item->isSeparator() && item->menu() == nullptr) ids.push_back(item->data().toInt());
    }
  }
  return menus;
}

std::vector<int> ToolbarIds(const CMainFrame& frame, int resource) {
  std::vector<int> ids;
  for (QAction* button : frame.GetToolbar(resource)->actions()) {
    if (!button->isSeparator()) ids.push_back(button->data().toInt());
  }
  return ids;
}

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Runs `act` on the modal dialog of the class once it is open.
template <class Dialog>
void WhenOpen(std::function<void(Dialog&)> act) {
  QTimer::singleShot(0, [act] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) act(*dialog);
  });
}

TEST_F(MainFrameTest, PrintCommandsAreInTheMenusAndToolbarsAndGoToTheShownView) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  AddList(frame, m_Doc);
  const auto menus = MenuIds(frame);
  for (int id : {kCmdPrint, kCmdPrintPreview, kCmdPrintSetup}) EXPECT_TRUE(Has(menus.at("File"), id)) << id;
  for (int id : {kCmdPageGrid, kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage}) {
    EXPECT_TRUE(Has(menus.at("Topology"), id)) << id;
    EXPECT_TRUE(Has(ToolbarIds(frame, 183), id)) << id;
  }
  for (int id : {kCmdPrint, kCmdPrintPreview}) EXPECT_TRUE(Has(ToolbarIds(frame, 128), id)) << id;
  EXPECT_EQ(frame.Action(kCmdPrint)->shortcut(), QKeySequence(QKeySequence::Print));
  // The lamps keep their images (13, 15, 16) with the print buttons on the bar.
  const std::vector<int> buttons = ToolbarIds(frame, 128);
  ASSERT_GT(buttons.size(), 16u);
  EXPECT_EQ(buttons[13], kCmdSerialLogging);
  EXPECT_EQ(buttons[15], kCmdForeignAp);
  EXPECT_EQ(buttons[16], kCmdDeviceManagement);

  frame.UpdateCommandUI();
  for (int id : {kCmdPrint, kCmdPrintPreview, kCmdPrintSetup}) EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
  for (int id : {kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage}) EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;

  QTemporaryDir dir;
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(dir.filePath("out.pdf"));
  SetAppPrinter(std::move(printer));
  // The list previews its report: this computer's row on one landscape page.
  int pages = -1;
  auto countPages = [&pages](QPrintPreviewDialog& dialog) {
    QCoreApplication::processEvents();
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    dialog.reject();
  };
  WhenOpen<QPrintPreviewDialog>(countPages);
  frame.Action(kCmdPrintPreview)->trigger();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(GetAppPrinter(false)->pageLayout().orientation(), QPageLayout::Landscape);

  frame.Action(kCmdTopologyView)->trigger();
  CTopView* top = frame.GetTopView();
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(frame.Action(kCmdPrintZoomIn)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdPrintZoomOut)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdFitToPage)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdFitToPage)->isChecked());
  frame.Action(kCmdPrintZoomIn)->trigger();
  EXPECT_EQ(top->GetPrintScale(), 114);
  frame.Action(kCmdPrintZoomOut)->trigger();
  EXPECT_EQ(top->GetPrintScale(), 100);
  frame.Action(kCmdFitToPage)->trigger();
  EXPECT_TRUE(top->IsFitToPage());
  EXPECT_TRUE(frame.Action(kCmdFitToPage)->isChecked());
  EXPECT_FALSE(frame.Action(kCmdPrintZoomIn)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdPrintZoomOut)->isEnabled());

  // The topology prints its drawing: this computer's node fitted on one page.
  pages = -1;
  WhenOpen<QPrintPreviewDialog>(countPages);
  frame.Action(kCmdPrintPreview)->trigger();
  EXPECT_EQ(pages, 1);
  WhenOpen<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
  frame.Action(kCmdPrint)->trigger();
  EXPECT_GT(QFileInfo(dir.filePath("out.pdf")).size(), 0);

  frame.Action(kCmdListView)->trigger();
  for (int id : {kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage}) EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
  SetAppPrinter(nullptr);
}

// A tool dialog of a unit whose Close button may only hide it while its work goes on (as serial
// logging does while it logs).
class CFakeUnitTool : public CBaseDlg {
 public:
  CFakeUnitTool(CAccessPoint* unit, std::vector<std::string>& steps) : CBaseDlg({unit}), m_Steps(steps) {
    m_pDlgInfo = DlgInfoTable[kOpScanTable];
  }
  void OnNotify(CAccessPoint*) override {}
  void RequestUnit(size_t) override {}
  void OnOK() override {
    m_Steps.push_back("close button");
    if (m_bWorking) {
      hide();
    } else {
      CBaseDlg::OnOK();
    }
  }
  bool m_bWorking = false;

 private:
  std::vector<std::string>& m_Steps;
};
// Foreign-AP detection: its work ended by the frame tool's Stop, then its own close.
class CStoppingForeignAp : public CFakeForeignAp {
 public:
  explicit CStoppingForeignAp(std::vector<std::string>& steps) : m_Steps(steps) {}
  void done(int result) override {
    m_Steps.push_back(m_bBusy ? "closed while detecting" : "closed");
    QDialog::done(result);
  }

 private:
  std::vector<std::string>& m_Steps;
};

// Close dialogs closes every tool by its own close, after the work a single tool runs has ended as
// its Stop ends it; a tool that only hides, its work going on, leaves the open dialogs; device
// management stays, hidden, with its settings saved.
TEST_F(MainFrameTest, CloseDialogsClosesEachToolAsItsOwnCloseAndKeepsDeviceManagement) {
  CAccessPoint* unit = AddUnit(m_Doc, 5);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  std::vector<std::string> steps;
  CFrameToolOps foreignApOps = ToolOps<CStoppingForeignAp>();
  foreignApOps.m_EndWork = [&steps](QWidget* d) {
    steps.push_back("stopped");
    static_cast<CFakeTool*>(d)->m_bBusy = false;
  };
  ToolRegistry().AddFrameTool(EFrameTool::kForeignAp, foreignApOps);
  CStoppingForeignAp foreignAp(steps);
  foreignAp.m_bBusy = true;
  RegisterOpenDialog({Self(m_Doc)}, &foreignAp);
  foreignAp.show();
  CFakeMgmt mgmt;
  mgmt.m_bBusy = true;
  RegisterOpenDialog({Self(m_Doc)}, &mgmt);
  mgmt.show();
  QPointer<CFakeUnitTool> table = new CFakeUnitTool(unit, steps);
  QPointer<CFakeUnitTool> working = new CFakeUnitTool(unit, steps);
  working->m_bWorking = true;
  for (CFakeUnitTool* tool : {table.data(), working.data()}) {
    tool->show();
    RegisterOpenDialog({unit}, tool);
  }
  ASSERT_TRUE(frame.IsCommandEnabled(kCmdCloseDialogs));

  frame.OnCommand(kCmdCloseDialogs);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The frame's tools and the unit's are filed under different units: only each one's own order counts.
  ASSERT_EQ(steps.size(), 4u);
  const auto stopped = std::find(steps.begin(), steps.end(), "stopped");
  ASSERT_NE(stopped, steps.end());
  ASSERT_NE(stopped + 1, steps.end());
  EXPECT_EQ(*(stopped + 1), "closed");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "close button"), 2);
  EXPECT_FALSE(foreignAp.isVisible());
  EXPECT_TRUE(table.isNull());
  ASSERT_FALSE(working.isNull());
  EXPECT_FALSE(working->isVisible());
  EXPECT_EQ(OpenDialogsInOrder(), std::vector<QWidget*>{&mgmt});
  EXPECT_EQ(mgmt.m_Saves, 1);
  EXPECT_FALSE(mgmt.isVisible());
  EXPECT_TRUE(mgmt.m_bBusy);
  // Device management is always there, so the command stays enabled.
  frame.UpdateCommandUI();
  EXPECT_TRUE(frame.IsCommandEnabled(kCmdCloseDialogs));
  delete working.data();
}

// A screen reader names each toolbar button by its command's short text (the text after the line
// break of the command's string, which its tool tip shows): no button is announced unnamed.
TEST_F(MainFrameTest, EveryToolbarButtonIsNamedByItsCommandsShortText) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  for (int resource : {128, 183}) {
    QToolBar* bar = frame.GetToolbar(resource);
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) continue;
      ++buttons;
      const int id = action->data().toInt();
      std::string prompt;
      std::string tip;
      SplitCommandString(LoadResString(id), prompt, tip);
      EXPECT_FALSE(tip.empty()) << id;
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar->widgetForAction(action));
      ASSERT_NE(button, nullptr) << id;
      EXPECT_EQ(button->text(QAccessible::Name).toStdString(), tip) << id;
    }
    EXPECT_GT(buttons, 3) << resource;
  }
}

TEST_F(MainFrameTest, CloseDialogsIsOnTheToolbarButInNoMenu) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  for (const auto& [title, ids] : MenuIds(frame)) {
    for (uint32_t id : CMainListView::MenuCommandsNotOffered()) EXPECT_FALSE(Has(ids, static_cast<int>(id))) << title;
  }
  EXPECT_EQ(MenuIds(frame).count("Window"), 0u);  // it held nothing else
  EXPECT_TRUE(Has(ToolbarIds(frame, 128), kCmdCloseDialogs));
}

TEST_F(MainFrameTest, UnitButtonsActOnAndFollowTheShownViewAndAnImportBlocksTheSameKindsInBoth) {
  CLogCapture log;
  CAccessPoint* unit = AddUnit(m_Doc, 5);
  unit->SetFeatureMask((1u << kOpProperties) | (1u << kOpEventLog));
  // Seen on an adapter of this computer, so the list has a row for it.
  const uint8_t adapterMac[CMacAddr::kSize] = {0x02, 0, 0, 0, 0, 1};
  m_Doc.AddHostIntf(std::make_unique<CHostIntf>(CMacAddr(adapterMac)));
  CHostIntf* adapter = m_Doc.FindHostIntf(CMacAddr(adapterMac), false);
  adapter->SetLocalFlag(true);
  Self(m_Doc)->AddInterface(adapter);
  unit->GetFirstInterface()->AddSighting(adapter);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  CMainListView* list = AddList(frame, m_Doc);
  frame.RefreshViews();
  const CMainListRow* unitRow = nullptr;
  for (const CMainListRow* row : list->Model()->RowsInOrder()) {
    if (list->GetDeviceAt(row) == unit) unitRow = row;
  }
  ASSERT_NE(unitRow, nullptr);
  list->selectionModel()->select(list->Model()->IndexOf(unitRow),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  frame.UpdateCommandUI();
  // The list's rule for one selected unit: what the unit supports.
  EXPECT_TRUE(frame.Action(kCmdProperties)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdEventLog)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdSerialLogging)->isEnabled());
  frame.Action(kCmdProperties)->trigger();
  EXPECT_TRUE(LogContains(log, "Operation 3 (properties) for 1 unit(s)"));

  // Imported: the twelve kinds are disabled, and in both views the same ones.
  m_Doc.SetImportFileName("/somewhere/apdata.xml");
  const std::vector<int> unitButtons = {kCmdProperties, kCmdEventLog, kCmdSerialLogging, kCmdSettingsViewer,
                                        kCmdForeignAp, kCmdDeviceManagement};
  std::map<int, bool> inList;
  frame.UpdateCommandUI();
  for (int id : unitButtons) inList[id] = frame.Action(id)->isEnabled();
  frame.Action(kCmdTopologyView)->trigger();
  ASSERT_NE(frame.GetTopView(), nullptr);
  for (int id : unitButtons) {
    const bool blocked = IsImportBlockedKind(FindOperationKind(static_cast<uint32_t>(id)));
    if (blocked) {
      EXPECT_FALSE(inList[id]) << id;
      EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
    }
  }
  EXPECT_TRUE(inList[kCmdProperties]);
  // Nothing selected in the topology: a command on a unit is not offered, a tool of all units is.
  EXPECT_FALSE(frame.Action(kCmdProperties)->isEnabled());

  // The topology's selection, not the list's: nothing is selected there, so properties is disabled
  // and device management opens for no unit.
  m_Doc.SetImportFileName("");
  frame.UpdateCommandUI();
  log.Clear();
  frame.Action(kCmdProperties)->trigger();
  EXPECT_FALSE(LogContains(log, "Operation 3"));
  frame.Action(kCmdDeviceManagement)->trigger();
  EXPECT_TRUE(LogContains(log, "Operation 22 (device management) for 0 unit(s)"));
}

// Print with no printer set up: the program says so and offers a PDF file; the list and the
// topology both print into the file the user chose.
TEST_F(MainFrameTest, PrintWithoutAPrinterSaysSoAndOffersAPdfFile) {
  if (HasPrinter()) GTEST_SKIP() << "this computer has a printer";
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  AddList(frame, m_Doc);
  QTemporaryDir dir;
  std::vector<std::string> asked;
  bool answer = false;
  SetAppAskYesNo([&](const std::string& question, const std::string&) {
    asked.push_back(question);
    return answer;
  });
  std::string chosen;
  SetChoosePdfFile([&](QWidget*, const std::string& suggested) {
    EXPECT_NE(suggested.find(".pdf"), std::string::npos) << suggested;
    return chosen;
  });
  frame.UpdateCommandUI();
  frame.Action(kCmdPrint)->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("No printer is set up on this computer, so the list cannot be printed."),
            std::string::npos)
      << asked[0];

  answer = true;
  chosen = dir.filePath("list.pdf").toStdString();
  frame.Action(kCmdPrint)->trigger();
  EXPECT_GT(QFileInfo(QString::fromStdString(chosen)).size(), 0);

  frame.Action(kCmdTopologyView)->trigger();
  ASSERT_NE(frame.GetTopView(), nullptr);
  chosen = dir.filePath("topology.pdf").toStdString();
  frame.Action(kCmdPrint)->trigger();
  EXPECT_NE(asked.back().find("the topology"), std::string::npos) << asked.back();
  EXPECT_GT(QFileInfo(QString::fromStdString(chosen)).size(), 0);
  SetAppAskYesNo(nullptr);
  SetChoosePdfFile(nullptr);
}

}  // namespace
