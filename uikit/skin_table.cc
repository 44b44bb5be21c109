/*
 * Turns a table resource into Skin objects, grouped by name with at most one per scale, and looks
 * them up again. A bad entry is logged and skipped without stopping the rest, so LoadXml returns
 * true even when it added nothing. Several tables can be loaded in turn, a later one replacing
 * entries of the same name and scale.
 */
#include "uikit/skin_table.h"

#include <tinyxml2.h>

#include <cstring>

#include <QStringList>

#include "base/logging.h"

namespace uikit {

bool SkinTable::LoadXml(const QByteArray& xml, const Skin::ImageLoader& loader) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.constData(), static_cast<size_t>(xml.size())) != tinyxml2::XML_SUCCESS ||
      !doc.RootElement()) {
    LOG(WARNING) << "skin table is not XML: " << doc.ErrorStr();
    return false;
  }
  for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    const char* name = e->Attribute("name");
    const char* src = e->Attribute("src");
    const bool frame = std::strcmp(e->Name(), "imgframe") == 0;
    if (!frame && std::strcmp(e->Name(), "imglist") != 0) {
      LOG(WARNING) << "skin [" << (name ? name : "") << "]: unknown skin kind " << e->Name();
      continue;
    }
    if (!name || !*name || !src || !*src) {
      LOG(WARNING) << "skin entry without name or picture skipped";
      continue;
    }
    const int states = e->IntAttribute("states", 1);
    const int scale = e->IntAttribute("scale", 100);
    // Skin divides by both numbers, so zero must not get past this check.
    if (states < 1 || states > 16 || scale < 25 || scale > 800) {
      LOG(WARNING) << "skin [" << name << "]: states " << states << " or scale " << scale
                   << " out of range";
      continue;
    }
    QMargins margins;
    if (frame) {
      // "l,t,r,b", or one value for all four.
      const char* margin = e->Attribute("margin");
      // A frame without a margin attribute gives one empty part, which toInt rejects below, so the
      // whole entry is skipped.
      const QStringList parts = QString::fromUtf8(margin ? margin : "").split(u',');
      int v[4] = {0, 0, 0, 0};
      bool ok = parts.size() == 1 || parts.size() == 4;
      // toInt overwrites ok, so the range test is joined to its result, and the loop stops at the
      // first bad value. "20" fills all four sides; "1,2,3,4" is left, top, right, bottom.
      for (qsizetype i = 0; ok && i < 4; ++i) {
        v[i] = parts[parts.size() == 1 ? 0 : i].trimmed().toInt(&ok);
        ok = ok && v[i] >= 0 && v[i] <= 1000;
      }
      if (!ok) {
        LOG(WARNING) << "skin [" << name << "]: margin is malformed";
        continue;
      }
      margins = QMargins(v[0], v[1], v[2], v[3]);
    }
    auto skin = std::make_unique<Skin>(QString::fromUtf8(name), QString::fromUtf8(src), states,
                                       e->BoolAttribute("vertical", false), scale, loader, margins);
    auto& list = entries_[skin->name()];
    // The replaced skin is destroyed here, so pointers that Find or FindAll returned for it must
    // not be used afterwards. Its replacement goes to the end of the list.
    std::erase_if(list, [scale](const std::unique_ptr<Skin>& s) { return s->scale() == scale; });
    list.push_back(std::move(skin));
  }
  return true;
}

const Skin* SkinTable::Find(const QString& name, int scale) const {
  auto it = entries_.find(name);
  if (it == entries_.end() || it->second.empty())
    return nullptr;
  // With entries for 100 and 200, asking for 150 gives the 100 one. With only 150 and 200, asking
  // for 100 gives whichever stands first in the list.
  const Skin* fallback = nullptr;
  for (const auto& skin : it->second) {
    if (skin->scale() == scale)
      return skin.get();
    if (skin->scale() == 100)
      fallback = skin.get();
  }
  return fallback ? fallback : it->second.front().get();
}

std::vector<const Skin*> SkinTable::FindAll(const QString& name) const {
  std::vector<const Skin*> all;
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    for (const auto& skin : it->second)
      all.push_back(skin.get());
  }
  return all;
}

QStringList SkinTable::Names() const {
  QStringList names;
  // The map is ordered, so names come out sorted and once each, however many scales they have.
  for (const auto& [name, list] : entries_)
    names.append(name);
  return names;
}

}  // namespace uikit
