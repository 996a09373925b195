// What the windows below the application need of the main frame and the application object: the
// main window, its message queue and unit filters, the running of an operation kind, and the
// program's options, images, network manager and version. The frame registers its host while it
// exists; without one (no frame yet, or a test without windows) the callers keep their own
// defaults.
#pragma once

#include <QPoint>

#include <string>
#include <vector>

class CAccessPoint;
class CAppOptions;
class CImages;
class CNetwork;
class ITreeOut;
class QWidget;

class IUiHost {
 public:
  virtual ~IUiHost() = default;

  // The main window, owner of the program's pop-ups.
  virtual QWidget* MainWindow() const = 0;
  // Shows the text in a message box of the frame's queue; any thread may call.
  virtual void QueueMessage(const std::string& text) = 0;
  // The same, for a text of a group (an error's number): while a text of the group waits for its
  // box, another one is not queued; the box that waits stands for both.
  virtual void QueueGroupedMessage(const std::string& text, int /*group*/) { QueueMessage(text); }
  // Whether the list's columns follow their contents.
  virtual bool GetAutoSize() const = 0;
  // Whether the frame's unit filters show the unit.
  virtual bool IsDeviceShown(const CAccessPoint* unit) const = 0;
  // Whether the frame's utilities filter is on (the topology shows every utility then, lost or not).
  virtual bool GetFilterUtilities() const = 0;
  // Runs the operation of the kind for the units (possibly none), placing a tool's window at the
  // point; true when an operation ran.
  virtual bool DispatchOperation(int kind, std::vector<CAccessPoint*> units, QPoint point) = 0;
  // Runs the production device record dialog modally for the unit (null: none); a host without
  // the tool does nothing.
  virtual void OpenProductionDevice(CAccessPoint* /*unit*/) {}
  // The program's options (the defaults while there is no application object).
  virtual const CAppOptions& Options() const = 0;
  // The client mode the program runs in.
  virtual int ClientMode() const = 0;
  // One of the program's image lists; null while there is none.
  virtual const CImages* Images(int n) const = 0;
  // The network manager; null while there is none.
  virtual CNetwork* NetworkManager() const = 0;
  // The program's version text, and its information written for an export; false when there is
  // no application object to tell it.
  virtual bool HasAppInfo() const = 0;
  virtual std::string VersionText() const = 0;
  virtual void WriteAppInfo(ITreeOut& out) const = 0;
};

// Registers the host (null: none); the frame does this while it exists.
void SetUiHost(IUiHost* host);
// The registered host; null when there is none.
IUiHost* UiHost();
// The registered host's main window; null without a host.
QWidget* UiMainWindow();
