// The production test option store and the options file every session reads and rewrites.
#include "prodtest/ProdTestOptions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Base/CrtFile.h"
#include "Common/Base/TreeOut.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "Common/Serialize/XmlInDoc.h"
#include "Common/Serialize/XmlWellFormed.h"
#include "platform/DamagedCopy.h"
#include "platform/ShellFolders.h"

namespace {

constexpr size_t kFirstChannel = 5;
constexpr size_t kDobkNoiseFloor = 21;
constexpr size_t kFirstDobkOffset = 22;

template <typename T, typename Getter>
void ReadEntry(const COptions& options, size_t index, T& field, Getter get) {
  if (index >= options.GetCount()) return;
  try {
    field = static_cast<T>((options.GetEntry(index)->*get)());
  } catch (const boost::bad_any_cast&) {
    // keeps the default: the store already warned when the file named another type
  }
}

std::string Format(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

constexpr mode_t kOptionsFileMode = 0644;  // every technician of the station reads the options

// The list of values a load refused, for the technician.
std::string RefusedText(const std::vector<std::string>& refused) {
  std::string text;
  for (const std::string& line : refused) text += "\n" + line;
  return text;
}

}  // namespace

CProdTestOptions::CProdTestOptions() { SetDefaults(); }

void CProdTestOptions::SetDefaults() {
  AddUShortOption("prodtest.channeltime", 5000);
  AddUShortOption("prodtest.reconnectdelay", 1000);
  AddUShortOption("prodtest.noisesettle", 5000);
  AddUShortOption("prodtest.reconnectcheckmax", 10);
  AddUShortOption("prodtest.numchannels", 6);
  const unsigned short channels[kMaxTestChannels] = {6, 64, 100, 132, 149, 165, 40, 48};
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    AddUShortOption("prodtest.channel" + std::to_string(i + 1), channels[i]);
  }
  AddUShortOption("prodtest.rssithreshold", 14);
  AddUShortOption("prodtest.refsignalthreshold", 6);
  AddUShortOption("prodtest.overpowerthreshold", 4);
  AddIntOption("prodtest.noisethreshold", -100);
  AddUShortOption("prodtest.adjrssithreshold", 2);
  AddUIntOption("prodtest.throughputthreshold", 70000);
  AddUShortOption("prodtest.replaceradiothreshold", 15);
  AddUShortOption("prodtest.queryupdate", 1000);
  AddUShortOption("prodtest.adjDOBK.NF", 0);
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    const std::string prefix = "prodtest.adjDOBK.ch" + std::to_string(i);
    AddSignedCharOption(prefix + ".MU.rssia", 0);
    AddSignedCharOption(prefix + ".MU.rssib", 0);
    AddSignedCharOption(prefix + ".UM.rssia", 0);
    AddSignedCharOption(prefix + ".UM.rssib", 0);
  }
}

ProdTestSettings ReadProdTestSettings(const COptions& options) {
  ProdTestSettings s;
  const auto u16 = &COptionEntry::GetUShort;
  ReadEntry(options, 0, s.channelTime, u16);
  ReadEntry(options, 1, s.reconnectDelay, u16);
  ReadEntry(options, 2, s.noiseSettle, u16);
  ReadEntry(options, 3, s.reconnectCheckMax, u16);
  ReadEntry(options, 4, s.numChannels, u16);
  if (s.numChannels < 1) s.numChannels = 1;
  if (s.numChannels > kMaxTestChannels) s.numChannels = kMaxTestChannels;
  for (size_t i = 0; i < kMaxTestChannels; ++i) ReadEntry(options, kFirstChannel + i, s.channels[i], u16);
  ReadEntry(options, 13, s.rssiThreshold, u16);
  ReadEntry(options, 14, s.refSignalThreshold, u16);
  ReadEntry(options, 15, s.overPowerThreshold, u16);
  ReadEntry(options, 16, s.noiseThreshold, &COptionEntry::GetInt);
  ReadEntry(options, 17, s.adjRssiThreshold, u16);
  ReadEntry(options, 18, s.throughputThreshold, &COptionEntry::GetUInt);
  ReadEntry(options, 19, s.replaceRadioThreshold, u16);
  ReadEntry(options, 20, s.queryUpdate, u16);
  ReadEntry(options, kDobkNoiseFloor, s.dobkNoiseFloor, u16);
  const auto s8 = &COptionEntry::GetSignedChar;
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    const size_t at = kFirstDobkOffset + 4 * i;
    ReadEntry(options, at, s.dobk[i].muA, s8);
    ReadEntry(options, at + 1, s.dobk[i].muB, s8);
    ReadEntry(options, at + 2, s.dobk[i].umA, s8);
    ReadEntry(options, at + 3, s.dobk[i].umB, s8);
  }
  return s;
}

std::string ProdTestOptionsFolder() {
  const std::string folder = platform::CommonAppDataFolder() + "/" + kProdTestOptionsFolder;
  ::mkdir(folder.c_str(), 0755);  // an existing folder is fine
  return folder;
}

bool LoadAndSaveProdTestOptions(const std::string& folder, COptions& options,
                                const std::function<void(const std::string&)>& log,
                                const std::function<void(const std::string&)>& warn) {
  const std::string path = folder + "/" + kProdTestOptionsFile;
  // A station's tuned thresholds are in this file: one that is damaged, cannot be opened, or holds
  // a value the options cannot take, is kept before the file is written again, and one whose reading
  // fails is not written at all; the technician hears of it first.
  std::string problem;
  bool writeBack = true;
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  CCrtFile in;
  const bool opened = in.Open(path, false, false, true);
  std::string text;
  char buffer[4096];
  for (size_t got; opened && (got = in.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  const bool readFailed = opened && in.ReadFailed();
  const int error = !opened && exists && S_ISDIR(info.st_mode) ? EISDIR : errno;
  in.Close();
  if (opened && !readFailed) {
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;  // nothing to lose
    const bool damaged = !blank && !IsWholeXmlDocument(text);
    // What can be read of a damaged file still loads: the entries before the damage.
    {
      std::vector<char> copy(text.begin(), text.end());
      copy.push_back('\0');
      CXmlInDoc reader(copy.data(), text.size());
      options.Load(reader);
    }
    log(Format("Loaded options from options file. (%s/%s)\n", folder.c_str(), kProdTestOptionsFile));
    const std::vector<std::string>& refused = options.RefusedValues();
    if (damaged || !refused.empty()) {
      problem = "The production test options file " + path;
      if (damaged) problem += " is damaged: only the options before the damage were read.";
      if (!refused.empty()) {
        problem += std::string(damaged ? " It also" : "") +
                   " holds values of another type that do not read as their option's; those options keep their "
                   "defaults:" +
                   RefusedText(refused);
      }
      const char* next = refused.empty() ? " " : "\n";  // after the list, on a line of its own
      const platform::CKeptCopy kept = platform::KeepDamagedCopy(path, text, kOptionsFileMode);
      if (kept.Kept()) {
        problem += next + std::string(kept.m_bEarlier ? "It was kept before as " : "It was kept as ") + kept.m_Path +
                   ", and the file is written again from the options read and the defaults.";
      } else {
        problem += next + std::string("A copy could not be kept beside it (") + std::strerror(kept.m_Error) +
                   "), so the file is not written over.";
        writeBack = false;
      }
    }
  } else {
    // A file that opened but could not be read was found: the warning below is its only line.
    if (!opened) log(Format("No options file found at (%s/%s). Use defaults", folder.c_str(), kProdTestOptionsFile));
    if (exists || readFailed) {
      problem = Format("The production test options file %s cannot be read (%s): the test uses the default options.",
                       path.c_str(), std::strerror(error));
    }
    if (readFailed) {
      // A read that failed part way (a failing disk) may work another time: nothing of what was
      // read is taken, as it may end inside a value, and the file is left as it is.
      problem += " It is left as it is and not written over.";
      writeBack = false;
    } else if (exists) {
      // Moved aside whole: its bytes cannot be read to copy them.
      const platform::CKeptCopy kept = platform::MoveDamagedFile(path);
      if (kept.Kept()) {
        problem += " It was moved to " + kept.m_Path + ", and a new file is written from the defaults.";
      } else {
        problem += std::string(" It could not be moved aside (") + std::strerror(kept.m_Error) +
                   "), so it is not written over.";
        writeBack = false;
      }
    }
  }
  if (!problem.empty()) (warn ? warn : log)(problem);
  if (!writeBack) return false;
  // Replaced as a whole, so a failed write never leaves a station with half a file.
  CCrtFile out;
  bool written = out.OpenReplace(path);
  if (written) {
    {
      std::unique_ptr<ITreeOut> tree = CreateTreeOutDoc(&out, 1);
      const int root = tree->BeginNode("Options", 0);
      options.Save(*tree);
      tree->EndNode(root);
    }
    written = out.Close() == 0;
  }
  if (written) {
    log(Format("Saved options file  at (%s/%s).\n", folder.c_str(), kProdTestOptionsFile));
  } else {
    log(Format("Unable to Create file  at (%s/%s).\n", folder.c_str(), kProdTestOptionsFile));
  }
  return written;
}

std::vector<std::string> ProdTestSettingsReport(const ProdTestSettings& s) {
  std::vector<std::string> lines;
  lines.push_back(Format("Settings:\n Num Channels %d\n Channel List %d %d %d %d %d %d %d %d",
                         static_cast<int>(s.numChannels), s.channels[0], s.channels[1], s.channels[2],
                         s.channels[3], s.channels[4], s.channels[5], s.channels[6], s.channels[7]));
  lines.push_back(Format(" RssiChainThreshold - %d (dB)", s.rssiThreshold));
  lines.push_back(Format(" RefSignalThreshold - %d (dB)", s.refSignalThreshold));
  lines.push_back(Format(" OverPowerThreshold - %d (dB)", s.overPowerThreshold));
  lines.push_back(Format(" AdjRssiThreshold - %d (dB)", s.adjRssiThreshold));
  lines.push_back(Format(" NoiseFloorThreshold - %d (dB)", s.noiseThreshold));
  lines.push_back(Format(" ThroughputThreshold - %d (Kbits/sec)", static_cast<int>(s.throughputThreshold)));
  lines.push_back(Format(" ReplaceRadioThreshold - %d (Kbits/sec)", static_cast<int>(s.replaceRadioThreshold)));
  lines.push_back(Format(" ChannelWaitTime    - %d (msecs)", static_cast<int>(s.channelTime)));
  lines.push_back(Format(" NoiseSettleTime    - %d (msecs)", static_cast<int>(s.noiseSettle)));
  lines.push_back(Format(" ReconnectDelay     - %d (msecs)", static_cast<int>(s.reconnectDelay)));
  lines.push_back(Format(" ReconnectCheckMax  - %d (attempts)", static_cast<int>(s.reconnectCheckMax)));
  lines.push_back(Format(" QueryUpdateTime  - %d (msecs)", static_cast<int>(s.queryUpdate)));
  lines.push_back(Format(" DOBK adjustments NF - %d (dB)", static_cast<int>(s.dobkNoiseFloor)));
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    const ProdDobkOffsets& o = s.dobk[i];
    lines.push_back(Format(" DOBK adjustments - Chnl(%3d) MUa:%2i  MUb:%2i  UMa:%2i  UMb:%2i",
                           static_cast<int>(s.channels[i]), o.muA, o.muB, o.umA, o.umB));
  }
  lines.push_back("\n");
  return lines;
}
