// The commissioning dialogs under test offscreen: the settings dialog on the plan fixture's
// document, and the per-unit dialog beside an engine on the fake's transfers, with a program that
// keeps the address search's probes, ARP readings and broadcasts.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "commissioning/AutoCfgUpdate.h"
#include "commissioning/CommissionLog.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

namespace autocfg_test {

inline QApplication& Gui() { return commission_test::TestApp(); }

inline const std::string kMasterConfig = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin";

// The address search's view of the program: it keeps the probes and broadcasts, and answers the ARP
// readings from its table (or fails them with `arpError`).
struct NoSearchEnv : IAssignDlgEnv {
  void ReportError(int number) override { errors.push_back(number); }
  void ReportSystemError(int number, int) override { errors.push_back(number); }
  bool Broadcast(CAccessPoint&, std::span<const uint8_t> bytes) override {
    sent.emplace_back(bytes.begin(), bytes.end());
    return broadcastOk;
  }
  int LastSendError(const CAccessPoint&) override { return sendError; }
  ArpReading ReadArpCache() override {
    ++arpReads;
    if (arpError != 0) return {false, arpError, {}};
    return {true, 0, arp};
  }
  void CheckAddressChange() override {}
  void SendNullPacket(CIpInterface&, const CIpAddr& address) override { probes.push_back(address.ToString()); }
  std::vector<int> errors;
  std::vector<std::vector<uint8_t>> sent;
  bool broadcastOk = false;
  int sendError = 0;
  std::vector<CArpRow> arp;
  int arpError = 0;  // the ARP cache cannot be read, with this system error
  int arpReads = 0;
  std::vector<std::string> probes;
};

class AutoCfgDialogTest : public plan_test::CPlanTest {
 protected:
  void SetUp() override {
    Gui();
    CPlanTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    SetAppMessageBox([this](const std::string& text, const std::string& caption, EBoxIcon icon) {
      boxes.push_back(caption + ": " + text);
      icons.push_back(icon);
    });
    SetAppAskYesNo([this](const std::string& text, const std::string& caption) {
      questions.push_back(caption + ": " + text);
      return answerYes;
    });
    options.m_AutoCfgOutDir = scratch + "/out";
    options.m_AutoCfgPassword.clear();
    AddUnit(5, "north");
  }
  void TearDown() override {
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    CPlanTest::TearDown();
  }
  template <typename W>
  W* Control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString("ctl%1").arg(id));
  }

  // The engine the per-unit dialog takes its turns in, on the fake's transfers.
  std::shared_ptr<CCommissionEngine> Engine() {
    if (!engine) {
      log = std::make_unique<CCommissionLog>([] { return commission_test::Day(2026, 12, 14); }, nullptr, nullptr);
      log->SetFolder(scratch);
      engine = std::make_shared<CCommissionEngine>(options, fake, *log);
    }
    return engine;
  }

  CAppOptions options;
  std::vector<std::string> boxes;
  std::vector<EBoxIcon> icons;  // of every box, never cleared
  std::vector<std::string> questions;  // the Yes/No questions, "caption: text"
  bool answerYes = true;               // the answer to them
  commission_test::FakeEnv fake;
  std::unique_ptr<CCommissionLog> log;
  std::shared_ptr<CCommissionEngine> engine;
};

}  // namespace autocfg_test
