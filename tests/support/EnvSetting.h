// One environment variable set for a test's scope, and put back as it was at its end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

class CEnvSetting {
 public:
  CEnvSetting(const char* name, const std::string& value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~CEnvSetting() {
    if (m_Old.has_value()) {
      ::setenv(m_Name.c_str(), m_Old->c_str(), 1);
    } else {
      ::unsetenv(m_Name.c_str());
    }
  }
  CEnvSetting(const CEnvSetting&) = delete;
  CEnvSetting& operator=(const CEnvSetting&) = delete;

 private:
  std::string m_Name;
  std::optional<std::string> m_Old;
};

}  // namespace test_support
