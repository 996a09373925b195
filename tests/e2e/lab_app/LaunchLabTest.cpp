// The unit launch operations of the program's own window against simulated units in a radio lab:
// firmware to one unit and to several over FTP (vsftpd, and a unit that aborts the store), firmware
// to a train unit over TFTP (tftpd-hpa), and a unit's property window filled from the wire. The
// modal dialogs are worked from a timer while the operation runs them, as a technician would. The
// network side opens at start-up, so this program refuses to run unless launch_lab.sh started it
// on the lab's PC side (it names the simulator's control socket in WMXQV_LAB_CTL; else exit 77).
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "inspect/InspectTool.h"
#include "inspect/PropertiesOperation.h"
#include "inspect/PropsApDlg.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "operations/OperationsTool.h"
#include "operations/UnitClaims.h"
#include "operations/UpdFwMulti.h"
#include "operations/UpdTrainDlg.h"
#include "operations/UpdfwDlg.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

#include "LabSupport.h"

namespace {

constexpr int kTftpWaitMs = 15000;    // the background transfer of the train unit's image

template <typename T>
T* Control(QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

void Type(QWidget& dialog, int id, const std::string& text) {
  Control<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
}

std::string TextOf(QWidget& dialog, int id) { return Control<QLineEdit>(dialog, id)->text().toStdString(); }

// What the technician does in one modal dialog; true once it has ended the dialog. Called on every
// tick while the dialog is the active modal window.
using Step = std::function<bool(QWidget& dialog)>;

class LaunchLabTest : public testing::Test {
 protected:
  void SetUp() override {
    ToolRegistry().Clear();
    RegisterInspectTool(ToolRegistry());
    RegisterOperationsTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-launch-lab");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    m_Image = Env("WMXQV_LAB_IMAGE");
    ASSERT_FALSE(ReadFile(m_Image).empty());
    // The modal dialogs are worked from here while the operation runs them.
    m_pDriver = std::make_unique<QTimer>();
    QObject::connect(m_pDriver.get(), &QTimer::timeout, [this] { Drive(); });
    m_pDriver->start(50);
  }
  void TearDown() override {
    m_pDriver.reset();
    for (QWidget* dialog : OpenDialogsInOrder()) CloseOpenDialog(dialog);
    CloseLabApp(m_pApp);
  }

  void Drive() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || m_Steps.empty()) return;
    m_Seen.push_back(modal->metaObject()->className());
    if (m_Steps.front()(*modal)) m_Steps.pop_front();
  }

  std::string Boxes() { return m_Boxes.All(); }
  bool BoxWith(const std::string& text) { return m_Boxes.Has(text); }

  // The unit of that name, once it is known with its full information.
  CAccessPoint* FindUnit(const std::string& name) {
    CLumoraDoc* doc = m_pApp->Document();
    for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) {
      CAccessPoint* unit = doc->GetAccessPoint(i);
      if (unit != nullptr && unit->GetName() == name && unit->GetInfoLevel() >= 6) return unit;
    }
    return nullptr;
  }
  std::vector<CAccessPoint*> WaitForUnits(const std::vector<std::string>& names) {
    std::vector<CAccessPoint*> units;
    WaitUntil(
        [&] {
          units.clear();
          for (const std::string& name : names) {
            if (CAccessPoint* unit = FindUnit(name)) units.push_back(unit);
          }
          return units.size() == names.size();
        },
        kStartWaitMs);
    return units;
  }
  std::string Stored(const std::string& ip) const {
    return ReadFile(Env("WMXQV_LAB_FTP") + "/" + ip + "/fw image.img");
  }

  CLabBoxes m_Boxes{CLabBoxes::ECaption::kInFront};
  std::unique_ptr<CApp> m_pApp;
  std::unique_ptr<QTimer> m_pDriver;
  std::deque<Step> m_Steps;
  std::vector<std::string> m_Seen;
  std::string m_Image;
};

TEST_F(LaunchLabTest, FirmwareToOneUnitOverFtp) {
  const std::vector<CAccessPoint*> units = WaitForUnits({"rp1"});
  ASSERT_EQ(units.size(), 1u);
  std::string shownAddress;
  m_Steps.push_back([&](QWidget& dialog) {
    shownAddress = TextOf(dialog, CUpdfwDlg::kIdAddress);
    Type(dialog, CUpdfwDlg::kIdPath, m_Image);
    Type(dialog, CUpdfwDlg::kIdPassword, Env("WMXQV_LAB_FTP_PASSWORD"));
    dialog.findChild<QPushButton*>("IDOK")->click();
    return true;
  });
  EXPECT_TRUE(OperationDispatcher(kOpFirmwareUpdate, units, QPoint(40, 40)));
  EXPECT_TRUE(m_Steps.empty());
  EXPECT_EQ(shownAddress, "10.213.1.11");
  EXPECT_EQ(Stored("10.213.1.11"), ReadFile(m_Image));
  EXPECT_TRUE(Stored("10.213.1.10").empty());
  EXPECT_TRUE(BoxWith("226")) << Boxes();
}

TEST_F(LaunchLabTest, FirmwareToManyUnitsInHopOrderCountsTheAbortedOneAsFailed) {
  const std::vector<CAccessPoint*> units = WaitForUnits({"ap1", "rp1", "rp2", "far"});
  ASSERT_EQ(units.size(), 4u);
  std::vector<std::string> listed;
  std::string log;
  bool started = false;
  m_Steps.push_back([&](QWidget& dialog) {
    if (!started) {
      auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
      for (int i = 0; i < list->topLevelItemCount(); ++i) listed.push_back(list->topLevelItem(i)->text(0).toStdString());
      Type(dialog, CUpdFwMulti::kIdPath, m_Image);
      Type(dialog, CUpdFwMulti::kIdPassword, Env("WMXQV_LAB_FTP_PASSWORD"));
      Control<QPushButton>(dialog, CUpdFwMulti::kIdStart)->click();
      started = true;
      return false;
    }
    if (Boxes().empty()) return false;
    log = Control<QPlainTextEdit>(dialog, CUpdFwMulti::kIdLog)->toPlainText().toStdString();
    Control<QPushButton>(dialog, CUpdFwMulti::kIdClose)->click();
    return true;
  });
  EXPECT_TRUE(OperationDispatcher(kOpFirmwareUpdate, units, QPoint(40, 40)));
  EXPECT_TRUE(m_Steps.empty());
  EXPECT_EQ(listed, (std::vector<std::string>{"far", "rp2", "rp1", "ap1"}));
  // The rows went out in list order, furthest unit first.
  size_t at = 0;
  for (const char* name : {"far", "rp2", "rp1", "ap1"}) {
    const size_t found = log.find(std::string("Updating firmware on AP ") + name + " IP");
    ASSERT_NE(found, std::string::npos) << name << "\n" << log;
    EXPECT_GE(found, at) << name;
    at = found;
  }
  EXPECT_NE(log.find("426"), std::string::npos) << log;
  EXPECT_NE(log.find("Success on 3 out of 4 APs."), std::string::npos) << log;
  EXPECT_TRUE(BoxWith("Error: Firmware Update Completed with one or more errors")) << Boxes();
  for (const char* ip : {"10.213.1.10", "10.213.1.11", "10.213.1.12"}) EXPECT_EQ(Stored(ip), ReadFile(m_Image)) << ip;
}

TEST_F(LaunchLabTest, TrainUnitFirmwareGoesOverTftp) {
  const std::vector<CAccessPoint*> units = WaitForUnits({"car7"});
  ASSERT_EQ(units.size(), 1u);
  ASSERT_TRUE(units.front()->IsTrain());
  std::string shownAddress, shownMac;
  m_Steps.push_back([&](QWidget& dialog) {
    shownAddress = TextOf(dialog, CUpdTrainDlg::kIdAddress);
    shownMac = TextOf(dialog, CUpdTrainDlg::kIdMac);
    Type(dialog, CUpdTrainDlg::kIdPath, m_Image);
    Type(dialog, CUpdTrainDlg::kIdRemoteName, "train fw.img");
    dialog.findChild<QPushButton*>("IDOK")->click();
    return true;
  });
  // The FTP dialog that follows is left with Cancel.
  m_Steps.push_back([](QWidget& dialog) {
    dialog.findChild<QPushButton*>("IDCANCEL")->click();
    return true;
  });
  EXPECT_TRUE(OperationDispatcher(kOpFirmwareUpdate, units, QPoint(40, 40)));
  EXPECT_TRUE(m_Steps.empty());
  EXPECT_EQ(m_Seen.front(), "CUpdTrainDlg");
  EXPECT_EQ(m_Seen.back(), "CUpdfwDlg");
  EXPECT_EQ(shownAddress, "10.213.1.30");
  EXPECT_EQ(shownMac, "02:5A:05:00:00:05");
  EXPECT_TRUE(BoxWith("WARNING: ")) << Boxes();
  const std::string stored = Env("WMXQV_LAB_TFTP") + "/train fw.img";
  const std::string image = ReadFile(m_Image);
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(stored) == image; }, kTftpWaitMs))
      << "stored " << ReadFile(stored).size() << " of " << image.size() << " bytes";
  // The unit was held for the put while the client ran and is free once it ended; a put that went
  // through shows nothing more than the warning given when it started.
  const CMacAddr mac = units.front()->GetFirstInterface()->GetMac();
  EXPECT_TRUE(WaitUntil([&] { return UnitTransferHolder(mac).empty(); }, kTftpWaitMs)) << UnitTransferHolder(mac);
  EXPECT_FALSE(BoxWith("over TFTP")) << Boxes();
}

TEST_F(LaunchLabTest, PropertyWindowShowsTheUnitAndItsVersions) {
  const std::vector<CAccessPoint*> units = WaitForUnits({"ap1"});
  ASSERT_EQ(units.size(), 1u);
  EXPECT_TRUE(OperationDispatcher(kOpProperties, units, QPoint(60, 60)));
  QWidget* window = FindPropsDialog(units.front());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(TextOf(*window, CPropsApDlg::kIdAddress), "10.213.1.10");
  EXPECT_EQ(TextOf(*window, CPropsApDlg::kIdMac), "02:5A:05:00:00:01");
  EXPECT_EQ(TextOf(*window, CPropsApDlg::kIdMode), "Master");
  EXPECT_EQ(TextOf(*window, 1021), "WMX2-5");
  EXPECT_EQ(TextOf(*window, 1046), "05.79.00.00.0a.00");
  // Opening asked the unit for its versions; the reply fills the "Version" page.
  EXPECT_TRUE(WaitUntil([&] { return TextOf(*window, 1153) == "2026-03-01"; }, kReplyWaitMs))
      << TextOf(*window, 1153);
  EXPECT_EQ(TextOf(*window, 1019), "web 2.4");
  // A second request for the same unit opens no second window.
  EXPECT_TRUE(OperationDispatcher(kOpProperties, units, QPoint(60, 60)));
  EXPECT_EQ(FindPropsDialog(units.front()), window);
  EXPECT_EQ(OpenDialogCount(), 1u);
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "launch_lab.sh"); }
