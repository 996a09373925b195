#include "operations/FirmwarePaths.h"

#include <QFileDialog>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "imaging/ImageChecks.h"

namespace {

ImageFileChooser& Chooser() {
  static ImageFileChooser chooser;
  return chooser;
}

}  // namespace

std::string FirmwareImageProblem(const std::string& path) {
  std::string message;
  std::string version;
  uint32_t platform = 0;
  const int result = ChkFWFileVer(message, path, version, platform);
  if (result == kCheckOk) return std::string();
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "Firmware image %s refused: %s", path.c_str(), message.c_str());
  if (result == kCheckOpenFailed) {
    // The check's own text names the file and the system's reason.
    std::string reason = message;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return "The firmware image cannot be read: " + reason + ". Nothing was sent.";
  }
  return "The file " + path +
         " is not a firmware image (it has no valid image header), so nothing was sent. Choose the unit's "
         "firmware image file (.img).";
}

std::string TrainImageProblem(const std::string& path) {
  // Opened first, then judged by what is open: the file read is the file checked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return "The firmware image " + path + " cannot be read - " + std::strerror(errno) + ". Nothing was sent.";
  }
  struct stat info {};
  const bool statted = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!statted || !S_ISREG(info.st_mode)) {
    return "The firmware image " + path + " is not a file" + (statted && S_ISDIR(info.st_mode) ? " (it is a folder)" : "") +
           ". Nothing was sent.";
  }
  if (info.st_size == 0) return "The firmware image " + path + " is empty. Nothing was sent.";
  return std::string();
}

CRememberedPaths& RememberedPaths() {
  static CRememberedPaths paths;
  return paths;
}

bool ChooseImageFile(QWidget* parent, const std::string& title, std::string& path) {
  if (Chooser()) return Chooser()(parent, title, path);
  QFileDialog dialog(parent, QString::fromStdString(title), QString(), "Image Files (*.img);;AllFiles(*.*) (*)");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setDefaultSuffix("img");
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!path.empty()) dialog.selectFile(QString::fromStdString(path));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().front().toStdString();
  return true;
}

bool ChooseFtpImage(QWidget* parent, const std::string& title, std::string& path) {
  std::string chosen = path;
  if (!ChooseImageFile(parent, title, chosen)) return false;
  path = chosen;
  RememberedPaths().m_FtpFirmware = chosen;
  return true;
}

void SetImageFileChooser(ImageFileChooser chooser) { Chooser() = std::move(chooser); }
