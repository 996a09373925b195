// Small pieces the firmware dialogs share: controls named by their ids and a labelled row.
#pragma once

#include <QFormLayout>
#include <QLineEdit>
#include <QString>

#include <string>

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
