// The authentication dialog: the window around one unit's challenge-response exchange.
#include "views/AuthDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <string.h>  // explicit_bzero

#include "Common/Logging/Logging.h"
#include "Common/System/Md5.h"
#include "model/AccessPoint.h"
#include "model/AuthState.h"
#include "model/LumoraDoc.h"
#include "model/UnitSender.h"
#include "network/Network.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/WireBytes.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"

namespace {

constexpr const char* kMaskStyle = "lineedit-password-character: 42;";  // '*' for every character
constexpr int kMinimumWidth = 360;

AuthSendFn& Sender() {
  static AuthSendFn sender;
  return sender;
}

bool SendThroughNetwork(CAccessPoint& unit, std::span<const uint8_t> bytes) {
  const IUiHost* host = UiHost();
  CNetwork* manager = host != nullptr ? host->NetworkManager() : nullptr;
  return manager != nullptr && CUnitSender(*manager).SendToUnit(unit, bytes);
}

void Md5Digest(const uint8_t* data, size_t length, uint8_t digest[16]) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, data, length);
  MD5Final(digest, &context);
}

void Wipe(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace

void SetAuthSender(AuthSendFn fn) { Sender() = std::move(fn); }

CAuthDlg::CAuthDlg(const std::vector<CAccessPoint*>& units, QWidget* parent)
    : CBaseDlg(units, parent), m_State(m_pFirstUnit->GetAuthState()), m_Exchange(m_State, *this) {
  m_pDlgInfo = DlgInfoTable[kOpAuthentication];
  setWindowTitle(QString::fromStdString("Authentication for " + GetFirstUnitDisplayName()));
  setMinimumWidth(kMinimumWidth);

  m_pStatus = new QLabel(this);
  m_pStatus->setTextFormat(Qt::PlainText);  // never read as markup
  m_pStatus->setWordWrap(true);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pShow = new QCheckBox("Show password", this);
  m_pKeep = new QCheckBox("Use this password as the default for this session", this);
  m_pMainButton = new QPushButton(this);
  m_pMainButton->setDefault(true);
  m_pCancel = new QPushButton("Cancel", this);
  SetCtrlId(m_pPassword, kIdPassword);
  SetCtrlId(m_pStatus, kIdStatus);
  SetCtrlId(m_pMainButton, kIdMainButton);
  SetCtrlId(m_pShow, kIdShowPassword);
  SetCtrlId(m_pKeep, kIdKeepPassword);
  SetCtrlId(m_pCancel, kIdCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pStatus);
  layout->addWidget(new QLabel("Password:", this));
  layout->addWidget(m_pPassword);
  layout->addWidget(m_pShow);
  layout->addWidget(m_pKeep);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(m_pMainButton);
  buttons->addWidget(m_pCancel);
  layout->addLayout(buttons);

  connect(m_pMainButton, &QPushButton::clicked, this, &CAuthDlg::OnMainButton);
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_pShow, &QCheckBox::toggled, this, &CAuthDlg::OnShowPassword);
  OnViewChanged();
}

CAuthDlg::~CAuthDlg() {
  WindowGone();
}

bool CAuthDlg::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog()) return false;
  m_pPassword->setStyleSheet(kMaskStyle);
  m_pPassword->setEchoMode(QLineEdit::Password);
  StartAuthentication();
  return true;
}

void CAuthDlg::StartAuthentication() { m_Exchange.StartAuthentication(); }

bool CAuthDlg::IsForDataType(uint8_t kind) const { return CAuthExchange::IsForDataType(kind); }

void CAuthDlg::OnNotify(CAccessPoint* unit) {
  if (unit != m_pFirstUnit) return;
  // A notification carries no reply, only that the unit's state has taken one; the state is read
  // as the reply the exchange expects in its step.
  const uint16_t state = m_State.GetState();
  uint8_t type = 0;
  uint16_t status = kStatusSuccess;
  switch (m_Exchange.GetStep()) {
    case kAuthStepConnecting:
      // Only the reply to this dialog's own challenge request answers it: not an earlier request's
      // (a dialog closed a moment ago), nor a verdict on an earlier answer.
      if (!m_State.HasReplyTo(m_AskedHandle)) return;
      if (state == kAuthFailed) {
        status = m_State.GetStatus();
      } else if (state != kAuthChallenged) {
        return;
      }
      type = kMsgTypeAuth;
      break;
    case kAuthStepDefault:
    case kAuthStepTrying:
      // An answer is only taken as good once the unit's reply has confirmed it; one that is still
      // unconfirmed waits for the unit's verdict (or the time-out), never counting as success.
      if (state == kAuthFailed) {
        status = m_State.GetStatus();
      } else if (state != kAuthAuthenticated) {
        return;
      }
      type = kMsgTypeSniff;
      break;
    default:
      return;
  }
  uint8_t reply[kDeviceMsgHeaderSize] = {};
  wire::Put32(reply, offsetof(DeviceMsgHeader, magic), kDeviceMsgMagic);
  reply[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassReply;
  reply[offsetof(DeviceMsgHeader, type)] = type;
  wire::Put16(reply, offsetof(DeviceMsgHeader, status), status);
  wire::Put32(reply, offsetof(DeviceMsgHeader, handle), m_AskedHandle);
  OnReply(reply);
}

void CAuthDlg::OnReply(std::span<const uint8_t> reply) {
  // A challenge reply as received answers this dialog only when it echoes its last request.
  if (reply.size() >= kDeviceMsgHeaderSize && reply[offsetof(DeviceMsgHeader, type)] == kMsgTypeAuth &&
      wire::Get32(reply.data(), offsetof(DeviceMsgHeader, handle)) != m_AskedHandle) {
    return;
  }
  m_Exchange.OnResponse(reply);
}

void CAuthDlg::OnTimerEvent(int timerId) {
  if (timerId != kAuthTimerId) {
    CBaseDlg::OnTimerEvent(timerId);
    return;
  }
  KillDlgTimer(kAuthTimerId);
  m_Exchange.OnTimeout();
}

void CAuthDlg::OnMainButton() {
  std::string typed = TakeTyped();
  const bool close = m_Exchange.OnMainButton(typed);
  Wipe(typed);
  if (close) OnOK();
}

void CAuthDlg::OnShowPassword(bool shown) {
  m_pPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  m_pPassword->update();
}

void CAuthDlg::OnOK() {
  std::string typed = TakeTyped();
  m_Exchange.OnOk(m_pKeep->isChecked(), typed);
  Wipe(typed);
  ClearPassword();
  CBaseDlg::OnOK();
}

void CAuthDlg::OnCancel() {
  ClearPassword();
  CBaseDlg::OnCancel();
}

void CAuthDlg::OnDestroy() {
  KillDlgTimer(kAuthTimerId);
  ClearPassword();
  CBaseDlg::OnDestroy();
}

std::string CAuthDlg::TakeTyped() const {
  QByteArray bytes = m_pPassword->text().toLocal8Bit();
  std::string typed(bytes.constData(), static_cast<size_t>(bytes.size()));
  bytes.fill('\0');
  return typed;
}

void CAuthDlg::ClearPassword() {
  if (m_pPassword != nullptr) m_pPassword->clear();
}

bool CAuthDlg::GetDefaultPassword(std::string& out) {
  const CLumoraDoc* doc = GetDocument();
  return doc != nullptr && doc->GetDefaultPassword(out);
}

void CAuthDlg::SetDefaultPassword(const std::string& password) {
  if (CLumoraDoc* doc = GetDocument()) doc->SetDefaultPassword(password);
}

void CAuthDlg::Send(std::span<const uint8_t> bytes) {
  const AuthSendFn& sender = Sender();
  const bool sent = sender ? sender(*m_pFirstUnit, bytes) : SendThroughNetwork(*m_pFirstUnit, bytes);
  // The exchange's time-out tells the user; the log says why.
  if (!sent) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaGui), "Authentication request to %s could not be sent.\n",
               m_pFirstUnit->GetDisplayName().c_str());
  }
}

void CAuthDlg::SendAuthRequest() {
  // A handle of this request's own, which the unit echoes: its reply is told apart from the late
  // replies to earlier requests of this unit.
  m_AskedHandle = m_pFirstUnit->NewRequestHandle();
  m_State.OnChallengeRequest(m_AskedHandle);
  const std::vector<uint8_t> request = BuildSendAuthRequest(m_AskedHandle);
  Send(request);
}

void CAuthDlg::SendStatusQuery() {
  // The unit's sniffer buffer carries the status query, so the sniffing tool and this dialog
  // never sign two copies of it.
  std::vector<uint8_t> request =
      m_pFirstUnit->GetSniffState().BuildRequest(m_pFirstUnit->GetHandle(), m_State, kSniffStatus, Md5Digest);
  Send(request);
  explicit_bzero(request.data(), request.size());
}

void CAuthDlg::StartTimer(uint32_t ms) { StartDlgTimer(kAuthTimerId, static_cast<int>(ms)); }

void CAuthDlg::StopTimer() { KillDlgTimer(kAuthTimerId); }

void CAuthDlg::ShowMessage(const char* text) { AppMessageBox(text, kProgramTitle); }

void CAuthDlg::OnViewChanged() {
  const AuthStepView& view = m_Exchange.GetView();
  m_pStatus->setText(QString::fromStdString(view.status));
  m_pMainButton->setText(QString::fromStdString(view.button));
  m_pMainButton->setEnabled(view.buttonEnabled);
  m_pPassword->setEnabled(view.passwordEnabled);
  m_pShow->setEnabled(view.passwordEnabled);
  m_pKeep->setEnabled(view.keepEnabled);
  if (view.passwordEnabled) m_pPassword->setFocus();
}
