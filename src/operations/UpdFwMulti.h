// The firmware dialog of several units: one image, one FTP password, the units in update order, and
// a run that sends the image to each unit in turn while its status log tells how each went.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "operations/FirmwareRun.h"
#include "operations/UpdateUnitRow.h"

class CAccessPoint;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CUpdFwMulti : public QDialog {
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
  // The run starts from this timer, once the click that asked for it has been handled.
  static constexpr int kStartTimerId = 35;

  using Uploader = decltype(CFirmwareRun::m_Upload);

  CUpdFwMulti(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);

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
  // The run itself: every row in list order, the counts in the log, a box at the end.
  CFirmwareRunResult RunUpdates();
  void accept() override;

  // Replaces the FTP upload of each row (tests); an empty one restores it.
  void SetUploader(Uploader upload) { m_Upload = std::move(upload); }
  // How a unit that took the image is asked for fresh information.
  void SetRequestInfo(std::function<void(CAccessPoint& unit)> request) { m_RequestInfo = std::move(request); }

  const std::vector<UpdateUnitRow>& Rows() const { return m_Rows; }
  std::string LogText() const;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void FillList();
  void SelectRow(int row);
  void OnSelectionChanged();
  void AppendLog(const std::string& text);
  int SelectedRow() const;

  std::vector<UpdateUnitRow> m_Rows;
  Uploader m_Upload;
  std::function<void(CAccessPoint& unit)> m_RequestInfo;
  int m_StartTimer = 0;
  QLineEdit* m_pPath;
  QLineEdit* m_pPassword;
  QPlainTextEdit* m_pLog;
  QTreeWidget* m_pList;
  QPushButton* m_pMoveUp;
  QPushButton* m_pMoveDown;
};
