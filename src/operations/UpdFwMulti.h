// The firmware dialog of several units: one image, one FTP password, the units in update order, and
// a run that sends the image to each unit in turn while its status log tells how each went. Each
// upload runs on a transfer thread, so the window (and the program) keeps working; the window shows
// the unit, the step and the bytes sent, and Cancel ends the current unit's upload (the run goes on
// with the next unit). Closing the window during a run asks, then cancels the run.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "operations/FirmwareRun.h"
#include "operations/TransferTask.h"
#include "operations/UpdateUnitRow.h"
#include "views/OpenDialogRegistry.h"

class CAccessPoint;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class CUpdFwMulti : public QDialog, public IUnitHolder {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 207;
  static constexpr int kIdLog = 1017;
  static constexpr int kIdPassword = 1146;
  static constexpr int kIdPath = 1149;
  static constexpr int kIdList = 1154;
  static constexpr int kIdClose = 1156;
  static constexpr int kIdMoveUp = 1157;
  static constexpr int kIdMoveDown = 1158;
  static constexpr int kIdRemove = 1160;
  static constexpr int kIdStart = 1161;
  static constexpr int kIdBrowse = 1007;
  static constexpr int kIdCancelTransfer = 2;  // Cancel: ends the current unit's upload
  // The run starts from this timer, once the click that asked for it has been handled.
  static constexpr int kStartTimerId = 35;

  // One unit's upload, on a transfer thread: the unit's facts, the image, the password, the control
  // that may end it and the window its progress goes to; non-zero when the unit took it, with the
  // unit's reply text.
  using Uploader = std::function<int(const TransferUnitFacts& unit, const std::string& path,
                                     const std::string& password, const TransferControlPtr& control,
                                     const QPointer<QObject>& window, std::string& reply)>;

  CUpdFwMulti(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  ~CUpdFwMulti() override;

  // The dialog's values: the path is set before it runs and read after OK.
  std::string m_FirmwarePath;
  std::string m_Password;

  bool OnInitDialog();
  void UpdateData(bool save);
  void OnBrowse();
  void OnMoveUp();
  void OnMoveDown();
  void OnRemove();
  // Reads the controls and starts the run from a one-shot timer.
  void OnStart();
  // Starts the run itself: every row in list order, one upload at a time, the counts in the log and a
  // box at the end. Returns at once; IsRunning tells when it is over.
  void RunUpdates();
  bool IsRunning() const { return m_Running; }
  const CFirmwareRunResult& LastResult() const { return m_Run.Result(); }
  // Ends the current unit's upload (logged as cancelled); the run goes on with the next unit.
  void OnCancelTransfer();
  void accept() override;
  // Closing during a run asks first, then cancels the run.
  void reject() override;
  // Clear All or an import: the run ends and the units are forgotten.
  void OnUnitsRemoved() override;

  // Replaces the FTP upload of each row (tests); an empty one restores it.
  void SetUploader(Uploader upload) { m_Upload = std::move(upload); }
  // How a unit that took the image is asked for fresh information.
  void SetRequestInfo(std::function<void(CAccessPoint& unit)> request) { m_RequestInfo = std::move(request); }

  const std::vector<UpdateUnitRow>& Rows() const { return m_Rows; }
  std::string LogText() const;
  // What the progress line shows: the unit and step, and the bytes sent.
  std::string ProgressText() const;

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FillList();
  void SelectRow(int row);
  void OnSelectionChanged();
  void AppendLog(const std::string& text);
  int SelectedRow() const;
  void SizeColumns();
  void StartNextRow();
  void EndRun();
  void SetRunning(bool running);

  std::vector<UpdateUnitRow> m_Rows;
  Uploader m_Upload;
  std::function<void(CAccessPoint& unit)> m_RequestInfo;
  int m_StartTimer = 0;
  CFirmwareRun m_Run;
  TransferControlPtr m_Control;  // the current unit's upload
  std::string m_RowLabel;        // the current unit as the progress line names it
  bool m_Running = false;
  bool m_CloseWhenEnded = false;
  bool m_ColumnsSized = false;
  QLabel* m_pProgress = nullptr;
  QProgressBar* m_pBar = nullptr;
  QPushButton* m_pCancel = nullptr;
  QPushButton* m_pStart = nullptr;
  QLineEdit* m_pPath;
  QLineEdit* m_pPassword;
  QPlainTextEdit* m_pLog;
  QTreeWidget* m_pList;
  QPushButton* m_pMoveUp;
  QPushButton* m_pMoveDown;
};
