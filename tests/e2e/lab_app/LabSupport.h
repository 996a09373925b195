// What the window lab tests share: the lab's environment and the simulator's control socket, the
// event loop turned while a test waits, files read back, message boxes taken instead of shown, the
// main list's rows of the lab's units, table dialogs read, and the guard that keeps the program's
// network side inside a lab.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainListModel.h"
#include "app/MainListText.h"
#include "app/MainListView.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "ui/AppMessageBox.h"
#include "ui/CommandIds.h"
#include "views/TableDlg.h"

class CAccessPoint;

constexpr int kSkipped = 77;                      // ctest's code for a skipped test
constexpr char kLabInterfaceIp[] = "10.213.1.1";  // the PC side of the lab's first subnet
constexpr int kStartWaitMs = 15000;               // discovery plus the first response windows
constexpr int kReplyWaitMs = 10000;               // a request and its reply, under load too
constexpr int kWaitStepMs = 50;                   // how often a waiting test looks again

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Under a sanitizer the program runs several times slower: its build gives the lab tests this factor
// (WMXQV_TIME_SCALE), and every wait for a condition stretches by it. A wait that ends when its
// condition holds checks nothing less for being longer.
inline int LabTimeScale() {
  const int scale = std::atoi(Env("WMXQV_TIME_SCALE").c_str());
  return scale > 1 ? scale : 1;
}
inline int ScaledMs(int ms) { return ms * LabTimeScale(); }

// One command to the simulator over its control socket; its one-line JSON reply ("" when the
// simulator cannot be reached).
inline std::string SimControl(const std::string& command) {
  const std::string path = Env("WMXQV_LAB_CTL");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string line = command + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
      char buffer[65536];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.back() == '\n') break;
      }
    }
  }
  ::close(fd);
  return reply;
}

// Whether the simulator took the command.
inline bool SimOk(const std::string& command) {
  const std::string reply = SimControl(command);
  return reply.find("\"ok\": true") != std::string::npos || reply.find("\"ok\":true") != std::string::npos;
}

// Turns the application's event loop (as exec does, idle hook included) for `ms`.
inline void Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Turns the event loop until `done` or the time is up (times the time scale), looking again every
// `stepMs`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int stepMs = kWaitStepMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(timeoutMs));
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Pause(stepMs);
  }
}

// Runs `open` (which shows a modal dialog and returns when it closes) while `step` is called every
// 50 ms with the modal dialog on screen; `step` closes it when done. After `timeoutMs` (times the
// time scale) the dialog is rejected, so a hung step fails the test instead of hanging it.
inline void RunModal(const std::function<void()>& open, const std::function<void(QDialog&)>& step, int timeoutMs) {
  QTimer driver;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(timeoutMs));
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (std::chrono::steady_clock::now() > end) {
      dialog->reject();
      return;
    }
    step(*dialog);
  });
  driver.start(50);
  open();
  driver.stop();
}

// The visible top-level window of the class, waited for up to `waitMs` (null when none shows).
template <class Window>
Window* WaitForTopLevel(int waitMs, int pollMs) {
  Window* found = nullptr;
  WaitUntil(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if ((found = dynamic_cast<Window*>(top)) != nullptr && found->isVisible()) return true;
        }
        found = nullptr;
        return false;
      },
      waitMs, pollMs);
  return found;
}

// File > Export as the user runs it: the archive's path typed into the export dialog, Start, and the
// dialog's log taken once its button reads Close; returns that log ("" when it never got there).
inline std::string ExportThroughDialog(CMainFrame& frame, const std::string& archive) {
  std::string log;
  bool clicked = false;
  RunModal([&] { frame.OnCommand(kCmdExport); },
           [&](QDialog& dialog) {
             auto* close = dialog.findChild<QPushButton*>("IDCANCEL");
             if (!clicked) {
               dialog.findChild<QLineEdit*>("1017")->setText(QString::fromStdString(archive));
               dialog.findChild<QPushButton*>("1201")->click();
               clicked = true;
             } else if (close != nullptr && close->text() == "Close") {
               log = dialog.findChild<QTextEdit*>("1202")->toPlainText().toStdString();
               close->click();
             }
           },
           20000);
  return log;
}

// The whole file as bytes ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's lines without their line ends (none when it cannot be read).
inline std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes the program's message boxes instead of showing them, for a test to print or check, from
// its making to its end; a Yes/No question is answered No unless the test leaves questions alone.
class CLabBoxes {
 public:
  enum class ECaption { kLeftOut, kInFront };         // "text", or "caption: text"
  enum class EQuestions { kAnsweredNo, kLeftAlone };
  explicit CLabBoxes(ECaption caption = ECaption::kLeftOut, EQuestions questions = EQuestions::kAnsweredNo)
      : m_Questions(questions) {
    SetAppMessageBox([this, caption](const std::string& text, const std::string& title) {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Boxes.push_back(caption == ECaption::kInFront ? title + ": " + text : text);
    });
    if (m_Questions == EQuestions::kAnsweredNo) {
      SetAppAskYesNo([](const std::string&, const std::string&) { return false; });
    }
  }
  ~CLabBoxes() {
    SetAppMessageBox(nullptr);
    if (m_Questions == EQuestions::kAnsweredNo) SetAppAskYesNo(nullptr);
  }
  CLabBoxes(const CLabBoxes&) = delete;
  CLabBoxes& operator=(const CLabBoxes&) = delete;

  // Every box so far, "[text] " each.
  std::string All() {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::string all;
    for (const std::string& box : m_Boxes) all += "[" + box + "] ";
    return all;
  }
  // Whether a box so far shows `text`.
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_Lock);
    return std::any_of(m_Boxes.begin(), m_Boxes.end(),
                       [&](const std::string& box) { return box.find(text) != std::string::npos; });
  }
  // Forgets the boxes so far, for a test that checks its next step's alone.
  void Clear() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Boxes.clear();
  }

 private:
  const EQuestions m_Questions;
  std::mutex m_Lock;
  std::vector<std::string> m_Boxes;
};

// The application object set up as the program sets it up (its resources from the build, as the
// test program does not sit beside them), under an instance name of this test process.
inline std::unique_ptr<CApp> MakeLabApp(const std::string& instance) {
  CAppSetup setup;
  setup.m_ResourceFile = WMXQV_PROGRAM_RCC;
  setup.m_InstanceName = instance + "-" + std::to_string(::getpid());
  return std::make_unique<CApp>(setup);
}

// Closes the application as the program closes at exit, which must end cleanly, and forgets the
// tools the test registered.
inline void CloseLabApp(std::unique_ptr<CApp>& app) {
  if (app) {
    EXPECT_EQ(app->ExitInstance(0), 0);
    app.reset();
  }
  ToolRegistry().Clear();
}

// The main list's row of the lab's interface, by the PC's address in the lab (null: not listed).
inline const CMainListRow* LabInterfaceRow(const CMainListView& list) {
  for (const auto& row : list.Model()->Root().m_Children) {
    if (row->m_Cells.size() > kColIp && row->m_Cells[kColIp] == kLabInterfaceIp) return row.get();
  }
  return nullptr;
}

// The unit of the named row under the lab's interface (null: not listed).
inline CAccessPoint* ListedUnit(const CMainListView& list, const std::string& name) {
  const CMainListRow* lab = LabInterfaceRow(list);
  if (lab == nullptr) return nullptr;
  for (const auto& child : lab->m_Children) {
    if (child->m_Cells.at(kColName) == name) return list.GetDeviceAt(child.get());
  }
  return nullptr;
}

// Selects exactly the rows under the lab's interface whose unit name `wanted` takes.
inline void SelectUnitsWhere(CMainListView& list, const std::function<bool(const std::string&)>& wanted) {
  QItemSelectionModel* selection = list.selectionModel();
  selection->clearSelection();
  const CMainListRow* lab = LabInterfaceRow(list);
  if (lab == nullptr) return;
  for (const auto& child : lab->m_Children) {
    if (!wanted(child->m_Cells.at(kColName))) continue;
    selection->select(list.Model()->IndexOf(child.get()), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}
inline void SelectUnits(CMainListView& list, const std::vector<std::string>& names) {
  SelectUnitsWhere(list,
                   [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); });
}
inline void SelectAllUnits(CMainListView& list) {
  SelectUnitsWhere(list, [](const std::string&) { return true; });
}

// The texts a table dialog shows in a column, row by row (none without a dialog).
inline std::vector<std::string> Column(const CTableDlg* dlg, int column) {
  std::vector<std::string> cells;
  for (int row = 0; dlg != nullptr && row < dlg->GetList()->topLevelItemCount(); ++row) {
    cells.push_back(dlg->GetList()->topLevelItem(row)->text(column).toStdString());
  }
  return cells;
}
// How many rows a table dialog shows; -1 without a dialog.
inline int Rows(const CTableDlg* dlg) { return dlg != nullptr ? dlg->GetList()->topLevelItemCount() : -1; }

// The test program's main: the program's network side must never open outside a lab, so without
// the simulator's control socket (named by `script`, which builds the lab) it is skipped.
inline int RunLabTests(int argc, char** argv, const char* script) {
  if (Env("WMXQV_LAB_CTL").empty()) {
    std::fprintf(stderr, "SKIP: runs only inside a radio lab (started by tests/e2e/%s)\n", script);
    return kSkipped;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
