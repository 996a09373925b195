// The bench calibration's arithmetic and its text copy.
#include "prodtest/ProdCalibration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/LocalTime.h"

namespace {

std::string Format(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string LocalTime(std::time_t time, const char* format) {
  struct tm local {};
  platform::LocalTimeOf(time, local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

uint8_t Chain(const ProdRssiRecord& r, int chain) { return chain == 0 ? r.a : chain == 1 ? r.b : r.c; }

// (r1.x - r2.x + r2.y - r1.y) / 2, each reading taken as 0..255, rounded toward zero.
int Offset(const ProdRssiRecord& r1x, const ProdRssiRecord& r2x, const ProdRssiRecord& r1y,
           const ProdRssiRecord& r2y, int chain) {
  const int sum = int{Chain(r1x, chain)} - int{Chain(r2x, chain)} + int{Chain(r2y, chain)} - int{Chain(r1y, chain)};
  return sum / 2;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string CalibrationMacText(const std::array<uint8_t, 6>& mac) {
  return Format("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

bool ComputeCalibration(const std::vector<ProdRssiRecord>& run1, const std::vector<ProdRssiRecord>& run2,
                        const ProdCalibrationSetup& setup, std::time_t time, ProdCalibrationBlock& block,
                        std::string& error) {
  block = ProdCalibrationBlock{};
  const size_t count = setup.channels.size();
  if (count < 1 || count > kMaxTestChannels) {
    error = Format("The channel list holds %d channels (1 to %d are possible)", static_cast<int>(count),
                   static_cast<int>(kMaxTestChannels));
    return false;
  }
  const size_t needed = kRecordsPerChannel * count;
  if (run1.size() < needed || run2.size() < needed) {
    error = Format("A calibration run has %d and %d readings where %d are needed", static_cast<int>(run1.size()),
                   static_cast<int>(run2.size()), static_cast<int>(needed));
    return false;
  }
  ProdCalibrationBlock made;
  made.masterMac = setup.masterMac;
  made.referenceMac = setup.referenceMac;
  made.uutMac = setup.uutMac;
  made.time = static_cast<int64_t>(time);
  made.numChannels = static_cast<int32_t>(count);
  static const char kChains[] = "abc";
  for (size_t i = 0; i < count; ++i) {
    const ProdRssiRecord* r1 = &run1[kRecordsPerChannel * i];
    const ProdRssiRecord* r2 = &run2[kRecordsPerChannel * i];
    ProdCalibrationChannel& out = made.channels[i];
    out.channel = setup.channels[i];
    for (int k = 0; k < 3; ++k) {
      const int master = Offset(r1[kMasUut], r2[kMasUut], r1[kMasRef], r2[kMasRef], k);
      const int reference = Offset(r1[kUutMas], r2[kUutMas], r1[kRefMas], r2[kRefMas], k);
      for (const auto& [value, who] : {std::pair{master, "master"}, std::pair{reference, "repeater"}}) {
        if (value < -128 || value > 127) {
          error = Format("Calibration channel %u: the %s offset of chain %c (%d) is outside -128..127",
                         setup.channels[i], who, kChains[k], value);
          return false;
        }
      }
      out.master[k] = static_cast<int8_t>(master);
      out.reference[k] = static_cast<int8_t>(reference);
    }
  }
  block = made;
  return true;
}

std::string CalibrationFileName(std::time_t time) {
  return "Production_Test_Calibration_Data_" + LocalTime(time, "%m.%d.%Y.%H.%M.%S") + ".txt";
}

std::string CalibrationFileText(const ProdCalibrationBlock& block) {
  std::string text = "Calibration Data :\n";
  text += "Reference Master " + CalibrationMacText(block.masterMac) + "\n";
  text += "Reference Repeater " + CalibrationMacText(block.referenceMac) + "\n";
  text += "Calibration Date " + LocalTime(static_cast<std::time_t>(block.time), "%m/%d/%y %H:%M:%S") + "\n";
  text += Format("Num of Channels %d\n", static_cast<int>(block.numChannels));
  const int count = block.numChannels < 0 ? 0 : std::min<int>(block.numChannels, kMaxTestChannels);
  for (int i = 0; i < count; ++i) {
    const ProdCalibrationChannel& ch = block.channels[i];
    text += Format("Calibration Channel %d\n", static_cast<int>(ch.channel));
    text += Format("  from master values   a:%d b:%d c:%d\n", ch.master[0], ch.master[1], ch.master[2]);
    text += Format("  from repeater values a:%d b:%d c:%d\n", ch.reference[0], ch.reference[1], ch.reference[2]);
  }
  return text;
}

bool WriteCalibrationFile(const ProdCalibrationBlock& block, const std::string& folder, std::string& path,
                          std::string& error) {
  std::string dir = folder;
  if (dir.empty()) {
    const char* home = std::getenv("HOME");
    dir = home != nullptr && *home != '\0' ? home : ".";
  }
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string target = dir + "/" + CalibrationFileName(static_cast<std::time_t>(block.time));
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot create " + target + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0644);
  const bool written = WriteAll(fd, CalibrationFileText(block));
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
    error = "Cannot write " + target + ": " + std::strerror(written && closed ? errno : writeErrno);
    ::unlink(temp.c_str());
    return false;
  }
  path = target;
  return true;
}
