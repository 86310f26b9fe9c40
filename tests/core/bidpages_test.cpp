// Reading and classifying the sites' bid pages: the tables of both engines, markers in both
// serialisations, and the checks after a real submission.
#include "sites/RakutenBid.h"
#include "sites/YahooBid.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Both sentences have to be on the page before an answer counts as a failure. The table below
// pairs the first sentence alone with kHigher and still expects success, while kFailed with no
// further reason gives result -2 and state 6.
const QString kFailed = QStringLiteral("<p>入札できませんでした。</p><p>有効な入札金額を入力してください。</p>");
const QString kHigher = QStringLiteral("<p>現在の入札額よりも高い値を設定してください。</p>");

// Puts the label cell in front of the given cell, because the price is looked up from that label.
// Callers vary the cell's quoting and text and leave the label alone.
QString PriceRow(const QString& cell) {
    return QStringLiteral("<table><tr><th>現在の価格</th>") + cell + QStringLiteral("</tr></table>");
}

} // namespace

TEST(YahooAnswer, TableRowsInOrder) {
    struct Case {
        const char* what;
        QString html;
        qint64 bid;
        int result, state;
        const char* log;
    };
    const QString price5000 = PriceRow("<td class=\"decBg01\">5,000円</td>");
    // Once the page says the bid must be higher, the log text depends on the price read from it.
    // At 5,000 yen with a step of 250, a bid of 5100 is under 5250 and gets the minimum unit text,
    // while 5300 gets the other one. A price that is missing or not numeric leads to that other
    // text too. Result and state stay -1 and 8 in these rows.
    const Case cases[] = {
        {"no failure phrases", "<h1>入札を受け付けました。</h1>", 1000, 0, 0,
         "//----  o Bid success"},
        {"only one failure phrase", "<p>入札できませんでした。</p>" + kHigher, 1000, 0, 0,
         "//----  o Bid success"},
        {"5000 + 250 > 5100", kFailed + kHigher + price5000, 5100, -1, 8,
         "x Bid failure(Do not reach minimum bid unit)"},
        {"5000 + 250 <= 5300", kFailed + kHigher + price5000, 5300, -1, 8,
         "x Bid failure(bid price <= now price)"},
        {"old serialisation", kFailed + kHigher + PriceRow("<td class=decBg01>5,000円</td>"), 5100,
         -1, 8, "x Bid failure(Do not reach minimum bid unit)"},
        {"price not numeric", kFailed + kHigher + PriceRow("<td class=\"decBg01\">--円</td>"), 5100,
         -1, 8, "x Bid failure(bid price <= now price)"},
        {"no price row", kFailed + kHigher, 5100, -1, 8, "x Bid failure(bid price <= now price)"},
        {"autobid", kFailed + "<p>自動入札であなたの入札価格を上回る入札が行われました。</p>", 1000,
         -1, 9, "x Bid failure(more autobid)"},
        {"reserve", kFailed + "<p>出品者が設定した最低落札価格よりも低い金額です。</p>", 1000, -1, 9,
         "x Bid failure(under minimum successful bid price)"},
        {"no reason", kFailed, 1000, -2, 6, "x Bid failure(timeout)"},
    };
    for (const Case& c : cases) {
        const BidVerdict v = ClassifyYahooAnswer(c.html, c.bid);
        EXPECT_EQ(v.result, c.result) << c.what;
        // The state in the success rows is a filler, so it is compared just for failures.
        if (c.result != 0) {
            EXPECT_EQ(v.state, c.state) << c.what;
        }
        EXPECT_EQ(v.log, c.log) << c.what;
    }
}

// The lookup starts at the label, so the 9,999 cell in front of it is passed over. Without the
// label the result is 0, even when a price cell is present. White space before the digits and the
// thousands comma are accepted.
TEST(YahooAnswer, CurrentPriceIsTheOneAfterTheLabel) {
    // A decBg01 cell before the label is not the current price.
    const QString html = "<td class=\"decBg01\">9,999円</td>" +
                         PriceRow("<td class=\"decBg01\">\n 1,234円</td>");
    EXPECT_EQ(YahooAnswerCurrentPrice(html), 1234);
    EXPECT_EQ(YahooAnswerCurrentPrice("<td class=\"decBg01\">1,234円</td>"), 0);
}

TEST(YahooItemPage, LowestBidMarkersAndAccountChecks) {
    struct Case {
        const char* what;
        QString html;
        std::optional<qint64> lowest;
    };
    // Three markers can introduce the amount: the unquoted and quoted forms of the paragraph, and
    // the validator span. A marker followed by something other than a number gives no value, the
    // same as a page without a marker, so callers can't mistake it for a price of 0.
    const Case cases[] = {
        {"old", "<P class=decEmMsg02>1,200円以上の金額で入札できます</P>", 1200},
        {"quoted", "<p class=\"decEmMsg02\">\r\n\t 1,200 円以上の金額で入札できます</p>", 1200},
        {"validator", "<span class=\"js-validator-error-priceLimit\">980円以上の金額で入札できます",
         980},
        {"not a number", "<p class=\"decEmMsg02\">--円以上の金額で入札できます</p>", std::nullopt},
        {"none", "<p>入札</p>", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YahooLowestBid(c.html), c.lowest) << c.what;

    EXPECT_EQ(YahooAccountCheck("<p>スタークラブのランク獲得者のみ</p>")->state, 6);
    EXPECT_EQ(YahooAccountCheck("<p>入札の前に利用登録を行ってください</p>")->log,
              "x This account do not register.");
    // An ordinary bid page gives no verdict, which is how the check lets the bid go on.
    EXPECT_FALSE(YahooAccountCheck("<p>入札する</p>").has_value());
    EXPECT_EQ(YahooLoggedInName("ようこそ、<strong>bidder1</strong>さん"), "bidder1");
    // Without the greeting there is no name to cut out, and the result is an empty string.
    EXPECT_EQ(YahooLoggedInName("<a>ログイン</a>"), "");
    EXPECT_FALSE(IsYahooLoggedIn("<a href=\"x\">ログイン</a>"));
    EXPECT_TRUE(IsYahooLoggedIn("ようこそ"));
}

// CheckSubmittedAnswer looks at how the page arrived before its wording is classified. An empty
// optional means that the page was read and is neither a login page nor a notice that the auction
// has ended, so its text still has to be judged.
TEST(SubmittedAnswer, OnlyAReadBidAnswerGoesToTheTable) {
    struct Case {
        const char* what;
        AnswerPage page;
        int result; // 1: no verdict here
        int state;
        const char* log;
    };
    const QString ok = QStringLiteral("<h1>入札を受け付けました。</h1>");
    // The "never loaded" row carries the success text on purpose: the load flag outweighs the
    // content. A page of blanks counts as empty, and a status of 0 is not an error. A login page
    // is known either by a password field, here in capitals and unquoted, or by its address alone,
    // as in the row whose text has no form.
    const Case cases[] = {
        {"read", {true, 0, ok, "http://page.example/jp/config/placebid"}, 1, 0, ""},
        {"never loaded", {false, 0, ok, "http://x/"}, -2, 6, "x Bid failure(no answer page)"},
        {"empty", {true, 0, "  ", "http://x/"}, -2, 6, "x Bid failure(no answer page)"},
        {"server error", {true, 503, "<p>混雑</p>", "http://x/"}, -2, 6,
         "x Bid failure(server error 503)"},
        {"login form", {true, 0, "<form><INPUT TYPE=password name=p></form>", "http://x/"}, -2, 7,
         "x Bid failure(login page after bid)"},
        {"login host", {true, 0, "<p>ログイン</p>", "https://login.example:8443/config/login"}, -2,
         7, "x Bid failure(login page after bid)"},
        {"ended", {true, 0, "<p>このオークションは終了しています。</p>", "http://x/"}, -1, 10,
         "x Bid failure(auction ended)"},
    };
    for (const Case& c : cases) {
        // The login host is given with its port, matching the address in the "login host" row.
        const auto v = CheckSubmittedAnswer(c.page, QStringLiteral("login.example:8443"));
        if (c.result == 1) {
            EXPECT_FALSE(v.has_value()) << c.what;
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the optional and must not
        // run when it is empty.
        ASSERT_TRUE(v.has_value()) << c.what;
        EXPECT_EQ(v->result, c.result) << c.what;
        EXPECT_EQ(v->state, c.state) << c.what;
        EXPECT_EQ(v->log, c.log) << c.what;
    }
}

TEST(RakutenPages, RefusalsAnswersAndNewsletterBoxes) {
    struct Case {
        const char* what;
        QString html;
        int result; // 1: not a refusal
        int state;
    };
    // The permission refusal needs both of its phrases; one alone is not a refusal. The price row
    // also contains the input error phrase, and it is the readable amount, 2,100, that turns it
    // into -1 and 8. Without an amount the same page is a plain input error, -2 and 6.
    const Case refusals[] = {
        {"login", "ユーザID・パスワードに誤りがあるか", -1, 7},
        {"already won", "すでにこのオークションで落札しています。", -1, 6},
        {"one permission phrase only", "以下の項目を会員情報に追加登録することが必要です。", 1, 0},
        {"no permission",
         "このサービスを利用するためには以下の項目を会員情報に追加登録することが必要です。", -1, 6},
        {"keitai", "ケータイ認証", -1, 6},
        {"price", "入力エラーがあります 入札可能な金額は2,100円以上となります", -1, 8},
        {"input error", "入力エラーがあります 入札可能な金額は", -2, 6},
        {"confirmation", "入札内容の確認", 1, 0},
    };
    for (const Case& c : refusals) {
        const auto v = ClassifyRakutenRefusal(c.html);
        if (c.result == 1) {
            EXPECT_FALSE(v.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(v.has_value()) << c.what;
        EXPECT_EQ(v->result, c.result) << c.what;
        EXPECT_EQ(v->state, c.state) << c.what;
    }
    // Winning outright and having a bid accepted are worded differently, and both count as
    // success. Text that matches no known phrase gives -2, never success.
    EXPECT_EQ(ClassifyRakutenAnswer("落札できました").result, 0);
    EXPECT_EQ(ClassifyRakutenAnswer("入札を受付けました").result, 0);
    EXPECT_EQ(ClassifyRakutenAnswer("お客様よりも高値で入札しているため").state, 9);
    EXPECT_EQ(ClassifyRakutenAnswer("エラー").result, -2);

    QString boxes;
    // The numbers come unsorted, with 3 twice and 144 just past the highest one kept. The result
    // is sorted, holds 3 once and ends at 143.
    for (int n : {144, 3, 0, 143, 3, 12})
        boxes += QStringLiteral("<input type=\"checkbox\" name=\"news_check_%1\" value=\"1\">").arg(n);
    // A number with other characters after it, 7x, is skipped, while the unquoted name with 5 is
    // taken.
    boxes += "<input name=\"news_check_7x\"><input name=news_check_5>";
    EXPECT_EQ(RakutenNewsletterBoxes(boxes), (QList<int>{0, 3, 5, 12, 143}));
}

TEST(Markers, BothSerialisationsAndPrices) {
    // The given form comes first and the quoted one second. A fragment that starts inside the
    // attribute value, such as decBg01>, gets just the closing quote, since the opening one lies
    // before the fragment.
    EXPECT_EQ(BothSerialisations("decBg01>"), (QStringList{"decBg01>", "decBg01\">"}));
    EXPECT_EQ(BothSerialisations("<P class=decEmMsg02>"),
              (QStringList{"<P class=decEmMsg02>", "<P class=\"decEmMsg02\">"}));
    EXPECT_EQ(PriceFromText(" 1,200\r\n"), 1200);
    EXPECT_EQ(PriceFromText("1200"), 1200);
    // Commas are accepted only where they separate groups of three digits, so 12,00 is refused
    // instead of being read as 1200. The yen sign is refused too and has to be cut off by the
    // caller.
    EXPECT_EQ(PriceFromText("12,00"), std::nullopt);
    EXPECT_EQ(PriceFromText("1,200円"), std::nullopt);
    EXPECT_EQ(PriceFromText(""), std::nullopt);
    // Scheme and host compare without regard to case, and port 80 equals no port for http.
    EXPECT_TRUE(SameAddress("HTTP://Page.Example/jp/a", "http://page.example:80/jp/a"));
    EXPECT_FALSE(SameAddress("http://page.example/jp/a", "http://page.example/jp/b"));
}
