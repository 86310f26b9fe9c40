#pragma once
// The item pane at the top of the task page: the site button with the site's pages and the
// defaults entries, the title, the item picture and the item's facts (key, seller, prices,
// bids, quantity, increment, times, extension). It shows the dialog's item record and says by
// signals what was clicked; what a click does is the page's work.
#include "sites/ItemInfo.h"

#include <QPixmap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace qv {

class TaskItemPane : public QWidget {
    Q_OBJECT
public:
    // `item` is the record shown (it outlives the pane).
    explicit TaskItemPane(const ItemInfo& item, QWidget* parent = nullptr);

    // Shows the item: `siteName` in the site button's tooltip, `picture` scaled into the
    // picture box ("NO_IMAGE_LARGE" when null).
    void ShowItem(const QString& siteName, const QPixmap& picture);
    // The remaining time at `now` (nothing while the record is empty).
    void ShowRemainingTime(const QDateTime& now);

    // Controls by object name: "SiteButton", "SiteMenu", "TitleBox", "ImageItem", "LabelID",
    // "LabelSeller", "StartPrice", "CurrentPrice", "BuyItNowPrice", "BidCount", "ItemQuantity",
    // "BidUnit", "StartTime", "EndTime", "RemainingTime", "Extension"; the menu's entries by
    // page kind, "SaveDefaults" and "DiscardDefaults".

Q_SIGNALS:
    // The site button or the picture: the item's page.
    void ItemPageClicked();
    // The seller (not for Rakuten items).
    void SellerClicked();
    // The auction key of an item that is shown.
    void KeyClicked();
    // A page of the site menu, by kind ("IMAGE", "CAPTION", ...).
    void SubpageChosen(const QString& kind);
    void SaveDefaultsChosen();
    void DiscardDefaultsChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillSiteMenu();

    const ItemInfo& m_item;
    QToolButton* m_site = nullptr;
    QMenu* m_siteMenu = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_id = nullptr;
    QLabel* m_seller = nullptr;
    QLabel* m_startPrice = nullptr;
    QLabel* m_currentPrice = nullptr;
    QLabel* m_buyNow = nullptr;
    QLabel* m_bids = nullptr;
    QLabel* m_itemQuantity = nullptr;
    QLabel* m_bidUnit = nullptr;
    QLabel* m_startTime = nullptr;
    QLabel* m_endTime = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_extension = nullptr;
};

} // namespace qv
