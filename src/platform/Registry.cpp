// The registry store over QSettings INI files.
#include "platform/Registry.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/DamagedCopy.h"
#include "platform/Profile.h"
#include "platform/WholeFile.h"
#include "platform/XdgDirs.h"

namespace platform {
namespace {

// The top key of both hives that the files stand for.
constexpr char kSoftwareKey[] = "software";
constexpr char kIniSuffix[] = ".ini";
// Per-user settings may hold ids and key material: readable by the user alone.
constexpr mode_t kUserFileMode = 0600;
constexpr mode_t kUserFolderMode = 0700;
constexpr mode_t kMachineFileMode = 0644;
constexpr mode_t kMachineFolderMode = 0755;

// QSettings objects on one file from several threads are safe, but a read-modify-write of ours is not.
std::mutex& StoreMutex() {
  static std::mutex mutex;
  return mutex;
}

// Notices found while the store is locked wait until it is free again: their handler may log or
// queue a box, and must never be called under the store's lock.
thread_local std::vector<CProfileNotice> t_PendingNotices;

// The store's lock; the notices of this thread are told once it is released.
class CStoreLock {
 public:
  CStoreLock() : m_Guard(StoreMutex()) {}
  ~CStoreLock() {
    m_Guard.unlock();
    std::vector<CProfileNotice> pending;
    pending.swap(t_PendingNotices);
    for (const CProfileNotice& notice : pending) TellProfileNotice(notice);
  }
  CStoreLock(const CStoreLock&) = delete;
  CStoreLock& operator=(const CStoreLock&) = delete;

 private:
  std::unique_lock<std::mutex> m_Guard;
};

// The open write batches and the settings object of each file written under them.
struct CWriteBatchState {
  int m_Depth = 0;
  std::map<std::string, std::unique_ptr<QSettings>> m_Files;
  std::set<std::string> m_UserFiles;  // files of the per-user hive, made private when written
};

CWriteBatchState& WriteBatch() {
  static CWriteBatchState state;
  return state;
}

// A file of the per-user hive made by someone else's hand keeps its name but loses the bits others
// could read.
void MakeUserFilePrivate(const std::string& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(file.c_str(), kUserFileMode);
}

RegistryWritableCheck& WritableCheck() {
  static RegistryWritableCheck check;
  return check;
}

bool IsWritable(const std::string& path) {
  const RegistryWritableCheck& check = WritableCheck();
  if (check) return check(path);
  return ::access(path.c_str(), W_OK) == 0;
}

bool IsFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EqualsIgnoreCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A key name becomes a file, folder or group name: no path tricks, no group separator.
bool IsValidKeyName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// QSettings takes both slashes as group separators, and an empty name is not a key.
bool IsValidValueName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }
QString FileToQ(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The nearest folder on the way to `path` that exists already.
std::string NearestExistingFolder(std::string path) {
  while (!path.empty() && !IsFolder(path)) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return path;
}

// Why a settings file could not be written, as far as the file system tells (QSettings does not):
// a folder that is gone or cannot be written, a file that cannot be written, else an I/O error (a
// full disk among them).
int WriteFailureCode(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (!IsWritable(folder) || (IsFile(file) && !IsWritable(file))) return EACCES;
  return EIO;
}

// Damaged files of which no copy could be kept, with the reason: they are not written for the rest
// of the process, since any write of the INI writer drops the lines it could not read. Guarded by
// the repair's lock.
std::map<std::string, int>& FilesLeftDamaged() {
  static std::map<std::string, int> files;
  return files;
}

// Repairs run under the store's lock: their notices are told when it is released.
void TellRepair(EProfileNotice kind, const std::string& file, const std::string& text) {
  CProfileNotice notice;
  notice.m_Kind = kind;
  notice.m_File = file;
  notice.m_Text = text;
  t_PendingNotices.push_back(std::move(notice));
}

// A settings file with a line the INI reader cannot take (a key without "=", typed by hand) loses
// that line at the next write of any of its values. The first time the process opens such a file,
// the damaged file is kept beside it under a free name (an earlier copy is never written over) and
// the file is rewritten from the values that could be read; the notice says where the copy is. When
// no copy can be kept the file is left as it is and not written until the program starts again.
bool EnsureFile(const std::string& file, mode_t mode);

// Returns why the file may not be written (errno style), 0 when it may.
int RepairDamagedFileOnce(const std::string& file) {
  static std::mutex mutex;
  static std::set<std::string> checked;
  std::lock_guard<std::mutex> guard(mutex);
  if (!checked.insert(file).second) {
    const auto left = FilesLeftDamaged().find(file);
    return left != FilesLeftDamaged().end() ? left->second : 0;
  }
  if (!IsFile(file)) return 0;
  QVariantMap values;
  {
    QSettings probe(FileToQ(file), QSettings::IniFormat);
    // The file is read at the first look into it; only then does the status tell.
    const QStringList keys = probe.allKeys();
    if (probe.status() != QSettings::FormatError) return 0;
    for (const QString& key : keys) values.insert(key, probe.value(key));
  }
  struct stat st{};
  const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 0777) : kUserFileMode;
  std::string bytes;
  CKeptCopy kept;
  if (ReadWholeFile(file, bytes)) {
    kept = KeepDamagedCopy(file, bytes, mode);
  } else {
    kept.m_Error = errno != 0 ? errno : EIO;
  }
  if (!kept.Kept()) {
    FilesLeftDamaged()[file] = kept.m_Error;
    TellRepair(EProfileNotice::kDamagedFileLeft, file,
               "The registry file " + file + " is damaged and no copy of it could be kept beside it (" +
                   std::strerror(kept.m_Error) +
                   "): it is left as it is, and settings changed now are not saved to it until the program "
                   "starts again.");
    return kept.m_Error;
  }
  const std::string copyText = (kept.m_bEarlier ? "it was kept before as " : "it is kept as ") + kept.m_Path;
  const std::string fresh = file + ".new";
  ::unlink(fresh.c_str());
  bool rewritten = EnsureFile(fresh, mode);
  if (rewritten) {
    QSettings settings(FileToQ(fresh), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) settings.setValue(it.key(), it.value());
    settings.sync();
    rewritten = settings.status() == QSettings::NoError;
  }
  if (rewritten && ::rename(fresh.c_str(), file.c_str()) != 0) rewritten = false;
  if (!rewritten) {
    ::unlink(fresh.c_str());
    TellRepair(EProfileNotice::kDamagedFileLeft, file,
               "The registry file " + file + " is damaged and could not be rewritten; " + copyText + ".");
    return 0;
  }
  TellRepair(EProfileNotice::kDamagedFileRepaired, file,
             "The registry file " + file + " was damaged: " + copyText + ", and it was rewritten with the " +
                 std::to_string(values.size()) + " values that could be read.");
  return 0;
}

// A key's INI file, opened with the key's group entered (the file's own key has none).
class CRepairedFile {
 protected:
  explicit CRepairedFile(const std::string& file) { RepairDamagedFileOnce(file); }
};

class CKeySettings : private CRepairedFile, public QSettings {
 public:
  CKeySettings(const std::string& file, const std::string& group)
      : CRepairedFile(file), QSettings(FileToQ(file), QSettings::IniFormat) {
    if (!group.empty()) beginGroup(ToQ(group));
  }
  explicit CKeySettings(const CRegLocation& location) : CKeySettings(location.m_File, location.m_Group) {}
};

bool GroupHasValues(const std::string& file, const std::string& group) {
  CKeySettings settings(file, group);
  return !settings.allKeys().isEmpty();
}

CRegValue DecodeVariant(const QVariant& variant) {
  switch (variant.typeId()) {
    case QMetaType::QByteArray: {
      QByteArray bytes = variant.toByteArray();
      return CRegValue::Binary(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case QMetaType::QString:
      return DecodeRegText(variant.toString().toUtf8().toStdString());
    case QMetaType::QStringList: {
      CRegValue value;
      value.m_Type = kRegMultiSz;
      return value;
    }
    default:
      return CRegValue{};
  }
}

// Lists a folder: names of *.ini files (without the suffix) and, when asked, of subfolders.
void ListFolder(const std::string& folder, bool withFolders, std::set<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string suffix(kIniSuffix);
  while (dirent* entry = ::readdir(dir)) {
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::string full = folder + "/" + name;
    if (withFolders && IsFolder(full)) {
      names.insert(name);
    } else if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
               IsFile(full)) {
      names.insert(name.substr(0, name.size() - suffix.size()));
    }
  }
  ::closedir(dir);
}

// Creates the key's INI file when missing, with the hive's mode.
bool EnsureFile(const std::string& file, mode_t mode) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) {
    ::fchmod(fd, mode);  // exactly the hive's mode: the umask must not decide who reads settings
    ::close(fd);
    return true;
  }
  return errno == EEXIST && IsFile(file);
}

}  // namespace

std::string RegistryRoot(ERegHive hive) {
  return hive == ERegHive::kCurrentUser ? ConfigHomeFolder() : FirstConfigDirFolder();
}

bool MapRegistryKey(ERegHive hive, const std::string& path, CRegLocation& location) {
  std::vector<std::string> names = SplitKeyPath(path);
  if (names.empty() || !EqualsIgnoreCase(names[0], kSoftwareKey)) return false;
  names.erase(names.begin());
  for (const std::string& name : names) {
    if (!IsValidKeyName(name)) return false;
  }
  location = CRegLocation{};
  location.m_Depth = names.size();
  location.m_Root = RegistryRoot(hive);
  if (names.empty()) {
    location.m_Folder = location.m_Root;
    location.m_SubFolder = location.m_Root;
  } else if (names.size() == 1) {
    location.m_Folder = location.m_Root;
    location.m_File = location.m_Root + "/" + names[0] + kIniSuffix;
    location.m_SubFolder = location.m_Root + "/" + names[0];
  } else {
    location.m_Folder = location.m_Root + "/" + names[0];
    location.m_File = location.m_Folder + "/" + names[1] + kIniSuffix;
    for (size_t i = 2; i < names.size(); ++i) {
      if (!location.m_Group.empty()) location.m_Group += '/';
      location.m_Group += names[i];
    }
  }
  return true;
}

void SetRegistryWritableCheck(RegistryWritableCheck check) { WritableCheck() = std::move(check); }

bool CRegistryKey::Fail(int error) {
  m_Error = error;
  return false;
}

bool CRegistryKey::Open(ERegHive hive, const std::string& path, ERegAccess access) {
  m_Open = false;
  CRegLocation location;
  if (!MapRegistryKey(hive, path, location)) return Fail(EINVAL);
  CStoreLock guard;
  const CRegLocation& l = location;
  bool exists = false;
  switch (l.m_Depth) {
    case 0: exists = IsFolder(l.m_Root); break;
    case 1: exists = IsFile(l.m_File) || IsFolder(l.m_SubFolder); break;
    case 2: exists = IsFile(l.m_File); break;
    default: exists = IsFile(l.m_File) && GroupHasValues(l.m_File, l.m_Group); break;
  }
  if (!exists) return Fail(ENOENT);
  if (!l.m_File.empty() && IsFile(l.m_File) && ::access(l.m_File.c_str(), R_OK) != 0) return Fail(EACCES);
  if (access == ERegAccess::kAll) {
    bool writable = IsWritable(l.m_Folder) && (l.m_File.empty() || !IsFile(l.m_File) || IsWritable(l.m_File));
    if (!writable) return Fail(EACCES);
  }
  m_Hive = hive;
  m_Path = path;
  m_Location = location;
  m_Access = access;
  m_Open = true;
  m_Error = 0;
  return true;
}

bool CRegistryKey::Create(ERegHive hive, const std::string& path) {
  m_Open = false;
  CRegLocation l;
  if (!MapRegistryKey(hive, path, l)) return Fail(EINVAL);
  CStoreLock guard;
  const bool user = hive == ERegHive::kCurrentUser;
  std::string nearest = NearestExistingFolder(l.m_Folder);
  if (nearest.empty() || !IsWritable(nearest)) return Fail(EACCES);
  if (!l.m_File.empty() && IsFile(l.m_File) && !IsWritable(l.m_File)) return Fail(EACCES);
  if (!MakeFolders(l.m_Folder, user ? kUserFolderMode : kMachineFolderMode)) return Fail(errno ? errno : EIO);
  if (!l.m_File.empty() && !EnsureFile(l.m_File, user ? kUserFileMode : kMachineFileMode)) {
    return Fail(errno ? errno : EIO);
  }
  m_Hive = hive;
  m_Path = path;
  m_Location = l;
  m_Access = ERegAccess::kAll;
  m_Open = true;
  m_Error = 0;
  return true;
}

bool CRegistryKey::CheckValueAccess(const std::string& name, bool write) {
  if (!m_Open) return Fail(EBADF);
  if (!IsValidValueName(name)) return Fail(EINVAL);
  if (m_Location.m_File.empty()) return Fail(ENOENT);  // the software key itself holds no values here
  if (write && m_Access != ERegAccess::kAll) return Fail(EACCES);
  return true;
}

bool CRegistryKey::EnumSubkeys(std::vector<std::string>& names) {
  names.clear();
  if (!m_Open) return Fail(EBADF);
  CStoreLock guard;
  std::set<std::string> found;
  if (m_Location.m_Depth == 0) {
    ListFolder(m_Location.m_SubFolder, true, found);
  } else if (m_Location.m_Depth == 1) {
    ListFolder(m_Location.m_SubFolder, false, found);
  } else if (IsFile(m_Location.m_File)) {
    CKeySettings settings(m_Location);
    for (const QString& group : settings.childGroups()) found.insert(FromQ(group));
  }
  names.assign(found.begin(), found.end());
  return true;
}

bool CRegistryKey::EnumValues(std::vector<std::string>& names) {
  names.clear();
  if (!m_Open) return Fail(EBADF);
  if (m_Location.m_File.empty()) return true;
  CStoreLock guard;
  if (!IsFile(m_Location.m_File)) return true;
  CKeySettings settings(m_Location);
  for (const QString& key : settings.childKeys()) names.push_back(FromQ(key));
  return true;
}

bool CRegistryKey::QueryValue(const std::string& name, CRegValue& value) {
  if (!CheckValueAccess(name, false)) return false;
  CStoreLock guard;
  if (!IsFile(m_Location.m_File)) return Fail(ENOENT);
  CKeySettings settings(m_Location);
  const QString key = ToQ(name);
  if (!settings.contains(key)) return Fail(ENOENT);
  value = DecodeVariant(settings.value(key));
  m_Error = 0;
  return true;
}

uint32_t CRegistryKey::ValueType(const std::string& name) {
  CRegValue value;
  return QueryValue(name, value) ? value.m_Type : kRegNone;
}

bool CRegistryKey::ReadString(const std::string& name, std::string& text) {
  CRegValue value;
  if (!QueryValue(name, value)) return false;
  if (value.m_Type != kRegSz) return Fail(EINVAL);
  text = std::move(value.m_Text);
  return true;
}

bool CRegistryKey::ReadDword(const std::string& name, uint32_t& result) {
  CRegValue value;
  if (!QueryValue(name, value)) return false;
  if (value.m_Type != kRegDword) return Fail(EINVAL);
  result = value.m_Dword;
  return true;
}

bool CRegistryKey::ReadBinary(const std::string& name, std::vector<uint8_t>& bytes) {
  CRegValue value;
  if (!QueryValue(name, value)) return false;
  if (value.m_Type != kRegBinary) return Fail(EINVAL);
  bytes = std::move(value.m_Bytes);
  return true;
}

bool CRegistryKey::SetValue(const std::string& name, const CRegValue& value) {
  if (!CheckValueAccess(name, true)) return false;
  QVariant stored;
  switch (value.m_Type) {
    case kRegSz: stored = ToQ(EncodeRegText(value.m_Text)); break;
    case kRegDword: stored = ToQ(EncodeRegDword(value.m_Dword)); break;
    case kRegBinary:
      stored = QByteArray(reinterpret_cast<const char*>(value.m_Bytes.data()),
                          static_cast<qsizetype>(value.m_Bytes.size()));
      break;
    default: return Fail(EINVAL);
  }
  CStoreLock guard;
  const bool user = m_Hive == ERegHive::kCurrentUser;
  // The file may have gone since the key was opened; it comes back with the hive's mode.
  if (!EnsureFile(m_Location.m_File, user ? kUserFileMode : kMachineFileMode)) return Fail(errno ? errno : EIO);
  if (const int left = RepairDamagedFileOnce(m_Location.m_File); left != 0) return Fail(left);
  CWriteBatchState& batch = WriteBatch();
  if (batch.m_Depth > 0) {
    // One settings object per file for the whole batch: the key's group is spelled into the name.
    std::unique_ptr<QSettings>& settings = batch.m_Files[m_Location.m_File];
    if (!settings) settings = std::make_unique<CKeySettings>(m_Location.m_File, std::string());
    settings->setValue(m_Location.m_Group.empty() ? ToQ(name) : ToQ(m_Location.m_Group + "/" + name), stored);
    if (user) batch.m_UserFiles.insert(m_Location.m_File);
    m_Error = 0;
    return true;
  }
  {
    CKeySettings settings(m_Location);
    settings.setValue(ToQ(name), stored);
    settings.sync();
    if (settings.status() != QSettings::NoError) return Fail(WriteFailureCode(m_Location.m_File));
  }
  if (user) MakeUserFilePrivate(m_Location.m_File);
  m_Error = 0;
  return true;
}

CRegistryWriteBatch::CRegistryWriteBatch() {
  CStoreLock guard;
  ++WriteBatch().m_Depth;
}

CRegistryWriteBatch::~CRegistryWriteBatch() { Commit(); }

bool CRegistryWriteBatch::Commit() {
  if (m_bCommitted) return m_bWritten;
  m_bCommitted = true;
  struct COutcome {
    std::string m_File;
    bool m_bWritten;
    int m_Error;
  };
  std::vector<COutcome> profileFiles;
  {
    CStoreLock guard;
    CWriteBatchState& batch = WriteBatch();
    if (--batch.m_Depth > 0) return true;
    for (auto& [file, settings] : batch.m_Files) {
      settings->sync();
      const bool written = settings->status() == QSettings::NoError;
      m_bWritten = m_bWritten && written;
      if (batch.m_UserFiles.count(file) != 0) {
        profileFiles.push_back({file, written, written ? 0 : WriteFailureCode(file)});
      } else if (!written) {
        std::fprintf(stderr, "The registry file %s could not be written.\n", file.c_str());
      }
    }
    batch.m_Files.clear();
    for (const std::string& file : batch.m_UserFiles) MakeUserFilePrivate(file);
    batch.m_UserFiles.clear();
  }
  // Told once the store is free again.
  for (const COutcome& outcome : profileFiles) NoteProfileWrite(outcome.m_bWritten, outcome.m_File, outcome.m_Error);
  return m_bWritten;
}

bool IsRegistryWriteBatchOpen() {
  CStoreLock guard;
  return WriteBatch().m_Depth > 0;
}

bool CRegistryKey::WriteString(const std::string& name, const std::string& text) {
  return SetValue(name, CRegValue::Text(text));
}

bool CRegistryKey::WriteDword(const std::string& name, uint32_t value) {
  return SetValue(name, CRegValue::Dword(value));
}

bool CRegistryKey::WriteBinary(const std::string& name, const std::vector<uint8_t>& bytes) {
  return SetValue(name, CRegValue::Binary(bytes));
}

bool CRegistryKey::DeleteValue(const std::string& name) {
  if (!CheckValueAccess(name, true)) return false;
  CStoreLock guard;
  if (!IsFile(m_Location.m_File)) return Fail(ENOENT);
  if (const int left = RepairDamagedFileOnce(m_Location.m_File); left != 0) return Fail(left);
  CKeySettings settings(m_Location);
  const QString key = ToQ(name);
  if (!settings.contains(key)) return Fail(ENOENT);
  settings.remove(key);
  settings.sync();
  if (settings.status() != QSettings::NoError) return Fail(WriteFailureCode(m_Location.m_File));
  m_Error = 0;
  return true;
}

bool CRegistryKey::DeleteSubkey(const std::string& name) {
  if (!m_Open) return Fail(EBADF);
  if (m_Access != ERegAccess::kAll) return Fail(EACCES);
  if (SplitKeyPath(name).empty()) return Fail(EINVAL);
  CRegLocation child;
  if (!MapRegistryKey(m_Hive, m_Path + "\\" + name, child)) return Fail(EINVAL);
  CStoreLock guard;
  if (!child.m_File.empty() && IsFile(child.m_File)) {
    if (const int left = RepairDamagedFileOnce(child.m_File); left != 0) return Fail(left);
  }
  std::error_code error;
  switch (child.m_Depth) {
    case 1: {
      bool found = false;
      if (IsFile(child.m_File)) {
        if (::unlink(child.m_File.c_str()) != 0) return Fail(errno);
        found = true;
      }
      if (IsFolder(child.m_SubFolder)) {
        std::filesystem::remove_all(child.m_SubFolder, error);
        if (error) return Fail(error.value());
        found = true;
      }
      if (!found) return Fail(ENOENT);
      break;
    }
    case 2:
      if (::unlink(child.m_File.c_str()) != 0) return Fail(errno);
      break;
    default: {
      if (!IsFile(child.m_File) || !GroupHasValues(child.m_File, child.m_Group)) return Fail(ENOENT);
      QSettings settings(FileToQ(child.m_File), QSettings::IniFormat);
      settings.remove(ToQ(child.m_Group));
      settings.sync();
      if (settings.status() != QSettings::NoError) return Fail(EACCES);
      break;
    }
  }
  m_Error = 0;
  return true;
}

}  // namespace platform
