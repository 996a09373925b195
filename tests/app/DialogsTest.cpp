// The about box and the status window.
#include <gtest/gtest.h>

#include <QLabel>

#include "AppTestSupport.h"
#include "app/AboutDlg.h"
#include "app/App.h"
#include "app/StatusDlg.h"
#include "ui/ResCont.h"

TEST(AboutDlg, TitleFontAndProgramTexts) {
  CResCont res;
  ASSERT_TRUE(res.Load(ProgramRcc()));
  ASSERT_TRUE(res.SetResourceHandle());
  CAboutDlg about;
  EXPECT_TRUE(about.OnInitDialog());
  const QFont font = about.Title()->font();
  // QFont gives back the family asked for, not the one matched, so this holds even where Courier
  // New is not installed.
  EXPECT_EQ(font.family(), "Courier New");
  EXPECT_EQ(font.pixelSize(), 20);
  EXPECT_EQ(font.weight(), QFont::DemiBold);
  EXPECT_TRUE(font.underline());
  EXPECT_FALSE(font.italic());
  EXPECT_EQ(about.Title()->text(), "Wavimorph QV Zurazuz");
}

TEST(StatusDlg, ShowsItsTextAndClosesOnCancel) {
  QWidget frame;
  CStatusDlg status(&frame);
  // The frame is never shown, so this needs a status window that is a top-level window and shows
  // itself while being constructed.
  EXPECT_TRUE(status.isVisible());
  status.SetStatusText("Connecting to server...");
  EXPECT_EQ(status.findChild<QLabel*>("1065")->text(), "Connecting to server...");
  status.OnCancel();
  EXPECT_FALSE(status.isVisible());
  // Closing must not clear the text: it is still read from the dialog after the cancel.
  EXPECT_EQ(status.GetStatusText(), "Connecting to server...");
}
