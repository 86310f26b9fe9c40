// Reading who holds the high bid from an item page, and the visible text it is read from.
#include "sites/HighBidder.h"
#include "web/VisibleText.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString YahooPage(const QString& rowValue, const QString& extra = {}) {
    return QStringLiteral("<div id=\"nav\">ようこそ、<strong>bidder1</strong>さん</div>"
                          "<table>\n<tr><th>現在の価格</th><td class=decBg01>1,100円</td></tr>\n"
                          "<tr><th>オークションID</th><td><span property=\"auction:AuctionID\">"
                          "x123456789</span></td></tr>\n") +
           (rowValue.isNull() ? QString()
                              : QStringLiteral("<tr><th>最高額入札者</th><td>") + rowValue +
                                    QStringLiteral("</td></tr>\n")) +
           QStringLiteral("</table>\n") + extra;
}

QString RakutenPage(const QString& rowValue, const QString& extra = {}) {
    return QStringLiteral("<h1>商品</h1><div>入札件数 3件</div>") +
           (rowValue.isNull() ? QString()
                              : QStringLiteral("<table class=\"bidder\"><tr><th>最高入札者</th><td>") +
                                    rowValue + QStringLiteral("</td></tr></table>\n")) +
           extra;
}

} // namespace

TEST(HighBidder, ReadsTheRowAndTheAddressedPhrase) {
    struct Case {
        const char* what;
        bool rakuten;
        QString html;
        bool rowShown;
        QString highBidder;
        bool you;
    };
    const QString yahooYou = QStringLiteral("<p class=\"highBidder\">あなたが現在の最高額入札者です</p>");
    const QString rakutenYou = QStringLiteral("<p>現在、あなたが最高入札者です</p>");
    const Case cases[] = {
        {"yahoo: nobody bid", false, YahooPage("-"), true, "", false},
        {"yahoo: another bidder", false, YahooPage("other7"), true, "other7", false},
        {"yahoo: the account, addressed", false, YahooPage("bidder1", yahooYou), true, "bidder1", true},
        {"yahoo: no row", false, YahooPage(QString()), false, "", false},
        {"yahoo: phrase only in a comment", false,
         YahooPage("-", "<!-- あなたが現在の最高額入札者です -->"), true, "", false},
        {"yahoo: phrase only in a script", false,
         YahooPage("-", "<script>var t='あなたが現在の最高額入札者です';</script>"), true, "", false},
        {"yahoo: phrase hidden", false,
         YahooPage("-", "<p style=\"display:none\">あなたが現在の最高額入札者です</p>"), true, "",
         false},
        {"yahoo: row only in a comment", false,
         YahooPage(QString(), "<!-- <tr><th>最高額入札者</th><td>bidder1</td></tr> -->"), false, "",
         false},
        {"yahoo: entity in the ID", false, YahooPage("a&amp;b"), true, "a&b", false},
        {"rakuten: nobody bid", true, RakutenPage("-"), true, "", false},
        {"rakuten: the account, addressed", true, RakutenPage("me@example.jp", rakutenYou), true,
         "me@example.jp", true},
        {"rakuten: another bidder", true, RakutenPage("you@example.jp"), true, "you@example.jp",
         false},
        {"rakuten: phrase in an attribute only", true,
         RakutenPage("-", "<img alt=\"現在、あなたが最高入札者です\">"), true, "", false},
        {"rakuten: yahoo row is not read", true, YahooPage("bidder1"), false, "", false},
    };
    for (const Case& c : cases) {
        const HighBidderFacts f = c.rakuten ? ReadRakutenHighBidder(c.html) : ReadYahooHighBidder(c.html);
        EXPECT_EQ(f.rowShown, c.rowShown) << c.what;
        EXPECT_EQ(f.highBidder, c.highBidder) << c.what;
        EXPECT_EQ(f.youAreHighBidder, c.you) << c.what;
        EXPECT_EQ(ReadHighBidder(c.rakuten ? "RAKUTEN" : "YAHOO", c.html).highBidder, c.highBidder)
            << c.what;
    }
    EXPECT_EQ(ReadYahooHighBidder(YahooPage("-")).auctionId, "x123456789");
    EXPECT_TRUE(ReadHighBidder("OTHER", YahooPage("bidder1")).highBidder.isEmpty());
}

TEST(HighBidder, WhetherTheAccountHoldsTheHighBid) {
    struct Case {
        const char* what;
        HighBidderFacts facts;
        QString loginId;
        bool loggedInAsIt;
        bool expected;
    };
    const Case cases[] = {
        {"row names the account", {true, "bidder1", false, {}}, "bidder1", false, true},
        {"row names another", {true, "other7", false, {}}, "bidder1", true, false},
        {"row names another, page says you", {true, "other7", true, {}}, "bidder1", true, false},
        {"you, logged in as the account", {true, "", true, {}}, "bidder1", true, true},
        {"you, but someone else is logged in", {true, "", true, {}}, "bidder1", false, false},
        {"nobody bid", {true, "", false, {}}, "bidder1", true, false},
        {"no account", {true, "", true, {}}, "", true, false},
        {"case differs", {true, "Bidder1", false, {}}, "bidder1", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowsAccountAsHighBidder(c.facts, c.loginId, c.loggedInAsIt), c.expected) << c.what;
}

TEST(VisibleText, LeavesOutWhatIsNotShown) {
    struct Case {
        const char* what;
        QString html;
        QString expected;
    };
    const Case cases[] = {
        {"plain", "<h1>入札を受付けました</h1>", "入札を受付けました"},
        {"comment", "<p>エラー</p><!-- 入札を受付けました -->", "エラー"},
        {"script", "<p>エラー</p><script>if (a<b) x='入札を受付けました';</script>", "エラー"},
        {"style", "<style>p:after{content:'入札を受付けました'}</style><p>エラー</p>", "エラー"},
        {"attribute", "<p title=\"入札を受付けました\">エラー</p>", "エラー"},
        {"hidden input", "<input type=\"hidden\" value=\"入札を受付けました\"><p>エラー</p>", "エラー"},
        {"hidden attribute", "<div hidden><p>入札を受付けました</p></div><p>エラー</p>", "エラー"},
        {"nested hidden div", "<div style=\"display: none\"><div>x</div>入札を受付けました</div>エラー",
         "エラー"},
        {"visibility", "<span style='visibility:hidden'>入札を受付けました</span>エラー", "エラー"},
        {"template", "<template><p>入札を受付けました</p></template>エラー", "エラー"},
        {"cells and rows", "<table><tr><th>最高額入札者</th><td>bidder1</td></tr></table>",
         "最高額入札者\tbidder1"},
        {"entities and blanks", "<p>A&amp;B\n   C&lt;</p>", "A&B C<"},
        {"lone less-than", "<p>1 < 2</p>", "1 < 2"},
        {"unclosed comment", "<p>エラー</p><!-- 入札を受付けました", "エラー"},
        {"unclosed script", "<p>エラー</p><script>入札を受付けました", "エラー"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisibleTextOf(c.html), c.expected) << c.what;

    bool found = true;
    EXPECT_EQ(ValueAfterHeading("a\n最高入札者\tme@example.jp\tx", "最高入札者", &found),
              "me@example.jp\tx");
    EXPECT_TRUE(found);
    EXPECT_EQ(ValueAfterHeading("現在、あなたが最高入札者です", "最高入札者", &found), "");
    EXPECT_FALSE(found);
}
