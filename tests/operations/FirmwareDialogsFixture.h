// The firmware dialogs' fixture: units, a scripted host that runs the modal dialogs and keeps the
// uploads, program starts, boxes and error reports, and the steps a script is made of.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "OperationsGui.h"
#include "ReportFolder.h"
#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "imaging/ImageHeader.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/FirmwareOperation.h"
#include "operations/FirmwarePaths.h"
#include "operations/TransferHost.h"
#include "operations/TransferProgressDlg.h"
#include "operations/TransferTask.h"
#include "operations/UnitLaunch.h"
#include "operations/UpdFwMulti.h"
#include "operations/UnitClaims.h"
#include "operations/UpdTrainDlg.h"
#include "operations/UpdateUnitRow.h"
#include "operations/UpdfwDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/OperationKinds.h"

namespace firmware_fixture {

using operations_test::EnterReportFolder;
using operations_test::Gui;
using operations_test::LeaveReportFolder;

// Turns the event loop until `done` or five seconds are up.
inline bool RunEvents(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::usleep(1000);
  }
  return true;
}

template <typename T>
T* Control(QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

inline std::string TextOf(QWidget& dialog, int id) { return Control<QLineEdit>(dialog, id)->text().toStdString(); }

struct Box {
  std::string text;
  std::string caption;
  EBoxIcon icon = EBoxIcon::kNone;
};

// One scripted modal run: what the technician does in the dialog, and how it ends.
using Step = std::function<int(QDialog& dialog)>;

class ScriptedHost : public IFirmwareOpHost {
 public:
  int RunModal(QDialog& dialog) override {
    shown.push_back(dialog.metaObject()->className());
    if (steps.empty()) return QDialog::Rejected;
    Step step = steps.front();
    steps.pop_front();
    return step(dialog);
  }
  void OpenStatusDialog(CAccessPoint&) override { ++statusOpened; }
  void CloseStatusDialog() override { ++statusClosed; }
  void RequestInfo(CAccessPoint& unit) override { infoAsked.push_back(unit.GetName()); }
  bool UploadFirmware(QWidget*, CAccessPoint&, const std::string& path, const std::string& password) override {
    uploads.push_back(path + "|" + password);
    return !connects;
  }

  std::deque<Step> steps;
  std::vector<std::string> shown;
  std::vector<std::string> uploads;
  std::vector<std::string> infoAsked;
  int statusOpened = 0;
  int statusClosed = 0;
  bool connects = true;
};

// Types into the dialog's edits and presses OK (the dialog reads its controls on OK).
inline Step Accept(std::vector<std::pair<int, std::string>> edits) {
  return [edits](QDialog& dialog) {
    for (const auto& [id, text] : edits) Control<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  };
}
inline Step Cancel() {
  return [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
}

class FirmwareDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gui();
    ASSERT_TRUE(EnterReportFolder("/tmp/fwdialogs.XXXXXX", m_Dir, m_OldDir, m_Errors));
    SetAppMessageBox([this](const std::string& text, const std::string& caption, EBoxIcon icon) {
      m_Boxes.push_back({text, caption, icon});
    });
    SetProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
      std::string line = program;
      for (const std::string& arg : args) line += "|" + arg;
      m_Started.push_back(line);
      return m_StartSucceeds;
    });
    RememberedPaths() = CRememberedPaths();
    // The images the dialogs send, under the test's folder (the working folder).
    std::filesystem::create_directory(m_Dir / "fw");
    std::filesystem::create_directory(m_Dir / "fw dir");
    for (const char* name : {"fw/mast fw.img", "fw/a.img", "fw/x.img", "fw/t.img", "fw dir/train; fw.img"}) {
      WriteFirmwareImage(m_Dir / name, 4096);
    }
  }
  // A file the firmware check takes: a unit image header with its CRC, then `size` bytes in all.
  static void WriteFirmwareImage(const std::filesystem::path& path, size_t size) {
    std::string bytes(size, '\x5a');
    auto* header = reinterpret_cast<uint8_t*>(bytes.data());
    std::fill(header, header + kImageHeaderSize, 0);
    InitUnitImageHeader(header, 8);
    PutLe32(header + kImgHeaderCrc, ImageHeaderCrc(header));
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void TearDown() override {
    // A transfer a test left running ends here, its unit let go: none is held into the next test.
    EndAllTransferThreads();
    TakeWindowMail();
    SetProgramStarter({});
    SetWatchedStarter({});
    SetAppMessageBox({});
    SetImageFileChooser({});
    LeaveReportFolder(m_Dir, m_OldDir);
  }

  CAccessPoint* Unit(const std::string& name, const char* address, uint8_t hops, uint8_t mode = kModeAp) {
    CAccessPoint& unit = m_Units.emplace_back();
    unit.SetName(name);
    unit.SetFeatureMask(1u << kOpFirmwareUpdate);
    unit.m_mode = mode;
    unit.SetHopCount(hops);
    const uint8_t mac[6] = {0x00, 0x30, 0x1a, 0x0b, 0x00, static_cast<uint8_t>(m_Units.size())};
    CHostIntf& intf = m_Intfs.emplace_back(CMacAddr(mac));
    unsigned a, b, c, d;
    EXPECT_EQ(std::sscanf(address, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    intf.SetIp(CIpAddr((a << 24) | (b << 16) | (c << 8) | d));
    unit.AddInterface(&intf);
    return &unit;
  }

  std::filesystem::path m_Dir, m_OldDir;
  std::deque<CHostIntf> m_Intfs;
  std::deque<CAccessPoint> m_Units;
  std::vector<std::string> m_Errors;
  std::vector<Box> m_Boxes;
  std::vector<std::string> m_Started;
  bool m_StartSucceeds = true;
};

}  // namespace firmware_fixture
