#pragma once
// The item preview of the main window, as far as it is plain logic: the texts of the preview
// frame and the lines of the attribute list composed from an item slot, the picture files of
// the preview, stepping through an item's pictures, and what happens when the web pane has
// completed a page (the item it shows is read into the previewed slot).
#include "sites/ItemInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace qv {

class SiteHosts;

// The texts of the preview frame's labels ("#,##0" amounts).
struct PreviewTexts {
    QString title;
    QString startPrice;   // amount + " 円->"
    QString currentPrice; // amount + "円", "？円" when not above 0
    QString buyNowPrice;  // amount + "円", "---" when there is none
    QString bidUnit;      // amount + "円単位"
    QString quantity;     // number + "個"
    QString endTime;      // "mm/dd hh:nn"; empty when the item has no end time
    QString remaining;    // the remaining-time text; empty when the item has no end time
    QString extension;    // "自動延長あり" or "自動延長なし"
    QString addToolTip;   // CommandAdd's tooltip: "\"title\" を追加します。"
    QString foundMessage; // the status message: "\"title\" を発見しました。"
    bool operator==(const PreviewTexts&) const = default;
};
PreviewTexts ComposePreviewTexts(const ItemInfo& item, const QDateTime& now);

// The lines of the attribute list, in order; numbers "#,##0" right-aligned in 9 characters.
QStringList ItemAttributeLines(const ItemInfo& item);
// The label that starts the seller's rating line, and the address such a line carries (the
// text after the closing bracket); "" for any other line.
inline constexpr char16_t kRatingLabel[] = u"[評　　価]";
QString RatingAddressOfLine(const QString& line);

// The label that stands in the preview's place when no item is shown.
enum class NoItemNotice { NoItem, UnsupportedAuction };
// "対象外のオークションです。" for an address on Rakuten's super-auction item host, else
// "商品が選ばれていません。".
NoItemNotice NoticeForAddress(const QString& webAddress, const SiteHosts& hosts);
QString NoticeText(NoItemNotice notice);

// The preview's picture files in the data folder. Several instances of the program may run at
// once (multi-instance mode) and share the data folder, so each process has its own files:
// "Photo_<pid>_<slot>.JPG" for the picture of an item slot and "Photo_<pid>.JPG" for the
// enlarged picture of the viewer.
QString ItemPictureFile(const QString& dataFolder, int slot, qint64 pid);
QString LargePictureFile(const QString& dataFolder, qint64 pid);

// Stepping through the item's pictures: the numbers (0 to 2) to try, in order, from `current`
// one step backwards (step -1) or forwards (step 1), cyclically, leaving out pictures without
// an address; the last number tried is `current` itself when it has an address.
QList<int> ImageStepOrder(const std::array<ItemImage, 3>& images, int current, int step);
// The previous/next buttons: only when the item has a second picture.
bool CanStepImages(const ItemInfo& item);
// The viewer button: unless the item has neither a first nor a second picture.
bool CanViewImages(const ItemInfo& item);

// The viewer's options: which of the three pictures has a large version (the pictures the item
// record lists are the full-size ones, so a picture has its large version when it has an
// address), and whether the options are shown at all (not when at most one picture has one).
struct ViewerOptions {
    std::array<bool, 3> visible{};
    bool currentHasLarge = false;
};
ViewerOptions ComposeViewerOptions(const std::array<ItemImage, 3>& images, int current);
} // namespace qv
