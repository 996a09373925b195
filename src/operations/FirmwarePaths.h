// The image paths the firmware and configuration operations remember while the program runs (never
// written to disk), and the open-file dialog with which their dialogs pick an image.
#pragma once

#include <functional>
#include <string>

class QWidget;

struct CRememberedPaths {
  // The firmware path of the FTP firmware dialogs (one unit and many).
  std::string m_FtpFirmware;
  // The firmware path of the configuration update, which also seeds the train unit's TFTP dialog.
  std::string m_ConfigFirmware;
  // The configuration image of the configuration update, and whether firmware went with it.
  std::string m_ConfigFile;
  bool m_ConfigIncludeFirmware = false;
};

// The program's one set (empty at start).
CRememberedPaths& RememberedPaths();

// Shows the open-file dialog for an image ("*.img" first, then every file) titled `title`, starting
// at `path` (may be empty); true with the chosen existing file in `path`, false when cancelled.
bool ChooseImageFile(QWidget* parent, const std::string& title, std::string& path);
// The same for an image to send over FTP: a chosen file replaces `path` (left as it was when
// cancelled) and is remembered for the next firmware dialog.
bool ChooseFtpImage(QWidget* parent, const std::string& title, std::string& path);

// Why the file at `path` cannot go to a unit as firmware (it cannot be read, or it has no valid image
// header), in the technician's words; empty when it is a firmware image. Checked before any transfer.
std::string FirmwareImageProblem(const std::string& path);

// Why the file at `path` cannot go to a train unit over TFTP: it is not a regular file, cannot be
// read, or is empty. A train unit's image is not the FTP firmware image, so its header is not
// judged. Empty when it can go.
std::string TrainImageProblem(const std::string& path);

// Replaces the open-file dialog (tests); an empty one restores it.
using ImageFileChooser = std::function<bool(QWidget* parent, const std::string& title, std::string& path)>;
void SetImageFileChooser(ImageFileChooser chooser);
