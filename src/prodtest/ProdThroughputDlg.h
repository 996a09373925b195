// The production test's iperf3 settings window: the program, its -t and -w values, the server
// and the record folder, with a preview of the options, and a throughput run of its own that
// checks the settings against the server (on a thread of its own, the window keeps working).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "prodtest/Iperf3.h"
#include "ui/UiQueue.h"

class CAppOptions;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CProdThroughput : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdExe = 1184;
  static constexpr int kIdSeconds = 1187;
  static constexpr int kIdWindow = 1188;
  static constexpr int kIdServer = 1178;
  static constexpr int kIdFolder = 1186;
  static constexpr int kIdPreview = 1180;
  static constexpr int kIdStart = 1179;
  static constexpr int kIdResult = 1185;
  static constexpr int kProgressSteps = 17;
  static constexpr int kProgressSliceMs = 2000;

  // `options`: the application values it edits; `uutIp`: the unit under test's address for the
  // instructions; `uutDottedMac` names its own results file.
  CProdThroughput(CAppOptions* options, const std::string& uutIp, const std::string& uutDottedMac,
                  QWidget* parent = nullptr);
  ~CProdThroughput() override;

  void OnOK();
  void OnStartTest();
  void OnBrowseIperf();
  void OnBrowseFolder();
  void OnOptionsChanged();

  const std::string& GetOptions() const { return m_Options; }
  const std::string& GetPreview() const { return m_Preview; }
  const std::string& GetSeconds() const { return m_Seconds; }
  const std::string& GetWindow() const { return m_Window; }
  const std::string& GetResultsFile() const { return m_ResultsFile; }
  std::string GetResultText() const;
  QLineEdit* Field(int id) const;
  QPushButton* GetStartButton() const { return m_pStart; }
  bool IsRunning() const { return m_Process.IsRunning() || m_bRunning; }

  void accept() override { OnOK(); }

 private:
  void UpdateData();  // controls -> texts
  void ShowData();    // texts -> controls
  void SetRunningState();
  void ResetRunState();
  void OnRunEnded(const IperfExit& exit);

  CAppOptions* m_pOptions = nullptr;
  std::string m_Server;
  std::string m_Exe;
  std::string m_Options;
  std::string m_Folder;
  std::string m_Seconds;
  std::string m_Window;
  std::string m_Preview;
  std::string m_Instructions;
  std::string m_ResultsFile;
  std::string m_UutMac;
  bool m_bShowing = false;  // the controls are being filled (no change notices)
  bool m_bRunning = false;
  int m_Counter = 0;
  uint64_t m_Generation = 0;
  CUiQueue m_UiQueue;       // the run's end reaches this thread through it (declared first: the
  CIperfProcess m_Process;  // process goes first, and a run it killed posts nothing any more)

  QLineEdit* m_pExe = nullptr;
  QLineEdit* m_pSeconds = nullptr;
  QLineEdit* m_pWindow = nullptr;
  QLineEdit* m_pServer = nullptr;
  QLineEdit* m_pFolder = nullptr;
  QLineEdit* m_pPreview = nullptr;
  QLabel* m_pResult = nullptr;
  QLabel* m_pProgressText = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QPushButton* m_pStart = nullptr;
  QTimer* m_pSlice = nullptr;
};
