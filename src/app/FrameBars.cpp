// Reading of the menu and toolbar descriptions.
#include "app/FrameBars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Menus nest no deeper than this; a deeper text is not one of ours.
constexpr int kMaxMenuDepth = 4;

QJsonArray ParseArray(const std::string& json, bool& ok) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
  ok = error.error == QJsonParseError::NoError && doc.isArray();
  return ok ? doc.array() : QJsonArray();
}

bool ReadItems(const QJsonArray& array, std::vector<SMenuItem>& items, int depth) {
  if (depth > kMaxMenuDepth) return false;
  for (const QJsonValue& value : array) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    SMenuItem item;
    if (object.value("separator").toBool()) {
      items.push_back(item);
      continue;
    }
    item.m_Id = object.value("id").toInt();
    item.m_Text = object.value("text").toString().toStdString();
    item.m_Key = object.value("key").toString().toStdString();
    if (object.contains("items")) {
      if (!object.value("items").isArray() || !ReadItems(object.value("items").toArray(), item.m_Items, depth + 1)) {
        return false;
      }
    } else if (item.m_Id <= 0 || item.m_Text.empty()) {
      return false;
    }
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

bool ParseMenuResource(const std::string& json, std::vector<SMenuItem>& menu) {
  bool ok = false;
  const QJsonArray array = ParseArray(json, ok);
  menu.clear();
  return ok && ReadItems(array, menu, 0);
}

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

void SplitCommandString(const std::string& text, std::string& prompt, std::string& tip) {
  const size_t end = text.find('\n');
  prompt = text.substr(0, end);
  tip = end == std::string::npos ? text : text.substr(end + 1);
}
