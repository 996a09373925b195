// The frame's host of the windows: each answer from the frame or the application object, with the
// same defaults as when either is missing.
#include "app/FrameUiHost.h"

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "ui/AppOptions.h"
#include "ui/ClientMode.h"
#include "ui/UiHost.h"

namespace {

class CFrameUiHost final : public IUiHost {
 public:
  QWidget* MainWindow() const override { return CMainFrame::Instance(); }

  void QueueMessage(const std::string& text) override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->QueueMessage(text);
  }

  void QueueGroupedMessage(const std::string& text, int group) override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->QueueMessage(text, group);
  }

  bool GetAutoSize() const override {
    const CMainFrame* frame = CMainFrame::Instance();
    return frame != nullptr && frame->GetAutoSize();
  }

  bool IsDeviceShown(const CAccessPoint* unit) const override {
    const CMainFrame* frame = CMainFrame::Instance();
    return frame != nullptr && frame->IsDeviceShown(unit);
  }

  bool GetFilterUtilities() const override {
    const CMainFrame* frame = CMainFrame::Instance();
    return frame != nullptr && frame->GetFilterUtilities();
  }

  bool DispatchOperation(int kind, std::vector<CAccessPoint*> units, QPoint point) override {
    return OperationDispatcher(kind, std::move(units), point);
  }

  void OpenProductionDevice(CAccessPoint* unit) override {
    const auto& open = ToolRegistry().FrameCommands().m_ProductionDevice;
    if (open) open(CMainFrame::Instance(), unit);
  }

  const CAppOptions& Options() const override {
    static const CAppOptions defaults;
    CApp* app = CApp::Instance();
    return app != nullptr ? app->Options() : defaults;
  }

  int ClientMode() const override {
    const CApp* app = CApp::Instance();
    return app != nullptr ? app->ClientMode() : kClientModeVardent;
  }

  const CImages* Images(int n) const override {
    const CApp* app = CApp::Instance();
    return app != nullptr ? app->Images(n) : nullptr;
  }

  CNetwork* NetworkManager() const override {
    const CApp* app = CApp::Instance();
    IAppNetwork* network = app != nullptr ? app->Network() : nullptr;
    return network != nullptr ? network->Manager() : nullptr;
  }

  bool HasAppInfo() const override { return CApp::Instance() != nullptr; }

  std::string VersionText() const override {
    const CApp* app = CApp::Instance();
    return app != nullptr ? app->GetVersionText() : std::string();
  }

  void WriteAppInfo(ITreeOut& out) const override {
    if (const CApp* app = CApp::Instance()) app->WriteAppInfo(out);
  }
};

}  // namespace

IUiHost& FrameUiHost() {
  static CFrameUiHost host;
  return host;
}
