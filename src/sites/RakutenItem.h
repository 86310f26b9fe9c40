#pragma once
// Rakuten item facts: the item-code search gives the facts, the item page adds the price as
// shown, the number of pieces and whether the auction extends itself.
#include "sites/ItemInfo.h"
#include "sites/ItemReaderDeps.h"
#include "tasks/BidTask.h"

#include <QString>

namespace qv {

// "個人", "楽天市場店舗", "楽オク事業者" for shop status 1, 2, 3; empty otherwise.
QString RakutenSellerType(int shopStatus);

struct RakutenPageFacts {
    bool autoExtension = false;
    Currency price = 0;   // the price shown; 0 when the page has no price label, -1 unreadable
    qint32 quantity = 1;  // pieces offered; 1 without the label, -1 unreadable
};
RakutenPageFacts CheckRakutenPageText(const QString& text);
// Fetches the page (30 s) and reads it; a page that cannot be fetched gives the defaults.
RakutenPageFacts CheckRakutenPage(ItemReaderDeps& env, const QString& address);

void ReadRakutenItem(ItemReaderDeps& env, ItemInfo& slot, const QString& itemKey);
// The quick refresh. A search that says the item no longer exists marks the task ended; a
// search that failed leaves it unchanged. False in both cases.
bool RefreshRakutenTask(ItemReaderDeps& env, BidTask& task);

} // namespace qv
