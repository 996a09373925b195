// The configuration update of several units in one run: one image, one password and one set of
// options for a list of units that the technician can reorder, prune and edit; the run sends one
// transfer after the other, each on a transfer thread, and writes its progress into the dialog's
// status log while the window (and the program) keeps working. Cancel ends the current unit's
// transfer (the run goes on); closing the window during a run asks, then cancels the run.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "operations/ConfigUpdate.h"
#include "operations/TransferTask.h"
#include "views/OpenDialogRegistry.h"

class CAccessPoint;
class CUpdCfgModDlg;
class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CUpdCfgMulti : public QDialog, public IUnitHolder {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 205;
  static constexpr int kIdBrowseConfig = 1007;
  static constexpr int kIdBrowseFirmware = 1008;
  static constexpr int kIdIncludeFirmware = 1012;
  static constexpr int kIdLog = 1017;
  static constexpr int kIdConfigFile = 1145;
  static constexpr int kIdPassword = 1146;
  static constexpr int kIdFirmwareFile = 1149;
  static constexpr int kIdModeText = 1151;
  static constexpr int kIdList = 1154;
  static constexpr int kIdClose = 1156;
  static constexpr int kIdMoveUp = 1157;
  static constexpr int kIdMoveDown = 1158;
  static constexpr int kIdEdit = 1159;
  static constexpr int kIdRemove = 1160;
  static constexpr int kIdStart = 1161;
  static constexpr int kIdMaintainChannel = 1164;
  static constexpr int kIdSetUserDefaults = 1273;
  static constexpr int kIdDefaultsChanged = 1274;
  static constexpr int kIdLearnNameNumber = 1275;
  static constexpr int kIdSaveOnly = 1278;
  static constexpr int kIdCancelTransfer = 2;  // Cancel: ends the current unit's transfer
  static constexpr int kColumns = 10;

  // One row per unit, the units furthest from the wired network first.
  explicit CUpdCfgMulti(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  ~CUpdCfgMulti() override;

  // The transfer of one row on a transfer thread (the default runs the transfer engine); 1 is a
  // success.
  void SetTransfer(ConfigTransferWork transfer) { m_transfer = std::move(transfer); }
  // Runs the row editor modally (the default runs its event loop); returns its result.
  using ModDlgRunner = std::function<int(CUpdCfgModDlg& dialog)>;
  void SetModDlgRunner(ModDlgRunner run) { m_runModDlg = std::move(run); }

  // The columns, the DHCP question of old firmware, the option states and the list. Runs once.
  void OnInitDialog();

  // Commands, as the controls run them.
  void OnBrowseConfig();
  void OnBrowseFirmware();
  void OnIncludeFirmware();
  void OnSetUserDefaults();
  void OnMoveUp();
  void OnMoveDown();
  void OnRemove();
  void OnEdit();
  void OnSelectionChanged();
  // Starts the run and returns at once (a refused mode change ends it at once); IsRunning tells when
  // it is over and LastSuccesses what it counted.
  void OnStart();
  bool IsRunning() const { return m_running; }
  int LastSuccesses() const { return m_lastSuccesses; }
  // Ends the current unit's transfer (logged as failed); the run goes on with the next unit.
  void OnCancelTransfer();
  // Closing during a run asks first, then cancels the run.
  void reject() override;
  // Clear All or an import: the run ends and the units are forgotten.
  void OnUnitsRemoved() override;

  const std::vector<UpdateUnitRow>& Rows() const { return m_rows; }
  const ConfigUpdateValues& Values() const { return m_values; }
  uint32_t ConfigMode() const { return m_configMode; }
  // The status log's text.
  std::string LogText() const;
  void AppendLog(const std::string& line);

  // The controls, for tests and the lab.
  QTreeWidget* List() const { return m_list; }
  QLineEdit* Edit(int id) const;
  QCheckBox* Check(int id) const;
  QPushButton* Button(int id) const;
  int SelectedRow() const;
  void SelectRow(int row);

 protected:
  // The transfers' status lines and progress arrive here as events.
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void TakeControls();
  void PutControls();
  void FillList();
  void FillRow(int index);
  void SizeColumns();
  void StartNextRow();
  void EndRun();
  void SetRunning(bool running);

  std::vector<UpdateUnitRow> m_rows;
  ConfigUpdateValues m_values;
  uint32_t m_configMode = 0;
  std::string m_modeText;
  QPlainTextEdit* m_log = nullptr;
  QTreeWidget* m_list = nullptr;
  ConfigTransferWork m_transfer;
  ModDlgRunner m_runModDlg;
  CConfigUpdateRun m_run;
  TransferControlPtr m_control;  // the current unit's transfer
  std::string m_rowLabel;        // the current unit as the progress line names it
  bool m_running = false;
  bool m_closeWhenEnded = false;
  bool m_columnsSized = false;
  int m_lastSuccesses = 0;
  QLabel* m_progress = nullptr;
  QProgressBar* m_bar = nullptr;
};
