// The test history of one unit: its record files in the record folder, and for the one selected
// the testing summary and, for a failed run, the recommendations, with the calibration that was in
// force when the test ran.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "prodtest/ProdTestAnalysis.h"

class QLabel;
class QListWidget;
class QTextEdit;

class CProdHistory : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 245;
  static constexpr int kIdFileList = 1194;
  static constexpr int kIdFolder = 1017;
  static constexpr int kIdLog = 1249;

  // Takes a copy of the application's calibration block.
  CProdHistory(const std::array<uint8_t, 6>& mac, const std::string& folder, QWidget* parent);
  // The same with the calibration block given.
  CProdHistory(const std::array<uint8_t, 6>& mac, const std::string& folder, const ProdCalibrationBlock& block,
               QWidget* parent);
  ~CProdHistory() override;

  // Lists the unit's record files; always true.
  bool OnInitDialog();
  // Runs the dialog modally (after OnInitDialog).
  int DoModal();
  // The list box's selection changed.
  void OnSelectRecord();

  // For tests and the lab: the controls and what the log holds.
  QListWidget* FileList() const { return m_FileList; }
  QTextEdit* Log() const { return m_Log; }
  std::string LogText() const;
  const ProdCalibrationBlock& GetBlock() const { return m_Block; }

 private:
  void Append(const ProdLog& log);

  std::array<uint8_t, 6> m_Mac{};
  std::string m_Folder;
  ProdCalibrationBlock m_Block;
  QListWidget* m_FileList = nullptr;
  QLabel* m_FolderText = nullptr;
  QTextEdit* m_Log = nullptr;
  bool m_bInitialized = false;
};
