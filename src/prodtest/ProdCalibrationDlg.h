// The bench calibration dialog: it walks the technician through two calibration runs with the
// antennas swapped in between, has the production test dialog measure each run, and builds the
// calibration block from the two. The caller takes the block only when the status says completed.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TimerIds.h"
#include "prodtest/ProdCalibration.h"
#include "prodtest/ProdTestAnalysis.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QLineEdit;
class QTimerEvent;

// What the calibration dialog asks of the production test dialog that opened it.
class IProdCalibrationHost {
 public:
  virtual ~IProdCalibrationHost() = default;
  // Measures every configured channel once in calibration mode; the run reports back through
  // OnRunProgress, OnRunFinished or OnRunFailed.
  virtual void StartCalibrationRun() = 0;
};

class CProdCalibrationDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 211;
  // Control ids.
  static constexpr int kIdLog = 1155;
  static constexpr int kIdEdit = 1164;
  static constexpr int kIdStart = 1174;
  static constexpr int kIdProgress = 1177;
  static constexpr int kIdCaption = 32882;
  static constexpr int kIdClose = 1156;
  static constexpr int kProgressTimer = 28;
  static constexpr int kProgressTickMs = 2000;  // the bar creeps on while a channel is measured
  static constexpr int kStepsPerChannel = 10;

  // Result statuses.
  static constexpr int kStatusCompleted = 0;
  static constexpr int kStatusNotCompleted = 1;
  static constexpr int kStatusReset = 2;   // readings came in a state that expects none
  static constexpr int kStatusClosed = 3;  // closed by the user while not completed

  // Log colours (0x00BBGGRR).
  static constexpr uint32_t kBlack = 0x000000;
  static constexpr uint32_t kBlue = 0xFF0000;
  static constexpr uint32_t kRed = 0x0000FF;

  CProdCalibrationDlg(IProdCalibrationHost& host, ProdCalibrationSetup setup, QWidget* parent);
  ~CProdCalibrationDlg() override;

  // The calibration run's reports.
  void OnRunProgress(unsigned channelIndex);
  void OnRunFinished(const std::vector<ProdRssiRecord>& readings);
  void OnRunFailed();

  int GetStatus() const { return m_Status; }
  const ProdCalibrationBlock& GetBlock() const { return m_Block; }

  // One step of the procedure (the Start/Continue button).
  void Step();
  // Command 1156 (and the window's own close): a procedure under way is marked closed, its block
  // emptied; the dialog ends with OK.
  void OnClose();
  int GetState() const { return m_State; }
  // The path of the last text copy written ("" when none).
  const std::string& GetFilePath() const { return m_FilePath; }

  // Log lines in a colour; the sized one sets the character height to `size` points.
  void AppendLine(const std::string& text, uint32_t colour);
  void AppendLineSized(const std::string& text, uint32_t colour, int size);

  bool IsProgressTimerRunning() const { return m_Timers.IsRunning(kProgressTimer); }

  void accept() override { OnClose(); }
  void reject() override { OnClose(); }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void OnInitDialog();
  void StartRun(const char* caption, const char* message);
  void Finish();
  void Reset();
  void ShowProgress(bool show);

  IProdCalibrationHost& m_Host;
  ProdCalibrationSetup m_Setup;
  int m_State = 0;
  int m_Status = kStatusNotCompleted;
  std::vector<ProdRssiRecord> m_Run1;
  std::vector<ProdRssiRecord> m_Run2;
  ProdCalibrationBlock m_Block;
  std::string m_FilePath;
  bool m_Computed = false;

  QTextEdit* m_pLog = nullptr;
  QLineEdit* m_pEdit = nullptr;
  QPushButton* m_pStart = nullptr;
  QPushButton* m_pClose = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QLabel* m_pCaption = nullptr;
  CTimerIds m_Timers{*this};
};
