// The device record dialog: the operator enters a unit's MAC, serial numbers, product and, for a
// unit back from repair, what was reworked; OK writes the unit's device record file to the
// production record folder, from which the production test continues the unit's run numbers.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAccessPoint;
class CAppOptions;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CProdDeviceDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 210;
  static constexpr int kIdMac = 1170;
  static constexpr int kIdCpuSerial = 1171;
  static constexpr int kIdRadioSerial = 1172;
  static constexpr int kIdRecordFolder = 1173;
  static constexpr int kIdAssemblyRev = 1174;
  static constexpr int kIdProduct = 1139;
  static constexpr int kIdReworked = 1012;
  static constexpr int kIdReworkNotes = 1017;
  static constexpr int kIdReworkLabel = 1247;
  static constexpr int kIdReworkNotesLabel = 1248;
  static constexpr int kIdOk = 1169;
  static constexpr int kIdBrowse = 1007;
  static constexpr int kIdHistory = 1175;
  // The flag boxes and their bits, in the order of the flags' text.
  static constexpr int kFlagBoxCount = 6;
  static constexpr std::array<int, kFlagBoxCount> kFlagBoxIds = {1015, 1019, 1020, 1014, 1013, 1018};
  static constexpr std::array<uint16_t, kFlagBoxCount> kFlagBits = {0x1000, 0x2000, 0x4000, 0x0100, 0x0200, 0x0400};

  // `unit` may be null (the topology opens the dialog without one); a radio's MAC is filled in.
  // `options` null: the application's options (or defaults of the dialog's own without an application).
  CProdDeviceDlg(CAccessPoint* unit, QWidget* parent, CAppOptions* options = nullptr);
  ~CProdDeviceDlg() override;

  bool OnInitDialog();
  int DoModal();

  // Reads the MAC text; true when it is a valid MAC with the maker's prefix (the parsed MAC is kept).
  bool ParseMac();
  uint16_t GetReworkFlags() const;

  void OnOK();
  void OnCancel();
  void OnReworkClicked();
  void OnBrowseFolder();
  void OnHistory();

  // What the dialog asks of its surroundings: the folder picker (the chosen folder, empty on
  // cancel) and the history of a MAC in a folder. Tests replace them.
  std::function<std::string(const std::string& initial)> m_PickFolder;
  std::function<void(const std::array<uint8_t, 6>& mac, const std::string& folder)> m_OpenHistory;

  // For tests and the lab: the controls and the record's state.
  QLineEdit* MacEdit() const { return m_MacEdit; }
  QLineEdit* CpuSerialEdit() const { return m_CpuEdit; }
  QLineEdit* RadioSerialEdit() const { return m_RadioEdit; }
  QLineEdit* AssemblyRevEdit() const { return m_AssemblyEdit; }
  QLineEdit* ReworkNotesEdit() const { return m_NotesEdit; }
  QLineEdit* FolderEdit() const { return m_FolderEdit; }
  QComboBox* ProductCombo() const { return m_ProductCombo; }
  QCheckBox* ReworkedBox() const { return m_ReworkedBox; }
  QCheckBox* FlagBox(int index) const { return m_FlagBoxes[static_cast<size_t>(index)]; }
  QPushButton* HistoryButton() const { return m_HistoryButton; }
  const std::array<uint8_t, 6>& GetMac() const { return m_Mac; }
  const std::string& GetFolder() const { return m_Folder; }

 protected:
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  // Takes the controls' values in (true) or shows the values (false).
  void UpdateData(bool save);
  void EnableReworkControls(bool reworked);
  void LoadLatestRecord();
  bool WriteDeviceRecord(const std::string& folder, const std::string& name);

  std::unique_ptr<CAppOptions> m_OwnOptions;
  CAppOptions* m_pOptions = nullptr;
  std::array<uint8_t, 3> m_Prefix{};

  std::string m_CpuSerial;
  std::string m_MacText;
  std::array<uint8_t, 6> m_Mac{};
  std::string m_RadioSerial;
  std::string m_AssemblyRev;
  int m_ProductIndex = 0;
  std::string m_ProductNum;
  bool m_bReworked = false;
  std::array<bool, kFlagBoxCount> m_Flags{};
  std::string m_ReworkNotes;
  std::string m_Folder;
  bool m_bInitialized = false;

  QLineEdit* m_MacEdit = nullptr;
  QLineEdit* m_CpuEdit = nullptr;
  QLineEdit* m_RadioEdit = nullptr;
  QLineEdit* m_AssemblyEdit = nullptr;
  QLineEdit* m_NotesEdit = nullptr;
  QLineEdit* m_FolderEdit = nullptr;
  QComboBox* m_ProductCombo = nullptr;
  QCheckBox* m_ReworkedBox = nullptr;
  std::array<QCheckBox*, kFlagBoxCount> m_FlagBoxes{};
  QLabel* m_ReworkLabel = nullptr;
  QLabel* m_NotesLabel = nullptr;
  QPushButton* m_HistoryButton = nullptr;
};
