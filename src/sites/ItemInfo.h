#pragma once
// What is known about one auction item (ItemInfo, kept in four slots of the program's
// context) and the record every item source fills first (FetchedItem): the Yahoo! web API in
// both versions, the Yahoo! item page and the Rakuten readers.
#include "util/Currency.h"
#include "util/OleDate.h"

#include <QDateTime>
#include <QString>
#include <array>

namespace qv {

struct ItemImage {
    QString Url;
    qint16 Height = 0;
    qint16 Width = 0;
    bool operator==(const ItemImage&) const = default;
};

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

struct FetchedItem {
    QString AuctionId;
    QString CategoryId;
    QString CategoryPath;
    QString Title;
    QString Url;
    QString SellerId;
    QString SellerLocation;
    QString SellerItemListUrl;
    // Version 1: the rating text; version 2: the rating page; page: the link after the rating.
    QString SellerRating;
    qint32 SellerPoint = 0;
    bool SellerSuspended = false;
    bool SellerDeleted = false;
    std::array<ItemImage, 3> Images;
    Currency StartPrice = 0;
    Currency CurrentPrice = 0;
    qint32 BidUnit = 0;
    qint32 Quantity = 0;
    qint32 Bids = 0;
    QDateTime StartTime = ZeroDate();
    QDateTime EndTime = ZeroDate();
    QString TimeLeft;
    Currency BuyItNowPrice = 0;
    bool Reserved = false;
    bool BidderRestricted = false;
    bool EarlyClosing = false;
    bool AutoExtension = false;
    // The error code of a failed web-API call ("104": use the item page); empty on success.
    QString ResultCode;

    bool operator==(const FetchedItem&) const = default;
};

// True when the date is the "no date" value (ZeroDate) or invalid.
bool IsNoDate(const QDateTime& t);

} // namespace qv
