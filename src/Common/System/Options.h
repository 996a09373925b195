// The program's store of named, typed settings, saved to and loaded from tree documents.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/System/OptionEntry.h"

class COptions {
 public:
  COptions() = default;
  virtual ~COptions() = default;
  COptions(const COptions&) = delete;
  COptions& operator=(const COptions&) = delete;

  // Append a new entry without looking for one of the same name; the derived stores call them
  // once per option to set up their defaults.
  COptionEntry* AddUShortOption(const std::string& name, unsigned short value);
  COptionEntry* AddIntOption(const std::string& name, int value);
  COptionEntry* AddUIntOption(const std::string& name, unsigned int value);
  COptionEntry* AddSignedCharOption(const std::string& name, signed char value);

  size_t GetCount() const { return m_Entries.size(); }
  COptionEntry* GetEntry(size_t index) const { return m_Entries[index].get(); }
  // The index of the first entry named as the given one (exact, case included), else GetCount.
  size_t FindIndex(const COptionEntry& entry) const;
  // When an entry of that name exists, `entry` takes its value and modified flag.
  bool GetEntryValue(COptionEntry& entry) const;
  // The same-named entry takes the value and flag of `entry`, else a copy is appended.
  bool SetOrAdd(const COptionEntry& entry);
  // Every entry takes the value of its namesake in `other`, where there is one; returns GetCount.
  size_t UpdateFrom(const COptions& other);
  // SetOrAdd of every entry into `other`; returns GetCount.
  size_t MergeInto(COptions& other) const;
  // Saves every entry in order below the caller's open node; returns the count of entries written.
  size_t Save(ITreeOut& out) const;
  // Reads every node at level 1: known names load into their entry, others are appended.
  void Load(ITreeIn& in);
  // The values the last Load could not take (a value of another type whose text does not read as
  // the entry's), one description each: the entries kept what they had, so saving the store would
  // replace them.
  const std::vector<std::string>& RefusedValues() const { return m_Refused; }

 private:
  size_t FindName(const std::string& name) const;
  COptionEntry* Append(const std::string& name, const boost::any& value);
  void AppendEntry(std::unique_ptr<COptionEntry> entry);

  std::vector<std::unique_ptr<COptionEntry>> m_Entries;
  // The first entry of each name: a file with tens of thousands of options loads in linear time.
  std::unordered_map<std::string, size_t> m_Index;
  std::vector<std::string> m_Refused;
};
