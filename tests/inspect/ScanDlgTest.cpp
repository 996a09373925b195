// The remote-scan settings dialog offscreen: the lists it edits in place, the oversized settings
// it deletes, names added, imported, sorted and removed, and what OK stores.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inspect/ScanDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReporter.h"
#include "support/QueueingUiHost.h"

namespace {

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

class ScanDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    options.SetDefaults();
    options.m_ScanTimeout = 60000;
    options.m_LogFileTime = 10;
    options.m_LogFileMode = 0;
    SetAppMessageBox([this](const std::string& text, const std::string&, EBoxIcon icon) {
      messages.push_back(text);
      icons.push_back(icon);
    });
    SetAppAskYesNo([this](const std::string& text, const std::string&) {
      questions.push_back(text);
      return answer;
    });
    CErrorReporter::SHooks hooks;
    hooks.m_LoadText = [](int number) { return "error " + std::to_string(number); };
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { errors.push_back(text); };
    AppErrorReporter().SetHooks(hooks);
  }
  void TearDown() override {
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    AppErrorReporter().SetHooks({});
  }

  std::unique_ptr<CScanDlg> Open() {
    auto dialog = std::make_unique<CScanDlg>(nullptr, options, nullptr, [this] { ++saves; });
    dialog->SetResolver([this](const std::string& name) {
      auto it = dns.find(name);
      return it == dns.end() ? 0u : it->second;
    });
    EXPECT_TRUE(dialog->OnInitDialog());
    return dialog;
  }

  // Turns the event loop until every look-up has come back (five seconds at most).
  static bool WaitLookups(CScanDlg& dialog) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dialog.PendingLookups() != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    dialog.TakeLookups();
    return true;
  }

  template <typename Widget>
  static Widget* Control(QWidget& dialog, int id) {
    return dialog.findChild<Widget*>(QString::number(id));
  }

  std::vector<std::string> NameColumn(QWidget& dialog) {
    std::vector<std::string> names;
    auto* list = Control<QTreeWidget>(dialog, CScanDlg::kIdNames);
    for (int i = 0; i < list->topLevelItemCount(); ++i) names.push_back(list->topLevelItem(i)->text(0).toStdString());
    return names;
  }

  CAppOptions options;
  std::map<std::string, uint32_t> dns = {{"alpha", Ip(10, 9, 0, 1)}, {"beta", Ip(10, 9, 0, 2)}, {"gamma", Ip(10, 9, 0, 3)}};
  std::vector<std::string> messages;
  std::vector<EBoxIcon> icons;  // of every message, never cleared
  std::vector<std::string> questions;
  std::vector<std::string> errors;
  bool answer = true;
  int saves = 0;
};

TEST_F(ScanDlgTest, OversizedSettingsAreDeletedAtOpening) {
  struct Case {
    size_t resolved;
    size_t unresolved;  // counts as much as a resolved name: a later look-up may resolve it
    bool deleted;
  };
  for (const Case c : {Case{12, 0, false}, Case{13, 0, true}, Case{0, 12, false}, Case{0, 13, true},
                       Case{2, 10, false}, Case{2, 11, true}}) {
    options.m_ScanRanges = {Ip(10, 0, 0, 1), Ip(10, 0, 1, 244)};  // 500 addresses
    options.m_ScanHosts.clear();
    for (size_t i = 0; i < c.resolved; ++i) options.m_ScanHosts.push_back({"n" + std::to_string(i), Ip(10, 1, 0, 1)});
    for (size_t i = 0; i < c.unresolved; ++i) options.m_ScanHosts.push_back({"u" + std::to_string(i), 0});
    messages.clear();
    auto dialog = Open();
    const std::string name = std::to_string(c.resolved) + " resolved, " + std::to_string(c.unresolved) + " not";
    EXPECT_EQ(options.m_ScanRanges.empty(), c.deleted) << name;
    EXPECT_EQ(options.m_ScanHosts.empty(), c.deleted) << name;
    EXPECT_EQ(dialog->GetAddressCount(), c.deleted ? 0u : 500u) << name;
    EXPECT_EQ(dialog->GetResolvedCount(), c.deleted ? 0u : c.resolved) << name;
    ASSERT_EQ(messages.size(), c.deleted ? 1u : 0u) << name;
    if (c.deleted) {
      EXPECT_NE(messages[0].find("too large a list of addresses (>512)"), std::string::npos);
    }
    EXPECT_EQ(Control<QListWidget>(*dialog, CScanDlg::kIdAddressList)->count(), c.deleted ? 0 : 1) << name;
    EXPECT_EQ(Control<QTreeWidget>(*dialog, CScanDlg::kIdNames)->topLevelItemCount(),
              c.deleted ? 0 : static_cast<int>(c.resolved + c.unresolved))
        << name;
  }
}

TEST_F(ScanDlgTest, AddressesAddedAndRemovedInPlace) {
  auto dialog = Open();
  auto* start = Control<QLineEdit>(*dialog, CScanDlg::kIdStart);
  auto* end = Control<QLineEdit>(*dialog, CScanDlg::kIdEnd);
  auto* add = Control<QPushButton>(*dialog, CScanDlg::kIdAddAddress);
  auto* list = Control<QListWidget>(*dialog, CScanDlg::kIdAddressList);
  start->setText("10.0.0.");
  EXPECT_FALSE(add->isEnabled());
  start->setText("10.0.0.20");
  end->setText("10.0.0.10");
  EXPECT_TRUE(add->isEnabled());
  add->click();
  EXPECT_EQ(options.m_ScanRanges, (std::vector<uint32_t>{Ip(10, 0, 0, 10), Ip(10, 0, 0, 20)}));
  EXPECT_EQ(dialog->GetAddressCount(), 11u);
  EXPECT_EQ(list->item(0)->text().toStdString(), "10.0.0.10  -  10.0.0.20");
  start->setText("10.0.0.99");
  add->click();
  EXPECT_EQ(dialog->GetAddressCount(), 12u);
  EXPECT_EQ(list->item(1)->text().toStdString(), "10.0.0.99");
  // Too many: refused with its error, nothing added.
  start->setText("10.1.0.0");
  end->setText("10.1.3.255");
  add->click();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(list->count(), 2);
  list->setCurrentRow(0);
  Control<QPushButton>(*dialog, CScanDlg::kIdRemoveAddress)->click();
  EXPECT_EQ(options.m_ScanRanges, (std::vector<uint32_t>{Ip(10, 0, 0, 99), 0}));
  EXPECT_EQ(dialog->GetAddressCount(), 1u);
  // Cancel keeps what was changed: the lists are the application's own.
  dialog->reject();
  EXPECT_EQ(options.m_ScanRanges.size(), 2u);
  EXPECT_EQ(saves, 0);
}

TEST_F(ScanDlgTest, NamesAddedSortedAndTheSelectedOnesRemoved) {
  auto dialog = Open();
  auto* edit = Control<QLineEdit>(*dialog, CScanDlg::kIdNameEdit);
  auto* add = Control<QPushButton>(*dialog, CScanDlg::kIdAddName);
  for (const char* name : {"beta", "ghost", "alpha", "gamma", "beta", "Beta"}) {
    edit->setText(name);
    add->click();
    ASSERT_TRUE(WaitLookups(*dialog));
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"This name (ghost) cannot be resolved!",
                                                "The entered name (beta) is already in the list!",
                                                "This name (Beta) cannot be resolved!"}));
  ASSERT_EQ(options.m_ScanHosts.size(), 5u);
  EXPECT_EQ(options.m_ScanHosts[1], (CScanHost{"ghost", 0}));
  EXPECT_EQ(dialog->GetResolvedCount(), 3u);  // "Beta" does not resolve either
  auto* names = Control<QTreeWidget>(*dialog, CScanDlg::kIdNames);
  EXPECT_EQ(names->topLevelItem(1)->text(1).toStdString(), "unresolved");
  EXPECT_EQ(names->topLevelItem(0)->text(1).toStdString(), "10.9.0.2");

  dialog->OnHeaderClick(0);
  EXPECT_EQ(NameColumn(*dialog), (std::vector<std::string>{"Beta", "alpha", "beta", "gamma", "ghost"}));
  dialog->OnHeaderClick(0);
  EXPECT_EQ(NameColumn(*dialog), (std::vector<std::string>{"ghost", "gamma", "beta", "alpha", "Beta"}));
  // After the sort, the rows in the first and third place are "ghost" and "beta": those go.
  names->topLevelItem(0)->setSelected(true);
  names->topLevelItem(2)->setSelected(true);
  Control<QPushButton>(*dialog, CScanDlg::kIdRemoveNames)->click();
  EXPECT_EQ(options.m_ScanHosts,
            (std::vector<CScanHost>{{"alpha", Ip(10, 9, 0, 1)}, {"gamma", Ip(10, 9, 0, 3)}, {"Beta", 0}}));
  EXPECT_EQ(dialog->GetResolvedCount(), 2u);
}

TEST_F(ScanDlgTest, ImportReplacesTheNames) {
  options.m_ScanHosts = {{"old", 1}};
  const std::string file = testing::TempDir() + "scan_names.txt";
  { std::ofstream(file) << "alpha extra words\n\nalpha\nghost\r\nbeta"; }
  auto dialog = Open();
  Control<QLineEdit>(*dialog, CScanDlg::kIdImportFile)->setText(QString::fromStdString(file));
  answer = false;
  Control<QPushButton>(*dialog, CScanDlg::kIdAddName)->click();
  EXPECT_EQ(options.m_ScanHosts.size(), 1u);  // not confirmed: nothing changes
  EXPECT_FALSE(Control<QPushButton>(*dialog, CScanDlg::kIdAddName)->isEnabled());
  answer = true;
  dialog->OnAddName();
  ASSERT_TRUE(WaitLookups(*dialog));
  EXPECT_EQ(options.m_ScanHosts,
            (std::vector<CScanHost>{{"alpha", Ip(10, 9, 0, 1)}, {"ghost", 0}, {"beta", Ip(10, 9, 0, 2)}}));
  EXPECT_TRUE(messages.empty());  // an unresolved name is imported without a message
  EXPECT_TRUE(Control<QLineEdit>(*dialog, CScanDlg::kIdImportFile)->text().isEmpty());
  EXPECT_FALSE(Control<QPushButton>(*dialog, CScanDlg::kIdAddName)->isEnabled());
  // An unreadable file leaves the names as they are.
  Control<QLineEdit>(*dialog, CScanDlg::kIdImportFile)->setText("/nonexistent/names.txt");
  Control<QPushButton>(*dialog, CScanDlg::kIdAddName)->click();
  EXPECT_EQ(messages, std::vector<std::string>{"Unable to open file (/nonexistent/names.txt) !!"});
  EXPECT_EQ(options.m_ScanHosts.size(), 3u);
  std::filesystem::remove(file);
}

// The limit holds for names as for addresses: a typed name is refused once the list is full, an
// import adds the file's names up to the limit and says what it left out, and a name counts
// whether or not it resolves, so the probes never pass 512 when the names resolve later.
TEST_F(ScanDlgTest, NamesTypedOrImportedStayWithinTheLimit) {
  options.m_ScanRanges = {Ip(10, 0, 0, 1), Ip(10, 0, 1, 252)};  // 508 addresses
  options.m_ScanHosts = {{"ghost", 0}};
  auto dialog = Open();
  auto* edit = Control<QLineEdit>(*dialog, CScanDlg::kIdNameEdit);
  auto* add = Control<QPushButton>(*dialog, CScanDlg::kIdAddName);
  for (const char* name : {"alpha", "beta", "gamma"}) {
    edit->setText(name);
    add->click();
    ASSERT_TRUE(WaitLookups(*dialog));
  }
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(options.m_ScanHosts.size(), 4u);  // 508 + 4 = 512
  edit->setText("delta");
  add->click();
  ASSERT_TRUE(WaitLookups(*dialog));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("error 189", 0), 0u) << errors[0];
  EXPECT_EQ(options.m_ScanHosts.size(), 4u);
  EXPECT_EQ(NameColumn(*dialog), (std::vector<std::string>{"ghost", "alpha", "beta", "gamma"}));
  // An address passes the limit as well, the unresolved name counting.
  Control<QLineEdit>(*dialog, CScanDlg::kIdStart)->setText("10.5.0.1");
  Control<QPushButton>(*dialog, CScanDlg::kIdAddAddress)->click();
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(options.m_ScanRanges.size(), 2u);

  // The import replaces the names: four fit beside the 508 addresses.
  errors.clear();
  const std::string file = testing::TempDir() + "scan_names_full.txt";
  { std::ofstream(file) << "alpha\nghost\nbeta\ngamma\nepsilon\nzeta\n"; }
  Control<QLineEdit>(*dialog, CScanDlg::kIdImportFile)->setText(QString::fromStdString(file));
  add->click();
  ASSERT_TRUE(WaitLookups(*dialog));
  EXPECT_EQ(options.m_ScanHosts, (std::vector<CScanHost>{{"alpha", Ip(10, 9, 0, 1)},
                                                         {"ghost", 0},
                                                         {"beta", Ip(10, 9, 0, 2)},
                                                         {"gamma", Ip(10, 9, 0, 3)}}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("The remote scan list is full: it holds at most 512 addresses and names. 4 of the 6 "
                            "names in the file were added; the others, from \"epsilon\" on, were not.",
                            0),
            0u)
      << errors[0];
  std::filesystem::remove(file);
}

// A name service that takes its time holds no one up: the name is listed at once as being resolved,
// the window goes on working, and the row fills when the answer comes; a refresh does the same.
TEST_F(ScanDlgTest, NamesResolveBehindTheWindowAndFillTheirRows) {
  auto dialog = std::make_unique<CScanDlg>(nullptr, options, nullptr, [this] { ++saves; });
  std::mutex lock;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> asked{0};
  dialog->SetResolver([&](const std::string& name) {
    ++asked;
    std::unique_lock<std::mutex> guard(lock);
    cv.wait(guard, [&] { return release; });
    return name == "alpha" ? Ip(10, 9, 0, 1) : 0u;
  });
  ASSERT_TRUE(dialog->OnInitDialog());
  auto* edit = Control<QLineEdit>(*dialog, CScanDlg::kIdNameEdit);
  const auto before = std::chrono::steady_clock::now();
  edit->setText("alpha");
  Control<QPushButton>(*dialog, CScanDlg::kIdAddName)->click();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
  auto* names = Control<QTreeWidget>(*dialog, CScanDlg::kIdNames);
  ASSERT_EQ(names->topLevelItemCount(), 1);
  EXPECT_EQ(names->topLevelItem(0)->text(1).toStdString(), CScanDlg::kResolvingText);
  EXPECT_EQ(dialog->PendingLookups(), 1u);
  // Another name meanwhile: the window took the click.
  edit->setText("nowhere");
  Control<QPushButton>(*dialog, CScanDlg::kIdAddName)->click();
  EXPECT_EQ(names->topLevelItemCount(), 2);
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(WaitLookups(*dialog));
  EXPECT_EQ(names->topLevelItem(0)->text(1).toStdString(), "10.9.0.1");
  EXPECT_EQ(names->topLevelItem(1)->text(1).toStdString(), "unresolved");
  EXPECT_EQ(options.m_ScanHosts, (std::vector<CScanHost>{{"alpha", Ip(10, 9, 0, 1)}, {"nowhere", 0}}));
  EXPECT_EQ(dialog->GetResolvedCount(), 1u);
  EXPECT_EQ(messages, std::vector<std::string>{"This name (nowhere) cannot be resolved!"});

  // The refresh asks again for every name, behind the window too.
  dialog->OnRefreshDns();
  ASSERT_TRUE(WaitLookups(*dialog));
  EXPECT_EQ(asked.load(), 4);
  EXPECT_EQ(names->topLevelItem(0)->text(1).toStdString(), "10.9.0.1");
}

// The main window of a test: the owner of the boxes that come after the dialog.
class CMainWindowHost : public support::CQueueingUiHost {
 public:
  QWidget* MainWindow() const override { return &m_Window; }

 private:
  mutable QWidget m_Window;
};

// A box as it came up: its texts and its owner.
struct SSeenBox {
  std::string text;
  std::string caption;
  QWidget* owner = nullptr;
};

// The technician closes the dialog (OK or Cancel) while names still read "resolving...": closing
// waits for none of them, and each answer is still taken when it comes: it fills the name's entry
// in the application's list, so the name is probed at once; a typed name that does not resolve is
// told in a box over the main window; a name removed meanwhile stays removed.
TEST_F(ScanDlgTest, NamesStillResolvingWhenTheDialogClosesAreTakenAfterIt) {
  const std::string file = testing::TempDir() + "scan_names_late.txt";
  { std::ofstream(file) << "alpha\nghost\ngamma\n"; }
  using Action = std::function<void(CScanDlg&)>;
  const auto type = [](const char* name) {
    return [name](CScanDlg& dialog) {
      Control<QLineEdit>(dialog, CScanDlg::kIdNameEdit)->setText(name);
      Control<QPushButton>(dialog, CScanDlg::kIdAddName)->click();
    };
  };
  const Action import = [&](CScanDlg& dialog) {
    Control<QLineEdit>(dialog, CScanDlg::kIdImportFile)->setText(QString::fromStdString(file));
    Control<QPushButton>(dialog, CScanDlg::kIdAddName)->click();
  };
  const Action refresh = [](CScanDlg& dialog) { Control<QPushButton>(dialog, CScanDlg::kIdRefreshDns)->click(); };
  const Action removeFirst = [](CScanDlg& dialog) {
    auto* names = Control<QTreeWidget>(dialog, CScanDlg::kIdNames);
    names->clearSelection();
    names->topLevelItem(0)->setSelected(true);
    Control<QPushButton>(dialog, CScanDlg::kIdRemoveNames)->click();
  };
  struct Case {
    const char* name;
    std::vector<CScanHost> listed;  // before the dialog opens
    std::vector<Action> actions;    // in the dialog, before it closes
    const char* close;              // the button that closes it
    std::vector<CScanHost> after;   // the list once every answer came
    std::vector<std::string> boxes;
  } cases[] = {
      {"a typed name, OK", {}, {type("alpha")}, "IDOK", {{"alpha", Ip(10, 9, 0, 1)}}, {}},
      {"a typed name that does not resolve, Cancel",
       {},
       {type("nowhere")},
       "IDCANCEL",
       {{"nowhere", 0}},
       {"This name (nowhere) cannot be resolved!"}},
      {"typed names of a site already listed, OK",
       {{"beta", Ip(10, 9, 0, 2)}},
       {type("gamma"), type("ghost"), type("alpha")},
       "IDOK",
       {{"beta", Ip(10, 9, 0, 2)}, {"gamma", Ip(10, 9, 0, 3)}, {"ghost", 0}, {"alpha", Ip(10, 9, 0, 1)}},
       {"This name (ghost) cannot be resolved!"}},
      {"an import, Cancel",
       {{"old", 1}},
       {import},
       "IDCANCEL",
       {{"alpha", Ip(10, 9, 0, 1)}, {"ghost", 0}, {"gamma", Ip(10, 9, 0, 3)}},
       {}},
      {"Refresh DNS of a profile's names, OK",
       {{"alpha", 0}, {"beta", 0}, {"ghost", 0}},
       {refresh},
       "IDOK",
       {{"alpha", Ip(10, 9, 0, 1)}, {"beta", Ip(10, 9, 0, 2)}, {"ghost", 0}},
       {}},
      {"a name removed while resolving, Cancel",
       {},
       {type("beta"), type("gamma"), removeFirst},
       "IDCANCEL",
       {{"gamma", Ip(10, 9, 0, 3)}},
       {}},
  };
  for (const Case& c : cases) {
    CMainWindowHost frame;
    options.m_ScanHosts = c.listed;
    messages.clear();
    // The boxes are real ones, so that their owner shows; each is read and closed as it comes up.
    SetAppMessageBox(nullptr);
    std::vector<SSeenBox> seen;
    QTimer boxes;
    boxes.setInterval(5);
    QObject::connect(&boxes, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      seen.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->parentWidget()});
      box->done(QMessageBox::Ok);
    });
    boxes.start();

    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    auto dialog = std::make_unique<CScanDlg>(nullptr, options, nullptr, [this] { ++saves; });
    dialog->SetResolver([&](const std::string& name) {
      std::unique_lock<std::mutex> guard(lock);
      cv.wait(guard, [&] { return release; });
      auto it = dns.find(name);
      return it == dns.end() ? 0u : it->second;
    });
    ASSERT_TRUE(dialog->OnInitDialog()) << c.name;
    std::chrono::steady_clock::duration closing{};
    QTimer::singleShot(0, dialog.get(), [&] {
      for (const Action& action : c.actions) action(*dialog);
      EXPECT_NE(dialog->PendingLookups(), 0u) << c.name;
      const auto before = std::chrono::steady_clock::now();
      dialog->findChild<QPushButton*>(c.close)->click();
      closing = std::chrono::steady_clock::now() - before;
    });
    dialog->exec();
    const auto before = std::chrono::steady_clock::now();
    dialog.reset();
    closing += std::chrono::steady_clock::now() - before;
    EXPECT_LT(closing, std::chrono::milliseconds(250)) << c.name;
    EXPECT_TRUE(seen.empty()) << c.name;

    {
      std::lock_guard<std::mutex> guard(lock);
      release = true;
    }
    cv.notify_all();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && (options.m_ScanHosts != c.after || seen.size() < c.boxes.size())) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A while more: no further box, nothing else changes.
    for (const auto more = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
         std::chrono::steady_clock::now() < more;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(options.m_ScanHosts, c.after) << c.name;
    ASSERT_EQ(seen.size(), c.boxes.size()) << c.name;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].text, c.boxes[i]) << c.name;
      EXPECT_EQ(seen[i].caption, "Info") << c.name;
      EXPECT_EQ(seen[i].owner, frame.MainWindow()) << c.name;
    }
  }
  std::filesystem::remove(file);
}

TEST_F(ScanDlgTest, OkStoresOnlyAcceptedValues) {
  auto dialog = Open();
  auto* period = Control<QLineEdit>(*dialog, CScanDlg::kIdPeriod);
  auto* mode = Control<QComboBox>(*dialog, CScanDlg::kIdLogMode);
  EXPECT_EQ(period->text().toStdString(), "60");
  ASSERT_EQ(mode->count(), 4);
  EXPECT_EQ(mode->itemText(2).toStdString(), "AP Only");
  for (const char* bad : {"4", "3601"}) {
    messages.clear();
    period->setText(bad);
    mode->setCurrentIndex(2);
    dialog->OnOK();
    ASSERT_EQ(messages.size(), 1u) << bad;
    EXPECT_EQ(messages[0], std::string("Invalid scan time ") + bad + ". Enter an integer between 5 and 3600");
    EXPECT_EQ(icons.back(), EBoxIcon::kError);
    EXPECT_EQ(period->text().toStdString(), "60");
    // Nothing is stored after a refused value, and the dialog stays open.
    EXPECT_EQ(options.m_LogFileMode, 0);
    EXPECT_EQ(options.m_ScanTimeout, 60000);
    EXPECT_EQ(saves, 0);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
  }
  // No polling, with the status log on: accepted.
  period->setText("0");
  Control<QLineEdit>(*dialog, CScanDlg::kIdLogPeriod)->setText("5");
  mode->setCurrentIndex(1);
  Control<QCheckBox>(*dialog, CScanDlg::kIdFastScan)->click();
  EXPECT_EQ(options.m_IsFastScan, 1);  // taken at once
  dialog->OnOK();
  EXPECT_EQ(options.m_ScanTimeout, 0);
  EXPECT_EQ(options.m_LogFileMode, 1);
  EXPECT_EQ(options.m_LogFileTime, 5);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// The control's text is read strictly: a field of letters or over 255, or a fifth field, makes it
// no address (it was once read as another address: "300" as 255, "1a" as 1).
TEST(ScanAddressField, FieldsOfTheControlText) {
  struct Case {
    const char* text;
    int filled;
    bool valid;
    uint32_t address;
  } cases[] = {
      {"10.0.0.20", 4, true, Ip(10, 0, 0, 20)},   {" 10.0.0.20 ", 4, true, Ip(10, 0, 0, 20)},
      {"10.0..", 2, true, Ip(10, 0, 0, 0)},       {"...", 0, true, 0},
      {"", 0, true, 0},                           {"255.255.255.255", 4, true, 0xFFFFFFFFu},
      {"010.0.0.7", 4, true, Ip(10, 0, 0, 7)},    {"300.1.1.1", 4, false, 0},
      {"10.0.0.256", 4, false, 0},                {"10.0.0.1a", 4, false, 0},
      {"10.o.0.1", 4, false, 0},                  {"1.2.3.4.5", 4, false, 0},
      {"10.0.0.0020", 4, false, 0},               {"10.0.-1.2", 4, false, 0},
  };
  for (const Case& c : cases) {
    const CAddressField field = ReadAddressField(c.text);
    EXPECT_EQ(field.filled, c.filled) << c.text;
    EXPECT_EQ(field.valid, c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(field.address, c.address) << c.text;
    }
  }
}

TEST_F(ScanDlgTest, AnAddressThatIsNoAddressIsRefusedWithItsReason) {
  auto dialog = Open();
  auto* start = Control<QLineEdit>(*dialog, CScanDlg::kIdStart);
  auto* end = Control<QLineEdit>(*dialog, CScanDlg::kIdEnd);
  auto* add = Control<QPushButton>(*dialog, CScanDlg::kIdAddAddress);
  struct Case {
    const char* start;
    const char* end;
    std::string shown;
  } cases[] = {
      {"10.0.0.300", "", "The start address (10.0.0.300) is not an IPv4 address: it has four fields, each a number "
                          "from 0 to 255."},
      {"10.0.0.1", "10.0.0.2x", "The end address (10.0.0.2x) is not an IPv4 address: it has four fields, each a number "
                                "from 0 to 255."},
  };
  for (const Case& c : cases) {
    errors.clear();
    start->setText(c.start);
    end->setText(c.end);
    ASSERT_TRUE(add->isEnabled()) << c.start;  // pressed, the reason is told
    add->click();
    ASSERT_EQ(errors.size(), 1u) << c.start;
    EXPECT_EQ(errors[0].rfind(c.shown, 0), 0u) << errors[0];
    EXPECT_TRUE(options.m_ScanRanges.empty());
    EXPECT_EQ(dialog->GetAddressCount(), 0u);
  }
}

}  // namespace
