// The task dialog's rules without a window: which item opens the dialog, the checks of "登録"
// in their order with their messages and the field they focus, the bid settings the dialog
// opens with, and the texts of its fields.
#include "tasks/TaskGroup.h"
#include "tour/TaskDialogRules.h"
#include "util/PriceRules.h"
#include "web/SiteHosts.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Currency Yen(qint64 y) {
    return YenToCurrency(y);
}

// A fixed offset of nine hours (32400 seconds) keeps the cases independent of the machine's own
// time zone.
const QDateTime kNow(QDate(2027, 1, 10), QTime(12, 0, 0), QTimeZone(9 * 3600));

const QString kMailMissing =
    u"メール送信が選択されましたが、メールの設定がされていません。「メール設定」ボタンを押して設定してください。"_s;
const QString kBelowStart =
    u"入札額が開始価格未満になっています。入札額は開始価格と同じかそれ以上に設定してください。"_s;
const QString kNoQuantity = u"個数が0になっています。個数は1以上に設定してください。"_s;
const QString kNoBidTime =
    u"入札時刻が0秒前になっています。入札時刻は1秒前以上に設定してください。"_s;

// A Yahoo! item of start price 800 whose lowest acceptable bid is 1,100, with a bid that
// passes every check.
RegistrationRequest Acceptable() {
    RegistrationRequest r;
    r.site = u"YAHOO"_s;
    r.startPrice = Yen(800);
    // 1,000 yen with 3 bids asks for 100 more, which gives the 1,100 that the refusal messages
    // below quote.
    r.minimumPrice = MinimumBidPrice(r.site, Yen(1000), 3, r.startPrice);
    // Exactly the minimum, so the accepted base case also shows that the limit is inclusive.
    r.bidPrice = Yen(1100);
    r.quantity = 1;
    r.bidTime = 15;
    r.mail = false;
    // Left incomplete on purpose: the base request passes only because mail is off, and a case
    // that turns mail on has to set this as well to be accepted.
    r.mailSettingsComplete = false;
    return r;
}

} // namespace

TEST(TaskDialogRules, OpeningForRegistration) {
    struct Case {
        const char* what;
        QString key;
        QDateTime end;
        Refusal refusal;
        QString message;
    };
    // The key is looked at before the end time, so a missing key wins even for an ended auction.
    // An end equal to now already counts as ended, and so does an invalid QDateTime; one second
    // later is accepted.
    const Case cases[] = {
        {"no key", QString(), kNow.addSecs(3600), Refusal::NoAuctionKey,
         u"有効なオークションＩＤが見つからないので登録できません。"_s},
        {"no key and ended: the key first", QString(), kNow.addSecs(-1), Refusal::NoAuctionKey,
         u"有効なオークションＩＤが見つからないので登録できません。"_s},
        {"ends now", u"x1"_s, kNow, Refusal::AuctionEnded,
         u"このオークションは既に終了している為、登録できません。"_s},
        {"no end time", u"x1"_s, QDateTime(), Refusal::AuctionEnded,
         u"このオークションは既に終了している為、登録できません。"_s},
        {"ends in a second", u"x1"_s, kNow.addSecs(1), Refusal::None, QString()},
    };
    for (const Case& c : cases) {
        // The current time is an argument, which lets the cases sit exactly on the boundary
        // without a clock.
        const TaskDialogVerdict v = CheckItemForRegistration(c.key, c.end, kNow);
        EXPECT_EQ(v.refusal, c.refusal) << c.what;
        EXPECT_EQ(v.message, c.message) << c.what;
        EXPECT_EQ(v.Accepted(), c.refusal == Refusal::None) << c.what;
        if (!v.Accepted()) EXPECT_EQ(v.kind, NoticeKind::Information) << c.what;
    }
}

TEST(TaskDialogRules, OpeningForChangeAsksToDelete) {
    struct Case {
        const char* site;
        QString key;
        QDateTime end;
        Refusal refusal;
        QString message;
    };
    // With an existing task, a refusal becomes a question whether to delete it. An empty key is
    // refused although the end is still an hour away, and only that text depends on the site; the
    // text for an ended auction is the same for both.
    const Case cases[] = {
        {"YAHOO", QString(), kNow.addSecs(3600), Refusal::ItemUnreadable,
         u"有効な商品情報が無いので、登録できません。このタスクを削除しますか？"_s},
        {"RAKUTEN", QString(), kNow.addSecs(3600), Refusal::ItemUnreadable,
         u"有効な商品情報が無いか、既にオークションが終了しているので、登録できません。このタスクを削除しますか？"_s},
        {"YAHOO", u"x1"_s, kNow.addSecs(-60), Refusal::AuctionEnded,
         u"既にオークションが終了しています。このオークションのタスクを削除しますか？"_s},
        {"RAKUTEN", u"a:1:2"_s, QDateTime(), Refusal::AuctionEnded,
         u"既にオークションが終了しています。このオークションのタスクを削除しますか？"_s},
        {"RAKUTEN", u"a:1:2"_s, kNow.addSecs(60), Refusal::None, QString()},
    };
    for (const Case& c : cases) {
        const TaskDialogVerdict v =
            CheckItemForChange(QString::fromLatin1(c.site), c.key, c.end, kNow);
        EXPECT_EQ(v.refusal, c.refusal) << c.site << " " << c.key.toStdString();
        EXPECT_EQ(v.message, c.message) << c.site << " " << c.key.toStdString();
        if (!v.Accepted()) EXPECT_EQ(v.kind, NoticeKind::Question);
    }
}

TEST(TaskDialogRules, RegistrationChecksInTheirOrder) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each one changes
        // only what its case is about.
        void (*change)(RegistrationRequest&);
        Refusal refusal;
        NoticeField focus;
        QString message;
    };
    const Case cases[] = {
        {"everything in order", [](RegistrationRequest&) {}, Refusal::None, NoticeField::None,
         QString()},
        // The mail settings come before anything else, even a bid far too low.
        {"mail without settings",
         [](RegistrationRequest& r) {
             // Three faults at once: the verdict must name the mail settings alone and focus no
             // field, since what is missing is not in one of the dialog's fields.
             r.mail = true;
             r.bidPrice = 0;
             r.quantity = 0;
         },
         Refusal::MailNotSetUp, NoticeField::None, kMailMissing},
        {"mail with settings",
         [](RegistrationRequest& r) {
             r.mail = true;
             r.mailSettingsComplete = true;
         },
         Refusal::None, NoticeField::None, QString()},
        {"settings incomplete, no mail",
         [](RegistrationRequest& r) { r.mailSettingsComplete = false; }, Refusal::None,
         NoticeField::None, QString()},
        {"below the start price", [](RegistrationRequest& r) { r.bidPrice = Yen(799); },
         Refusal::BelowStartPrice, NoticeField::BidPrice, kBelowStart},
        // The start price itself passes the start-price check and meets the minimum one.
        {"at the start price, below the minimum",
         [](RegistrationRequest& r) { r.bidPrice = Yen(800); }, Refusal::BelowMinimumPrice,
         NoticeField::BidPrice,
         u"入札額が最低入札価格(=1,100 円)未満になっています。入札額は最低入札価格以上に設定してください。"_s},
        {"Rakuten below the minimum",
         [](RegistrationRequest& r) {
             // The bid stays at 1,100 from the base request, far below this minimum. The amount is
             // long enough to show the grouping of digits in the message.
             r.site = u"RAKUTEN"_s;
             r.minimumPrice = Yen(1234567);
         },
         Refusal::BelowMinimumPrice, NoticeField::BidPrice,
         u"入札額が最低入札価格(=1,234,567 円)未満になっています。入札額は最低入札価格以上に設定してください。"_s},
        // Only the two sites know a lowest acceptable bid.
        {"another site below the minimum",
         [](RegistrationRequest& r) {
             // A bid of 800 equals the start price, so that check passes, and the minimum of 1,100
             // is ignored for this site.
             r.site = u"OTHER"_s;
             r.bidPrice = Yen(800);
         },
         Refusal::None, NoticeField::None, QString()},
        {"price checks before the quantity",
         [](RegistrationRequest& r) {
             // 1,000 lies between the start price of 800 and the minimum of 1,100, so the minimum
             // check is the one that refuses, before the zero quantity is reached.
             r.bidPrice = Yen(1000);
             r.quantity = 0;
         },
         Refusal::BelowMinimumPrice, NoticeField::BidPrice,
         u"入札額が最低入札価格(=1,100 円)未満になっています。入札額は最低入札価格以上に設定してください。"_s},
        {"no quantity, no bid time",
         [](RegistrationRequest& r) {
             // Both values are zero, and only the quantity is reported: the bid time is checked
             // last.
             r.quantity = 0;
             r.bidTime = 0;
         },
         Refusal::NoQuantity, NoticeField::Quantity, kNoQuantity},
        {"no bid time", [](RegistrationRequest& r) { r.bidTime = 0; }, Refusal::NoBidTime,
         NoticeField::BidTime, kNoBidTime},
        {"one second before", [](RegistrationRequest& r) { r.bidTime = 1; }, Refusal::None,
         NoticeField::None, QString()},
    };
    for (const Case& c : cases) {
        // A fresh request for each case, so that one case's changes cannot reach the next.
        RegistrationRequest r = Acceptable();
        c.change(r);
        const TaskDialogVerdict v = CheckRegistration(r);
        EXPECT_EQ(v.refusal, c.refusal) << c.what;
        EXPECT_EQ(v.focus, c.focus) << c.what;
        EXPECT_EQ(v.message, c.message) << c.what;
        // A refusal here is a warning, where opening the dialog gives an information or a
        // question. An accepted verdict keeps Information.
        EXPECT_EQ(v.kind, v.Accepted() ? NoticeKind::Information : NoticeKind::Warning) << c.what;
    }
}

TEST(TaskDialogRules, MailSettingsNeedServerRecipientAndSender) {
    struct Case {
        const char* server;
        const char* to;
        const char* from;
        bool complete;
    };
    // A text of blanks or a tab counts as missing, while blanks around a real value do no harm.
    // The server is accepted with or without a port.
    const Case cases[] = {
        {"smtp.example.jp:587", "taro@example.jp", "<q@example.jp>", true},
        {"", "taro@example.jp", "<q@example.jp>", false},
        {"smtp.example.jp", "  ", "<q@example.jp>", false},
        {"smtp.example.jp", "taro@example.jp", "\t", false},
        {" smtp.example.jp ", " taro@example.jp", "q ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailSettingsComplete(QString::fromLatin1(c.server), QString::fromLatin1(c.to),
                                       QString::fromLatin1(c.from)),
                  c.complete)
            << "[" << c.server << "] [" << c.to << "] [" << c.from << "]";
}

TEST(TaskDialogRules, BidSettingsOfANewTaskFromTheSiteDefaults) {
    struct Case {
        qint32 defaultQuantity;
        qint64 itemQuantity;
        Currency defaultPrice;
        Currency minimum;
        qint64 quantity;
        Currency price;
    };
    // The quantity is the default capped by the item's count: 3 of 5 stays 3, 5 of 2 becomes 2,
    // and a count of 0 is taken as 1. The price is the higher of default and minimum: 2,000
    // against 1,100 stays 2,000, 500 against 1,100 becomes 1,100.
    const Case cases[] = {
        {1, 1, 0, Yen(1100), 1, Yen(1100)},         // the minimum over an unset price
        {3, 5, Yen(2000), Yen(1100), 3, Yen(2000)}, // the default within the item's pieces
        {5, 2, Yen(500), Yen(1100), 2, Yen(1100)},  // not more than the item has
        {4, 0, Yen(500), Yen(100), 1, Yen(500)},    // an item without a count counts as 1
    };
    for (const Case& c : cases) {
        TaskDefaults d;
        d.Quantity = c.defaultQuantity;
        d.BidPrice = c.defaultPrice;
        d.BidTime = 45;
        d.AllQuantity = false;
        d.Alarm = false;
        d.Mail = true;
        d.WatchOnly = true;
        d.Account = u"second"_s;
        const BidSettingsValues v = BidSettingsForNewTask(d, c.itemQuantity, c.minimum);
        EXPECT_EQ(v.quantity, c.quantity) << c.defaultQuantity << " of " << c.itemQuantity;
        EXPECT_EQ(v.bidPrice, c.price) << c.defaultPrice << " min " << c.minimum;
        EXPECT_EQ(v.bidTime, 45);
        EXPECT_FALSE(v.allQuantity);
        EXPECT_FALSE(v.alarm);
        EXPECT_TRUE(v.mail);
        EXPECT_TRUE(v.watchOnly);
        EXPECT_EQ(v.account, u"second"_s);
        // A new task starts active and outside any group, whatever the defaults say.
        EXPECT_FALSE(v.hold);
        EXPECT_EQ(v.group, QString());
        EXPECT_EQ(v.groupWant, 1);
    }
}

TEST(TaskDialogRules, BidSettingsOfATaskToChange) {
    BidTask t;
    t.Quantity = 0;
    t.BidPrice = Yen(2000);
    t.BidTime = 0;
    t.AllQuantity = true;
    t.Alarm = true;
    t.Mail = false;
    t.WatchOnly = false;
    t.Account = u"gone@example.jp"_s;
    t.Enabled = false;
    SetTaskGroup(t, u"時計"_s, 2);
    // Quantity and bid time at least 1, the bid at least the new lowest acceptable one.
    BidSettingsValues v = BidSettingsOfTask(t, Yen(3100));
    EXPECT_EQ(v.quantity, 1);
    EXPECT_EQ(v.bidTime, 1);
    EXPECT_EQ(v.bidPrice, Yen(3100));
    // Hold is the reverse of Enabled: the task was disabled, so the dialog opens with hold set.
    EXPECT_TRUE(v.hold);
    EXPECT_TRUE(v.allQuantity);
    // The account text is carried over as it is; no account list is passed in that it could be
    // checked against.
    EXPECT_EQ(v.account, u"gone@example.jp"_s);
    EXPECT_EQ(v.group, u"時計"_s);
    EXPECT_EQ(v.groupWant, 2);
    // The task's own values where they are above the floors.
    t.Quantity = 3;
    t.BidTime = 45;
    t.Enabled = true;
    // Now the minimum of 1,100 is under the bid of 2,000, which therefore stays.
    v = BidSettingsOfTask(t, Yen(1100));
    EXPECT_EQ(v.quantity, 3);
    EXPECT_EQ(v.bidTime, 45);
    EXPECT_EQ(v.bidPrice, Yen(2000));
    EXPECT_FALSE(v.hold);
}

TEST(TaskDialogRules, FieldTexts) {
    struct Grouped {
        Currency amount;
        const char* text;
    };
    // The last amount is 1,000.5 yen. It becomes 1,001, so a half goes up and not to the even
    // neighbour.
    const Grouped grouped[] = {
        {0, "0"},
        {YenToCurrency(999), "999"},
        {YenToCurrency(1000), "1,000"},
        {YenToCurrency(1234567), "1,234,567"},
        {YenToCurrency(-1234), "-1,234"},
        {YenToCurrency(1000) + kCurrencyScale / 2, "1,001"},
    };
    for (const Grouped& y : grouped)
        EXPECT_EQ(FormatYenGrouped(y.amount), QString::fromLatin1(y.text)) << y.text;

    struct Price {
        QString text;
        Currency amount;
    };
    // A currency sign or letters in front and a blank behind are dropped, and so are the commas.
    // Letters after the digits make the whole text worth 0, and so does a text without a number.
    // The backslash stands where Japanese code pages show a yen sign.
    const Price prices[] = {
        {u"1,234"_s, YenToCurrency(1234)},
        {u"\\1,100"_s, YenToCurrency(1100)},
        {u"$5"_s, YenToCurrency(5)},
        {u"￡7 "_s, YenToCurrency(7)},
        {u"EUR9"_s, YenToCurrency(9)},
        {u"abc"_s, 0},
        {QString(), 0},
        {u"12x"_s, 0},
    };
    for (const Price& p : prices)
        EXPECT_EQ(BidPriceFromText(p.text), p.amount) << p.text.toStdString();

    struct Quantity {
        QString text;
        qint64 itemQuantity;
        QString result;
    };
    // The digits are picked out of the text and capped by the item's count, so "9" of 5 gives 5
    // and "7" of an item without a count gives 1. A text without digits gives 0, the quantity
    // CheckRegistration refuses.
    const Quantity quantities[] = {
        {QString(), 5, u"0"_s}, {u"3"_s, 5, u"3"_s},    {u"9"_s, 5, u"5"_s}, {u"a2b"_s, 5, u"2"_s},
        {u"7"_s, 0, u"1"_s},    {u"007"_s, 10, u"7"_s}, {u"x"_s, 5, u"0"_s},
    };
    for (const Quantity& q : quantities)
        EXPECT_EQ(NormaliseQuantity(q.text, q.itemQuantity), q.result)
            << q.text.toStdString() << " of " << q.itemQuantity;

    struct BidTime {
        QString text;
        QString result;
    };
    // Empty text gives 0, which CheckRegistration refuses, but any other text gives at least 1,
    // even "abc". Fractions are rounded (1.6 to 2), full-width digits are read, and a huge number
    // is held at the largest whole amount a Currency can carry.
    const BidTime times[] = {
        {QString(), u"0"_s}, {u"１２"_s, u"12"_s}, {u"0"_s, u"1"_s},
        {u"-5"_s, u"1"_s},   {u"1.6"_s, u"2"_s},   {u"12a"_s, u"12"_s},
        {u"abc"_s, u"1"_s},  {u"4\r\n"_s, u"4"_s}, {u"99999999999999999"_s, u"922337203685477"_s},
    };
    for (const BidTime& t : times)
        EXPECT_EQ(NormaliseBidTime(t.text), t.result) << t.text.toStdString();

    // Without a time zone this is local time.
    const QDateTime end(QDate(2027, 1, 10), QTime(12, 0, 0));
    EXPECT_EQ(BidTimeDetail(4, end), u"4秒前 (01/10 11:59:56) に入札"_s);
    // 90,061 seconds before noon on 10 January is 10:58:59 on the 9th. Units above the largest one
    // needed are left out, but smaller ones are written even when zero, as the one-hour case
    // shows.
    EXPECT_EQ(BidTimeDetail(86400 + 3600 + 60 + 1, end),
              u"1日1時間1分1秒前 (01/09 10:58:59) に入札"_s);
    EXPECT_EQ(BidTimeDetail(3600, end), u"1時間0分0秒前 (01/10 11:00:00) に入札"_s);
    // Breaks and tabs vanish without a space in their place, unlike the CSV export, which puts one
    // there.
    EXPECT_EQ(OneLine(u"a\r\nb\tc"_s), u"abc"_s);
    // Only ASCII digits count here: the full-width 3 is dropped, although the bid time field reads
    // full-width digits.
    EXPECT_EQ(DigitsOnly(u"1,2a３4"_s), u"124"_s);
}

TEST(TaskDialogRules, MarketSearchAndIncrementPages) {
    SiteHosts hosts;
    hosts.Set(u"MARKET PRICE SEARCH HOST"_s, u"market.example"_s);
    const QString role = u"MARKET PRICE SEARCH HOST"_s;
    // Without search words there is no page to open, so the address is empty. In the next case "&"
    // is encoded as %26 and loses its percent sign, which puts "26" right after the 5: "5&A" ends
    // up as "526a".
    EXPECT_EQ(MarketSearchUrl(hosts, u"YAHOO"_s, QString()), QString());
    // Spaces as "+", the percent signs of the encoding dropped, lower case.
    EXPECT_EQ(MarketSearchUrl(hosts, u"YAHOO"_s, u"Seiko 5&A"_s),
              hosts.Url(role, u"/search2/sya-q~seiko+526a-op2-tl30d.html"_s));
    // The site shows only in the path: "sra" here, "sya" above.
    EXPECT_EQ(MarketSearchUrl(hosts, u"RAKUTEN"_s, u"cup"_s),
              hosts.Url(role, u"/search2/sra-q~cup-op2-tl30d.html"_s));
    // The expected addresses above come from the same host table, so this ties them to the host
    // that was set.
    EXPECT_TRUE(hosts.Url(role).contains(u"market.example"_s));
    // One help page per site.
    const QString yahoo = BidIncrementHelpUrl(hosts, u"YAHOO"_s);
    const QString rakuten = BidIncrementHelpUrl(hosts, u"RAKUTEN"_s);
    EXPECT_TRUE(yahoo.startsWith(u"http"_s)) << yahoo.toStdString();
    EXPECT_TRUE(rakuten.startsWith(u"http"_s)) << rakuten.toStdString();
    // The addresses themselves are not fixed here, only that each is a web address and that the
    // sites do not share one.
    EXPECT_NE(yahoo, rakuten);
}
