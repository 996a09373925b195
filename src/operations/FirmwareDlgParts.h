// Small pieces the firmware dialogs share: controls named by their ids, a labelled row, and text
// fields bound to the dialog's values.
#pragma once

#include <QFormLayout>
#include <QLineEdit>
#include <QString>

#include <string>
#include <utility>
#include <vector>

inline QString QText(const std::string& text) { return QString::fromStdString(text); }

template <typename Widget>
Widget* NamedControl(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// A read-only text field under `id`, added to the form with `label`.
inline QLineEdit* AddReadOnlyField(QWidget* owner, QFormLayout* form, const char* label, int id) {
  auto* field = NamedControl(new QLineEdit(owner), id);
  field->setReadOnly(true);
  form->addRow(label, field);
  return field;
}

// Text fields bound to the string values a dialog reads after OK.
class CBoundEdits {
 public:
  void Bind(QLineEdit* edit, std::string* value) { m_Bound.emplace_back(edit, value); }
  // Fields to values (`save`) or values to fields.
  void Update(bool save) {
    for (auto& [edit, value] : m_Bound) {
      if (save) {
        *value = edit->text().toStdString();
      } else {
        edit->setText(QText(*value));
      }
    }
  }

 private:
  std::vector<std::pair<QLineEdit*, std::string*>> m_Bound;
};
