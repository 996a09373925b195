// The small window in which the technician types a note for the production test's session log.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

class CAddNoteDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdNote = 1017;
  explicit CAddNoteDlg(QWidget* parent = nullptr);

  // The note as typed (lines joined by "\n").
  std::string GetNote() const { return m_Note; }
  QPlainTextEdit* GetNoteField() const { return m_pNote; }
  void accept() override { OnOK(); }
  void OnOK();

 private:
  QPlainTextEdit* m_pNote = nullptr;
  std::string m_Note;
};
