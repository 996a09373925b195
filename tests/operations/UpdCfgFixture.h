// The configuration-update dialogs' fixture: units, a fake environment that keeps the questions,
// boxes and transfers, and the dialogs opened offscreen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "OperationsGui.h"
#include "imaging/ImagingTestSupport.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/AddressCheck.h"
#include "operations/ConfigUpdateOperation.h"
#include "operations/TransferEngine.h"
#include "operations/UpdCfgDlg.h"
#include "operations/UpdCfgMulti.h"
#include "platform/Scratch.h"
#include "support/FakeUnitModelHost.h"
#include "ui/AppMessageBox.h"

namespace upd_cfg_fixture {

using operations_test::Gui;

struct Box {
  std::string text;
  std::string caption;
  EBoxIcon icon = EBoxIcon::kNone;
};

struct FakeEnv : IConfigUpdateEnv {
  void OpenStatusDialog(CAccessPoint&) override { ++statusOpened; }
  void CloseStatusDialog() override { ++statusClosed; }
  // On a transfer thread, as the engine runs: the unit's facts only, its status lines posted.
  int Transfer(const ConfigTransferRequest& request, const TransferUnitFacts& unit, const TransferControlPtr&,
               std::string& result, int quiet) override {
    // Held (hold) until the test lets it end.
    while (hold.load() && !release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back(request);
    names.push_back(unit.m_Name);
    quiets.push_back(quiet);
    owned.push_back(!request.m_Owner.isNull());
    const bool ok = failName.empty() || unit.m_Name != failName;
    result = ok ? "Transfer Succeeded!" : "FTP returned Error : 530 Login incorrect.";
    PostTransferStatus(request.m_Owner, "status of " + unit.m_Name, unit);
    return ok ? 1 : 0;
  }
  void RequestInfo(CAccessPoint& unit) override { infoAsked.push_back(&unit); }
  void Reset() {
    requests.clear();
    names.clear();
    quiets.clear();
    owned.clear();
    infoAsked.clear();
    failName.clear();
    statusOpened = 0;
    statusClosed = 0;
  }

  std::mutex lock;
  std::vector<ConfigTransferRequest> requests;
  std::vector<std::string> names;  // the units' names as the transfers saw them
  std::vector<int> quiets;
  std::vector<bool> owned;  // the request named a window for its status lines
  std::vector<CAccessPoint*> infoAsked;
  std::string failName;
  std::atomic<bool> hold{false};
  std::atomic<bool> release{false};
  int statusOpened = 0;
  int statusClosed = 0;
};

class UpdCfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gui();
    CUpdCfgDlg::ForgetRememberedValues();
    ForgetConfigUpdatePaths();
    SetAppMessageBox([this](const std::string& text, const std::string& caption, EBoxIcon icon) {
      boxes.push_back({text, caption, icon});
    });
    SetAppAskYesNo([this](const std::string& text, const std::string&) {
      questions.push_back(text);
      return answerYes;
    });
    SetAppAskOkCancel([this](const std::string& text, const std::string&) {
      questions.push_back(text);
      return answerOk;
    });
    SetImageFileChooser([this](QWidget*, const std::string& title, std::string& path) {
      chooserTitles.push_back(title);
      if (chosen.empty()) return false;
      path = chosen;
      return true;
    });
  }
  void TearDown() override {
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    SetAppAskOkCancel(nullptr);
    SetImageFileChooser(nullptr);
  }

  // A unit at 10.0.0.<n> in `mode`, `hops` from the wired network, with recent firmware that takes
  // every request and keeps a channel given with its configuration.
  CAccessPoint* Unit(uint8_t n, uint8_t mode = 2, uint8_t hops = 1, const std::string& product = "WMX2") {
    auto unit = std::make_unique<CAccessPoint>();
    unit->SetUnitOwner(&owner);
    unit->SetFeatureMask(0xFFFFFFFFu);
    unit->SetName("ap" + std::to_string(n));
    const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, n};
    owner.Intf(CMacAddr(mac));
    unit->AddInterfaceByMac(CMacAddr(mac));
    unit->GetFirstInterface()->SetIp(CIpAddr(0x0A000000u + n));
    unit->m_mode = mode;
    unit->m_hops = hops;
    unit->m_product = product;
    unit->m_channel = static_cast<uint8_t>(30 + n);
    unit->m_msgVersion = 3;
    unit->m_msgOptVersion = 6;
    unit->m_software = {0x05, 0x80, 0, 0, 0, 0};
    unit->SetInfoLevel(3);
    unit->m_bootver = {2, 7};
    units.push_back(std::move(unit));
    return units.back().get();
  }

  // A configuration image whose header names `mode`.
  std::string ConfigImage(uint8_t mode) {
    NvmSpec spec;
    spec.mode = mode;
    spec.modeComplement = static_cast<uint8_t>(~mode);
    const std::string path = scratch.Path("mode" + std::to_string(mode) + ".img");
    WriteBytes(path, MakeConfigFile(spec));
    return path;
  }

  static void Type(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }
  static void Flush() { QCoreApplication::sendPostedEvents(); }
  // Turns the event loop until the run is over (five seconds at most).
  static bool WaitRun(CUpdCfgMulti& dialog) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dialog.IsRunning()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Flush();
    return true;
  }

  CScratch scratch;
  CFakeUnitModelHost owner;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  std::vector<Box> boxes;
  std::vector<std::string> questions;
  std::vector<std::string> chooserTitles;
  std::string chosen;
  bool answerYes = true;
  bool answerOk = true;
  FakeEnv env;
};

}  // namespace upd_cfg_fixture
