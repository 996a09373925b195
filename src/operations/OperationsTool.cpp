// The transfer engine's host in the running program.
#include "operations/OperationsTool.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/ToolRegistry.h"
#include "network/Network.h"
#include "operations/LaunchOperations.h"
#include "operations/TransferHost.h"

namespace {

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

class CAppTransferHost : public ITransferHost {
 public:
  platform::CInetSession* SharedSession() override {
    CApp* app = CApp::Instance();
    IAppNetwork* network = app != nullptr ? app->Network() : nullptr;
    CNetwork* manager = network != nullptr ? network->Manager() : nullptr;
    return manager != nullptr ? manager->InetSession() : nullptr;
  }
  void BeginWaitCursor() override {
    if (OnUiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
  }
  void EndWaitCursor() override {
    if (OnUiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      QApplication::restoreOverrideCursor();
    }
  }
};

CAppTransferHost g_appHost;

}  // namespace

void RegisterOperationsTool(CToolRegistry& registry) {
  // The transfers open no window of their own: the tools that call them do.
  SetTransferHost(&g_appHost);
  RegisterLaunchOperations(registry);
}
