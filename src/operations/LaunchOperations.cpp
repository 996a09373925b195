/*
 * Registers the web page, telnet and firmware operations with the tool registry. Each handler
 * passes the chosen units on, ignores the point and turns the operation's number into the
 * registry's yes or no. The firmware operation reaches the program through a host object that
 * looks up the main frame and the network at each call, so its dialog and information requests do
 * nothing while those are absent.
 */
#include "operations/LaunchOperations.h"

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "operations/FirmwareOperation.h"
#include "operations/UnitLaunch.h"
#include "ui/OperationKinds.h"

namespace {

// The firmware operation in the running program: the main frame owns the dialogs and shows the
// transfer's status window; the network asks the unit for fresh information.
class CAppFirmwareHost : public IFirmwareOpHost {
 public:
  QWidget* MainWindow() override { return CMainFrame::Instance(); }
  void OpenStatusDialog(CAccessPoint&) override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->CreateStatusDialog();
  }
  void CloseStatusDialog() override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->CloseStatusDialog();
  }
  void RequestInfo(CAccessPoint& unit) override {
    CApp* app = CApp::Instance();
    if (IAppNetwork* network = app != nullptr ? app->Network() : nullptr) network->RequestInfo(unit);
  }
};

}  // namespace

void RegisterLaunchOperations(CToolRegistry& registry) {
  registry.AddOperation(kOpWebPage, EToolScope::kAllUnits, [](const std::vector<CAccessPoint*>& units, QPoint) {
    return OpenUnitWebPage(units, CMainFrame::Instance()) > 0;
  });
  registry.AddOperation(kOpTelnet, EToolScope::kAllUnits, [](const std::vector<CAccessPoint*>& units, QPoint) {
    return LaunchTelnet(units, CMainFrame::Instance()) > 0;
  });
  registry.AddOperation(kOpFirmwareUpdate, EToolScope::kAllUnits,
                        [](const std::vector<CAccessPoint*>& units, QPoint) {
                          // Lives only until FirmwareUpdateOperation returns, so nothing may keep
                          // a reference to it; it holds no state, so each run can have its own.
                          CAppFirmwareHost host;
                          return FirmwareUpdateOperation(units, host) != 0;
                        });
}
