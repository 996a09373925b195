// The remote-scan lists without their window: the resolved-name count, the room for names, the
// checks of a new address or range, the name list's rows and the names of an import file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ui/AppOptions.h"
#include "ui/ScanTargets.h"

// A range this long is probed only when the user says so.
constexpr uint32_t kLargeScanRange = 2048;
// Poll period limits, in seconds (0 turns periodic polling off).
constexpr unsigned kMinScanPeriod = 5;
constexpr unsigned kMaxScanPeriod = 3600;
constexpr unsigned kDefaultScanPeriod = 60;
// An import file's lines are read up to this length.
constexpr size_t kMaxImportLine = 255;

// The names that resolved to an address.
uint64_t CountResolvedNames(const std::vector<CScanHost>& hosts);
// How many more names the lists take before they reach kMaxScanTargets.
size_t ScanNamesRoom(const std::vector<uint32_t>& ranges, const std::vector<CScanHost>& hosts);

// "%u.%u.%u.%u", first octet first.
std::string FormatScanAddress(uint32_t address);
// The list box's line: the start, or start "  -  " end for a range.
std::string FormatScanEntry(uint32_t start, uint32_t end);

// An address control as read: how many of its four fields are filled, and the address. A field
// that holds anything but a number from 0 to 255, or a fifth field, makes the text no address.
struct CAddressField {
  int filled = 0;
  uint32_t address = 0;
  bool valid = true;
};

enum class EScanAddCheck {
  kAccepted,
  kInvalid,     // the start is not complete, or the end is neither empty nor complete, or one is no address
  kTooMany,     // the entry would take the addresses and names past the limit
  kLargeRange,  // accepted only when the user confirms
};

// Checks a new entry against the lists; on kAccepted and kLargeRange `start` and `end` hold the pair
// to store (a range the right way round; end 0 for a single address).
EScanAddCheck CheckScanAddition(const CAddressField& first, const CAddressField& last,
                                const std::vector<uint32_t>& ranges, const std::vector<CScanHost>& hosts,
                                uint32_t& start, uint32_t& end);

// The names of an import file: the first blank-delimited word of each line, empty lines and
// repeated names skipped. A line longer than kMaxImportLine ends the import after its first
// kMaxImportLine characters.
std::vector<std::string> ParseScanNameImport(const std::string& text);

// Removes the entries of the named hosts (names are unique in the list).
void RemoveScanHosts(std::vector<CScanHost>& hosts, const std::set<std::string>& names);

// A poll period in seconds as the dialog takes it: 0, or kMinScanPeriod to kMaxScanPeriod.
bool IsValidScanPeriod(unsigned seconds);

// Name look-ups behind the window: each batch resolves its names one after the other on a thread of
// its own, which holds only its own copies of the names and of the resolver; the window takes the
// results as they come (Take, from a timer) and fills its rows. A look-up can take the name service's
// whole time-out, so nothing ever waits for a batch: the look-ups still out when the window goes are
// moved to whoever takes them after it.
class CScanNameLookups {
 public:
  using Resolver = std::function<uint32_t(const std::string& name)>;
  struct Result {
    std::string name;
    uint32_t address = 0;  // host order; 0 when the name did not resolve
    bool tellUnresolved = false;
  };

  CScanNameLookups() = default;
  CScanNameLookups(const CScanNameLookups&) = delete;
  CScanNameLookups& operator=(const CScanNameLookups&) = delete;
  // The look-ups still out and the results not taken go along; the object moved from starts afresh.
  CScanNameLookups(CScanNameLookups&& other);

  // Resolves `names` in order with `resolve`; `tellUnresolved` travels with each result.
  void Start(std::vector<std::string> names, Resolver resolve, bool tellUnresolved);
  // The results that came since the last call, in the order they came.
  std::vector<Result> Take();
  // Names started and not yet taken back.
  size_t Pending() const;

  // Fills the entries of `hosts` named by `results` (a name no longer listed is skipped) and gives
  // the names that did not resolve and are to be told. The caller holds ScanListLock().
  static std::vector<std::string> FillHosts(std::vector<CScanHost>& hosts, const std::vector<Result>& results);

 private:
  // Shared with the batches' threads; its lock is held only to move results in and out.
  struct Shared {
    std::mutex lock;
    std::vector<Result> done;
    size_t pending = 0;
  };
  std::shared_ptr<Shared> m_Shared = std::make_shared<Shared>();
};
