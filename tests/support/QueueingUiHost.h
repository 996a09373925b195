// The main window's side of a test without a frame: the texts queued for its boxes, and what the
// windows get without an application object (default options, no images or network).
#pragma once

#include <string>
#include <vector>

#include "ui/AppOptions.h"
#include "ui/UiHost.h"

namespace support {

class CQueueingUiHost : public IUiHost {
 public:
  CQueueingUiHost() { SetUiHost(this); }
  ~CQueueingUiHost() override { SetUiHost(nullptr); }
  CQueueingUiHost(const CQueueingUiHost&) = delete;
  CQueueingUiHost& operator=(const CQueueingUiHost&) = delete;

  QWidget* MainWindow() const override { return nullptr; }
  void QueueMessage(const std::string& text) override { m_Queued.push_back(text); }
  bool GetAutoSize() const override { return false; }
  bool IsDeviceShown(const CAccessPoint*) const override { return true; }
  bool GetFilterUtilities() const override { return false; }
  bool DispatchOperation(int, std::vector<CAccessPoint*>, QPoint) override { return false; }
  const CAppOptions& Options() const override { return m_Options; }
  int ClientMode() const override { return 1; }
  const CImages* Images(int) const override { return nullptr; }
  CNetwork* NetworkManager() const override { return nullptr; }
  bool HasAppInfo() const override { return false; }
  std::string VersionText() const override { return {}; }
  void WriteAppInfo(ITreeOut&) const override {}

  std::vector<std::string> m_Queued;

 private:
  CAppOptions m_Options;
};

}  // namespace support
