// The per-user profile over the registry store.
#include "platform/Profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/FileFailure.h"
#include "platform/Registry.h"

namespace platform {
namespace {

struct CProfileNames {
  std::mutex m_Mutex;
  std::string m_RegistryKey;
  std::string m_AppName;
};

CProfileNames& Names() {
  static CProfileNames names;
  return names;
}

bool OpenSection(const char* section, ERegAccess access, bool create, CRegistryKey& key) {
  std::string path = ProfileKeyPath(section);
  if (path.empty()) return false;
  return create ? key.Create(ERegHive::kCurrentUser, path) : key.Open(ERegHive::kCurrentUser, path, access);
}

struct CNoticeState {
  std::mutex m_Mutex;
  ProfileNoticeHandler m_Handler;
  CFileFailure m_Writes;  // the writes noted as failed since the last that was not
};

CNoticeState& Notices() {
  static CNoticeState state;
  return state;
}

// The settings file of a section; empty while the profile has no name (nothing is stored then).
std::string SectionFile(const char* section) {
  const std::string path = ProfileKeyPath(section);
  CRegLocation location;
  if (path.empty() || !MapRegistryKey(ERegHive::kCurrentUser, path, location)) return {};
  return location.m_File;
}

// Notes the outcome of a write of the section and hands it back. A value taken by a write batch is
// not written yet: the batch's commit notes how it went.
bool Noted(bool written, const char* section, const CRegistryKey& key) {
  const std::string file = SectionFile(section);
  if (file.empty() || (written && IsRegistryWriteBatchOpen())) return written;
  NoteProfileWrite(written, file, written ? 0 : (key.LastError() != 0 ? key.LastError() : EINVAL));
  return written;
}

}  // namespace

void SetProfileNoticeHandler(ProfileNoticeHandler handler) {
  std::lock_guard<std::mutex> guard(Notices().m_Mutex);
  Notices().m_Handler = std::move(handler);
}

void TellProfileNotice(const CProfileNotice& notice) {
  ProfileNoticeHandler handler;
  {
    std::lock_guard<std::mutex> guard(Notices().m_Mutex);
    handler = Notices().m_Handler;
  }
  if (handler) {
    handler(notice);
  } else {
    std::fprintf(stderr, "%s\n", notice.m_Text.c_str());
  }
}

void NoteProfileWrite(bool written, const std::string& file, int error) {
  CFileFailure::SNotice told;
  {
    std::lock_guard<std::mutex> guard(Notices().m_Mutex);
    CFileFailure& writes = Notices().m_Writes;
    told = written ? writes.Written() : writes.Failed();
  }
  if (!told) return;  // told already
  CProfileNotice notice;
  notice.m_File = file;
  if (written) {
    notice.m_Kind = EProfileNotice::kWritesWorkAgain;
    notice.m_Text = "The program's settings are saved to " + file + " again (" + std::to_string(told.m_Lost) +
                    " saves failed meanwhile).";
  } else {
    notice.m_Kind = EProfileNotice::kWriteFailed;
    notice.m_Text = "The program's settings could not be saved to " + file + " (" + std::strerror(error) +
                    "). Until saving works again, settings changed now last only until the program ends.";
  }
  TellProfileNotice(notice);
}

void SetProfileRegistryKey(const std::string& registryKey) {
  std::lock_guard<std::mutex> guard(Names().m_Mutex);
  Names().m_RegistryKey = registryKey;
}

void SetProfileAppName(const std::string& appName) {
  std::lock_guard<std::mutex> guard(Names().m_Mutex);
  Names().m_AppName = appName;
}

std::string ProfileKeyPath(const char* section) {
  std::lock_guard<std::mutex> guard(Names().m_Mutex);
  const CProfileNames& n = Names();
  if (n.m_RegistryKey.empty() || n.m_AppName.empty() || section == nullptr || section[0] == '\0') return {};
  return "Software\\" + n.m_RegistryKey + "\\" + n.m_AppName + "\\" + section;
}

std::string GetProfileString(const char* section, const char* entry, const char* defaultValue) {
  std::string value = defaultValue != nullptr ? defaultValue : "";
  CRegistryKey key;
  if (entry != nullptr && OpenSection(section, ERegAccess::kRead, false, key)) key.ReadString(entry, value);
  return value;
}

uint32_t GetProfileInt(const char* section, const char* entry, int defaultValue) {
  uint32_t value = static_cast<uint32_t>(defaultValue);
  CRegistryKey key;
  if (entry != nullptr && OpenSection(section, ERegAccess::kRead, false, key)) key.ReadDword(entry, value);
  return value;
}

bool GetProfileBinary(const char* section, const char* entry, std::vector<uint8_t>& data) {
  CRegistryKey key;
  return entry != nullptr && OpenSection(section, ERegAccess::kRead, false, key) && key.ReadBinary(entry, data);
}

bool WriteProfileString(const char* section, const char* entry, const char* value) {
  CRegistryKey key;
  if (entry == nullptr) {
    std::string path = ProfileKeyPath(section);
    if (path.empty()) return false;
    size_t cut = path.rfind('\\');
    // Deleting a section that is not there is already done.
    CRegistryKey probe;
    if (!probe.Open(ERegHive::kCurrentUser, path, ERegAccess::kRead)) return true;
    return Noted(key.Open(ERegHive::kCurrentUser, path.substr(0, cut), ERegAccess::kAll) &&
                     key.DeleteSubkey(path.substr(cut + 1)),
                 section, key);
  }
  if (value == nullptr) {
    CRegistryKey probe;
    if (!probe.Open(ERegHive::kCurrentUser, ProfileKeyPath(section), ERegAccess::kRead)) return true;
    const bool deleted = (OpenSection(section, ERegAccess::kAll, false, key) && key.DeleteValue(entry)) ||
                         key.LastError() == ENOENT;
    return Noted(deleted, section, key);
  }
  return Noted(OpenSection(section, ERegAccess::kAll, true, key) && key.WriteString(entry, value), section, key);
}

bool WriteProfileInt(const char* section, const char* entry, int value) {
  CRegistryKey key;
  if (entry == nullptr) return false;
  return Noted(OpenSection(section, ERegAccess::kAll, true, key) && key.WriteDword(entry, static_cast<uint32_t>(value)),
               section, key);
}

bool WriteProfileBinary(const char* section, const char* entry, const uint8_t* data, size_t size) {
  CRegistryKey key;
  if (entry == nullptr) return false;
  std::vector<uint8_t> bytes;
  if (data != nullptr) bytes.assign(data, data + size);
  return Noted(OpenSection(section, ERegAccess::kAll, true, key) && key.WriteBinary(entry, bytes), section, key);
}

}  // namespace platform
