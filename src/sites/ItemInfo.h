#pragma once
// What is known about one auction item (ItemInfo, kept in four slots of the program's
// context). Every item source fills a FetchedItem first (sites/FetchedItem.h).
#include "sites/FetchedItem.h"
#include "util/Currency.h"
#include "util/OleDate.h"

#include <QDateTime>
#include <QString>
#include <array>

namespace qv {

// The slots: 0 the previewed item, 1 the task dialog's copy, 3 the item of an import.
constexpr int kItemSlotCount = 4;
constexpr int kCurrentItemSlot = 0;
constexpr int kDialogItemSlot = 1;
constexpr int kImportItemSlot = 3;

struct ItemInfo {
    QString Site;
    QString AuctionId; // the auction key
    QString CategoryId;
    QString CategoryPath;
    QString Title;
    QString Url;
    QString AffiliateUrl; // the address the item is opened by (Yahoo!: same as Url)
    bool FromPage = false; // read from the item page rather than the web API
    QString SellerId;
    QString SellerLocation;
    QString SellerType; // Rakuten only
    QString SellerItemListUrl;
    QString SellerRatingUrl;
    std::array<ItemImage, 3> Images;
    Currency StartPrice = 0;
    Currency CurrentPrice = 0;
    qint32 BidUnit = 0; // yen; 0 when no source gave one
    qint32 Quantity = 0;
    qint32 Bids = 0;
    QDateTime StartTime = ZeroDate();
    QDateTime EndTime = ZeroDate(); // ZeroDate() when no source gave one
    QString TimeLeft;
    Currency BuyItNowPrice = 0; // 0: none
    bool HasReservePrice = false;
    bool AutoExtension = false;
    QString IconNewUrl, IconStoreUrl, IconAppraisedUrl, IconPublicSaleUrl, IconFreeShippingUrl,
        IconPayAfterReceiptUrl, IconGiftUrl, IconQuickSaleUrl, IconEasyPaymentUrl,
        IconLargeImageUrl, IconFeaturedUrl;
    QString Description;

    // A slot without an auction key holds no item.
    bool IsEmpty() const { return AuctionId.isEmpty(); }
    bool operator==(const ItemInfo&) const = default;
};

// True when the date is the "no date" value (ZeroDate) or invalid.
bool IsNoDate(const QDateTime& t);

} // namespace qv
