// Fuzz target: the readers of the resource library's files, as a damaged or replaced library would
// give them. The first byte picks the reader, the rest is the file: 0 the string table, 1 the pop-up
// help topics, 2 a list layout definition, 3 a menu, 4 a toolbar, 5 an icon.
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/FrameBars.h"
#include "ui/AppMessageBox.h"
#include "ui/HelpPopup.h"
#include "ui/ResCont.h"
#include "views/ListDefCfg.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void StartQt() {
  static QGuiApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_resources";
    static char* argv[] = {name, nullptr};
    auto* made = new QGuiApplication(argc, argv);  // lives for the whole run
    // A layout that does not read shows a box: counted, never waited for.
    SetAppMessageBox([](const std::string&, const std::string&) {});
    return made;
  }();
  (void)app;
}

// A layout whose errors are kept instead of shown.
class CQuietLayout : public CListDefCfg {
 public:
  void ShowError(const char*, ...) override { ++m_Errors; }
  int m_Errors = 0;
};

void FuzzStrings(const std::string& text) {
  std::map<int, std::string> strings;
  ParseStringTable(text, strings);
  size_t total = 0;
  for (const auto& [id, value] : strings) total += value.size();
  Check(total <= text.size());
}

void FuzzPopups(const std::string& text) {
  // The ids the file names, and one it may not.
  for (uint32_t id : {0x00C80478u, 0x006E0429u, 1u, 0u}) {
    std::string found;
    if (FindPopupText(text, id, found)) Check(found.size() <= text.size());
  }
}

void FuzzLayout(const std::string& text) {
  CQuietLayout layout;
  const int loaded = layout.LoadText(text, 129);
  Check(loaded == 1 || layout.m_Errors == 1);
  if (loaded != 1) return;
  // What the lists index with: every position names one column, sort keys only columns.
  const size_t count = static_cast<size_t>(layout.GetColumnCount());
  const std::vector<int32_t>& order = layout.GetDefaultOrder();
  Check(order.size() == count);
  std::vector<bool> seen(count, false);
  for (int32_t c : order) {
    Check(c >= 0 && static_cast<size_t>(c) < count && !seen[static_cast<size_t>(c)]);
    seen[static_cast<size_t>(c)] = true;
  }
  for (int32_t c : layout.GetDefaultSortColumns()) Check(c >= -1 && c < static_cast<int32_t>(count));
  for (size_t c = 0; c < count; ++c) {
    (void)layout.GetHeading(static_cast<int32_t>(c));
    (void)layout.GetAlignment(static_cast<int32_t>(c));
  }
}

void CheckMenu(const std::vector<SMenuItem>& items, int depth) {
  Check(depth < 64);
  for (const SMenuItem& item : items) CheckMenu(item.m_Items, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  StartQt();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      FuzzStrings(text);
      break;
    case 1:
      FuzzPopups(text);
      break;
    case 2:
      FuzzLayout(text);
      break;
    case 3: {
      std::vector<SMenuItem> menu;
      if (ParseMenuResource(text, menu)) CheckMenu(menu, 0);
      break;
    }
    case 4: {
      std::vector<SToolButton> buttons;
      if (ParseToolbarResource(text, buttons)) {
        for (const SToolButton& button : buttons) Check(button.m_Id >= 0);
      }
      break;
    }
    default: {
      // An icon as the library's loader decodes it.
      QImage image;
      image.loadFromData(reinterpret_cast<const uchar*>(text.data()), static_cast<int>(text.size()), "PNG");
      break;
    }
  }
  return 0;
}
