// The commissioning engine's view of the running program, through the settings dialog and the
// document.
#include "commissioning/AutoCfgSettingsEnv.h"

#include <QCoreApplication>
#include <QTimer>

#include <ctime>
#include <unistd.h>

#include "Common/System/Subnet.h"
#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "commissioning/CommissionTransfer.h"
#include "imaging/ImageChecks.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/HostIntf.h"
#include "model/IpAssignerIntf.h"
#include "model/LumoraDoc.h"
#include "network/IpInterface.h"
#include "network/Network.h"
#include "operations/TransferEngine.h"
#include "platform/LocalTime.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReport.h"

// Answers the commissioning engine's requests by passing them on to the settings dialog, its
// document, the network manager or the transfer functions. It keeps no state but the reference to
// the dialog, so the document is looked up afresh on each call, and the lookups give null, -1 or
// an empty optional while there is none. Two lifetimes meet here: delayed calls and timers belong
// to the dialog, while transfer results are delivered through the application object and so can
// arrive after the dialog has gone.
std::tm CAutoCfgSettings::CEnv::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  platform::LocalTimeOf(now, local);
  return local;
}

// The dialog is the timer's context object, so a call still pending when the dialog is destroyed
// is dropped. The delay passes through int and must not exceed 2147483647 ms.
void CAutoCfgSettings::CEnv::After(uint32_t ms, std::function<void()> run) {
  QTimer::singleShot(static_cast<int>(ms), &m_dlg, std::move(run));
}

void CAutoCfgSettings::CEnv::ShowError(const std::string& text) { AppMessageBox(text, "Error", EBoxIcon::kError); }

void CAutoCfgSettings::CEnv::ReportError(int number) {
  ReportAppError(ErrorReport{number, nullptr, 0, &m_dlg});
}

int CAutoCfgSettings::CEnv::IndexOfUnit(const CAccessPoint* unit) {
  return m_dlg.m_doc != nullptr ? m_dlg.m_doc->IndexOfAccessPoint(unit) : -1;
}

// Turns the -1 that IndexOfUnit gives for "no document" back into null. With 3 units, 0 to 2 give
// a unit and 3 gives null.
CAccessPoint* CAutoCfgSettings::CEnv::UnitAt(int index) {
  if (m_dlg.m_doc == nullptr || index < 0) return nullptr;
  return static_cast<size_t>(index) < m_dlg.m_doc->GetAccessPointCount()
             ? m_dlg.m_doc->GetAccessPoint(static_cast<size_t>(index))
             : nullptr;
}

int64_t CAutoCfgSettings::CEnv::AdapterAddressCount(CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (adapter == nullptr || !adapter->IsOpen()) return 0;
  if (adapter->GetMask() == CIpAddr(0xFFFFFFFFu) || adapter->GetMask() == CIpAddr()) return -1;
  return CSubnet(adapter->GetIp(), adapter->GetMask()).GetAddressCount();
}

// The pairs are address first, mask second. An empty list can also mean that the application or
// its network is not there yet.
std::vector<std::pair<CIpAddr, CIpAddr>> CAutoCfgSettings::CEnv::OpenAdapters() {
  std::vector<std::pair<CIpAddr, CIpAddr>> open;
  CApp* app = CApp::Instance();
  if (app == nullptr || app->Network() == nullptr || app->Network()->Manager() == nullptr) return open;
  for (const std::shared_ptr<CIpInterface>& adapter : app->Network()->Manager()->GetAdapters()) {
    if (adapter && adapter->IsOpen()) open.emplace_back(adapter->GetIp(), adapter->GetMask());
  }
  return open;
}

CTempHostCounter* CAutoCfgSettings::CEnv::TempHosts() {
  return m_dlg.m_doc != nullptr ? &m_dlg.m_doc->TempHosts() : nullptr;
}

void CAutoCfgSettings::CEnv::AskInfoAt(CAccessPoint& unit, const CIpAddr& address) { AskUnitInfoAt(unit, address); }

void CAutoCfgSettings::CEnv::SendControlByte(CAccessPoint& unit, uint8_t control) { unit.SendControlByte(control); }

void CAutoCfgSettings::CEnv::SendCommissionControl(CAccessPoint& unit, int code) {
  unit.SendCommissionControl(code);
}

int CAutoCfgSettings::CEnv::ChkFWFileVer(std::string& error, const std::string& path, std::string& version) {
  // The free function needs somewhere to put the platform; the engine is given only the version.
  uint32_t platform = 0;
  return ::ChkFWFileVer(error, path, version, platform);
}

int CAutoCfgSettings::CEnv::ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) {
  // The leading :: is essential: without it the name finds this member, which takes the same
  // arguments, and the call recurses without end.
  return ::ChkConfigFileVer(error, path, version);
}

TransferControlPtr CAutoCfgSettings::CEnv::NewControl() { return NewTransferControl(&m_dlg); }

void CAutoCfgSettings::CEnv::StartTransfer(const ConfigTransferRequest& request, const TransferControlPtr& control,
                                           TransferDone done) {
  // The request arrives const, so a copy is made to carry the dialog as owner.
  ConfigTransferRequest owned = request;
  owned.m_Owner = &m_dlg;
  // The result comes back while the program runs: the engine outlives the dialog until it is in.
  RunCommissionTransfer(QCoreApplication::instance(), owned, control, std::move(done));
}

void CAutoCfgSettings::CEnv::StartUpload(CAccessPoint& unit, const std::string& path, const std::string& password,
                                         const UnitClaimPtr& claim, const TransferControlPtr& control,
                                         TransferDone done) {
  RunCommissionUpload(QCoreApplication::instance(), unit, path, password, claim, control, std::move(done));
}

// Hands over the dialog as context, where the two transfer starters hand over the application
// object.
void CAutoCfgSettings::CEnv::WhenUnitFree(const CMacAddr& mac, std::function<void()> run) {
  ::WhenUnitFree(mac, &m_dlg, std::move(run));
}

std::unique_ptr<IIpAssigner> CAutoCfgSettings::CEnv::CreateAssigner(CAccessPoint& unit) {
  return m_dlg.m_doc != nullptr ? m_dlg.m_doc->GetDocHost().CreateIpAssigner(unit) : nullptr;
}

std::optional<AutoCfgCsvRow> CAutoCfgSettings::CEnv::FindPlanRow(const CMacAddr& mac) {
  return m_dlg.m_doc != nullptr ? m_dlg.m_doc->GetConfigPlan().FindByMac(mac) : std::nullopt;
}

void CAutoCfgSettings::CEnv::StartTimer(int id, uint32_t ms) { m_dlg.StartDlgTimer(id, static_cast<int>(ms)); }

void CAutoCfgSettings::CEnv::KillTimer(int id) { m_dlg.KillDlgTimer(id); }

// Reads m_active at the moment of the call, so the flag has to be set before this is called.
// Without a main frame nothing happens.
void CAutoCfgSettings::CEnv::TellActiveState() {
  if (CMainFrame* frame = CMainFrame::Instance()) frame->SetAutoCommissionIndicator(m_dlg.m_active);
}
