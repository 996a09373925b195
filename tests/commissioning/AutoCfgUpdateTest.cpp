// The per-unit commissioning dialog (operation 21) offscreen beside an engine on the fake's
// transfers: what it shows and sends, its turn behind the engine's transfer, Cancel, the channel-only
// image, and the search for a temporary address on a loopback adapter.
#ifdef WMXQV_TOOL_REGISTRY
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AutoCfgDialogFixture.h"
#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "commissioning/AutoCfgUpdate.h"
#include "imaging/ImageBuilders.h"
#include "imaging/ImageHeader.h"
#include "imaging/OverrideKey.h"
#include "imaging/Rc4.h"
#include "model/AccessPoint.h"
#include "model/CountryChannelTable.h"
#include "model/HostIntf.h"
#include "network/IpInterface.h"
#include "network/MySocket.h"
#include "protocol/InfoMessage.h"
#include "ui/AppOptions.h"

namespace {

using namespace autocfg_test;

class AutoCfgUpdateTest : public AutoCfgDialogTest {
 protected:
  // Automatic names "Unit<n>" and static addresses, a client's configuration "client.cfg": the next
  // unit gets Unit5 and the address after `lastIp`.
  void NextIsUnit5(uint16_t optionBits = kAutoCfgAutoName, uint32_t lastIp = 0x0A000009) {
    options.m_AutoCfgDlgOptions = optionBits;
    options.m_AutoCfgBaseName = "Unit";
    options.m_AutoCfgLastNameCnt = 4;
    options.m_AutoCfgLastIp = static_cast<int>(lastIp);
    options.m_AutoCfgConfigFile = "client.cfg";
    options.m_AutoCfgMode = 1;
  }

  // Clicks OK on the shown dialog. With a refusal (the box's text, or its start when `wholeBox` is
  // false) OK must be refused: that one box, nothing sent, the window still open; answers nullptr.
  // Without one, answers the one request sent.
  const ConfigTransferRequest* ClickOk(CAutoCfgUpdate& dialog, const std::string& refusal, bool wholeBox = true) {
    boxes.clear();
    fake.requests.clear();
    dialog.findChild<QPushButton*>("ctlOK")->click();
    if (!refusal.empty()) {
      EXPECT_EQ(boxes.size(), 1u);
      if (!boxes.empty()) {
        EXPECT_EQ(wholeBox ? boxes[0] : boxes[0].substr(0, refusal.size()), refusal);
      }
      EXPECT_TRUE(fake.requests.empty());
      EXPECT_TRUE(dialog.isVisible());
      return nullptr;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(fake.requests.size(), 1u);
    return fake.requests.empty() ? nullptr : &fake.requests[0];
  }
};

TEST_F(AutoCfgUpdateTest, OneUnitDialogClosesAtOnceForAUnitWithoutAddressAndWithoutTemporaryAddresses) {
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp;  // no temporary addresses
  options.m_AutoCfgConfigFile = "client.cfg";
  units[0]->GetFirstInterface()->SetIp(CIpAddr());
  NoSearchEnv env;
  CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
  EXPECT_FALSE(dialog.OnInitDialog());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(),
            "Error: There is no IP address for this device. Please close Dialog and Assign IP before proceeding!!");
  EXPECT_EQ(icons.back(), EBoxIcon::kError);
  EXPECT_FALSE(dialog.IsOkEnabled());

  // An addressed unit with automatic names shows the next name and address; a unit that cannot
  // take a channel override shows "N/A".
  NextIsUnit5();
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x0A000005u));
  CAutoCfgUpdate ready(*units[0], Engine(), nullptr, options, env);
  EXPECT_TRUE(ready.OnInitDialog());
  EXPECT_EQ(ready.findChild<QLineEdit*>("ctl1147")->text().toStdString(), "Unit5");
  EXPECT_EQ(ready.findChild<QLineEdit*>("ctl1148")->text().toStdString(), "10.0.0.10");
  EXPECT_EQ(ready.findChild<QLineEdit*>("ctl1150")->text().toStdString(), "N/A");
  EXPECT_TRUE(ready.IsOkEnabled());
  // Nothing was handed out yet.
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 4);
}

// Operation 21's OK: the transfer goes with the values shown; only a transfer that succeeded uses
// the name and address up.
TEST_F(AutoCfgUpdateTest, OneUnitOkSendsWhatItShowsAndCountsOnlyWhatWasTaken) {
  NextIsUnit5(kAutoCfgAutoName | kAutoCfgUserDefaults);
  options.m_AutoCfgPassword = "secret";
  NoSearchEnv env;
  for (const bool succeeds : {false, true}) {
    SCOPED_TRACE(succeeds);
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    fake.transferOk = succeeds;
    fake.requests.clear();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.findChild<QPushButton*>("ctlOK")->click();
    const std::vector<ConfigTransferRequest>& sent = fake.requests;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_Unit, units[0].get());
    EXPECT_EQ(sent[0].m_Name, "Unit5");
    EXPECT_EQ(sent[0].m_IpAddress, "10.0.0.10");
    EXPECT_EQ(sent[0].m_ConfigFile, "client.cfg");
    EXPECT_EQ(sent[0].m_Password, "secret");
    EXPECT_EQ(sent[0].m_OverrideFlags, 2);
    EXPECT_EQ(sent[0].m_Role, kTransferRoleUnit);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NE(dialog.LogView()->toPlainText().toStdString().find("Please wait 45 seconds for Unit to reboot!!"),
              std::string::npos);
  }
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A00000Au);
  EXPECT_EQ(options.m_AutoCfgIpAddress, "10.0.0.11");
  // A name and address typed over are sent as typed; the counters still move on (the numbers
  // shown are used up, as before).
  CAutoCfgUpdate typed(*units[0], Engine(), nullptr, options, env);
  typed.SetRebootWait(0);
  fake.requests.clear();
  ASSERT_TRUE(typed.OnInitDialog());
  typed.findChild<QLineEdit*>("ctl1147")->setText("Gate");
  typed.findChild<QLineEdit*>("ctl1148")->setText("10.0.0.200");
  typed.findChild<QPushButton*>("ctlOK")->click();
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_EQ(fake.requests[0].m_Name, "Gate");
  EXPECT_EQ(fake.requests[0].m_IpAddress, "10.0.0.200");
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 6);
}

// OK's transfer runs behind the window: the dialog stays up and answers until its result is in;
// Cancel then cancels it and the dialog ends without counting anything; the wait for the unit's
// restart is a timer, not a pause of the window.
TEST_F(AutoCfgUpdateTest, OneUnitOkTransfersBehindTheWindowAndCancelEndsIt) {
  NextIsUnit5();
  NoSearchEnv env;
  fake.deferred = true;
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(300);
    const size_t before = fake.requests.size();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.findChild<QPushButton*>("ctlOK")->click();
    ASSERT_EQ(fake.requests.size(), before + 1);
    const TransferControlPtr control = fake.controls.back();
    EXPECT_TRUE(dialog.IsTransferring());
    EXPECT_FALSE(dialog.IsOkEnabled());
    EXPECT_TRUE(dialog.isVisible());
    dialog.OnOK();  // not started twice
    EXPECT_EQ(fake.requests.size(), before + 1);
    if (cancel) {
      dialog.findChild<QPushButton*>("ctlCancel")->click();
      EXPECT_TRUE(control->IsCancelled());
      EXPECT_TRUE(dialog.isVisible());  // until the result is in
      fake.FinishNext(false);
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      const std::string after = dialog.LogView()->toPlainText().toStdString();
      EXPECT_NE(after.find("Abort Commissioning on Device!!"), std::string::npos) << after;
      EXPECT_EQ(after.find("Please wait 45 seconds"), std::string::npos) << after;
      EXPECT_EQ(options.m_AutoCfgLastNameCnt, 4);
      continue;
    }
    const auto before2 = std::chrono::steady_clock::now();
    fake.FinishNext(true);
    EXPECT_LT(std::chrono::steady_clock::now() - before2, std::chrono::milliseconds(200));
    EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
    EXPECT_TRUE(dialog.isVisible());  // the restart wait runs on a timer
    const std::string after = dialog.LogView()->toPlainText().toStdString();
    EXPECT_NE(after.find("Please wait 45 seconds for Unit to reboot!!"), std::string::npos) << after;
    dialog.findChild<QPushButton*>("ctlCancel")->click();  // the wait ends by itself
    for (int i = 0; i < 100 && dialog.isVisible(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

// Cancel pressed once OK's transfer has ended (its result on its way): the transfer is not undone,
// so the dialog says that it ended and how instead of aborting, and a success counts.
TEST_F(AutoCfgUpdateTest, CancelAfterTheTransferEndedSaysHowItEnded) {
  NextIsUnit5();
  NoSearchEnv env;
  fake.deferred = true;
  struct Case {
    bool ok;
    const char* line;
    int nameCounter;
  } cases[] = {
      {true, "The transfer had ended before Cancel: it succeeded - Transfer Succeeded!", 5},
      {false, "The transfer had ended before Cancel: it failed - failed", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.findChild<QPushButton*>("ctlOK")->click();
    ASSERT_FALSE(fake.controls.empty());
    fake.controls.back()->MarkEnded();  // the transfer's thread is done
    dialog.findChild<QPushButton*>("ctlCancel")->click();
    EXPECT_FALSE(fake.controls.back()->IsCancelled());
    fake.FinishNext(c.ok);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    const std::string log = dialog.LogView()->toPlainText().toStdString();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(log.find("Abort Commissioning on Device!!"), std::string::npos) << log;
    EXPECT_EQ(options.m_AutoCfgLastNameCnt, c.nameCounter);
  }
}

// The per-unit dialog beside an engine transfer in flight: it shows the name and address that come
// after the one under way, OK waits for its turn (the engine starts none of its queued units
// meanwhile), and the unit gets the next name and address as its transfer starts: two units never
// get the same ones. A unit under way is refused with the tool that holds it; Cancel while the
// dialog's transfer waits withdraws it.
TEST_F(AutoCfgUpdateTest, OneUnitDialogBesideAnEngineTransferGetsTheNextNameAndAddress) {
  NextIsUnit5(kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgAutoName, 0x0A000064);
  options.m_AutoCfgConfigFileAp = "ap.cfg";
  options.m_AutoCfgPassword = "secret";
  fake.deferred = true;
  CAccessPoint& a = AddUnit(20, "a", kModeClient);
  CAccessPoint& b = AddUnit(21, "b", kModeClient);
  CAccessPoint& c = AddUnit(22, "c", kModeClient);
  for (CAccessPoint* unit : {&a, &b, &c}) fake.units.push_back(unit);
  Engine()->OnStartCommission(a);
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_EQ(fake.requests[0].m_Name, "Unit5");
  NoSearchEnv env;
  {
    // Opened for the unit under way: OK is refused and says which tool holds it.
    CAutoCfgUpdate busy(a, Engine(), nullptr, options, env);
    ASSERT_TRUE(busy.OnInitDialog());
    busy.findChild<QPushButton*>("ctlOK")->click();
    EXPECT_FALSE(busy.IsTransferring());
    EXPECT_NE(boxes.back().find("is in a transfer of Auto Commissioning"), std::string::npos) << boxes.back();
    // Cancel while the dialog's transfer waits: withdrawn, nothing is sent.
    CAutoCfgUpdate withdrawn(b, Engine(), nullptr, options, env);
    ASSERT_TRUE(withdrawn.OnInitDialog());
    withdrawn.findChild<QPushButton*>("ctlOK")->click();
    EXPECT_TRUE(withdrawn.IsWaitingForTurn());
    withdrawn.findChild<QPushButton*>("ctlCancel")->click();
    EXPECT_EQ(withdrawn.result(), QDialog::Rejected);
    EXPECT_FALSE(Engine()->IsDialogWaiting(b));
  }
  CAutoCfgUpdate dialog(b, Engine(), nullptr, options, env);
  dialog.SetRebootWait(0);
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1147")->text().toStdString(), "Unit6");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1148")->text().toStdString(), "10.0.0.102");
  dialog.findChild<QPushButton*>("ctlOK")->click();
  EXPECT_TRUE(dialog.IsWaitingForTurn());
  // The dialog says which unit it waits behind.
  EXPECT_NE(dialog.LogView()->toPlainText().toStdString().find(
                "The transfer starts once the one under way has ended: it waits behind a (00:0D:8D:12:34:14)."),
            std::string::npos)
      << dialog.LogView()->toPlainText().toStdString();
  // A unit that asks meanwhile waits until the dialog is closed.
  Engine()->OnStartCommission(c);
  EXPECT_EQ(fake.requests.size(), 1u);

  // The engine's transfer fails: its name and address are free again, and the dialog's unit gets them.
  fake.FinishNext(false);
  ASSERT_EQ(fake.requests.size(), 2u);
  EXPECT_EQ(fake.requests[1].m_Unit, &b);
  EXPECT_EQ(fake.requests[1].m_Name, "Unit5");
  EXPECT_EQ(fake.requests[1].m_IpAddress, "10.0.0.101");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1147")->text().toStdString(), "Unit5");
  EXPECT_NE(dialog.LogView()->toPlainText().toStdString().find(
                "The counters moved while this unit waited for its turn: it gets Unit5 (10.0.0.101)."),
            std::string::npos)
      << dialog.LogView()->toPlainText().toStdString();
  EXPECT_EQ(fake.requests.size(), 2u);  // c still waits
  fake.FinishNext(true);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000065u);
}

// The text of an override image as the unit reads it, after its header and decrypted.
std::string OverrideText(const std::string& image) {
  if (image.size() <= kImageHeaderSize) return std::string();
  std::vector<uint8_t> bytes(image.begin(), image.end());
  std::vector<uint8_t> body(bytes.begin() + kImageHeaderSize, bytes.end());
  const auto key = OverrideCipherKey(bytes.data(), ReadOverrideKey());
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), key.data(), static_cast<uint16_t>(key.size()));
  return std::string(body.begin(), body.end());
}

TEST_F(AutoCfgUpdateTest, ChannelOnlyImageTakesTheChannelShownInTheDialog) {
  // A unit on loopback: the upload that follows goes nowhere else.
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x7F000005u));
  units[0]->m_msgVersion = 3;
  units[0]->m_msgOptVersion = 3;
  units[0]->m_countryCode = "A";  // channel 36 is one of its country's
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp;
  options.m_AutoCfgConfigFile = "client.cfg";
  options.m_AutoCfgDsChannel = 0;
  NoSearchEnv env;
  CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  QLineEdit* channel = dialog.findChild<QLineEdit*>("ctl1150");
  EXPECT_TRUE(channel->isEnabled());
  channel->setText("36");
  // The image built for the unit is the one the upload takes: its override names channel 36.
  std::string image;
  fake.onUpload = [&image](const std::string& path) { image = plan_test::ReadFile(path); };
  dialog.findChild<QPushButton*>("ctl1221")->click();
  const std::string log = dialog.LogView()->toPlainText().toStdString();
  ASSERT_GT(image.size(), kImageHeaderSize);
  const std::string plain = OverrideText(image);
  // The unit reads the channel in hexadecimal, as every other transfer writes it: 36 is 24.
  EXPECT_EQ(plain.rfind("DS_CHANNEL 24\r", 0), 0u) << plain;
  EXPECT_EQ(plain.find("AP_NAME"), std::string::npos) << plain;
  EXPECT_NE(log.find("Starting to update channel config.\nSettings -\n   channel - 36\n   Channel Override - 0x24\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Completed Configuration Update Attempt on Device"), std::string::npos) << log;
}


// OK refuses nothing for a channel: the field goes into the request as typed, with the channel
// override flag set when it is not empty and cleared when it is (the transfer then sends the channel
// or leaves it out with its line). "Channel only" uploads an image that holds nothing but the
// channel, so it refuses a field that names no channel and a channel the unit's known country does
// not allow, saying why; its refusal sends nothing and leaves the dialog open. A unit that reports no
// country the program knows is sent the channel as typed. The boxes that only show the settings
// cannot be changed.
TEST_F(AutoCfgUpdateTest, OkSendsTheChannelAsTypedAndChannelOnlyOnlyOneTheUnitMayTake) {
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x7F000005u));
  units[0]->m_msgVersion = 3;
  units[0]->m_msgOptVersion = 3;
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp;
  options.m_AutoCfgConfigFile = "client.cfg";
  options.m_AutoCfgMode = 2;  // the access-point role, whose channel the field shows
  options.m_AutoCfgConfigFileAp = "ap.cfg";
  NoSearchEnv env;
  const char* kEnter = "Error: Channel: enter the channel to send (0 or an empty field sends none).";
  const std::string kNotInE = "Error: Channel: channel 149 is not allowed in the country (E) of north. Allowed:" +
                              CCountryChannelTable::BuiltIn().FormatCountryChannels("E") + ".";
  const struct Case {
    const char* country;      // "E": 1-13, 36-64, 100-116, 132-140; others: none the table knows
    uint8_t own;              // the channel the unit runs on
    int settings;             // the settings' channel
    const char* typed;        // nullptr: the settings' channel as shown
    const char* sentChannel;  // what OK sends; the override flag is set when it is not empty
    std::string onlyRefusal;  // Channel only's, "" when it uploads
  } cases[] = {
      {"E", 0, 0, "36", "36", ""},
      {"E", 0, 0, "", "", kEnter},
      {"E", 0, 0, nullptr, "0", kEnter},
      {"E", 0, 0, "abc", "abc", "Error: Channel: \"abc\" is not a channel number."},
      {"E", 0, 0, "-36", "-36", "Error: Channel: \"-36\" is not a channel number."},
      {"E", 0, 0, "1234", "1234", "Error: Channel: \"1234\" is not a channel number."},
      {"E", 0, 0, "149", "149", kNotInE},
      {"E", 0, 149, nullptr, "149", kNotInE},
      // No country the table knows: the channel as typed, whatever the unit runs on.
      {"", 0, 149, nullptr, "149", ""},
      {"", 0, 36, "149", "149", ""},
      {"ZZ", 36, 0, "149", "149", ""},
      {"", 36, 36, nullptr, "36", ""},
      {"ZZ", 36, 0, "", "", kEnter},
      {"", 0, 0, nullptr, "0", kEnter},
      {"ZZ", 0, 0, "abc", "abc", "Error: Channel: \"abc\" is not a channel number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country) + " " + std::to_string(c.settings) + " channel '" +
                 (c.typed != nullptr ? c.typed : "as shown") + "'");
    units[0]->m_countryCode = c.country;
    units[0]->m_channel = c.own;
    options.m_AutoCfgDsChannel = c.settings;
    for (const bool channelOnly : {false, true}) {
      CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
      dialog.SetRebootWait(0);
      ASSERT_TRUE(dialog.OnInitDialog());
      for (const int shown : {CAutoCfgUpdate::kIdDhcp, CAutoCfgUpdate::kIdSendFirmware, CAutoCfgUpdate::kIdBit8000}) {
        EXPECT_FALSE(Control<QWidget>(dialog, shown)->isEnabled()) << shown;
      }
      EXPECT_TRUE(Control<QWidget>(dialog, CAutoCfgUpdate::kIdUd)->isEnabled());
      dialog.show();
      if (c.typed != nullptr) dialog.findChild<QLineEdit*>("ctl1150")->setText(c.typed);
      boxes.clear();
      fake.requests.clear();
      fake.events.clear();
      std::string image;
      fake.onUpload = [&image](const std::string& path) { image = plan_test::ReadFile(path); };
      dialog.findChild<QPushButton*>(channelOnly ? "ctl1221" : "ctlOK")->click();
      fake.onUpload = nullptr;
      const std::string refusal = channelOnly ? c.onlyRefusal : std::string();
      if (!refusal.empty()) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], refusal);
        EXPECT_TRUE(fake.requests.empty());
        EXPECT_TRUE(fake.events.empty()) << fake.events.front();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.LogView()->toPlainText().toStdString().find(refusal.substr(7)), std::string::npos);
        continue;
      }
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      if (channelOnly) {
        ASSERT_EQ(fake.events.size(), 1u);
        EXPECT_EQ(fake.events[0].rfind("ftp ", 0), 0u) << fake.events[0];
        // The image uploaded holds the channel of the field, in hexadecimal as the unit reads it.
        char line[32];
        std::snprintf(line, sizeof line, "DS_CHANNEL %x\r", static_cast<unsigned>(std::atoi(c.sentChannel)));
        EXPECT_EQ(OverrideText(image).rfind(line, 0), 0u) << OverrideText(image);
        continue;
      }
      ASSERT_EQ(fake.requests.size(), 1u);
      EXPECT_EQ(fake.requests[0].m_Channel, c.sentChannel);
      EXPECT_EQ((fake.requests[0].m_Flags & kTransferChannelOverride) != 0, *c.sentChannel != '\0');
    }
  }
  units[0]->m_channel = 0;
  // A unit that takes no channel override shows "N/A": OK sends without one, "Channel only" refuses.
  units[0]->m_msgVersion = 2;
  CAutoCfgUpdate old(*units[0], Engine(), nullptr, options, env);
  ASSERT_TRUE(old.OnInitDialog());
  boxes.clear();
  old.findChild<QPushButton*>("ctl1221")->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error: Channel: this unit does not take a channel override.");
}

// The unit's own name goes back as it came, also with bytes outside the printable set: only a name
// typed or generated is checked.
TEST_F(AutoCfgUpdateTest, TheUnitsOwnNameIsSentAsItCame) {
  NoSearchEnv env;
  for (const std::string& own : {std::string("caf\xe9"), std::string("gate\x01", 5)}) {
    SCOPED_TRACE(own);
    NextIsUnit5(kAutoCfgDhcp);  // no generated names: the unit's own
    units[0]->SetName(own);
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    const ConfigTransferRequest* sent = ClickOk(dialog, "");
    if (sent != nullptr) {
      EXPECT_EQ(sent->m_Name, own);
    }
  }
}

// An address only a unit the list shows as lost holds: the counters pass over it without asking,
// and typed here it is asked about, naming that unit (No sends nothing and keeps the window open,
// Yes sends it). A unit that answers keeps its address refused.
TEST_F(AutoCfgUpdateTest, ALostUnitsAddressIsAskedAboutAndTheCountersPassIt) {
  NoSearchEnv env;
  units[0]->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
  CAccessPoint& dead = AddUnit(10, "dead");
  dead.SetMissCount(kMaxMissedReplies + 1);
  CAccessPoint& east = AddUnit(6, "east");
  unitHost.units = {units[0].get(), &dead, &east};
  const struct Case {
    const char* typed;  // nullptr: the counters' next address, as shown
    bool answer;
    const char* asked;  // "" no question
    const char* box;    // "" none
    const char* sent;   // "" nothing sent
  } cases[] = {
      {nullptr, false, "", "", "10.0.0.11"},
      {"10.0.0.10", false, "Warning: Warning:\nThe IP address 10.0.0.10 is held by the unit dead, which the list "
                           "shows as lost.", "", ""},
      {"10.0.0.10", true, "held by the unit dead, which the list shows as lost", "", "10.0.0.10"},
      {"10.0.0.6", true, "",
       "Wavimorph Quasar Vane Zurazuz: The IP address 10.0.0.6 is held by the unit east: two hosts cannot share one "
       "address.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "shown");
    NextIsUnit5(kAutoCfgAutoName, 0x0A000009);
    answerYes = c.answer;
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1148")->text().toStdString(), "10.0.0.11");
    if (c.typed != nullptr) dialog.findChild<QLineEdit*>("ctl1148")->setText(c.typed);
    boxes.clear();
    questions.clear();
    fake.requests.clear();
    dialog.findChild<QPushButton*>("ctlOK")->click();
    if (c.asked[0] != 0) {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_NE(questions[0].find(c.asked), std::string::npos) << questions[0];
    } else {
      EXPECT_TRUE(questions.empty()) << questions.front();
    }
    if (c.box[0] != 0) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], c.box);
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    if (c.sent[0] == 0) {
      EXPECT_TRUE(fake.requests.empty());
      EXPECT_TRUE(dialog.isVisible());
      continue;
    }
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].m_IpAddress, c.sent);
  }
  unitHost.units.clear();
}

// OK checks the address it would send before anything goes: a typed address must be an address a
// unit can use that no other unit holds, and the counters' next address one the numbering can give
// (inside the subnet of the base address under the PC's adapter) that no other unit holds. The
// dialog sets no mask, so a typed address is not judged against the unit's netmask. A refusal names
// the field and leaves the dialog open.
TEST_F(AutoCfgUpdateTest, OkSendsOnlyAnAddressTheUnitCanUse) {
  NoSearchEnv env;
  units[0]->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
  options.m_AutoCfgIpAddress = "10.0.0.10";
  fake.adapters = {{CIpAddr(0x0A000001u), CIpAddr(0xFFFFFF00u)}};
  CAccessPoint& east = AddUnit(6, "east");
  unitHost.units = {units[0].get(), &east};
  const struct Case {
    const char* typed;   // nullptr: the counters' next address, as shown
    uint32_t lastIp;
    const char* box;     // "" when sent
    const char* sent;
  } cases[] = {
      {"10.0.0.300", 0x0A000009,
       "Error: The IP address \"10.0.0.300\" is not an IPv4 address: type four numbers from 0 to 255 separated by "
       "dots (for example 192.168.1.20).",
       ""},
      {"10.0.0.255", 0x0A000009, "", "10.0.0.255"},  // a host of a larger subnet
      {"10.0.0.0", 0x0A000009, "", "10.0.0.0"},
      {"224.0.0.1", 0x0A000009,
       "Wavimorph Quasar Vane Zurazuz: The IP address 224.0.0.1 is a multicast (group) address: a unit cannot use it "
       "as its own.",
       ""},
      {"10.0.0.6", 0x0A000009,
       "Wavimorph Quasar Vane Zurazuz: The IP address 10.0.0.6 is held by the unit east: two hosts cannot share one "
       "address.",
       ""},
      {nullptr, 0x0A0000FE,
       "Error: Commissioning cannot proceed. The IP addresses of the subnet 10.0.0.0/24 are used up: the next one, "
       "10.0.0.255, is its broadcast address. Please set a new base IP address in the settings.",
       ""},
      // The counters set back onto an address a unit holds already.
      {nullptr, 0x0A000005,
       "Error: Commissioning cannot proceed. The next IP address 10.0.0.6 is held by the unit east: two hosts "
       "cannot share one address. Please set a new base IP address in the settings.",
       ""},
      {" 10.0.0.50", 0x0A000009, "", "10.0.0.50"},
      {nullptr, 0x0A000009, "", "10.0.0.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "shown");
    NextIsUnit5(kAutoCfgAutoName, c.lastIp);
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    if (c.typed != nullptr) dialog.findChild<QLineEdit*>("ctl1148")->setText(c.typed);
    const ConfigTransferRequest* sent = ClickOk(dialog, c.box);
    if (sent != nullptr) {
      EXPECT_EQ(sent->m_IpAddress, c.sent);
    }
  }
  unitHost.units.clear();
}

// OK sends a name only as the unit holds it whole: a typed name or the counters' next one longer than
// 32 bytes or with a control character is refused, never cut.
TEST_F(AutoCfgUpdateTest, OkSendsOnlyANameTheUnitCanHold) {
  NoSearchEnv env;
  const std::string longBase(32, 'U');
  const struct Case {
    const char* what;
    std::string baseName;
    const char* typed;  // nullptr: as shown
    std::string box;    // "" when sent
    std::string sent;
  } cases[] = {
      {"typed too long", "Unit", "Gate-0123456789-0123456789-012345",
       "Error: The name \"Gate-0123456789-0123456789-012345\" is 33 bytes long: a unit holds at most 32.", ""},
      {"typed with a line end", "Unit", "Gate\r1",
       "Error: The name \"Gate\r1\" holds a control character (byte 0x0D), which a unit cannot take.", ""},
      {"generated too long", longBase, nullptr,
       "Error: Commissioning cannot proceed. The generated unit name \"" + longBase +
           "5\" is 33 bytes long: a unit holds at most 32. Please set another base name in the settings.",
       ""},
      {"typed instead", longBase, "Gate", "", "Gate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextIsUnit5(kAutoCfgAutoName | kAutoCfgDhcp);
    options.m_AutoCfgBaseName = c.baseName;
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    if (c.typed != nullptr) dialog.findChild<QLineEdit*>("ctl1147")->setText(c.typed);
    const ConfigTransferRequest* sent = ClickOk(dialog, c.box);
    if (sent != nullptr) {
      EXPECT_EQ(sent->m_Name, c.sent);
    }
  }
}

// With the firmware going along (the role's send-firmware bit), OK checks the image named now: a
// folder or a file that is no firmware image is refused and nothing is sent; a firmware image goes.
// With none named the transfer goes all the same: building the unit's image tells the failure.
TEST_F(AutoCfgUpdateTest, OkSendsFirmwareOnlyWhenTheFileIsAFirmwareImage) {
  NextIsUnit5(kAutoCfgDhcp | kAutoCfgFirmwareClients);
  NoSearchEnv env;
  const std::string image = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/firmware.img";
  const struct Case {
    std::string firmware;
    std::string refusal;  // the start of the box, "" when sent
  } cases[] = {
      {scratch, "Error: The firmware image cannot be read: " + scratch + " can't be opened - Is a directory"},
      {kMasterConfig, "Error: The file " + kMasterConfig + " is not a firmware image"},
      {scratch + "/gone.img", "Error: The firmware image cannot be read: "},
      {"", ""},
      {image, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    options.m_AutoCfgFwImage = c.firmware;
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    const ConfigTransferRequest* sent = ClickOk(dialog, c.refusal, false);
    if (sent != nullptr) {
      EXPECT_EQ(sent->m_FirmwareFile, c.firmware);
      EXPECT_NE(sent->m_Flags & kTransferFirmware, 0);
    }
  }
}


// The search for a temporary address on a loopback adapter (/24): a unit without an address, the
// temporary-address option on.
class AutoCfgSearchTest : public AutoCfgDialogTest {
 protected:
  void SetUp() override {
    AutoCfgDialogTest::SetUp();
    CAdapterInfo info;
    info.index = 1;
    info.name = "";
    info.address = CIpAddr(0x7F000001u);
    info.mask = CIpAddr(0xFFFFFF00u);
    adapter = CIpInterface::Create(info, 0, std::make_shared<CSocketHooks>());
    ASSERT_TRUE(adapter->IsOpen());
    CHostIntf* first = units[0]->GetFirstInterface();
    first->SetIp(CIpAddr());
    first->SetLocalInterface(adapter.get());
    options.m_AutoCfgDlgOptions = kAutoCfgTempIp;
    options.m_AutoCfgConfigFile = "client.cfg";
    options.m_AutoCfgConfigFileAp = "ap.cfg";
    options.m_AutoCfgMode = 1;
  }
  void TearDown() override {
    units[0]->GetFirstInterface()->SetLocalInterface(nullptr);
    AutoCfgDialogTest::TearDown();
  }
  static void Ticks(CAutoCfgUpdate& dialog, int ticks) {
    for (int i = 0; i < ticks; ++i) dialog.OnTimer();
  }
  // The search runs until a free address is found and the set-IP request goes (or is tried).
  static void SearchUntilFound(CAutoCfgUpdate& dialog) {
    for (int i = 0; i < 50 && dialog.IsSearching(); ++i) dialog.OnTimer();
  }
  static std::string Log(const CAutoCfgUpdate& dialog) { return dialog.LogView()->toPlainText().toStdString(); }
  static size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::shared_ptr<CIpInterface> adapter;
  NoSearchEnv env;
};

// A role button shows the role's files; it never enables OK for a unit that has no address yet, only
// the unit showing its temporary address does.
TEST_F(AutoCfgSearchTest, RoleButtonsLeaveOkOffUntilTheUnitHasItsAddress) {
  env.broadcastOk = true;
  CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  ASSERT_TRUE(dialog.IsSearching());
  auto* ap = dialog.findChild<QRadioButton*>("ctl1261");
  auto* client = dialog.findChild<QRadioButton*>("ctl1262");
  for (QRadioButton* role : {ap, client}) {
    role->click();
    EXPECT_FALSE(dialog.IsOkEnabled()) << role->objectName().toStdString();
  }
  SearchUntilFound(dialog);
  ASSERT_EQ(dialog.FoundAddress(), "127.0.0.254");
  ap->click();  // the request is out, the unit has not shown the address yet
  EXPECT_FALSE(dialog.IsOkEnabled());
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x7F0000FEu));
  dialog.OnTimer();
  EXPECT_TRUE(dialog.IsOkEnabled());
  client->click();
  EXPECT_TRUE(dialog.IsOkEnabled());
  EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1145")->text().toStdString(), "client.cfg");
}

// The unit shows its temporary address while the channel-only upload runs: OK waits for the upload
// to end, then comes on (the address is there).
TEST_F(AutoCfgSearchTest, TheAddressShownDuringAnUploadEnablesOkOnceTheUploadEnded) {
  env.broadcastOk = true;
  units[0]->m_msgVersion = 3;
  units[0]->m_msgOptVersion = 3;
  units[0]->m_countryCode = "A";
  fake.deferred = true;
  CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  SearchUntilFound(dialog);
  ASSERT_EQ(dialog.FoundAddress(), "127.0.0.254");
  dialog.findChild<QLineEdit*>("ctl1150")->setText("36");
  dialog.findChild<QPushButton*>("ctl1221")->click();
  ASSERT_EQ(fake.pending.size(), 1u);
  ASSERT_TRUE(dialog.IsTransferring());
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x7F0000FEu));
  dialog.OnTimer();
  EXPECT_FALSE(dialog.IsOkEnabled());  // not while the upload runs
  fake.FinishNext(true);
  EXPECT_FALSE(dialog.IsTransferring());
  EXPECT_TRUE(dialog.IsOkEnabled());
}

// An ARP cache that cannot be read says nothing about the probed addresses: the poll is skipped and
// logged (once while it keeps failing), and no address is offered until a reading works again.
// Moving a unit to another subnet is an ordinary act: OK asks nothing about an address outside the
// subnet of the PC's adapter through which the unit is reached, and sends it.
TEST_F(AutoCfgSearchTest, OkSendsAnAddressOutsideTheAdaptersSubnetWithoutAsking) {
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x7F000005u));  // addressed: no search
  units[0]->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
  options.m_AutoCfgDlgOptions = 0;  // static addresses
  answerYes = false;
  for (const char* typed : {"10.213.9.7", "127.0.0.255"}) {
    SCOPED_TRACE(typed);
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.findChild<QLineEdit*>("ctl1148")->setText(typed);
    questions.clear();
    boxes.clear();
    fake.requests.clear();
    dialog.findChild<QPushButton*>("ctlOK")->click();
    EXPECT_TRUE(questions.empty()) << questions.front();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].m_IpAddress, typed);
  }
}

TEST_F(AutoCfgSearchTest, AnArpCacheThatCannotBeReadOffersNoAddress) {
  env.broadcastOk = true;
  env.arpError = ENOENT;
  CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  Ticks(dialog, 20);
  EXPECT_TRUE(dialog.IsSearching());
  EXPECT_EQ(dialog.FoundAddress(), "");
  EXPECT_TRUE(env.sent.empty());
  EXPECT_EQ(Occurrences(Log(dialog), "Unable to retrieve ARP cache (err=2)."), 1u) << Log(dialog);
  // Readable again: the probes nobody answered for are free.
  env.arpError = 0;
  dialog.OnTimer();
  EXPECT_EQ(dialog.FoundAddress(), "127.0.0.254");
  EXPECT_EQ(env.sent.size(), 1u);
}

// The set-IP request for the address found: a request that went out is the program's event 53; one
// that did not is logged with the system's error code.
TEST_F(AutoCfgSearchTest, TheSetIpRequestLogsEvent53OrTheSystemError) {
  struct Case {
    bool sent;
    int error;
    const char* dialogLine;  // in the dialog's log
    bool event;              // event 53 in the program's log
  } cases[] = {
      {true, 0, "", true},
      {false, ENETUNREACH, "Error 65 attempting to set IP=127.0.0.254 to 00:0D:8D:12:34:05.", false},
      // The socket answers a send that would have blocked as done, yet it took nothing.
      {true, EWOULDBLOCK, "Error b attempting to set IP=127.0.0.254 to 00:0D:8D:12:34:05.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sent << " " << c.error);
    m_Log.Clear();
    env.broadcastOk = c.sent;
    env.sendError = c.error;
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    ASSERT_TRUE(dialog.OnInitDialog());
    SearchUntilFound(dialog);
    ASSERT_EQ(dialog.FoundAddress(), "127.0.0.254");
    EXPECT_EQ(LogContains(m_Log, "The address 127.0.0.254 has been assigned to 00:0d:8d:12:34:05."), c.event);
    EXPECT_EQ(Log(dialog).find("has been assigned") != std::string::npos, c.event) << Log(dialog);
    if (*c.dialogLine != '\0') {
      EXPECT_NE(Log(dialog).find(c.dialogLine), std::string::npos) << Log(dialog);
    }
  }
}

}  // namespace
#endif
