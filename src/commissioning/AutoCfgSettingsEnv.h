// The commissioning engine's view of the running program, through the settings dialog that hosts it
// and the document: the dialog's timers and boxes, the unit list, the units' adapters and the
// transfers behind the window.
#pragma once

#include "commissioning/AutoCfgSettings.h"

class CAutoCfgSettings::CEnv : public ICommissionEnv {
 public:
  explicit CEnv(CAutoCfgSettings& dlg) : m_dlg(dlg) {}
  std::tm Now() override;
  void After(uint32_t ms, std::function<void()> run) override;
  void ShowError(const std::string& text) override;
  void ReportError(int number) override;
  int IndexOfUnit(const CAccessPoint* unit) override;
  CAccessPoint* UnitAt(int index) override;
  int64_t AdapterAddressCount(CAccessPoint& unit) override;
  std::vector<std::pair<CIpAddr, CIpAddr>> OpenAdapters() override;
  CTempHostCounter* TempHosts() override;
  void AskInfoAt(CAccessPoint& unit, const CIpAddr& address) override;
  void SendControlByte(CAccessPoint& unit, uint8_t control) override;
  void SendCommissionControl(CAccessPoint& unit, int code) override;
  int ChkFWFileVer(std::string& error, const std::string& path, std::string& version) override;
  int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) override;
  // The transfers run on the transfer engine's threads; their status lines (0x405) come back to the
  // dialog while it lives, their results to the engine while the program runs (a retired engine
  // waits for them).
  TransferControlPtr NewControl() override;
  void StartTransfer(const ConfigTransferRequest& request, const TransferControlPtr& control,
                     TransferDone done) override;
  void StartUpload(CAccessPoint& unit, const std::string& path, const std::string& password,
                   const UnitClaimPtr& claim, const TransferControlPtr& control, TransferDone done) override;
  void WhenUnitFree(const CMacAddr& mac, std::function<void()> run) override;
  std::unique_ptr<IIpAssigner> CreateAssigner(CAccessPoint& unit) override;
  std::optional<AutoCfgCsvRow> FindPlanRow(const CMacAddr& mac) override;
  void StartTimer(int id, uint32_t ms) override;
  void KillTimer(int id) override;
  void TellActiveState() override;

 private:
  CAutoCfgSettings& m_dlg;
};
