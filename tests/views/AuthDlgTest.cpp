// The authentication dialog against a unit played by the test: its challenge, its check of the
// status query's digest, and its verdict. Nothing goes to a network: the dialog's requests are taken
// by the test, and the replies come back as the document passes them on.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Common/System/Md5.h"
#include "ToolTestSupport.h"
#include "ViewsTestSupport.h"
#include "app/OperationDispatcher.h"
#include "model/AuthState.h"
#include "model/LumoraDoc.h"
#include "model/UnitRef.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/Requests.h"
#include "support/LogCapture.h"
#include "ui/HelpWindow.h"
#include "ui/ResCont.h"
#include "views/AuthDlg.h"

namespace {

constexpr char kRightPassword[] = "Kest-4-Orbel";
constexpr uint32_t kFirstSession = 0x2A000010;

std::string HexMd5(const uint8_t* data, size_t length) {
  char out[kMd5HexSize];
  Md5Hex(out, data, length);
  return std::string(out, sizeof out);
}

std::vector<uint8_t> Reply(uint8_t type, uint16_t status, size_t size) {
  std::vector<uint8_t> r(size, 0);
  const uint32_t magic = kDeviceMsgMagic;
  std::memcpy(r.data(), &magic, 4);
  r[4] = kMsgClassReply;
  r[5] = type;
  r[6] = static_cast<uint8_t>(status);
  r[7] = static_cast<uint8_t>(status >> 8);
  return r;
}

// The unit's side of the exchange: a fresh session and challenge for each request, and the check
// of the answer that a holder of the password computes.
class CPlayedUnit {
 public:
  explicit CPlayedUnit(std::string password) : m_Password(std::move(password)) {
    SetAuthSender([this](CAccessPoint&, std::span<const uint8_t> bytes) {
      m_Sent.emplace_back(bytes.begin(), bytes.end());
      return true;
    });
  }
  ~CPlayedUnit() { SetAuthSender(nullptr); }

  // The reply to the last challenge request, which echoes its handle.
  std::vector<uint8_t> ChallengeReply() {
    uint32_t handle = 0;
    for (auto it = m_Sent.rbegin(); it != m_Sent.rend(); ++it) {
      if (it->size() == kAuthReplySize && (*it)[5] == kMsgTypeAuth) {
        std::memcpy(&handle, it->data() + 8, 4);
        break;
      }
    }
    ++m_Session;
    for (size_t i = 0; i < m_Challenge.size(); ++i) m_Challenge[i] = static_cast<uint8_t>(m_Session * 31 + i * 7);
    std::vector<uint8_t> r = Reply(kMsgTypeAuth, kStatusSuccess, kAuthReplySize);
    std::memcpy(r.data() + 8, &handle, 4);
    for (int i = 0; i < 4; ++i) r[kAuthSessionOffset + i] = static_cast<uint8_t>(m_Session >> (8 * i));
    std::memcpy(r.data() + kAuthChallengeOffset, m_Challenge.data(), m_Challenge.size());
    r[kAuthChallengeFlagOffset] = kAuthChallengeFlag;
    return r;
  }

  // The last status query carries the digest of the message with the right answer in its place.
  bool LastQueryIsRight() const {
    if (m_Sent.empty() || m_Sent.back().size() != kControlMessageSize) return false;
    const std::vector<uint8_t>& query = m_Sent.back();
    const std::string first = HexMd5(reinterpret_cast<const uint8_t*>(m_Password.data()), m_Password.size());
    std::vector<uint8_t> stage(first.begin(), first.end());
    stage.insert(stage.end(), m_Challenge.begin(), m_Challenge.end());
    const std::string answer = HexMd5(stage.data(), stage.size());
    std::vector<uint8_t> check = query;
    std::memcpy(check.data() + 24, answer.data(), answer.size());
    const std::string digest = HexMd5(check.data(), check.size());
    return std::memcmp(query.data() + 24, digest.data(), digest.size()) == 0;
  }

  // The last request asks `unit` for a challenge, under a handle that finds the unit.
  bool LastIsChallengeRequestTo(const CAccessPoint* unit) const {
    if (m_Sent.empty()) return false;
    uint32_t handle = 0;
    std::memcpy(&handle, m_Sent.back().data() + 8, 4);
    return m_Sent.back() == BuildSendAuthRequest(handle) && CUnitRef::FromHandle(handle).Get() == unit;
  }

  std::vector<std::vector<uint8_t>> m_Sent;

 private:
  std::string m_Password;
  uint32_t m_Session = kFirstSession;
  std::array<uint8_t, 32> m_Challenge{};
};

class AuthDlgTest : public ::testing::Test {
 protected:
  AuthDlgTest() { unit = units.Add({kOpAuthentication}); }
  ~AuthDlgTest() override { SetAppMessageBox(nullptr); }

  // The document applies a reply to the unit's state, then the unit's open dialogs hear of it.
  void FromDocument(const std::vector<uint8_t>& reply) {
    const uint8_t type = reply[5];
    const uint16_t status = static_cast<uint16_t>(reply[6] | reply[7] << 8);
    CAuthState& state = unit->GetAuthState();
    if (type == kMsgTypeAuth) state.OnResponse(reply);
    if (type == kMsgTypeSniff) state.OnStatusReply(status);
    DispatchApNotification(unit, type);
  }
  // The unit answers the last status query: accepted or refused with `refusal`.
  std::vector<uint8_t> Verdict(uint16_t refusal) {
    const uint16_t status = played.LastQueryIsRight() ? static_cast<uint16_t>(kStatusSuccess) : refusal;
    return Reply(kMsgTypeSniff, status, kControlMessageSize);
  }
  void Type(CAuthDlg& dlg, const char* password) {
    dlg.GetPasswordEdit()->clear();
    QTest::keyClicks(dlg.GetPasswordEdit(), password);
  }
  std::string Status(const CAuthDlg& dlg) const { return dlg.GetStatusLabel()->text().toStdString(); }

  CLogCapture log;
  CTestUnits units;
  CAccessPoint* unit = nullptr;
  CPlayedUnit played{kRightPassword};
};

TEST_F(AuthDlgTest, AWrongPasswordFailsAndTheRightOneSucceeds) {
  struct Case {
    uint16_t refusal;
    const char* shown;
  } cases[] = {
      {kStatusAuthRejected, "Authentication rejected.  Enter the password."},
      {kStatusNoSecuritySession, "No security session.  Enter the password."},
      {kStatusSecurityFailure, "The password failed.  Enter a new one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    played.m_Sent.clear();
    CAuthDlg dlg({unit});
    RegisterOpenDialog({unit}, &dlg);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.GetStatusLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dlg.GetPasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Status(dlg), "Establishing secure connection...");
    EXPECT_FALSE(dlg.GetMainButton()->isEnabled());
    EXPECT_TRUE(played.LastIsChallengeRequestTo(unit));

    FromDocument(played.ChallengeReply());
    EXPECT_EQ(Status(dlg), "Please enter the password.");
    EXPECT_EQ(dlg.GetMainButton()->text(), "Authenticate");
    ASSERT_TRUE(dlg.GetPasswordEdit()->isEnabled());

    Type(dlg, "Kest-4-0rbel");
    dlg.GetMainButton()->click();
    EXPECT_EQ(Status(dlg), "Trying password...");
    ASSERT_EQ(played.m_Sent.size(), 2u);
    EXPECT_FALSE(played.LastQueryIsRight());
    EXPECT_TRUE(dlg.IsDlgTimerRunning(kAuthTimerId));
    FromDocument(Verdict(c.refusal));
    EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());
    // The refusal asks for a new challenge, and the user is told why.
    EXPECT_TRUE(played.LastIsChallengeRequestTo(unit));
    EXPECT_EQ(Status(dlg), "Establishing secure connection...");
    FromDocument(played.ChallengeReply());
    EXPECT_EQ(Status(dlg), c.shown);
    EXPECT_NE(Status(dlg).find("Enter"), std::string::npos);

    Type(dlg, kRightPassword);
    dlg.GetMainButton()->click();
    EXPECT_TRUE(played.LastQueryIsRight());
    FromDocument(Verdict(c.refusal));
    EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
    EXPECT_EQ(Status(dlg), "Authentication succeeded.");
    EXPECT_EQ(dlg.GetMainButton()->text(), "OK");
    EXPECT_TRUE(dlg.GetKeepBox()->isEnabled());
    EXPECT_FALSE(dlg.IsDlgTimerRunning(kAuthTimerId));

    // The OK button ends the dialog; its window leaves the registry and takes the password along.
    dlg.GetMainButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.IsWindowGone());
    EXPECT_EQ(OpenDialogCount(), 0u);
    EXPECT_TRUE(dlg.GetPasswordEdit()->text().isEmpty());
  }
  for (const CLogCapture::SItem& item : log.Items()) {
    EXPECT_EQ(item.m_Text.find(kRightPassword), std::string::npos) << item.m_Text;
    EXPECT_EQ(item.m_Text.find("Kest-4-0rbel"), std::string::npos) << item.m_Text;
  }
}

// The replies themselves, as they come off the wire, drive the same exchange.
TEST_F(AuthDlgTest, RepliesAsReceived) {
  CAuthDlg dlg({unit});
  ASSERT_TRUE(dlg.OnInitDialog());
  const auto deliver = [&](const std::vector<uint8_t>& reply) {
    if (reply[5] == kMsgTypeAuth) unit->GetAuthState().OnResponse(reply);
    dlg.OnReply(reply);
  };
  deliver(played.ChallengeReply());
  Type(dlg, "guess");
  dlg.OnMainButton();
  deliver(Verdict(kStatusAuthRejected));
  EXPECT_EQ(unit->GetAuthState().GetState(), kAuthFailed);
  deliver(played.ChallengeReply());
  EXPECT_EQ(Status(dlg), "Authentication rejected.  Enter the password.");
  Type(dlg, kRightPassword);
  dlg.OnMainButton();
  deliver(Verdict(kStatusAuthRejected));
  EXPECT_TRUE(unit->GetAuthState().IsAuthenticated());
  EXPECT_EQ(Status(dlg), "Authentication succeeded.");
}

TEST_F(AuthDlgTest, AnUnconfirmedAnswerIsNoSuccess) {
  CAuthDlg dlg({unit});
  RegisterOpenDialog({unit}, &dlg);
  ASSERT_TRUE(dlg.OnInitDialog());
  FromDocument(played.ChallengeReply());
  Type(dlg, kRightPassword);
  dlg.OnMainButton();
  // A notice of the unit while its state still holds the unconfirmed answer: wait for the verdict.
  DispatchApNotification(unit, kMsgTypeSniff);
  EXPECT_EQ(Status(dlg), "Trying password...");
  EXPECT_FALSE(unit->GetAuthState().IsAuthenticated());
  EXPECT_TRUE(dlg.IsDlgTimerRunning(kAuthTimerId));

  // No verdict in time: the user is told, and the dialog stays as it was for the user to close.
  std::vector<std::string> boxes;
  SetAppMessageBox([&boxes](const std::string& text, const std::string&) { boxes.push_back(text); });
  dlg.OnTimerEvent(kAuthTimerId);
  EXPECT_EQ(boxes, (std::vector<std::string>{"The device is not responding - authentication fails.\n"}));
  EXPECT_EQ(Status(dlg), "Trying password...");
  EXPECT_FALSE(dlg.IsDlgTimerRunning(kAuthTimerId));
  FromDocument(Verdict(kStatusAuthRejected));
  EXPECT_EQ(dlg.Exchange().GetStep(), kAuthStepStopped);
  dlg.OnCancel();
  EXPECT_EQ(OpenDialogCount(), 0u);
}

TEST_F(AuthDlgTest, ARefusedSessionIsShownAsAFailure) {
  CAuthDlg dlg({unit});
  RegisterOpenDialog({unit}, &dlg);
  ASSERT_TRUE(dlg.OnInitDialog());
  std::vector<uint8_t> refused = played.ChallengeReply();
  refused[6] = kStatusNoSecuritySession;
  FromDocument(refused);
  EXPECT_EQ(Status(dlg), "The device refused a secure connection: no security session.");
  EXPECT_FALSE(dlg.GetMainButton()->isEnabled());
  EXPECT_FALSE(dlg.IsDlgTimerRunning(kAuthTimerId));
  dlg.OnCancel();
}

TEST_F(AuthDlgTest, TheDefaultPasswordFirstAndAKeptTypedOneLater) {
  CLumoraDoc doc;
  doc.SetDefaultPassword("factory-default");
  {
    CAuthDlg dlg({unit});
    RegisterOpenDialog({unit}, &dlg);
    ASSERT_TRUE(dlg.OnInitDialog());
    FromDocument(played.ChallengeReply());
    EXPECT_EQ(Status(dlg), "Trying default password...");
    EXPECT_FALSE(played.LastQueryIsRight());
    FromDocument(Verdict(kStatusSecurityFailure));
    EXPECT_TRUE(dlg.Exchange().DefaultFailed());
    FromDocument(played.ChallengeReply());
    EXPECT_EQ(Status(dlg), "Please enter the password.");
    Type(dlg, kRightPassword);
    dlg.OnMainButton();
    FromDocument(Verdict(kStatusSecurityFailure));
    EXPECT_EQ(Status(dlg), "Authentication succeeded.");
    dlg.GetKeepBox()->setChecked(true);
    dlg.OnOK();
  }
  std::string kept;
  ASSERT_TRUE(doc.GetDefaultPassword(kept));
  EXPECT_EQ(kept, kRightPassword);

  // The next dialog gets in with it at once, and offers no keeping of it.
  CAuthDlg next({unit});
  RegisterOpenDialog({unit}, &next);
  ASSERT_TRUE(next.OnInitDialog());
  FromDocument(played.ChallengeReply());
  EXPECT_TRUE(played.LastQueryIsRight());
  FromDocument(Verdict(kStatusSecurityFailure));
  EXPECT_EQ(Status(next), "Authentication succeeded with default password.");
  EXPECT_FALSE(next.GetKeepBox()->isEnabled());
}

// The challenge reply to a dialog closed a moment ago comes late, while the next dialog for the unit
// waits for its own: the next dialog takes only the reply to its own request, and answers the
// challenge that the unit holds now (the one it handed out last).
TEST_F(AuthDlgTest, ALateReplyToAClosedDialogDoesNotReachTheNextOne) {
  CLumoraDoc doc;
  doc.SetDefaultPassword(kRightPassword);
  std::vector<uint8_t> late;
  {
    CAuthDlg closed({unit});
    RegisterOpenDialog({unit}, &closed);
    ASSERT_TRUE(closed.OnInitDialog());
    late = played.ChallengeReply();  // on its way while the user cancels
    closed.OnCancel();
  }
  CAuthDlg next({unit});
  RegisterOpenDialog({unit}, &next);
  ASSERT_TRUE(next.OnInitDialog());
  ASSERT_TRUE(played.LastIsChallengeRequestTo(unit));
  const std::vector<uint8_t> own = played.ChallengeReply();
  FromDocument(late);
  EXPECT_EQ(Status(next), "Establishing secure connection...");
  EXPECT_EQ(unit->GetAuthState().GetState(), kAuthNone);
  EXPECT_TRUE(LogContains(log, "Challenge reply to an earlier request - discarding."));
  FromDocument(own);
  EXPECT_EQ(Status(next), "Trying default password...");
  EXPECT_TRUE(played.LastQueryIsRight());
  FromDocument(Verdict(kStatusAuthRejected));
  EXPECT_EQ(Status(next), "Authentication succeeded with default password.");
  next.OnCancel();
}

TEST_F(AuthDlgTest, ShowPasswordAndHelp) {
  CViewsScratch scratch;
  CResCont resources;
  ASSERT_TRUE(resources.Load(WMXQV_PROGRAM_RCC));
  ASSERT_TRUE(resources.SetResourceHandle());
  CAuthDlg dlg({unit});
  RegisterOpenDialog({unit}, &dlg);
  ASSERT_TRUE(dlg.OnInitDialog());
  FromDocument(played.ChallengeReply());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QLineEdit* edit = dlg.GetPasswordEdit();
  EXPECT_EQ(edit->objectName(), "1017");
  dlg.GetShowBox()->setChecked(true);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  dlg.GetShowBox()->setChecked(false);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

  // The title bar's help button, then a click on the control: its short help.
  QToolTip::hideText();
  const QPoint inEdit = edit->mapTo(&dlg, QPoint(3, 3));
  QHelpEvent whatsThis(QEvent::WhatsThis, inEdit, dlg.mapToGlobal(inEdit));
  QApplication::sendEvent(&dlg, &whatsThis);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_NE(QToolTip::text().indexOf("shown as stars"), -1) << QToolTip::text().toStdString();
  QToolTip::hideText();
  // F1: the window's page of the help; Escape closes the help window.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  ASSERT_NE(HelpWindow(), nullptr);
  EXPECT_TRUE(HelpWindow()->isVisible());
  EXPECT_EQ(HelpWindow()->CurrentPage(), "password.html");
  QTest::keyClick(HelpWindow(), Qt::Key_Escape);
  EXPECT_FALSE(HelpWindow()->isVisible());
  dlg.OnCancel();
}

TEST_F(AuthDlgTest, TheDispatcherRunsTheDialogModallyForOneUnit) {
  CBoxRecorder boxes;
  CAccessPoint* other = units.Add({kOpAuthentication});
  CAccessPoint* unable = units.Add({kOpScanTable});
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* open = FindOpenDialog<CAuthDlg>(unit);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isModal());
    EXPECT_EQ(open->pos(), QPoint(40, 40));
    EXPECT_TRUE(played.LastIsChallengeRequestTo(unit));
    // Asked again for the same unit, the open one comes to the front; nothing new was opened.
    EXPECT_FALSE(OperationDispatcher(kOpAuthentication, {unit}, QPoint(90, 90)));
    EXPECT_EQ(OpenDialogCount(), 1u);
    EXPECT_EQ(played.m_Sent.size(), 1u);
    checked = true;
    open->OnCancel();
  });
  EXPECT_TRUE(OperationDispatcher(kOpAuthentication, {unit, other}, QPoint(40, 40)));
  EXPECT_TRUE(checked);
  EXPECT_EQ(OpenDialogCount(), 0u);

  // A unit without authentication gets no dialog and no request.
  played.m_Sent.clear();
  EXPECT_FALSE(OperationDispatcher(kOpAuthentication, {unable}, QPoint(40, 40)));
  EXPECT_FALSE(OperationDispatcher(kOpAuthentication, {}, QPoint(40, 40)));
  EXPECT_TRUE(played.m_Sent.empty());
  EXPECT_EQ(OpenDialogCount(), 0u);
}

}  // namespace
