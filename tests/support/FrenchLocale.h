// A French process locale for a test, as the toolkit sets it on a French desktop: the system's
// fr_FR.UTF-8 when it is installed, else one made once from the system's locale sources (Debian's
// "locales") into a folder the tests share, under a lock for tests that run at the same time.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/EnvSetting.h"

extern char** environ;

namespace test_support {

constexpr const char* kFrenchLocale = "fr_FR.UTF-8";
constexpr const char* kMadeLocales = "/tmp/wmxqv-test-locales";  // kept between runs: made once

// Makes fr_FR.UTF-8 in kMadeLocales unless it is there; "" when it is there, else why not.
inline std::string MakeFrenchLocale() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(kMadeLocales, error);
  const std::string lockPath = std::string(kMadeLocales) + ".lock";
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) ::close(lock);
    return "cannot lock " + lockPath;
  }
  const fs::path made = fs::path(kMadeLocales) / kFrenchLocale;
  std::string why;
  if (!fs::exists(made / "LC_TIME")) {
    // Made beside its place and renamed into it whole: a run cut short leaves no half locale.
    const fs::path making = fs::path(kMadeLocales) / ("making." + std::to_string(::getpid()));
    fs::remove_all(making, error);
    const std::string target = making.string();
    char* const argv[] = {const_cast<char*>("localedef"), const_cast<char*>("-i"), const_cast<char*>("fr_FR"),
                          const_cast<char*>("-f"), const_cast<char*>("UTF-8"), const_cast<char*>(target.c_str()),
                          nullptr};
    pid_t child = 0;
    int status = 0;
    if (::posix_spawnp(&child, "localedef", nullptr, nullptr, argv, environ) != 0 ||
        ::waitpid(child, &status, 0) != child) {
      why = "localedef could not be run";
    } else if (!fs::exists(making / "LC_TIME")) {
      why = "localedef made no fr_FR.UTF-8 (are Debian's \"locales\" installed? tools/install-deps.sh installs them)";
    } else {
      fs::rename(making, made, error);
      if (error) why = "cannot keep the locale: " + error.message();
    }
    fs::remove_all(making, error);
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return why;
}

// The process's locale is French (every category) while this lives; Active() false, with Why(),
// when no French locale could be had.
class CFrenchLocale {
 public:
  CFrenchLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    m_Saved = current != nullptr ? current : "C";
    if (std::setlocale(LC_ALL, kFrenchLocale) != nullptr) {
      m_Active = true;
      return;
    }
    m_Why = MakeFrenchLocale();
    if (!m_Why.empty()) return;
    m_LocalePath = std::make_unique<CEnvSetting>("LOCPATH", kMadeLocales);
    m_Active = std::setlocale(LC_ALL, kFrenchLocale) != nullptr;
    if (!m_Active) m_Why = std::string("the locale made in ") + kMadeLocales + " does not load";
  }
  ~CFrenchLocale() { std::setlocale(LC_ALL, m_Saved.c_str()); }
  CFrenchLocale(const CFrenchLocale&) = delete;
  CFrenchLocale& operator=(const CFrenchLocale&) = delete;

  bool Active() const { return m_Active; }
  const std::string& Why() const { return m_Why; }

 private:
  std::string m_Saved;
  std::unique_ptr<CEnvSetting> m_LocalePath;  // only for a locale made here
  bool m_Active = false;
  std::string m_Why;
};

}  // namespace test_support
