// SkinTable: the named skins of the UI ("values:skin").
//
//   <skin>
//     <imglist name="skin_btn_shop" src="PNG:IMG_BTN_SHOP" states="3"/>
//     <imglist name="skin_main_qv_bg" src="PNG:IMG_MAIN_QV_BG"/>
//     <imglist name="skin_main_qv_bg" src="PNG:IMG_MAIN_QV_BG2" scale="200"/>
//     <imgframe name="skin_dlg_frame" src="PNG:IMG_DLG_FRAME" margin="20"/>
//   </skin>
//
// A name may have one entry per scale; Find() picks the entry of the
// window's scale, else the scale-100 one, else any.
//
// Thread: UI thread. Owned by the UiDefinition; skins are borrowed.
#ifndef UIKIT_SKIN_TABLE_H_
#define UIKIT_SKIN_TABLE_H_

#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "uikit/skin.h"

namespace uikit {

class SkinTable {
 public:
  // Adds the entries of a table resource. Entries without a name or a
  // picture, or of a kind other than an image list, are skipped with a log
  // line; an entry for a name and scale already present replaces it. False
  // when the resource is not XML. Pictures load when first drawn.
  bool LoadXml(const QByteArray& xml, const Skin::ImageLoader& loader);

  const Skin* Find(const QString& name, int scale) const;
  // Every entry of `name`, any scale.
  std::vector<const Skin*> FindAll(const QString& name) const;
  QStringList Names() const;

 private:
  std::map<QString, std::vector<std::unique_ptr<Skin>>> entries_;
};

}  // namespace uikit

#endif  // UIKIT_SKIN_TABLE_H_
