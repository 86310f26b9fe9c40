/*
 * Fills a task list with fixed sample rows for the grid. Title, time left, state, hold flag and
 * site come from a table; the other fields are computed from the row's index, so the varied
 * combinations repeat exactly from run to run. End times are offsets from the caller's `now`, so a
 * fixed time gives the same list each time.
 */
#pragma once
// Task lists for the grid tests: one task per state, both sites, tasks on hold, ended ones,
// long Japanese titles, every quantity form.
#include "tasks/TaskList.h"
#include "util/Clock.h"

namespace qvtest {

inline qv::BidTask GridTask(const QString& site, const QString& key, const QString& title,
                            const QDateTime& end) {
    qv::BidTask t;
    t.Site = site;
    t.AuctionKey = key;
    t.Title = title;
    t.Url[0] = QStringLiteral("https://auction.example/item/") + key;
    t.EndTime = end;
    return t;
}

// Fourteen tasks ending between 20 seconds ago and twelve days from `now`.
inline void FillSampleList(qv::TaskList& list, const QDateTime& now) {
    using qv::YenToCurrency;
    const QString yahoo = QStringLiteral("YAHOO"), rakuten = QStringLiteral("RAKUTEN");
    struct Row {
        const char16_t* title;
        qint64 secondsLeft;
        int state;
        bool enabled;
        bool rakuten;
    };
    // Order matters: inserting or moving a row shifts the index of those after it and so changes
    // their keys, prices, quantities and accounts. Add rows at the end to keep the existing
    // samples unchanged.
    const Row rows[] = {
        {u"ニコン F3 ボディ 中古 美品 ファインダー清掃済み 動作確認済 送料無料 即日発送いたします",
         7, 2, true, false},
        {u"ライカ M6 TTL 0.72 ブラック 元箱付き 取扱説明書 保証書 フィルター ストラップ付属", 754,
         3, true, false},
        {u"キヤノン EOS-1V HS 電池グリップ付", 4000, 0, true, true},
        {u"オリンパス OM-1 シルバー 50mm F1.4", 50000, 4, true, false},
        {u"ペンタックス 67 II ボディ", 3 * 86400 + 5 * 3600, 5, true, true},
        {u"ハッセルブラッド 500C/M プラナー 80mm F2.8 T* セット "
         u"露出計付きウエストレベルファインダー",
         12 * 86400, 6, false, false},
        {u"ミノルタ α-7 ボディのみ", 36 * 3600, 7, true, false},
        {u"コンタックス G2 ビオゴン 28mm 付き", 129600 + 61, 8, false, true},
        {u"フジ GW690III 中判 レンジファインダー", 600, 9, true, false},
        {u"マミヤ RZ67 プロフェッショナル", -20, 1, true, false},
        {u"ローライフレックス 2.8F プラナー", -3600, 1, false, true},
        {u"ゼンザブロニカ SQ-A", 59, 2, false, false},
        {u"リコー GR1s 黒", 3599, 0, true, true},
        {u"ヤシカ エレクトロ35 GSN", 2 * 86400, 1, true, false},
    };
    int n = 0;
    for (const Row& r : rows) {
        // Row 0 gets the key x1000000000 and row 2 gets shop2:item:14. The index restarts at 0 on
        // each call, so filling one list twice repeats the keys.
        qv::BidTask t = GridTask(r.rakuten ? rakuten : yahoo,
                                 r.rakuten ? QStringLiteral("shop%1:item:%2").arg(n).arg(n * 7)
                                           : QStringLiteral("x%1").arg(1000000000 + n),
                                 QString::fromUtf16(r.title), now.addSecs(r.secondsLeft));
        t.State = qint16(r.state);
        t.Enabled = r.enabled;
        // Rows 3, 7 and 11 have a current price of 0; row 4 has 25000 yen and a bid price of
        // 45000.
        t.CurrentPrice = YenToCurrency(n % 4 == 3 ? 0 : 1000 * (n + 1) * (n + 1));
        t.BuyNowPrice = YenToCurrency(n % 3 == 0 ? 0 : 250000 + 1000 * n);
        t.BidPrice = YenToCurrency(1500 * (n + 2) * (n + 1));
        t.Bids = qint16(n % 5 == 0 ? 0 : n * 3);
        t.BidTime = n % 4 == 0 ? 5 : 15 + n;
        t.WatchOnly = n == 5;
        t.AutoExtension = n % 2 == 0;
        // Rows 1, 7 and 13 want three items with AllQuantity set, rows 4 and 10 want two without
        // it, and the others want one.
        t.Quantity = n % 6 == 1 ? 3 : (n % 6 == 4 ? 2 : 1);
        t.AllQuantity = n % 6 == 1;
        t.Account = n % 3 == 1 ? QStringLiteral("camera_lover_%1").arg(n) : QString();
        t.Seller = QStringLiteral("seller_%1").arg(n * 13);
        t.SellerLocation = n % 2 ? QStringLiteral("東京都") : QStringLiteral("北海道");
        list.AppendTask(t);
        ++n;
    }
}

} // namespace qvtest
