// The export dialog: the include boxes, the archive's file name, the progress bar and the log of
// the export procedure it runs.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "inspect/ExportProcedure.h"
#include "platform/TimerIds.h"

class CCustomREditCtrl;
class CLumoraDoc;
class ITreeOut;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The name as the browse dialog leaves it: ".xml" is added unless "xml" follows the dot of the
// file name's extension.
std::string WithXmlExtension(const std::string& name);

class CExportDlg : public QDialog, private IExportHost {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 198;
  static constexpr int kIdDetails = 1013;
  static constexpr int kIdTables = 1012;
  static constexpr int kIdEvents = 1015;
  static constexpr int kIdSettings = 1014;
  static constexpr int kIdFileName = 1017;
  static constexpr int kIdBrowse = 1135;
  static constexpr int kIdStart = 1201;
  static constexpr int kIdProgressLabel = 1199;
  static constexpr int kIdProgress = 1177;
  static constexpr int kIdLog = 1202;
  static constexpr uint8_t kExportEvents = 0x04;  // include flag 2: no writer reads it

  // Picks a file name, starting from the one given; false when the user cancels.
  using FileChooser = std::function<bool(QWidget* parent, std::string& name)>;

  CExportDlg(QWidget* parent, CLumoraDoc* doc, std::function<void(ITreeOut&)> writeAppInfo);
  ~CExportDlg() override;

  void SetFileName(const std::string& name) { m_FileName = name; }
  const std::string& GetFileName() const { return m_FileName; }
  // Set once an archive has been written.
  bool IsWritten() const { return m_Written != 0; }
  void SetFileChooser(FileChooser chooser) { m_ChooseFile = std::move(chooser); }

  bool OnInitDialog();
  void OnBrowse();
  void OnStart();
  // The dialog's timer handler.
  void OnTimerEvent(int id) { m_Procedure.OnTimerEvent(id); }

  const CExportProcedure& Procedure() const { return m_Procedure; }
  CCustomREditCtrl* LogControl() const { return m_pLog; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  bool Browse();
  // IExportHost
  bool CheckOutputFile() override;
  std::string OutputFile() const override { return m_FileName; }
  std::vector<CAccessPoint*> RadioUnits() override;
  bool SupportsScanList(const CAccessPoint& unit) const override;
  void RequestTables(CAccessPoint& unit) override;
  bool TablesPending(const CAccessPoint& unit) const override;
  void RequestVersion(CAccessPoint& unit) override;
  std::string UnitName(const CAccessPoint& unit) const override;
  std::string UnitAddress(const CAccessPoint& unit) const override;
  void StartTimer(int id, int ms) override { m_Timers.Start(static_cast<uint32_t>(id), ms); }
  void KillTimer(int id) override { m_Timers.Kill(static_cast<uint32_t>(id)); }
  void Log(const std::string& text, uint32_t colour, int size) override;
  void ShowProgress(int maximum, int step) override;
  void StepProgress() override;
  void SetProgress(int position) override;
  bool EventQueryChosen() const override;
  bool WriteArchive() override;
  void ShowDone() override;

  CLumoraDoc* m_pDoc;
  std::function<void(ITreeOut&)> m_WriteAppInfo;
  int m_Written = 0;
  std::string m_FileName;
  QCheckBox* m_pDetails;
  QCheckBox* m_pTables;
  QCheckBox* m_pEvents;
  QCheckBox* m_pSettings;
  QLineEdit* m_pFileName;
  QPushButton* m_pBrowse;
  QPushButton* m_pStart;
  QPushButton* m_pCancel;
  QLabel* m_pProgressLabel;
  QProgressBar* m_pProgress;
  CCustomREditCtrl* m_pLog;
  int m_ProgressStep = 0;
  FileChooser m_ChooseFile;
  CTimerIds m_Timers;
  CExportProcedure m_Procedure;
};
