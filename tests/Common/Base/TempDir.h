// A scratch folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CTempDir {
 public:
  CTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wmxqv-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    m_Path = made != nullptr ? made : "";
  }
  ~CTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
  }
  std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
  const std::string& Path() const { return m_Path; }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  size_t CountFiles() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_Path)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

 private:
  std::string m_Path;
};
