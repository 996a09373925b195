// The real boxes behind the message-box calls, offscreen: the icon and the default button each call
// asks for reach the Qt box, and Enter answers the question with its default button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "ui/AppMessageBox.h"

namespace {

// What the box showed, read when it opened, before Enter answered it.
struct SSeenBox {
  bool shown = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  QString caption;
  QString text;
};

// Runs `call`, which opens a modal box, and presses Enter on the box once it is up. A box that Enter
// does not close is rejected a little later, so a missing default button fails the test instead of
// hanging it.
SSeenBox AnswerWithEnter(const std::function<void()>& call) {
  SSeenBox seen;
  QTimer poll;
  poll.setInterval(10);
  int ticksSinceEnter = -1;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    if (ticksSinceEnter < 0) {
      seen.shown = true;
      seen.icon = box->icon();
      seen.defaultButton = box->standardButton(box->defaultButton());
      seen.caption = box->windowTitle();
      seen.text = box->text();
      ticksSinceEnter = 0;
      QTest::keyClick(box, Qt::Key_Return);
    } else if (++ticksSinceEnter > 50) {
      box->reject();
    }
  });
  poll.start();
  call();
  return seen;
}

TEST(AppMessageBoxTest, TheMessageBoxShowsTheIconItIsGiven) {
  SetAppMessageBox(nullptr);
  const struct {
    std::function<void()> call;
    QMessageBox::Icon icon;
  } cases[] = {
      {[] { AppMessageBox("plain", "Caption"); }, QMessageBox::NoIcon},
      {[] { AppMessageBox("stop", "Error", EBoxIcon::kError); }, QMessageBox::Critical},
      {[] { AppMessageBox("careful", "Warning", EBoxIcon::kWarning); }, QMessageBox::Warning},
      {[] { AppMessageBox("done", "Success", EBoxIcon::kInformation); }, QMessageBox::Information},
  };
  for (const auto& c : cases) {
    const SSeenBox seen = AnswerWithEnter(c.call);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, c.icon) << seen.text.toStdString();
  }
}

TEST(AppMessageBoxTest, QuestionsShowTheirIconAndEnterTakesTheDefaultButton) {
  SetAppAskYesNo(nullptr);
  SetAppAskOkCancel(nullptr);
  bool answer = false;
  const struct {
    const char* name;
    std::function<void()> call;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
    bool answer;
  } cases[] = {
      {"yes/no as it always was", [&] { answer = AppAskYesNo("Go on?", "Warning"); }, QMessageBox::Question,
       QMessageBox::Yes, true},
      {"yes/no, No by default",
       [&] { answer = AppAskYesNo("Go on?", "Warning", EBoxIcon::kWarning, EBoxDefault::kSecond); },
       QMessageBox::Warning, QMessageBox::No, false},
      {"ok/cancel as it always was", [&] { answer = AppAskOkCancel("Go on?", "Warning"); }, QMessageBox::Question,
       QMessageBox::Ok, true},
      {"ok/cancel, Cancel by default",
       [&] {
         answer = AppAskOkCancel("The file selected already exists, overwrite?", "File Exists Warning",
                                 EBoxIcon::kWarning, EBoxDefault::kSecond);
       },
       QMessageBox::Warning, QMessageBox::Cancel, false},
      {"ok/cancel with an error icon, OK by default",
       [&] { answer = AppAskOkCancel("Retry?", "Error", EBoxIcon::kError, EBoxDefault::kFirst); },
       QMessageBox::Critical, QMessageBox::Ok, true},
  };
  for (const auto& c : cases) {
    answer = !c.answer;
    const SSeenBox seen = AnswerWithEnter(c.call);
    ASSERT_TRUE(seen.shown) << c.name;
    EXPECT_EQ(seen.icon, c.icon) << c.name;
    EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
}

TEST(AppMessageBoxTest, HooksSeeTheLookAndTextOnlyHooksStillWork) {
  std::string seenText;
  EBoxIcon seenIcon = EBoxIcon::kNone;
  EBoxDefault seenDefault = EBoxDefault::kFirst;
  SetAppMessageBox([&](const std::string& text, const std::string&, EBoxIcon icon) {
    seenText = text;
    seenIcon = icon;
  });
  AppMessageBox("stop", "Error", EBoxIcon::kError);
  EXPECT_EQ(seenText, "stop");
  EXPECT_EQ(seenIcon, EBoxIcon::kError);

  SetAppAskOkCancel([&](const std::string&, const std::string&, EBoxIcon icon, EBoxDefault defaultButton) {
    seenIcon = icon;
    seenDefault = defaultButton;
    return true;
  });
  EXPECT_TRUE(AppAskOkCancel("Overwrite?", "Caption", EBoxIcon::kWarning, EBoxDefault::kSecond));
  EXPECT_EQ(seenIcon, EBoxIcon::kWarning);
  EXPECT_EQ(seenDefault, EBoxDefault::kSecond);
  EXPECT_TRUE(AppAskOkCancel("Go on?", "Caption"));
  EXPECT_EQ(seenIcon, EBoxIcon::kQuestion);
  EXPECT_EQ(seenDefault, EBoxDefault::kFirst);

  // A hook that takes only the texts still gets every box.
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    seenText = text;
    return false;
  });
  EXPECT_FALSE(AppAskYesNo("Sure?", "Caption", EBoxIcon::kWarning, EBoxDefault::kSecond));
  EXPECT_EQ(seenText, "Sure?");

  SetAppMessageBox(nullptr);
  SetAppAskYesNo(nullptr);
  SetAppAskOkCancel(nullptr);
}

}  // namespace
