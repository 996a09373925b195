// The password dialog that authenticates the PC to one unit: it runs the unit's challenge-response
// exchange (CAuthExchange), trying the document's default password first and then what the user
// types. The password is only ever in the masked edit and, for the moment of an answer, in memory
// that is wiped after use; it is never logged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/AuthExchange.h"
#include "model/AuthExchangeHost.h"
#include "protocol/Requests.h"
#include "views/BaseDlg.h"

class CAuthState;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Sends a request to a unit; false when it could not be sent. The program's own sends through the
// network manager; tests take the bytes instead.
using AuthSendFn = std::function<bool(CAccessPoint& unit, std::span<const uint8_t> bytes)>;
// Null restores the program's own.
void SetAuthSender(AuthSendFn fn);

class CAuthDlg : public CBaseDlg, public IAuthExchangeHost {
  Q_OBJECT
 public:
  // Control ids.
  static constexpr int kIdPassword = 1017;
  static constexpr int kIdShowPassword = 1012;
  static constexpr int kIdKeepPassword = 1122;
  static constexpr int kIdMainButton = 1123;
  static constexpr int kIdStatus = 1124;
  static constexpr int kIdCancel = 2;

  // Serves the first unit of the list.
  explicit CAuthDlg(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  ~CAuthDlg() override;

  // Sets the edit's masking and starts the exchange.
  bool OnInitDialog() override;
  // Asks the unit for a new challenge (step 1).
  void StartAuthentication();
  // Authentication (9) and authenticated-control (10) replies.
  bool IsForDataType(uint8_t kind) const override;
  // The document has applied a reply of the unit to its authentication state: the state decides.
  void OnNotify(CAccessPoint* unit) override;
  // A reply of the unit as received, after the document has applied it to the unit's state.
  void OnReply(std::span<const uint8_t> reply);
  // The exchange sends its own requests.
  void RequestUnit(size_t index) override {}
  void OnTimerEvent(int timerId) override;
  // Keeps the typed password as the default when asked to, then closes.
  void OnOK() override;
  void OnCancel() override;

  // The main button: tries the typed password in steps 3 and 6, else closes as OK.
  void OnMainButton();
  void OnShowPassword(bool shown);

  const CAuthExchange& Exchange() const { return m_Exchange; }
  QLineEdit* GetPasswordEdit() const { return m_pPassword; }
  QLabel* GetStatusLabel() const { return m_pStatus; }
  QPushButton* GetMainButton() const { return m_pMainButton; }
  QCheckBox* GetShowBox() const { return m_pShow; }
  QCheckBox* GetKeepBox() const { return m_pKeep; }

  // ---- IAuthExchangeHost ----
  bool GetDefaultPassword(std::string& out) override;
  void SetDefaultPassword(const std::string& password) override;
  void SendAuthRequest() override;
  void SendStatusQuery() override;
  void StartTimer(uint32_t ms) override;
  void StopTimer() override;
  void ShowMessage(const char* text) override;
  void OnViewChanged() override;

 protected:
  void OnDestroy() override;

 private:
  // The typed password, for one use; the caller wipes it.
  std::string TakeTyped() const;
  void ClearPassword();
  void Send(std::span<const uint8_t> bytes);

  CAuthState& m_State;
  CAuthExchange m_Exchange;
  // The handle of the last challenge request: only the reply that echoes it answers the request.
  uint32_t m_AskedHandle = 0;
  QLineEdit* m_pPassword = nullptr;
  QLabel* m_pStatus = nullptr;
  QPushButton* m_pMainButton = nullptr;
  QPushButton* m_pCancel = nullptr;
  QCheckBox* m_pShow = nullptr;
  QCheckBox* m_pKeep = nullptr;
};
