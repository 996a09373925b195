// The channel commissioning sends, on the real transfers to a unit's FTP server on loopback: a plan
// row's Channel, the settings' channel and the one typed in Commissioning Progress are refused by
// none of them. They go to the transfer, which leaves out a channel the unit may not take (for a unit
// that reports no country the program knows, any but the one it runs on) and says so in the
// commissioning log; the channel the unit runs on goes in.
#ifdef WMXQV_TOOL_REGISTRY
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "AutoCfgDialogFixture.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdate.h"
#include "model/AutoCfgBits.h"
#include "support/StoringFtpServer.h"

namespace {

using namespace autocfg_test;

constexpr uint32_t kUnitAddress = 0x7F560005u;  // 127.86.0.5
const char* const kIgnored149 = "   invalid channel number in CSV (149) - ignoring";

class CommissionChannelTest : public AutoCfgDialogTest {
 protected:
  // Unit 5 is an access point that takes channel overrides and reports no country.
  void SetUp() override {
    AutoCfgDialogTest::SetUp();
    CAccessPoint& unit = *units[0];
    unit.GetFirstInterface()->SetIp(CIpAddr(kUnitAddress));
    unit.m_mode = kModeMaster;
    unit.m_uncommissioned = 1;
    unit.m_msgVersion = 3;
    unit.m_msgOptVersion = 3;
    unit.m_countryCode.clear();
    unit.m_channel = 6;
    options.m_AutoCfgPassword = "pw";
    options.m_AutoCfgConfigFileAp = kMasterConfig;
  }
  std::string LogOf(CAutoCfgSettings& dialog) {
    return Control<QPlainTextEdit>(dialog, CAutoCfgSettings::kIdLog)->toPlainText().toStdString();
  }
  // Runs `start` and the window's events until the server has one file more and the engine is idle
  // (10 s at most); answers the lines the log took meanwhile.
  std::string Transfer(CAutoCfgSettings& dialog, support::CStoringFtpServer& server,
                       const std::function<void()>& start) {
    const size_t before = LogOf(dialog).size();
    const int stored = server.Stored();
    start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((server.Stored() == stored || dialog.Engine().TransfersInFlight() != 0) &&
           std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(server.Stored(), stored + 1);
    // The last status lines come behind the result.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return LogOf(dialog).substr(before);
  }
};

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

TEST_F(CommissionChannelTest, AChannelTheUnitMayNotTakeIsLeftOutWithItsLineAndNothingIsRefused) {
  support::CStoringFtpServer server("127.86.0.5");
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  CAccessPoint& unit = *units[0];

  // Plan rows: channel 149 for a unit without a country, then the channel it runs on.
  {
    options.m_AutoCfgDlgOptions = kAutoCfgCsvBased;
    auto dialog = std::make_unique<CAutoCfgSettings>(Units(), options, doc.get());
    ASSERT_TRUE(dialog->OnInitDialog());
    for (const char* channel : {"149", "6"}) {
      SCOPED_TRACE(std::string("plan row channel ") + channel);
      const std::string plan = MakeFile("plan.csv", std::string("MacAddr,UnitName,Mode,Channel\n000D8D123405,north,AP,") +
                                                        channel + "\n");
      Control<QLineEdit>(*dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
      boxes.clear();
      dialog->OnEnable();
      ASSERT_TRUE(dialog->IsActive()) << (boxes.empty() ? "" : boxes.front());
      const std::string log = Transfer(*dialog, server, [&] { dialog->OnCsvCommission(unit); });
      const bool own = std::string(channel) == "6";
      EXPECT_EQ(Has(log, kIgnored149), !own) << log;
      EXPECT_EQ(Has(log, "   Channel Override - 6"), own) << log;
      EXPECT_EQ(Has(log, "Channel Override - 149"), false) << log;
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      dialog->OnDisable();
    }
  }

  // The settings' channel, with the override bit of the option word.
  {
    options.m_AutoCfgDlgOptions = kAutoCfgDhcp | kAutoCfgChannelOverride;
    options.m_AutoCfgDsChannel = 149;
    auto dialog = std::make_unique<CAutoCfgSettings>(Units(), options, doc.get());
    ASSERT_TRUE(dialog->OnInitDialog());
    boxes.clear();
    dialog->OnEnable();
    ASSERT_TRUE(dialog->IsActive()) << (boxes.empty() ? "" : boxes.front());
    const std::string log = Transfer(*dialog, server, [&] { dialog->OnStartCommission(unit); });
    EXPECT_TRUE(Has(log, kIgnored149)) << log;
    EXPECT_FALSE(Has(log, "Channel Override")) << log;

    // Commissioning Progress's OK sends the channel field as typed: the transfer says what it did.
    const struct Typed {
      const char* text;
      const char* line;
    } typed[] = {{"149", kIgnored149},
                 {"abc", "   invalid channel number in CSV (0) - ignoring"},
                 {"6", "   Channel Override - 6"}};
    NoSearchEnv env;
    for (const Typed& t : typed) {
      SCOPED_TRACE(std::string("typed ") + t.text);
      CAutoCfgUpdate progress(unit, dialog->EngineHandle(), dialog.get(), options, env);
      progress.SetRebootWait(0);
      ASSERT_TRUE(progress.OnInitDialog());
      progress.show();
      progress.findChild<QLineEdit*>("ctl1150")->setText(t.text);
      boxes.clear();
      const std::string sent =
          Transfer(*dialog, server, [&] { progress.findChild<QPushButton*>("ctlOK")->click(); });
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_TRUE(Has(sent, t.line)) << sent;
    }
    dialog->OnDisable();
  }
}

}  // namespace
#endif
