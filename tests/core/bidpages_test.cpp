// Reading and classifying the sites' bid pages: the tables of both engines, markers in both
// serialisations, and the checks after a real submission.
#include "sites/RakutenBid.h"
#include "sites/YahooBid.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The refusal table needs both sentences together. The row with just the first one, even with
// kHigher behind it, still counts as a success, so a change that shortens this text turns the
// failure rows into successes.
const QString kFailed = QStringLiteral("<p>入札できませんでした。</p><p>有効な入札金額を入力してください。</p>");
// This is a reason, not a failure mark: it selects state 8 once both sentences of kFailed are
// present.
const QString kHigher = QStringLiteral("<p>現在の入札額よりも高い値を設定してください。</p>");

// The caller passes the whole cell with its tag, so that a row can vary how the class attribute is
// written while the label before it stays the same.
QString PriceRow(const QString& cell) {
    return QStringLiteral("<table><tr><th>現在の価格</th>") + cell + QStringLiteral("</tr></table>");
}

} // namespace

TEST(YahooAnswer, TableRowsInOrder) {
    struct Case {
        // Printed with a failed check, since all rows share the same loop.
        const char* what;
        QString html;
        qint64 bid;
        int result, state;
        const char* log;
    };
    const QString price5000 = PriceRow("<td class=\"decBg01\">5,000円</td>");
    // The price rows rest on a bid unit of 250 at a price of 5,000. 5000 + 250 = 5250 is above a
    // bid of 5100, which gives the minimum unit message; a bid of 5300 reaches 5250 and gets the
    // other one. When the price is "--" or its row is absent there is nothing to add the unit to,
    // and the other message is used as well. A failure without a known reason ends as -2, not -1.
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
        // The state says why a bid failed, so the 0 in the success rows is a filler and is not
        // compared.
        if (c.result != 0) {
            EXPECT_EQ(v.state, c.state) << c.what;
        }
        EXPECT_EQ(v.log, c.log) << c.what;
    }
}

TEST(YahooAnswer, CurrentPriceIsTheOneAfterTheLabel) {
    // A decBg01 cell before the label is not the current price.
    const QString html = "<td class=\"decBg01\">9,999円</td>" +
                         PriceRow("<td class=\"decBg01\">\n 1,234円</td>");
    // The cell's text begins with a line break and a space, which must not stop the number from
    // being read. 9999 here would mean that the search began at the top of the page instead of at
    // the label.
    EXPECT_EQ(YahooAnswerCurrentPrice(html), 1234);
    // The same kind of cell without the label gives 0, which callers have to take as "no price
    // found".
    EXPECT_EQ(YahooAnswerCurrentPrice("<td class=\"decBg01\">1,234円</td>"), 0);
}

TEST(YahooItemPage, LowestBidMarkersAndAccountChecks) {
    struct Case {
        const char* what;
        QString html;
        // An empty optional stands both for a page without a marker and for a marker whose amount
        // cannot be read, so neither is mistaken for a lowest bid of 0.
        std::optional<qint64> lowest;
    };
    // Three markers lead to the amount: the paragraph with and without quotes around its class,
    // and the validator's span. In the quoted row, white space stands before the number and
    // between the number and 円, and 1,200 must still come out as 1200.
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
    // An ordinary item page yields no verdict, which is what lets the bid go on.
    EXPECT_FALSE(YahooAccountCheck("<p>入札する</p>").has_value());
    EXPECT_EQ(YahooLoggedInName("ようこそ、<strong>bidder1</strong>さん"), "bidder1");
    // Without the greeting the name is an empty string, not an error.
    EXPECT_EQ(YahooLoggedInName("<a>ログイン</a>"), "");
    // The login link marks a page as logged out, whatever other attributes the link carries.
    EXPECT_FALSE(IsYahooLoggedIn("<a href=\"x\">ログイン</a>"));
    EXPECT_TRUE(IsYahooLoggedIn("ようこそ"));
}

TEST(SubmittedAnswer, OnlyAReadBidAnswerGoesToTheTable) {
    struct Case {
        const char* what;
        AnswerPage page;
        int result; // 1: no verdict here
        int state;
        const char* log;
    };
    const QString ok = QStringLiteral("<h1>入札を受け付けました。</h1>");
    // The values of a page are loaded, HTTP status, HTML, address and the failed flag. Status 0
    // passes in the "read" row, so it must not be treated as an error. A page of two spaces counts
    // as no answer. The last row fixes an order: its HTML is empty, yet it must give "not
    // confirmed" and not "no answer page", so the failed flag is looked at before the empty text.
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
        // The engine's own error page after a reset, a cut answer or a redirect loop.
        {"failed load", {true, 0, ok, "http://page.example/jp/config/placebid", true}, -2, 6,
         "x Bid failure(not confirmed)"},
        {"failed load, nothing left of the answer", {true, 0, "", "http://x/", true}, -2, 6,
         "x Bid failure(not confirmed)"},
    };
    for (const Case& c : cases) {
        // The host is given with its port. The "login host" row has no password field, so its
        // address alone has to match login.example:8443.
        const auto v = CheckSubmittedAnswer(c.page, QStringLiteral("login.example:8443"));
        if (c.result == 1) {
            EXPECT_FALSE(v.has_value()) << c.what;
            continue;
        }
        // ASSERT leaves the test here, because the lines below dereference the optional.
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
    // Some texts refuse only in combination. The permission refusal needs both of its phrases, so
    // the row with one of them is no refusal. An input error is a price refusal, state 8, when an
    // amount such as 2,100円 follows; with the amount missing it becomes the uncertain -2 with
    // state 6.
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
    // Winning at once and having a bid accepted are worded differently, and both count as success.
    EXPECT_EQ(ClassifyRakutenAnswer("落札できました").result, 0);
    EXPECT_EQ(ClassifyRakutenAnswer("入札を受付けました").result, 0);
    EXPECT_EQ(ClassifyRakutenAnswer("お客様よりも高値で入札しているため").state, 9);
    // Text that matches nothing known must never be read as success.
    EXPECT_EQ(ClassifyRakutenAnswer("エラー").result, -2);

    QString boxes;
    // The numbers are out of order, 3 comes twice, and 143 and 144 lie on either side of the
    // highest number accepted.
    for (int n : {144, 3, 0, 143, 3, 12})
        boxes += QStringLiteral("<input type=\"checkbox\" name=\"news_check_%1\" value=\"1\">").arg(n);
    // In "7x" the digits are followed by another character, so it is not box 7. Box 5 has no
    // quotes around its name and no checkbox type, and is still found.
    boxes += "<input name=\"news_check_7x\"><input name=news_check_5>";
    // The list is sorted by value, not as text, which would put 12 before 3. The second 3 is
    // dropped, and so is 144.
    EXPECT_EQ(RakutenNewsletterBoxes(boxes), (QList<int>{0, 3, 5, 12, 143}));
}

TEST(Markers, BothSerialisationsAndPrices) {
    // A fragment that starts inside the attribute value gets just the closing quote, since its
    // opening quote lies before the fragment. The whole tag below gets both.
    EXPECT_EQ(BothSerialisations("decBg01>"), (QStringList{"decBg01>", "decBg01\">"}));
    EXPECT_EQ(BothSerialisations("<P class=decEmMsg02>"),
              (QStringList{"<P class=decEmMsg02>", "<P class=\"decEmMsg02\">"}));
    // White space around the number is dropped. Commas may be left out, but where they stand they
    // must split off groups of three digits, so "12,00" is refused rather than read as 1200. A
    // trailing 円 is refused too: the caller has to cut it off first.
    EXPECT_EQ(PriceFromText(" 1,200\r\n"), 1200);
    EXPECT_EQ(PriceFromText("1200"), 1200);
    EXPECT_EQ(PriceFromText("12,00"), std::nullopt);
    EXPECT_EQ(PriceFromText("1,200円"), std::nullopt);
    EXPECT_EQ(PriceFromText(""), std::nullopt);
    // Scheme and host compare without regard to case, and port 80 equals no port for http. The
    // path still has to match, as the next line shows.
    EXPECT_TRUE(SameAddress("HTTP://Page.Example/jp/a", "http://page.example:80/jp/a"));
    EXPECT_FALSE(SameAddress("http://page.example/jp/a", "http://page.example/jp/b"));
}

namespace {

// Both sites' judges share this text, and the Yahoo loop also uses it to pick the rows whose
// message is checked.
const QString kNotConfirmed = QStringLiteral("x Bid failure(not confirmed)");

// An answer page as read after the submission; the visible text is read from the HTML.
AnswerPage Answer(const QString& html, bool failed = false,
                  const QString& url = QStringLiteral("http://page.example/jp/config/placebid")) {
    // The HTTP status and the rendered text keep their defaults. Rows that need a status, or a
    // page that never loaded, write the braces out instead.
    AnswerPage p;
    p.loaded = true;
    p.html = html;
    p.url = url;
    p.failed = failed;
    return p;
}

} // namespace

// Success needs two things at once: an acceptance phrase a user could see, and the task's own
// auction ID. Before that come the checks of the page itself and the refusal table, so anything
// that is neither refused nor proved ends as "not confirmed".
TEST(YahooAnswer, PlacedOnlyOnVisibleAcceptanceOfTheTasksAuction) {
    const QString id = QStringLiteral("x123456789");
    const QString accepted = QStringLiteral(
        "<h1>入札を受け付けました。</h1><p>入札金額：1,500円</p><p>オークションID：x123456789</p>"
        "<p><a href=\"http://page.example/jp/auction/x123456789\">オークションに戻る</a></p>");
    // The ID stands just in the link's address here. That is enough to name the auction, while an
    // acceptance phrase inside an attribute does not count.
    const QString linkOnly = QStringLiteral(
        "<h1>入札を受け付けました。</h1><a href=\"/jp/auction/x123456789\">戻る</a>");
    // With the 5100 passed to the judge below, 5000 + 250 is not reached, so this is the minimum
    // unit refusal.
    const QString refused = kFailed + kHigher + PriceRow("<td class=\"decBg01\">5,000円</td>");
    struct Case {
        const char* what;
        AnswerPage page;
        int result, state;
        QString log;
    };
    // The ID is matched whole: x1234567890 contains x123456789 and is still another auction.
    // Cutting the accepted page before its ID paragraph also removes the link behind it, so
    // nothing names the auction any more. In the "refused, too low" row the page holds a refusal
    // and a full acceptance, and the refusal must win.
    const Case cases[] = {
        {"accepted, naming the auction", Answer(accepted), 0, 0, "//----  o Bid success"},
        {"accepted, a link back only", Answer(linkOnly), 0, 0, "//----  o Bid success"},
        {"buy-it-now answer", Answer("<h1>落札しました</h1><p>オークションID x123456789</p>"), 0, 0,
         "//----  o Bid success"},
        // A failed load shows the engine's own page, whatever it holds.
        {"failed load", Answer(accepted, true), -2, 6, kNotConfirmed},
        {"incomplete page (cut before its auction)", Answer(accepted.left(accepted.indexOf("<p>オークションID"))),
         -2, 6, kNotConfirmed},
        {"another auction's acceptance",
         Answer("<h1>入札を受け付けました。</h1><p>オークションID：x123456780</p>"), -2, 6,
         kNotConfirmed},
        {"an ID that only begins like the task's",
         Answer("<h1>入札を受け付けました。</h1><p>オークションID：x1234567890</p>"), -2, 6,
         kNotConfirmed},
        {"neither phrase", Answer("<p>ただいまメンテナンス中です。x123456789</p>"), -2, 6,
         kNotConfirmed},
        {"acceptance in a comment", Answer("<p>x123456789</p><!-- 入札を受け付けました -->"), -2, 6,
         kNotConfirmed},
        {"acceptance in a script",
         Answer("<p>x123456789</p><script>var m = '入札を受け付けました';</script>"), -2, 6,
         kNotConfirmed},
        {"acceptance in an attribute",
         Answer("<p title=\"入札を受け付けました\">x123456789</p>"), -2, 6, kNotConfirmed},
        {"acceptance hidden", Answer("<p>x123456789</p><div style=\"display:none\">入札を受け付けました</div>"),
         -2, 6, kNotConfirmed},
        {"the auction only in a comment",
         Answer("<h1>入札を受け付けました。</h1><!-- <a href=\"/jp/auction/x123456789\"> -->"), -2, 6,
         kNotConfirmed},
        // The refusal table comes first and keeps its rows.
        {"refused, too low", Answer(refused + accepted), -1, 8,
         "x Bid failure(Do not reach minimum bid unit)"},
        {"refused without a reason", Answer(kFailed), -2, 6, "x Bid failure(timeout)"},
        {"server error", {true, 503, accepted, "http://x/"}, -2, 6, "x Bid failure(server error 503)"},
        {"no answer", {false, 0, accepted, "http://x/"}, -2, 6, "x Bid failure(no answer page)"},
    };
    for (const Case& c : cases) {
        const BidVerdict v = JudgeYahooAnswer(c.page, 5100, id, QStringLiteral("login.example"));
        EXPECT_EQ(v.result, c.result) << c.what;
        EXPECT_EQ(v.log, c.log) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(v.state, c.state) << c.what;
        }
        // The bid may have been placed after all, so the message sends the user to the auction
        // page instead of reporting a failure.
        if (c.log == kNotConfirmed) {
            EXPECT_EQ(v.message, "入札が受け付けられたかどうか確認できませんでした。オークションのペー"
                                 "ジで確認して下さい。")
                << c.what;
        }
    }
    // The browser's rendered text decides when it is there: a phrase the page hides by its
    // styles is not in it.
    AnswerPage styled = Answer(accepted);
    // The HTML still holds the acceptance, so a judge that looked at it in spite of the rendered
    // text would report success.
    styled.text = QStringLiteral("オークションID：x123456789");
    EXPECT_EQ(JudgeYahooAnswer(styled, 5100, id, "login.example").log, kNotConfirmed);
}

TEST(RakutenAnswer, PlacedOnlyOnVisibleAcceptanceOfTheTasksItem) {
    // The key and the path carry the same three parts in a different order, and either of them is
    // enough to name the item.
    const QString key = QStringLiteral("a:12345678:87654321");
    const QString path = QStringLiteral("/item/12345678/a/87654321");
    // This address ends in a slash and the path above does not; they must match all the same.
    const QString back =
        QStringLiteral("<p><a href=\"http://auction.example/item/12345678/a/87654321/\">商品ページに戻る</a></p>");
    // The error rows below add the link back, so the item is named and just the place of the
    // acceptance phrase decides them.
    const QString error = QStringLiteral("<p>エラーが発生しました。</p>");
    struct Case {
        const char* what;
        AnswerPage page;
        int result, state;
        QString log;
    };
    const Case cases[] = {
        {"accepted", Answer("<h1>入札を受付けました</h1>" + back), 0, 0, "//----  o Bid success"},
        {"won", Answer("<h1>落札できました</h1>" + back), 0, 0, "//----  o Bid success"},
        {"accepted, the key shown", Answer("<h1>入札を受付けました</h1><p>a:12345678:87654321</p>"), 0,
         0, "//----  o Bid success"},
        {"failed load", Answer("<h1>入札を受付けました</h1>" + back, true), -2, 6, kNotConfirmed},
        {"incomplete page", Answer("<h1>入札を受付けました</h1>"), -2, 6, kNotConfirmed},
        {"another item's acceptance",
         Answer("<h1>入札を受付けました</h1><a href=\"/item/12345678/a/87654322/\">戻る</a>"), -2, 6,
         kNotConfirmed},
        {"acceptance in a comment of an error answer",
         Answer(error + "<!-- 入札を受付けました -->" + back), -2, 6, kNotConfirmed},
        {"acceptance in a script string of an error answer",
         Answer(error + "<script>var done = \"入札を受付けました\";</script>" + back), -2, 6,
         kNotConfirmed},
        {"neither phrase", Answer(error + back), -2, 6, kNotConfirmed},
        {"outbid first", Answer("<p>お客様よりも高値で入札しているため</p><h1>入札を受付けました</h1>" + back),
         -1, 9, "x Bid failure(more autobid)"},
        {"login page", Answer("<form><input type=password name=p></form>"), -2, 7,
         "x Bid failure(login page after bid)"},
    };
    for (const Case& c : cases) {
        const BidVerdict v = JudgeRakutenAnswer(c.page, key, path, QStringLiteral("id.example"));
        EXPECT_EQ(v.result, c.result) << c.what;
        EXPECT_EQ(v.log, c.log) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(v.state, c.state) << c.what;
        }
    }
    // Scheme, host and the closing slash are removed, which gives the form that the judge takes as
    // its path.
    EXPECT_EQ(ItemPathOf("http://auction.example/item/12345678/a/87654321/"), path);
}

TEST(AuctionPages, TheFormIsFilledOnlyOnTheTasksAuction) {
    const QString id = QStringLiteral("x123456789");
    // The visible row and the hidden form field are filled separately, so that a page can show one
    // auction and submit to another.
    const QString row = QStringLiteral(
        "<table><tr><th>オークションID</th><td><span>%1</span></td></tr></table>");
    const QString form = QStringLiteral("<form><input type=\"hidden\" name=\"aID\" value=\"%1\">"
                                        "<input name=\"Bid\"></form>");
    const QString itemUrl = QStringLiteral("http://page.example/jp/auction/x123456789");
    struct Case {
        const char* what;
        QString html, url;
        bool ok;
    };
    // One sign of the right auction is enough, be it the form field or the address, but any sign
    // of another auction overrules it. A row for y987654321 refuses the page even when the form
    // and the address are right. Without any sign the page is refused as well.
    const Case yahoo[] = {
        {"row and form", row.arg(id) + form.arg(id), itemUrl, true},
        {"form only, other address", form.arg(id), "http://x/jp/show/bidpreview", true},
        {"address only", "<p>商品</p>", itemUrl, true},
        {"address with a longer ID", "<p>商品</p>", itemUrl + "0", false},
        {"another auction's page", row.arg("y987654321") + form.arg("y987654321"), itemUrl, false},
        {"another auction's form", row.arg(id) + form.arg("y987654321"), itemUrl, false},
        {"another auction shown, right form", row.arg("y987654321") + form.arg(id), itemUrl, false},
        {"nothing names an auction", "<form><input name=\"Bid\"></form>", "http://x/maintenance", false},
        {"the right form only in a comment", "<!--" + form.arg(id) + "-->", "http://x/", false},
    };
    for (const Case& c : yahoo)
        EXPECT_EQ(IsYahooPageOfAuction(c.html, c.url, id), c.ok) << c.what;

    const QString key = QStringLiteral("a:12345678:87654321");
    const QString path = QStringLiteral("/item/12345678/a/87654321");
    const QString keyField = QStringLiteral("<input type='hidden' name='key' value='%1'>");
    // The confirmation page's address does not contain the item, so its hidden key has to carry
    // the proof. A foreign key refuses the page even at the item's own address.
    const Case rakuten[] = {
        {"item page", keyField.arg(key), "http://auction.example/item/12345678/a/87654321/", true},
        {"confirmation page", keyField.arg(key), "http://auction.example/rms/bid/confirm", true},
        {"address only", "<p>x</p>", "http://auction.example/item/12345678/a/87654321/", true},
        {"another item's page", keyField.arg("a:12345678:87654322"),
         "http://auction.example/item/12345678/a/87654322/", false},
        {"another item's form at the item's address", keyField.arg("a:12345678:87654322"),
         "http://auction.example/item/12345678/a/87654321/", false},
        {"nothing names the item", "<p>x</p>", "http://auction.example/rms/bid/confirm", false},
    };
    for (const Case& c : rakuten)
        EXPECT_EQ(IsRakutenPageOfItem(c.html, c.url, key, path), c.ok) << c.what;

    // Values come in page order. Case, quotes and the order of the attributes do not matter, but
    // the name must match as a whole, so aIDx is passed over, and so is a field inside a comment.
    EXPECT_EQ(FormFieldValues("<INPUT NAME=aID VALUE=x1><input value=\"x2\" name=\"aID\">"
                              "<input name=\"aIDx\" value=\"x3\"><!-- <input name=aID value=x4> -->",
                              "aID"),
              (QStringList{"x1", "x2"}));
    // -100 keeps this case apart from the -1 and -2 of a judged answer: the bid was called off
    // before it was submitted.
    EXPECT_EQ(OtherAuctionVerdict(),
              (BidVerdict{-100, 6, "x Bid failure(other auction)",
                          "別のオークションのページが表示された為、入札を取りやめました。"}));
}
