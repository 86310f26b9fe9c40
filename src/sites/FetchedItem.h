#pragma once
// The record every item source returns (the Yahoo! item web service in both versions, the
// Yahoo! item page reader, the Rakuten readers) before it is copied into an item slot.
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

struct FetchedItem {
    QString AuctionId;
    QString CategoryId;
    QString CategoryPath;
    QString Title;
    QString Url;
    QString SellerId;
    QString SellerLocation;
    QString SellerItemListUrl;
    // Version 1 of the web service: the rating text; version 2: the rating page address;
    // item page: the first link after the rating.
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
    // The error code of a failed web-service call (for example "104"); empty on success.
    QString ResultCode;

    bool operator==(const FetchedItem&) const = default;
};

// Dates written without their year (item pages) and read across a new year: when the end lies
// before the start, an end in January read from July on moves to next year, and a start in
// December read up to June moves to last year. Nothing changes when the end is not before the
// start. Months are those of Japan time, the zone of the sites' clocks.
void CorrectDatesAcrossNewYear(QDateTime& start, QDateTime& end, const QDateTime& now);

} // namespace qv
