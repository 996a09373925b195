// Reading of the toolbar descriptions.
#include "app/FrameBars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonArray ParseArray(const std::string& json, bool& ok) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
  ok = error.error == QJsonParseError::NoError && doc.isArray();
  return ok ? doc.array() : QJsonArray();
}

}  // namespace

bool ParseToolbarResource(const std::string& json, std::vector<SToolButton>& buttons) {
  bool ok = false;
  const QJsonArray array = ParseArray(json, ok);
  buttons.clear();
  if (!ok) return false;
  for (const QJsonValue& value : array) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    SToolButton button;
    if (!object.value("separator").toBool()) {
      button.m_Id = object.value("id").toInt();
      const QJsonValue icon = object.value("icon");
      if (icon.isString()) {
        button.m_StdIcon = icon.toString().toStdString();
      } else {
        button.m_Icon = icon.toInt();
      }
      if (button.m_Id <= 0) return false;
    }
    buttons.push_back(std::move(button));
  }
  return true;
}
