// The modal ping options dialog: edits a ping options store in place.
#pragma once

#include <QDialog>

class CPingOptions;
class QCheckBox;
class QComboBox;

class CPingOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdBufSize = 1105;
  static constexpr int kIdInterval = 1106;
  static constexpr const char* kIntervalLow = "The interval can not be less then 10ms.";
  static constexpr const char* kIntervalHigh = "The interval can not be more then 420s (420,000ms).";
  static constexpr const char* kBufferNegative = "You have specified a negative buffer size.  It has been set to zero.";
  static constexpr const char* kIntervalNotNumber =
      "The interval must be a whole number of milliseconds from 10 to 420000.";
  static constexpr const char* kBufferNotNumber = "The buffer size must be a whole number of bytes from 0 to 1438.";
  static constexpr const char* kBufferHigh =
      "The buffer size can't be more then 1438 bytes (this yields an ethernet frame of 1504 bytes.";
  static constexpr const char* kDefaultsNotSaved =
      "These ping settings are the defaults for now, but the program's settings could not be written to "
      "the profile: they may not be kept when the program ends.";

  CPingOptionsDlg(CPingOptions& options, QWidget* parent = nullptr);

  void OnInitDialog();
  // The combos' limits, applied when they lose the focus (with a message when a value is replaced).
  // False, with a message and the text kept, when the text is no whole number at all.
  bool CheckInterval();
  bool CheckBufSize();
  void OnOK();

  QComboBox* GetIntervalBox() const { return m_pInterval; }
  QComboBox* GetBufSizeBox() const { return m_pBufSize; }
  // By control id: 1099, 1098, 1100, 1114, 1112, 1111, 1113.
  QCheckBox* GetBox(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CPingOptions& m_Options;
  bool m_bChecking = false;  // a check runs: the focus its message takes starts no other
  QComboBox* m_pInterval = nullptr;
  QComboBox* m_pBufSize = nullptr;
  QCheckBox* m_pLogStart = nullptr;     // 1099
  QCheckBox* m_pLogSend = nullptr;      // 1098
  QCheckBox* m_pLogResponse = nullptr;  // 1100
  QCheckBox* m_pLogMissLate = nullptr;  // 1114
  QCheckBox* m_pLogHeard = nullptr;     // 1112
  QCheckBox* m_pResponse = nullptr;     // 1111
  QCheckBox* m_pMakeDef = nullptr;      // 1113
};
