// The configuration, override and combo image builders.
#include "imaging/ImageBuilders.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/ImageChecks.h"
#include "imaging/OverrideKey.h"
#include "imaging/ReadFile.h"
#include "imaging/Rc4.h"

namespace {

// Builds configuration, override and combo images, each a header followed by a body, and reports
// failures through a message and a result code. The header comes first in the file but holds the
// body's length and CRC, so configuration and combo inputs are read twice: once to measure and sum
// them, once to copy them. The CRC register and the length are handed from step to step, and the
// second pass must write exactly the bytes the first one counted. Output goes through
// COutputImage, whose destructor removes the file on every return before a successful Commit.
constexpr size_t kCopyBlock = 512;  // the block the images are copied in
constexpr size_t kBodyAlign = 4;    // combo bodies keep every image on a 4-byte boundary
constexpr char kImageExtension[] = ".img";
constexpr char kComboExtension[] = ".cmb";

// An output image: removed again unless it was written and closed whole.
class COutputImage {
 public:
  COutputImage() = default;
  ~COutputImage() { Abandon(); }
  COutputImage(const COutputImage&) = delete;
  COutputImage& operator=(const COutputImage&) = delete;

  // A failed open leaves m_file null, so the destructor then removes nothing. An existing file at
  // the path is emptied by the open.
  bool Open(const std::string& path) {
    m_path = path;
    m_file = std::fopen(path.c_str(), "wbe");
    return m_file != nullptr;
  }
  size_t Write(const void* bytes, size_t count) { return std::fwrite(bytes, 1, count, m_file); }
  // The zeros come from a four-byte array, so a larger count is refused instead of reading past
  // its end.
  bool WriteZeros(size_t count) {
    static const uint8_t zeros[kBodyAlign] = {};
    return count <= kBodyAlign && Write(zeros, count) == count;
  }
  // Closes the file; false (and the file removed) when a buffered write fails at the end.
  bool Commit() {
    // The stream's error flag stays set after a failed write, so ferror also catches a failure
    // from before this flush.
    const bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    // fclose stands first in the condition so that the file is closed whatever the flush gave.
    // m_file is then cleared on both paths, which keeps the destructor from closing it a second
    // time.
    if (std::fclose(m_file) != 0 || !ok) {
      m_file = nullptr;
      std::remove(m_path.c_str());
      return false;
    }
    m_file = nullptr;
    return true;
  }
  void Abandon() {
    // Nothing is left to do after Commit or a failed Open, as both leave m_file null.
    if (m_file == nullptr) return;
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_path.c_str());
  }

 private:
  std::string m_path;
  FILE* m_file = nullptr;
};

// What the first pass over one input image of a combo learned.
struct ComboPart {
  std::string path;
  uint64_t size = 0;
  // Zero bytes written after this image, 0 to 3, worked out from the combo's running length and
  // not from this file's size alone.
  size_t padding = 0;
};

// A length of 10 gives (4 - 2) % 4 = 2. The outer remainder turns the 4 that an aligned length
// such as 12 would give into 0.
size_t PaddingFor(uint64_t length) { return static_cast<size_t>((kBodyAlign - length % kBodyAlign) % kBodyAlign); }

// Reads a whole input image: its header (when it has one), its size and the running register.
bool ScanFile(const std::string& path, ImageHeader& header, uint64_t& size, uint32_t& reg) {
  CReadFile file(path);
  if (!file.IsOpen()) return false;
  uint8_t block[kCopyBlock];
  size = 0;
  // A file shorter than a header leaves zeros in the rest of it; the caller tells this from
  // `size`.
  header.fill(0);
  for (size_t got; (got = file.Read(block, sizeof(block))) > 0;) {
    // The header is gathered across blocks, as a read may end inside it. The bytes taken here
    // still go into the register and the size, because the input counts as body from its first
    // byte.
    if (size < kImageHeaderSize) {
      const size_t take = std::min<size_t>(got, kImageHeaderSize - size);
      std::memcpy(header.data() + size, block, take);
    }
    // The register continues from the caller's value and is not reset, so several files can be
    // summed as one stream.
    reg = Crc32Continue(reg, block, got);
    size += got;
  }
  return true;
}

uint32_t PadRegister(uint32_t reg, size_t count) {
  // `count` may be at most kBodyAlign, the size of this array.
  static const uint8_t zeros[kBodyAlign] = {};
  return Crc32Continue(reg, zeros, count);
}

// Copies `count` bytes from `offset` of a file (all of them when count is npos); false when the
// file does not open, ends early or the write fails.
// On a failed write, the bytes of the block read and written are kept for the message.
enum class ECopy { kOk, kOpen, kShort, kWrite };
ECopy CopyFile(const std::string& path, uint64_t offset, uint64_t count, COutputImage& out,
               size_t* lastRead = nullptr, size_t* lastWritten = nullptr) {
  CReadFile file(path);
  if (!file.IsOpen()) return ECopy::kOpen;
  uint8_t block[kCopyBlock];
  // The offset is reached by reading and dropping bytes: an offset of 1000 takes a read of up to
  // 512 and then what remains. A file that ends before the offset is short.
  for (uint64_t skipped = 0; skipped < offset;) {
    const size_t got = file.Read(block, static_cast<size_t>(std::min<uint64_t>(sizeof(block), offset - skipped)));
    if (got == 0) return ECopy::kShort;
    skipped += got;
  }
  uint64_t copied = 0;
  while (copied < count) {
    // The request is capped at what is still missing, so bytes beyond `count` are not copied even
    // when the file has more.
    const size_t got = file.Read(block, static_cast<size_t>(std::min<uint64_t>(sizeof(block), count - copied)));
    if (got == 0) break;
    const size_t written = out.Write(block, got);
    if (written != got) {
      if (lastRead != nullptr) *lastRead = got;
      if (lastWritten != nullptr) *lastWritten = written;
      return ECopy::kWrite;
    }
    copied += got;
  }
  return copied == count ? ECopy::kOk : ECopy::kShort;
}

// The first three version bytes name the release family an image belongs to.
bool SameTarget(const ImageHeader& header, uint8_t platform, const std::array<uint8_t, kImgVersionSize>& version) {
  // The platform is the high half of the type byte; the low half, the image type, is not compared.
  return (header[kImgTypeByte] >> 4) == platform && std::memcmp(header.data() + kImgVersion, version.data(), 3) == 0;
}

// The first pass over the input images of a combo: every check, the padding, register and length.
// `reg` and `length` run on from what the caller gives. False with the message set on failure.
bool ScanComboInputs(std::string& message, ComboInput& input, bool platformFromFirst, uint32_t& reg,
                     uint64_t& length, std::vector<ComboPart>& parts, const char* extensionFormat) {
  std::array<uint8_t, kImgVersionSize> inputsVersion{};
  for (size_t i = 0; i < input.files.size(); ++i) {
    const std::string& path = input.files[i];
    // HasExtension gives 0 for a match, so anything else is a refusal.
    if (HasExtension(path, kImageExtension) != 0) {
      message = FormatImageMessage(extensionFormat, path.c_str());
      return false;
    }
    ImageHeader header;
    ComboPart part{path};
    if (!ScanFile(path, header, part.size, reg)) {
      message = FormatImageMessage("%s can't be opened\n", path.c_str());
      return false;
    }
    length += part.size;
    // The padding follows the running total. Starting from 0, an image of 10 bytes gets 2 and
    // brings the total to 12; one of 7 bytes then makes 19 and gets 1, for 20.
    part.padding = PaddingFor(length);
    // The padding is part of the body, so it enters the register and the length just as
    // WriteComboInputs later writes it.
    reg = PadRegister(reg, part.padding);
    length += part.padding;
    // This must come before the header's platform and version are used, as the fields of a short
    // file may be mere zero fill.
    if (part.size < kImageHeaderSize) {
      message = FormatImageMessage("%s - Header too short\n", path.c_str());
      return false;
    }
    // The first input's platform and version are handed back in `input`, where process_comboimg
    // picks them up for the combo's own header.
    if (i == 0 && platformFromFirst) {
      input.platform = header[kImgTypeByte] >> 4;
      std::memcpy(input.version.data(), header.data() + kImgVersion, kImgVersionSize);
    }
    // Appended to a firmware combo, the inputs are this program's own images (release 0.0.4 of the
    // configuration family), whatever release the firmware is: they must be of the firmware's
    // platform and of one release among themselves. A combo of its own takes both from its first
    // input.
    if (i == 0 && !platformFromFirst) std::memcpy(inputsVersion.data(), header.data() + kImgVersion, kImgVersionSize);
    // For the first input the version matches itself in either mode, so with a platform given by
    // the firmware this tests only its platform. Later inputs are held to both.
    if (!SameTarget(header, input.platform, platformFromFirst ? input.version : inputsVersion)) {
      message = FormatImageMessage("%s - Inconsistent TargetPlatform\n", path.c_str());
      return false;
    }
    // The parts keep the order of the input files. The second pass relies on it, since the
    // register depends on the order of the bytes.
    parts.push_back(part);
  }
  return true;
}

// The second pass: each input image whole, then its padding. False with the message set.
bool WriteComboInputs(std::string& message, const std::vector<ComboPart>& parts, COutputImage& out,
                      const std::string& outputPath) {
  for (const ComboPart& part : parts) {
    // The size is the one measured in the first pass, so a file that has grown since contributes
    // only its first part.size bytes.
    switch (CopyFile(part.path, 0, part.size, out)) {
      case ECopy::kOk: break;
      case ECopy::kOpen:
        message = FormatImageMessage("%s can't be opened\n", part.path.c_str());
        return false;
      case ECopy::kShort:
        // The image changed since it was read: its bytes no longer match the header's CRC.
        message = FormatImageMessage("%s changed while the combo image was built\n", part.path.c_str());
        return false;
      case ECopy::kWrite:
        message = FormatImageMessage("write to <%s> failed\n", outputPath.c_str());
        return false;
    }
    if (!out.WriteZeros(part.padding)) {
      message = FormatImageMessage("write to <%s> failed\n", outputPath.c_str());
      return false;
    }
  }
  return true;
}

// Stores the register as it stands, without a final inversion, which lets add_comboimg read it
// back and carry on from it. The header CRC comes last, once the length and the body CRC are in
// place.
void FinishHeader(ImageHeader& header, uint64_t length, uint32_t reg) {
  PutLe32(header.data() + kImgLength, static_cast<uint32_t>(length));
  PutLe32(header.data() + kImgCrc, reg);
  PutLe32(header.data() + kImgHeaderCrc, ImageHeaderCrc(header.data()));
}

// The file-name part of a path (after its last "/").
size_t FileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// A line of the override body, "KEY value\r", when it still fits.
bool AppendLine(std::string& body, const char* key, const std::string& value) {
  // Key, blank, value and carriage return: "USE_DHCP_FLAG" with "1" takes 13 + 1 + 1 + 1 = 16
  // bytes. The body is left as it was when the line does not fit.
  const size_t length = std::strlen(key) + 1 + value.size() + 1;
  if (body.size() + length + 1 > kOverrideBodyMax) return false;  // + the final line feed
  body.append(key).append(1, ' ').append(value).append(1, '\r');
  return true;
}

}  // namespace

// Returns 0 on a match and 1 otherwise, in the manner of a comparison. The extension is passed
// with its dot and compared by case, so ".IMG" does not match ".img".
int HasExtension(const std::string& name, const std::string& extension) {
  const size_t dot = name.rfind('.');
  // A dot in a directory name does not count: "out.d/site" has no extension.
  if (dot == std::string::npos || dot < FileNameStart(name)) return 1;
  return name.compare(dot, std::string::npos, extension) == 0 ? 0 : 1;
}

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
  const size_t dot = name.rfind('.');
  // "out.d/site.img" becomes "out.d/site" plus the new extension, while a name without an
  // extension simply has it appended.
  std::string out = (dot == std::string::npos || dot < FileNameStart(name)) ? name : name.substr(0, dot);
  return out + extension;
}

void DeleteTempFile(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}

int create_config_file(uint8_t platform, std::string& message, const std::string& configPath,
                       const std::string& outputPath) {
  COutputImage out;
  if (!out.Open(outputPath)) {
    // errno is copied at once, before formatting the message can change it.
    const int error = errno;
    message = FormatImageMessage("%s can't be opened - %s\n", outputPath.c_str(), std::strerror(error));
    return kConfigImageOpenFailed;
  }
  ImageHeader header{};
  InitUnitImageHeader(header.data(), platform);
  // Replaces the type in the low half of the byte and keeps the platform in the high half.
  header[kImgTypeByte] = static_cast<uint8_t>((header[kImgTypeByte] & 0xF0) | kImageTypeConfig);

  ImageHeader unused;
  uint64_t size = 0;
  // The start value of the CRC register, the same one process_comboimg uses.
  uint32_t reg = 0xFFFFFFFF;
  if (!ScanFile(configPath, unused, size, reg)) {
    const int error = errno;
    message = FormatImageMessage("%s can't be opened - %s\n", configPath.c_str(), std::strerror(error));
    return kConfigImageOpenFailed;
  }
  // Length and CRC are known only after the scan, and the header has to be written ahead of the
  // body they describe.
  FinishHeader(header, size, reg);
  if (out.Write(header.data(), header.size()) != header.size()) {
    message = FormatImageMessage("write to <%s> failed, num=%d ret=%d\n", outputPath.c_str(),
                                 static_cast<int>(header.size()), 0);
    return kConfigImageWriteFailed;
  }
  // These stay 0 unless a block fails to write; only that case reports them.
  size_t read = 0, written = 0;
  switch (CopyFile(configPath, 0, size, out, &read, &written)) {
    case ECopy::kOk: break;
    case ECopy::kOpen:
      message = FormatImageMessage("%s can't be opened\n", configPath.c_str());
      return kConfigImageOpenFailed;
    case ECopy::kShort:
      message = FormatImageMessage("%s changed while the configuration image was built\n", configPath.c_str());
      return kConfigImageWriteFailed;
    case ECopy::kWrite:
      message = FormatImageMessage("write to <%s> failed, num=%d ret=%d\n", outputPath.c_str(), static_cast<int>(read),
                                   static_cast<int>(written));
      return kConfigImageWriteFailed;
  }
  // Writes are buffered, so a full disk may show only here. Without a successful Commit the
  // destructor would also remove the finished file.
  if (!out.Commit()) {
    message = FormatImageMessage("write to <%s> failed\n", outputPath.c_str());
    return kConfigImageWriteFailed;
  }
  return kConfigImageOk;
}

bool BuildOverrideBody(const std::string& name, const std::string& hexAddress, const std::string& channel,
                       const std::string& power, uint8_t flags, std::string& body) {
  std::string text;
  // Once a line fails to fit, the && skips the later ones, so a short line cannot slip in after a
  // longer one was dropped.
  bool fits = true;
  if (!name.empty()) fits = fits && AppendLine(text, "AP_NAME", name);
  if (flags & kOverrideDhcp) fits = fits && AppendLine(text, "USE_DHCP_FLAG", "1");
  // DHCP wins over an address: when both are given, no IP_ADDRESS line is written.
  if (!(flags & kOverrideDhcp) && !hexAddress.empty()) fits = fits && AppendLine(text, "IP_ADDRESS", hexAddress);
  if (!channel.empty()) fits = fits && AppendLine(text, "DS_CHANNEL", channel);
  if (!power.empty()) fits = fits && AppendLine(text, "TX_POWER_LIMIT", power);
  if (flags & kOverrideSetUserDefaults) {
    // kOverrideSaveOnly has an effect only together with kOverrideSetUserDefaults, where it
    // changes the value from 1 to 2.
    fits = fits && AppendLine(text, "SET_USER_DEFAULTS", (flags & kOverrideSaveOnly) ? "2" : "1");
  }
  if (flags & kOverrideDefaultsChanged) fits = fits && AppendLine(text, "DFLTS_CHANGED_FLAG", "4");
  if (flags & kOverrideLearnNameNumber) fits = fits && AppendLine(text, "LEARN_NAME_NUMBER", "3");
  if (!fits) return false;
  // AppendLine kept one byte free for this line feed. Name "AP1" and channel "6" alone give 12 +
  // 13 + 1 = 26 bytes; with no values and no flags the body is just the line feed.
  text.push_back('\n');
  // `body` is assigned only on success, so a caller's string is unchanged when the values do not
  // fit.
  body = std::move(text);
  return true;
}

// The key is the leading part of the header with the constant in place of the body CRC. That CRC
// is taken over the encrypted body and so is not known yet; replacing the field makes the key the
// same before and after it is stored.
std::array<uint8_t, kImageHeaderCrcSpan> OverrideCipherKey(const uint8_t* header, uint32_t keyConstant) {
  std::array<uint8_t, kImageHeaderCrcSpan> key;
  std::memcpy(key.data(), header, key.size());
  PutLe32(key.data() + kImgCrc, keyConstant);
  return key;
}

bool create_override_file(std::string& message, uint8_t platform, const std::string& outputPath,
                          const std::string& name, std::string& address, const std::string& channel,
                          const std::string& power, uint8_t flags) {
  return create_override_file_with_key(message, platform, outputPath, name, address, channel, power, flags,
                                       ReadOverrideKey());
}

bool create_override_file_with_key(std::string& message, uint8_t platform, const std::string& outputPath,
                                   const std::string& name, std::string& address, const std::string& channel,
                                   const std::string& power, uint8_t flags, uint32_t keyConstant) {
  if (!address.empty()) {
    in_addr parsed{};
    // Accepts dotted decimal only. As `address` is rewritten in hexadecimal below, pass the
    // decimal text again for another call, not the converted one.
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
      message = FormatImageMessage("ipaddress incorrectly formatted - %s", address.c_str());
      return false;
    }
    // s_addr is in network order, so b[0] is the first number of the address on any host.
    const auto* b = reinterpret_cast<const uint8_t*>(&parsed.s_addr);
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%02x.%02x.%02x.%02x", b[0], b[1], b[2], b[3]);
    address = hex;
  }
  std::string plain;
  if (!BuildOverrideBody(name, address, channel, power, flags, plain)) {
    message = FormatImageMessage("The override values do not fit the image (%zu bytes at most)\n", kOverrideBodyMax);
    return false;
  }
  std::vector<uint8_t> body(plain.begin(), plain.end());

  ImageHeader header{};
  InitUnitImageHeader(header.data(), platform);
  header[kImgTypeByte] = static_cast<uint8_t>((header[kImgTypeByte] & 0xF0) | kImageTypeOverride);
  header[kImgHeaderFlags] |= kImageFlagsOverrideBits;
  // Type, flags and both lengths must be set before the key is taken, as it is copied from the
  // header; setting one of them later would leave the header at odds with the key.
  PutLe32(header.data() + kImgLength, static_cast<uint32_t>(body.size()));
  PutLe32(header.data() + kImgOverrideLength, static_cast<uint32_t>(body.size()));
  const auto key = OverrideCipherKey(header.data(), keyConstant);
  // Encrypts in place and keeps the length, so the lengths already in the header still hold.
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), key.data(), static_cast<uint16_t>(key.size()));
  // Taken after the encryption, so it covers the bytes as they lie in the file.
  const uint32_t reg = Crc32(body.data(), body.size());

  COutputImage out;
  if (!out.Open(outputPath)) {
    message = FormatImageMessage("%s can't be opened\n", outputPath.c_str());
    return false;
  }
  // The complement of Crc32's result is stored, whereas FinishHeader takes a running register; the
  // fields are therefore filled here directly.
  PutLe32(header.data() + kImgCrc, ~reg);
  PutLe32(header.data() + kImgHeaderCrc, ImageHeaderCrc(header.data()));
  // The || chain stops at the first failure, so Commit runs only after both writes were whole;
  // otherwise the destructor removes the file.
  if (out.Write(header.data(), header.size()) != header.size() || out.Write(body.data(), body.size()) != body.size() ||
      !out.Commit()) {
    message = FormatImageMessage("write to <%s> failed\n", outputPath.c_str());
    return false;
  }
  return true;
}

int process_comboimg(std::string& message, const std::string& outputPath, ComboInput& input) {
  // An empty list has to stop here, since the default output path is taken from files.front().
  if (input.files.empty()) {
    message = FormatImageMessage("Please give the combo image filename.\n");
    return kProcessComboFailed;
  }
  uint32_t reg = 0xFFFFFFFF;
  uint64_t length = 0;
  std::vector<ComboPart> parts;
  if (!ScanComboInputs(message, input, true, reg, length, parts, "The /c file (%s) must have a .img extension.\n")) {
    return kProcessComboFailed;
  }
  ImageHeader header{};
  InitUnitImageHeader(header.data(), input.platform);
  // The platform moves to the high half of the byte: platform 3 gives 0x30 plus the combo type.
  header[kImgTypeByte] = static_cast<uint8_t>(input.platform * 16 + kImageTypeCombo);
  std::memcpy(header.data() + kImgVersion, input.version.data(), kImgVersionSize);
  FinishHeader(header, length, reg);

  // Without an output path the combo is placed beside its first input, with the extension .cmb.
  const std::string path = outputPath.empty() ? ReplaceExtension(input.files.front(), kComboExtension) : outputPath;
  COutputImage out;
  if (!out.Open(path)) {
    message = FormatImageMessage("%s can't be opened\n", path.c_str());
    return kProcessComboFailed;
  }
  if (out.Write(header.data(), header.size()) != header.size()) {
    message = FormatImageMessage("write to <%s> failed\n", path.c_str());
    return kProcessComboFailed;
  }
  if (!WriteComboInputs(message, parts, out, path)) return kProcessComboFailed;
  if (!out.Commit()) {
    message = FormatImageMessage("write to <%s> failed\n", path.c_str());
    return kProcessComboFailed;
  }
  return kComboOk;
}

// Extends a firmware combo without summing its body again: the register and length in its header
// serve as the starting point for the added images. The output is a new header, the old body, the
// padded inputs and a closing block of zeros.
int add_comboimg(std::string& message, const std::string& firmwarePath, const std::string& outputPath,
                 ComboInput& input) {
  if (input.files.empty()) {
    message = FormatImageMessage("Please give the combo image filename.\n");
    return kAddComboFailed;
  }
  if (HasExtension(firmwarePath, kImageExtension) != 0) {
    message = FormatImageMessage("The /b file (%s) must have a .img extension.\n", firmwarePath.c_str());
    return kAddComboFailed;
  }
  ImageHeader header{};
  {
    CReadFile firmware(firmwarePath);
    if (!firmware.IsOpen()) {
      message = FormatImageMessage("%s can't be opened\n", firmwarePath.c_str());
      return kAddComboFailed;
    }
    // Only the header is needed at this stage; the body is copied from a fresh open further down.
    if (firmware.Read(header.data(), header.size()) != header.size()) {
      message = FormatImageMessage("%s - Header too short\n", firmwarePath.c_str());
      return kAddComboFailed;
    }
  }
  if ((header[kImgTypeByte] & 0x0F) != kImageTypeCombo) {
    message = FormatImageMessage("%s - input binary file is not a combo image\n", firmwarePath.c_str());
    return kAddComboFailed;
  }
  // The third version byte marks a firmware that carries a configuration.
  header[kImgVersion + 2] = 4;
  input.platform = header[kImgTypeByte] >> 4;
  // Copied after the byte above is set, so the version handed back in `input` is the one the new
  // header carries.
  std::memcpy(input.version.data(), header.data() + kImgVersion, kImgVersionSize);
  // Has to be read before FinishHeader overwrites the field with the new value.
  uint32_t reg = GetLe32(header.data() + kImgCrc);
  const uint32_t oldLength = GetLe32(header.data() + kImgLength);
  uint64_t length = oldLength;

  std::vector<ComboPart> parts;
  // `false` keeps the firmware's platform as the one each input must match.
  if (!ScanComboInputs(message, input, false, reg, length, parts, "The /c file (%s) must have a .img extension.\n")) {
    return kAddComboFailed;
  }
  // Four more zero bytes close the body, counted here and written just before Commit. An old
  // length of 1000 and one input of 5001 bytes give 6001, padded to 6004, and 6008 with these.
  reg = PadRegister(reg, kBodyAlign);
  length += kBodyAlign;
  FinishHeader(header, length, reg);

  const std::string path = outputPath.empty() ? ReplaceExtension(input.files.front(), kComboExtension) : outputPath;
  COutputImage out;
  if (!out.Open(path)) {
    message = FormatImageMessage("%s filename can't be opened for writing\nplease check the APname and prefix format\n",
                                 path.c_str());
    return kAddComboFailed;
  }
  if (out.Write(header.data(), header.size()) != header.size()) {
    message = FormatImageMessage("write to <%s> failed\n", path.c_str());
    return kAddComboFailed;
  }
  // Skips the old header, which the new one replaces, and copies as many bytes as it declared.
  // Anything the file holds beyond that length is left out, as the register does not cover it.
  switch (CopyFile(firmwarePath, kImageHeaderSize, oldLength, out)) {
    case ECopy::kOk: break;
    case ECopy::kOpen:
      message = FormatImageMessage("%s can't be opened\n", firmwarePath.c_str());
      return kAddComboFailed;
    case ECopy::kShort:
      // A firmware combo shorter than its header says would give an image the unit refuses.
      message = FormatImageMessage("%s - body shorter than its header says\n", firmwarePath.c_str());
      return kAddComboFailed;
    case ECopy::kWrite:
      message = FormatImageMessage("write to <%s> failed\n", path.c_str());
      return kAddComboFailed;
  }
  if (!WriteComboInputs(message, parts, out, path)) return kAddComboFailed;
  // Writes the closing zeros already counted in the header; leaving them out would make the file
  // shorter than its stated length.
  if (!out.WriteZeros(kBodyAlign) || !out.Commit()) {
    message = FormatImageMessage("write to <%s> failed\n", path.c_str());
    return kAddComboFailed;
  }
  return kComboOk;
}
