// The acceptance test's driver: the program started with every tool in the lab, commands chosen
// as a user chooses them (a menu entry made current and Return, a button clicked), and the windows
// they bring looked at (their texts, the help page F1 opens) and closed.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "AcceptanceLab.h"
#include "app/AppNetwork.h"
#include "app/ToolRegistry.h"
#include "main/RegisterTools.h"
#include "model/AccessPoint.h"
#include "operations/UnitLaunch.h"
#include "topology/Node.h"
#include "ui/HelpWindow.h"
#include "views/AuthDlg.h"
#include "views/TopView.h"

namespace {

// Every text a window shows: its title, labels, fields, buttons, lists and trees.
std::string WindowTexts(QWidget* window) {
  std::string all = window->windowTitle().toStdString() + "\n";
  // The search takes in nested children and does not ask whether they are visible, so the text of
  // a hidden page or field is collected as well.
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (auto* label = qobject_cast<QLabel*>(child)) all += label->text().toStdString() + "\n";
    if (auto* edit = qobject_cast<QLineEdit*>(child)) all += edit->text().toStdString() + "\n";
    if (auto* button = qobject_cast<QAbstractButton*>(child)) all += button->text().toStdString() + "\n";
    if (auto* text = qobject_cast<QTextEdit*>(child)) all += text->toPlainText().toStdString() + "\n";
    if (auto* plain = qobject_cast<QPlainTextEdit*>(child)) all += plain->toPlainText().toStdString() + "\n";
    if (auto* combo = qobject_cast<QComboBox*>(child)) {
      for (int i = 0; i < combo->count(); ++i) all += combo->itemText(i).toStdString() + "\n";
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
      const QAbstractItemModel* model = view->model();
      if (model == nullptr) continue;
      // The walk calls itself for child rows, so it needs a named std::function; it appends
      // straight to `all`, with a tab after each cell and a newline after each row.
      std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        // Both limits keep a large or deep model from flooding the text: up to 200 rows are read
        // under one parent, and depths 0 to 4 give five levels.
        for (int row = 0; row < std::min(model->rowCount(parent), 200); ++row) {
          for (int column = 0; column < model->columnCount(parent); ++column) {
            all += model->index(row, column, parent).data().toString().toStdString() + "\t";
          }
          all += "\n";
          if (depth < 4) walk(model->index(row, 0, parent), depth + 1);
        }
      };
      walk(QModelIndex(), 0);
    }
  }
  return all;
}

}  // namespace

void AcceptanceLabTest::SetUp() {
  // A fresh account: the documents folder does not exist yet.
  m_Documents = Env("WMXQV_LAB_WORK") + "/Documents";
  ::setenv("XDG_DOCUMENTS_DIR", m_Documents.c_str(), 1);
  // With Qt's default, closing the last visible window would quit the application in the middle of
  // a test that keeps closing windows.
  qApp->setQuitOnLastWindowClosed(false);
  ToolRegistry().Clear();
  RegisterTools(ToolRegistry());
  // Nothing is really started: the command line is only recorded, so "prog" with the arguments "a"
  // and "b" becomes "prog a b", and Run copies the lines into its outcome.
  SetProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
    std::string line = program;
    for (const std::string& arg : args) line += " " + arg;
    m_Launches.push_back(line);
    return true;
  });
  // Questions are recorded and answered with false. The export case with an unwritable name relies
  // on this refusal to end its first attempt.
  SetAppAskOkCancel([this](const std::string& question, const std::string&) {
    m_Questions.push_back(question);
    return false;
  });
  SetAppAskYesNo([this](const std::string& question, const std::string&) {
    m_Questions.push_back(question);
    return false;
  });
  m_pApp = MakeLabApp("wmxqv-lab-accept");
  ASSERT_TRUE(m_pApp->InitInstance()) << m_Boxes.All();
  Frame().resize(1400, 900);
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  // The unit map below is filled only after all the lab's units are listed; a failed assertion
  // here leaves SetUp, and the test body does not run.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const SLabUnit& u : kUnits) {
          if (ListedUnit(List(), u.m_Name) == nullptr) return false;
        }
        return true;
      },
      kStartWaitMs))
      << m_Boxes.All();
  // The units by name: the list keeps no rows while the topology is shown.
  for (const SLabUnit& u : kUnits) m_Units[u.m_Name] = ListedUnit(List(), u.m_Name);
}

void AcceptanceLabTest::TearDown() {
  SetProgramStarter({});
  SetAppAskOkCancel(nullptr);
  // GoogleTest calls TearDown even after a fatal failure in SetUp, so the program or its frame may
  // not exist here.
  if (m_pApp && m_pApp->MainFrame() != nullptr) m_pApp->MainFrame()->CloseAllDialogs();
  CloseLabApp(m_pApp);
}

// Run compares two of these sets, taken before and after a command, to find the windows it left
// open. Qt's list of top-level widgets includes hidden ones, hence the filter.
std::set<QWidget*> AcceptanceLabTest::VisibleWindows() {
  std::set<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isWindow()) shown.insert(w);
  }
  return shown;
}

SWindowSeen AcceptanceLabTest::Inspect(QWidget* window) {
  SWindowSeen seen;
  seen.m_Class = WindowClassName(window);
  seen.m_Texts = WindowTexts(window);
  // A message box's text goes into the shared m_Outcome, not into the returned record, so it
  // belongs to whichever Run last reset that outcome.
  if (auto* box = qobject_cast<QMessageBox*>(window)) m_Outcome.m_Boxes.push_back(box->text().toStdString());
  if (IsToolWindow(seen.m_Class)) {
    SButtons& buttons = m_Buttons[seen.m_Class];
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      const std::string name = ButtonName(button->text());
      if (name.empty()) continue;
      (button->isVisibleTo(window) ? buttons.m_Visible : buttons.m_Hidden).insert(name);
    }
    // The key goes to the widget that has the focus, as a real key press would; a window without
    // one gets it directly.
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key_F1);
    if (CHelpWindow* help = HelpWindow(); help != nullptr && help->isVisible()) {
      seen.m_HelpPage = help->CurrentPage();
      // Left open, the help window would count as a window the command left behind, and could be
      // mistaken for the answer to the next F1.
      help->close();
    }
    // When F1 brought no help window, the page stored is the empty string.
    buttons.m_Pages.insert(seen.m_HelpPage);
  }
  return seen;
}

void AcceptanceLabTest::Close(QWidget* window) {
  if (auto* dialog = qobject_cast<QDialog*>(window)) {
    // Rejecting ends a dialog's exec() with the cancelled result, so the command waiting on it
    // carries on.
    dialog->reject();
  } else {
    window->close();
  }
  // A tool that only hides while it works (device management) is hidden.
  if (window->isVisible()) window->hide();
}

void AcceptanceLabTest::Authenticate(CAuthDlg& dialog) {
  CAccessPoint* unit = m_pCommandUnit;
  // RunUnitCommand names a unit only when exactly one is selected. Without it, or when a wait
  // below runs out, the window stays unanswered and Run's timer closes it.
  if (unit == nullptr) return;
  if (!WaitUntil([&] { return dialog.GetPasswordEdit()->isEnabled() && dialog.GetMainButton()->isEnabled(); },
                 kReplyWaitMs)) {
    return;
  }
  QTest::keyClicks(dialog.GetPasswordEdit(), kLabPassword);
  dialog.GetMainButton()->click();
  // Authenticated, the window offers OK once it has been told.
  if (!WaitUntil([&] { return unit->GetAuthState().IsAuthenticated() && dialog.GetMainButton()->isEnabled(); },
                 kReplyWaitMs)) {
    return;
  }
  // The window may have closed by itself once authenticated, in which case there is no OK left to
  // click.
  if (dialog.isVisible()) dialog.GetMainButton()->click();
}

// A command that opens a modal window blocks inside act() until that window closes. The timer
// still fires in the window's own event loop, and so can inspect and close it from there.
SOutcome AcceptanceLabTest::Run(const std::function<void()>& act) {
  m_Outcome = SOutcome();
  m_Boxes.Clear();
  m_Launches.clear();
  m_Questions.clear();
  const std::set<QWidget*> before = VisibleWindows();
  // The windows looked at, while they live: a later window may be made at a freed one's address.
  std::vector<QPointer<QWidget>> handled;
  bool busy = false;
  QTimer driver;
  const auto started = std::chrono::steady_clock::now();
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // A timeout delivered while a window is still being handled must not start on another one.
    if (busy) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || std::find(handled.begin(), handled.end(), modal) != handled.end()) return;
    busy = true;
    handled.emplace_back(modal);
    QPointer<QWidget> guard(modal);
    // Once the time allowed since the start is used up, further modal windows are closed without
    // being recorded, so that act() can still return.
    if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(ScaledMs(kModalTimeoutMs))) {
      // The window is recorded before the password is given, so the password window itself appears
      // in the outcome; that is why the rules list it as optional.
      m_Outcome.m_Windows.push_back(Inspect(modal));
      if (auto* auth = dynamic_cast<CAuthDlg*>(modal)) Authenticate(*auth);
    }
    // Answering the password window may have closed or destroyed it; the guarded pointer turns
    // null in the latter case.
    if (guard && guard->isVisible()) Close(guard);
    busy = false;
  });
  driver.start(kDriverMs);
  act();
  // The timer keeps running through this pause, so a modal window that appears late is handled
  // too. It stops before the sweep below, which takes the windows that do not block.
  Pause(kSettleMs);
  driver.stop();
  for (QWidget* window : VisibleWindows()) {
    if (before.count(window) != 0 || window == &Frame()) continue;
    m_Outcome.m_Windows.push_back(Inspect(window));
    Close(window);
  }
  for (const std::string& box : SplitBoxes()) m_Outcome.m_Boxes.push_back(box);
  for (const std::string& question : m_Questions) m_Outcome.m_Boxes.push_back(question);
  m_Outcome.m_Launches = m_Launches;
  return m_Outcome;
}

std::vector<std::string> AcceptanceLabTest::SplitBoxes() {
  std::vector<std::string> boxes;
  std::string all = m_Boxes.All();
  // For "[No reply] [Busy] " the first pass finds 0 and 9, stores the 8 characters "No reply" and
  // resumes after the bracket, then finds "Busy". A "]" with no space after it does not end an
  // entry, and an entry without its end is dropped.
  for (size_t at = all.find('['); at != std::string::npos; at = all.find('[', at + 1)) {
    const size_t end = all.find("] ", at);
    if (end == std::string::npos) break;
    boxes.push_back(all.substr(at + 1, end - at - 1));
    at = end;
  }
  return boxes;
}

SOutcome AcceptanceLabTest::ChooseFromPopup(const std::function<void()>& open, uint32_t command) {
  bool shown = false;
  bool enabled = false;
  bool menuSeen = false;
  QTimer popup;
  QObject::connect(&popup, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Only the first pop-up menu is handled; later timeouts do nothing.
    if (menu == nullptr || menuSeen) return;
    menuSeen = true;
    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator() && action->data().toUInt() == command) entry = action;
    }
    shown = entry != nullptr;
    enabled = entry != nullptr && entry->isEnabled();
    // The key press is queued, so this timeout returns before the chosen command starts, which may
    // run a modal window's loop. With the menu as context, the call is dropped if the menu is
    // destroyed first.
    QTimer::singleShot(0, menu, [menu, entry, enabled] {
      if (enabled) {
        menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        QTest::keyClick(menu, Qt::Key_Escape);
      }
    });
  });
  popup.start(kDriverMs);
  // Run watches for modal windows while the timer above watches for pop-ups, so the two do not
  // compete. Run builds a fresh outcome, hence the two flags are set afterwards; both are false if
  // no menu came.
  SOutcome outcome = Run(open);
  popup.stop();
  outcome.m_Shown = menuSeen && shown;
  outcome.m_Enabled = enabled;
  return outcome;
}

bool AcceptanceLabTest::AnyPopup(const std::function<void()>& open) {
  bool seen = false;
  QTimer popup;
  QObject::connect(&popup, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      seen = true;
      // Closing the menu lets an `open` that is blocked in it return.
      menu->close();
    }
  });
  popup.start(kDriverMs);
  open();
  Pause(kNoMenuMs);
  popup.stop();
  return seen;
}

void AcceptanceLabTest::ListContextMenu(const std::vector<std::string>& names) {
  List().clearSelection();
  // Near the bottom left corner of the viewport: the point clicked when no unit is named.
  QPoint at(5, List().viewport()->height() - 5);
  if (!names.empty()) {
    SelectUnits(List(), names);
    for (const auto& child : LabInterfaceRow(List())->m_Children) {
      if (child->m_Cells.at(kColName) == names.front()) {
        at = List().visualRect(List().Model()->IndexOf(child.get())).center();
      }
    }
  }
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, List().viewport()->mapToGlobal(at));
  // sendEvent delivers the event at once and returns when its handler is done, so a menu that
  // blocks keeps the caller in here while the pop-up timer works.
  QApplication::sendEvent(List().viewport(), &event);
}

QPoint AcceptanceLabTest::NodePoint(CTopView& top, const CAccessPoint* unit) const {
  const CNode* node = top.FindNode(unit);
  if (node == nullptr) return QPoint(-1, -1);
  // The offset is in drawing units and the zoom in percent. With the node at x 100, its radio at
  // 130 and zoom 50, (50, 20) becomes (25, 10) pixels from the node's corner.
  return top.NodeClientPoint(*node) + QPoint(node->GetRadio().m_x - node->m_x + 20, 20) * top.GetZoom() / 100;
}

std::vector<QAction*> AcceptanceLabTest::MenuActions(const std::string& title) const {
  std::vector<QAction*> actions;
  for (QAction* top : Frame().menuBar()->actions()) {
    // The accelerator mark is removed before comparing, so "&File" matches "File"; a title that
    // matches no menu gives an empty list.
    if (top->menu() == nullptr || top->text().remove('&').toStdString() != title) continue;
    for (QAction* action : top->menu()->actions()) {
      if (!action->isSeparator() && action->menu() == nullptr) actions.push_back(action);
    }
  }
  return actions;
}

QAction* AcceptanceLabTest::ToolbarButton(uint32_t command) const {
  for (QAction* button : Frame().GetToolbar(128)->actions()) {
    // The button is found by the command id in its data, not by its text; null means the toolbar
    // does not have the command, which callers must check.
    if (!button->isSeparator() && button->data().toUInt() == command) return button;
  }
  return nullptr;
}
