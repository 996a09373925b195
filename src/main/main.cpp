// Program entry: the tools register with the application, then the Qt application and the
// application object, which runs everything else.
#include <QApplication>

#include "app/App.h"
#include "app/ToolRegistry.h"
#include "main/RegisterTools.h"

int main(int argc, char* argv[]) {
  QApplication qapp(argc, argv);
  RegisterTools(ToolRegistry());
  CApp app;
  return app.Run();
}
