// The registry store: per-user and machine-wide keys kept in QSettings INI files, values typed.
//
// A key path below a hive's "Software" key, A\B\C\D, lives in the INI file A/B.ini under the group
// C/D; a key of one name A is the file A.ini; the values of a file's own key sit in [General].
// Per-user files live under $XDG_CONFIG_HOME (mode 0600, folders 0700), machine-wide ones under the
// first entry of $XDG_CONFIG_DIRS. Names are case-sensitive here. A key below the file level exists
// while it holds a value (an INI file keeps no empty groups).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/RegValue.h"

namespace platform {

enum class ERegHive { kCurrentUser, kLocalMachine };
// Full access asks for the right to change the key, as writing does.
enum class ERegAccess { kRead, kAll };

// Where one key lives.
struct CRegLocation {
  size_t m_Depth = 0;        // key names below the software key
  std::string m_Root;        // the hive's folder
  std::string m_Folder;      // the folder that holds the key's INI file (the root for depth 0 and 1)
  std::string m_File;        // the key's INI file; empty for the software key itself
  std::string m_Group;       // the group inside the file, "C/D"; empty for the file's own key
  std::string m_SubFolder;   // depth 0 and 1: the folder that holds the subkeys' files
};

// The folder of a hive.
std::string RegistryRoot(ERegHive hive);
// Maps a key path ("Software\\A\\B", backslash separated, empty names ignored) to its place.
// False for a path outside the software key or a name that cannot be a file or group name.
bool MapRegistryKey(ERegHive hive, const std::string& path, CRegLocation& location);

// Decides whether this user may change a file or folder. The default asks access(2) for W_OK;
// tests that run as root install their own (root passes access(2) everywhere). Null restores it.
using RegistryWritableCheck = std::function<bool(const std::string& path)>;
void SetRegistryWritableCheck(RegistryWritableCheck check);

// While one lives, the values written through CRegistryKey are kept in memory per INI file, and
// each file is written once when the last batch ends: at exit the program writes hundreds of values,
// and writing the whole file for each of them makes a large profile take minutes. Reads in between
// see the new values. One thread at a time (the user-interface thread at exit).
class CRegistryWriteBatch {
 public:
  CRegistryWriteBatch();
  // Commits, unless Commit was called.
  ~CRegistryWriteBatch();
  CRegistryWriteBatch(const CRegistryWriteBatch&) = delete;
  CRegistryWriteBatch& operator=(const CRegistryWriteBatch&) = delete;

  // Ends the batch. The outermost batch writes every file now and gives whether each one was
  // written (a per-user file's outcome is noted for the profile's notices, Profile.h); an inner
  // batch leaves its values to the outermost one, whose commit tells, and gives true. A second call
  // gives the first one's answer.
  bool Commit();

 private:
  bool m_bCommitted = false;
  bool m_bWritten = true;
};

// True while a write batch holds the values written.
bool IsRegistryWriteBatchOpen();

class CRegistryKey {
 public:
  CRegistryKey() = default;

  // Opens an existing key. Full access also needs its INI file and folder to be writable.
  bool Open(ERegHive hive, const std::string& path, ERegAccess access);
  // Opens a key for full access, creating its folders and file when missing.
  bool Create(ERegHive hive, const std::string& path);
  void Close() { m_Open = false; }
  bool IsOpen() const { return m_Open; }
  // The errno-style code of the last failure (ENOENT, EACCES, EINVAL, EBADF, EIO).
  int LastError() const { return m_Error; }

  bool EnumSubkeys(std::vector<std::string>& names);
  bool EnumValues(std::vector<std::string>& names);
  // The value with its type; false when missing.
  bool QueryValue(const std::string& name, CRegValue& value);
  // The type of a value; kRegNone when it cannot be read.
  uint32_t ValueType(const std::string& name);
  bool ReadString(const std::string& name, std::string& text);      // kRegSz only
  bool ReadDword(const std::string& name, uint32_t& value);         // kRegDword only
  bool ReadBinary(const std::string& name, std::vector<uint8_t>& bytes);  // kRegBinary only

  // Under a write batch the value is taken for the batch, whose commit tells whether it was written.
  bool SetValue(const std::string& name, const CRegValue& value);
  bool WriteString(const std::string& name, const std::string& text);
  bool WriteDword(const std::string& name, uint32_t value);
  bool WriteBinary(const std::string& name, const std::vector<uint8_t>& bytes);
  bool DeleteValue(const std::string& name);
  // Deletes a subkey (one or more names, backslash separated) with everything below it.
  bool DeleteSubkey(const std::string& name);

 private:
  bool Fail(int error);
  bool CheckValueAccess(const std::string& name, bool write);

  ERegHive m_Hive = ERegHive::kCurrentUser;
  std::string m_Path;
  CRegLocation m_Location;
  ERegAccess m_Access = ERegAccess::kRead;
  bool m_Open = false;
  int m_Error = 0;
};

}  // namespace platform
