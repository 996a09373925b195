// The operation dispatcher, which says the tools are not built yet.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "ui/OperationKinds.h"

TEST(OperationDispatcher, EveryToolSaysItIsNotBuiltYet) {
  CMainFrame frame(nullptr, nullptr, nullptr);
  std::vector<std::string> shown;
  frame.MessagePump().SetShowFunction([&](const std::string& text) { shown.push_back(text); });
  EXPECT_FALSE(OperationDispatcher(kOpClientTable, {}, QPoint(10, 10)));
  EXPECT_FALSE(OperationDispatcher(kOpDeviceManagement, {}, QPoint()));  // the hidden opening at start-up
  EXPECT_FALSE(OperationDispatcher(kOpNone18, {}, QPoint()));
  EXPECT_FALSE(OperationDispatcher(99, {}, QPoint()));
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(shown, std::vector<std::string>{"The client table tool is not built yet."});
}
