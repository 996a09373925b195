// The event-logging dialog: saves the events the program has collected from its units to a file
// (XML with the units' summaries and whole event tables, or the events as CSV or text lines), and
// shows the two sniffer counters of the first unit.
#pragma once

#include <string>

#include "inspect/EventRows.h"
#include "views/BaseDlg.h"

class ITreeOut;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CLogEventsDlg : public CBaseDlg {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Event Logging Dialog";
  static constexpr const char* kBrowseTitle = "Please select the name and type of the file to save to.";
  static constexpr const char* kDefaultName = "eventlog";
  static constexpr const char* kFilterActive = " < Active";
  static constexpr int kIdUnitName = 1138;
  static constexpr int kIdFileName = 1142;
  static constexpr int kIdBrowse = 1135;
  static constexpr int kIdInterval = 1087;
  static constexpr int kIdFilter = 1082;
  static constexpr int kIdCounter1 = 1017;
  static constexpr int kIdCounter2 = 1018;
  static constexpr int kIdSave = 1125;
  static constexpr int kErrorOpenFile = 147;
  static constexpr int kStatusPeriodMs = 1000;
  // The file formats: the kinds of the tree writers.
  enum EFormat { kFormatXml = 1, kFormatCsv = 2, kFormatText = 3 };

  explicit CLogEventsDlg(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  ~CLogEventsDlg() override;

  // The base's marking; this computer has no sniffer to ask.
  bool RequestData() override;
  // XML to "eventlog.xml" in the user's documents folder (made when missing; the home folder when
  // it cannot be), then the base's.
  bool CreateModeless() override;
  void RequestUnit(size_t) override {}
  // Timer 5: a status query of the first unit.
  void OnTimerEvent(int timerId) override;
  // Event data of a unit: the counters of the first unit's last status reply.
  void OnNotify(CAccessPoint* unit) override;
  bool OnInitDialog() override;

  // 1135: the save-file dialog; ChooseFile takes what was chosen there (a file type's index in
  // the dialog's list).
  void OnBrowse();
  void ChooseFile(const std::string& chosen, int typeIndex);
  // 1125: writes the file named in 1142 (typed or chosen); false, after error 147 naming the file,
  // when it cannot be opened or written to the end.
  bool OnSave();
  // What the file holds inside its "Archive" element.
  void ExportRows(ITreeOut& out);
  // 1082: the filter dialog on a copy of the filter.
  void OnFilter();
  // 1087: the interval of the chosen entry.
  void OnInterval(int index);

  // The filter dialog lists event types here only while its "show all" box is checked.
  uint32_t CountEvents(uint16_t) const { return 0; }
  static std::string DefaultFileName();
  // The file name typed into 1142 becomes the one saved to; a known extension (".xml", ".csv",
  // ".txt") chooses the format.
  void TakeTypedFileName();

  // The unit's record is about to go: its sniffer is closed first if it runs for this dialog.
  void OnUnitsRemoved() override;

  int GetFormat() const { return m_Format; }
  const std::string& GetFileName() const { return m_FileName; }
  int GetInterval() const { return m_Interval; }
  const CEventFilter& GetFilter() const { return m_Filter; }
  void SetFilter(const CEventFilter& filter);
  QLabel* GetCounter(int n) const { return n == 1 ? m_pCounter1 : m_pCounter2; }
  QLineEdit* GetFileEdit() const { return m_pFileName; }
  QComboBox* GetIntervalBox() const { return m_pInterval; }
  QPushButton* GetSaveButton() const { return m_pSave; }
  bool HasShownStatus() const { return m_bStatusShown; }

 protected:
  // The first unit's sniffer is not left running or suspended for a dialog that is gone.
  void OnDestroy() override;

 private:
  bool SendStatusQuery();
  void CloseRunningSniffer();
  void ReportSaveError(int error);

  int m_Format = kFormatXml;
  std::string m_FileName;
  CEventFilter m_Filter;
  int m_Interval = 0;
  bool m_bStatusShown = false;
  QLabel* m_pUnitName = nullptr;
  QLineEdit* m_pFileName = nullptr;
  QPushButton* m_pBrowse = nullptr;
  QComboBox* m_pInterval = nullptr;
  QPushButton* m_pFilter = nullptr;
  QLabel* m_pCounter1 = nullptr;
  QLabel* m_pCounter2 = nullptr;
  QPushButton* m_pSave = nullptr;
  QPushButton* m_pOk = nullptr;
};
