// Reading of the menu descriptions of the resource library.
#include "ui/MenuResource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ui/ResCont.h"

namespace {

// Menus nest no deeper than this; a deeper text is not one of ours.
constexpr int kMaxMenuDepth = 4;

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
  menu.clear();
  QJsonParseError error{};
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return false;
  return ReadItems(doc.array(), menu, 0);
}

bool LoadMenuResource(int id, std::vector<SMenuItem>& menu) {
  std::string json;
  menu.clear();
  return LoadResText("menus/" + std::to_string(id) + ".json", json) && ParseMenuResource(json, menu);
}

void SplitCommandString(const std::string& text, std::string& prompt, std::string& tip) {
  const size_t end = text.find('\n');
  prompt = text.substr(0, end);
  tip = end == std::string::npos ? text : text.substr(end + 1);
}

std::string CommandPrompt(int id) {
  std::string prompt;
  std::string tip;
  SplitCommandString(LoadResString(id), prompt, tip);
  return prompt;
}
