// The Rakuten Auction side of the emulated sites.
#include <QJsonArray>
#include <QUrl>

#include <algorithm>

#include "SimSites.h"

namespace qv::sim {

using namespace Qt::Literals::StringLiterals;

namespace {

// Only a JSON string counts: a missing key, a number or null gives the default, while an empty
// string is returned as it is.
QString Str(const QJsonObject& o, const char* key, const QString& def = {}) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : def;
}

// Only a JSON number counts, so "100" in quotes gives the default. Fractions are cut towards zero.
qint64 Num(const QJsonObject& o, const char* key, qint64 def = 0) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? qint64(v.toDouble()) : def;
}

// The scenario's wish for how a bid on this item ends. RakutenConfirm and RakutenCommit each act
// on the values that concern their own step.
QString Outcome(const QJsonObject& item) {
    return Str(item, "outcome", u"success"_s);
}

// Leaves <body> and <html> open, so each caller has to append the closing tags. The title is
// escaped here and must be passed in plain.
QString Head(const QString& title, PageCharset charset) {
    return u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\n"
           "<title>%2</title></head>\n<body>\n"_s.arg(CharsetName(charset), HtmlEscape(title));
}

QString Role(const char* role) {
    return QString::fromLatin1(role);
}

// Pieces of text that the item page and, in part, the confirmation page contain. ApplySwitches
// spoils them all for "brokenMarkup", so a marker renamed in those pages must be renamed here too.
const QStringList kRakutenMarkers = {u"itemprop=\"price\""_s, u"現在価格"_s,  u"出品個数"_s,
                                     u"bid_price"_s,          u"bid_units"_s, u"btn_nyusatsu"_s,
                                     u"btn_sokuraku"_s};

// Spoils a finished page as the item asks, in a fixed order: removals, then replacements, then the
// broken markers. Each step works on the result of the one before, so a replacement cannot find
// text already removed, and markers brought in by a replacement are broken as well.
QString ApplySwitches(QString html, const QJsonObject& item) {
    for (const QJsonValue& v : item.value("missingMarkers"_L1).toArray())
        if (!v.toString().isEmpty()) html.remove(v.toString());
    const QJsonObject changes = item.value("replaceMarkup"_L1).toObject();
    // QJsonObject iterates in key order, not in the order written in the scenario, and later
    // replacements see the text left by earlier ones. An empty key is skipped because replacing an
    // empty string would insert the value throughout the page.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (!it.key().isEmpty()) html.replace(it.key(), it.value().toString());
    // Puts an "x" before each marker, so itemprop="price" becomes xitemprop="price". Form field
    // names change too: bid_price is then posted as xbid_price.
    if (item.value("brokenMarkup"_L1).toBool())
        for (const QString& m : kRakutenMarkers)
            html.replace(m, u"x"_s + m);
    return html;
}

QString XmlEscape(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

QString SimSites::RakutenItemUrl(const QString& key) const {
    const QStringList parts = key.split(QLatin1Char(':'));
    // A key that does not have exactly three parts gives an empty address, which callers put into
    // their links unchecked.
    if (parts.size() != 3) return {};
    // Path ".../item/SHOP/KIND/ITEM/": the key is KIND:SHOP:ITEM.
    return m_hosts.Table().Url(Role(qv::role::kRakutenAuctionHost),
                               u"/item/"_s + parts[1] + u'/' + parts[0] + u'/' + parts[2] + u'/');
}

// The item address is percent-encoded as a whole, so that its own "/" and ":" stay inside the "pc"
// value. The optional mobile address is the same one with "m." put before the host name.
QString SimSites::RakutenAffiliateUrl(const QString& key) const {
    const auto& t = m_hosts.Table();
    QString url = t.Url(Role(qv::role::kRakutenAffiliateRedirectHost),
                        u"/hgc/"_s + t.Value(Role(qv::role::kMakerRakutenItemAffiliateId)) +
                            u"/?pc="_s +
                            QString::fromLatin1(QUrl::toPercentEncoding(RakutenItemUrl(key))));
    // "rakutenAffiliateMobile": the links carry the mobile address as "&m=", as the service's
    // newer links do.
    if (m_scenario.Root().value("rakutenAffiliateMobile"_L1).toBool())
        url += u"&m="_s + QString::fromLatin1(QUrl::toPercentEncoding(
                              RakutenItemUrl(key).replace(u"://"_s, u"://m."_s)));
    return url;
}

// Builds the page from the item's current JSON on each request, so a changed scenario shows at the
// next load. Its form posts key, bid_price and bid_units, the names RakutenConfirm reads.
// ApplySwitches runs last, over the complete page, and therefore reaches the title and caption as
// well.
SimResponse SimSites::RakutenItemPage(const SimRequest& req, const QString& key) {
    if (!m_scenario.HasItem(key))
        return SimResponse::Html(Head(u"エラー"_s, PageCharset::ShiftJis) +
                                     u"<p>商品が見つかりません。</p></body></html>"_s,
                                 PageCharset::ShiftJis, 404);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = RakutenCharset(item);
    const int status = int(Num(item, "status", 200));
    // A "status" other than 200 in the item replaces the page by a bare error page with that
    // status, before any price or bidder is read.
    if (status != 200)
        return SimResponse::Html(Head(u"エラー"_s, cs) + u"<p>エラー</p></body></html>"_s, cs,
                                 status);
    const QString title = Str(item, "title", u"商品 "_s + key);
    const qint64 price = Num(item, "price");
    const qint64 buyNow = Num(item, "buyNowPrice");
    const bool buyNowOnly = item.value("buyNowOnly"_L1).toBool();
    QString h = Head(title + u" - 楽天オークション"_s, cs);
    h += u"<h1>%1</h1>\n"_s.arg(HtmlEscape(title));
    // An item sold only at its buy-now price shows that price here, since its "price" is not what
    // a buyer would pay.
    h += u"<div class=\"price\"><span class=\"label\">現在価格</span>"
         "<span itemprop=\"price\">%1円</span></div>\n"_s.arg(YenText(buyNowOnly ? buyNow : price));
    h += u"<div>入札件数 %1件</div>\n"_s.arg(Num(item, "bids"));
    h += u"<div>(出品個数：%1)</div>\n"_s.arg(Num(item, "quantity", 1));
    h += item.value("autoExtension"_L1).toBool() ? u"<div>自動延長あり</div>\n"_s
                                                 : u"<div>自動延長なし</div>\n"_s;
    // Who holds the high bid ("-" while nobody bid); the logged-in high bidder also reads it
    // addressed to them.
    const QString highBidder = Str(item, "highBidder");
    h += u"<table class=\"bidder\"><tr><th>最高入札者</th><td>%1</td></tr></table>\n"_s.arg(
        highBidder.isEmpty() ? u"-"_s : HtmlEscape(highBidder));
    const QString account = SessionAccount(req, u"RAKUTEN"_s);
    // The test for an empty account matters: without a login and without any bid both names are
    // empty, and the visitor would be told that they hold the high bid.
    if (!account.isEmpty() && account == highBidder)
        h += u"<p class=\"highBidder\">現在、あなたが最高入札者です</p>\n"_s;
    if (IsEnded(item)) {
        h += u"<p>このオークションは終了しました。</p>\n"_s;
    } else {
        h += u"<form name=\"bidform\" method=\"post\" action=\"%1\">\n"
             "<input type=\"hidden\" name=\"key\" value=\"%2\">\n"_s.arg(
                 HtmlEscape(m_hosts.Table().Url(Role(qv::role::kRakutenAuctionHost),
                                                u"/rms/bid/confirm"_s)),
                 HtmlEscape(key));
        // The price and a quantity of 1 are fixed in hidden fields, so the visitor has nothing to
        // type. The button is an image that submits the form by script, as in the ordinary bid
        // form below.
        if (buyNowOnly) {
            h += u"<input type=\"hidden\" name=\"bid_price\" value=\"%1\">\n"
                 "<input type=\"hidden\" name=\"bid_units\" value=\"1\">\n"
                 "<img src=\"/img/btn_sokuraku.gif\" alt=\"今すぐ落札する\" "
                 "onclick=\"document.bidform.submit()\">\n"_s.arg(buyNow);
        } else {
            // The minimum shown comes from SimMinimumBid, which RakutenConfirm also tests against,
            // so the page and the refusal name the same limit as long as the item does not change
            // in between.
            h += u"入札価格 <input type=\"text\" id=\"bid_price\" name=\"bid_price\" value=\"\">円"
                 "（%1円以上）\n"
                 "数量 <input type=\"text\" id=\"bid_units\" name=\"bid_units\" value=\"1\">\n"
                 "<img src=\"/img/btn_nyusatsu.gif\" alt=\"入札する\" "
                 "onclick=\"document.bidform.submit()\">\n"_s.arg(YenText(SimMinimumBid(item)));
            // This picture only shows that a buy-now price exists; it has no link and submits
            // nothing.
            if (buyNow > 0) h += u"<img src=\"/img/btn_sokuraku_small.png\" alt=\"即決\">\n"_s;
        }
        h += u"</form>\n"_s;
    }
    // The item address ends in "/", so adding "bid#bidlist" gives the address of the bid history
    // below the item.
    h += u"<div id=\"caption\">%1</div>\n<a href=\"%2bid#bidlist\">入札履歴</a>\n"_s.arg(
        HtmlEscape(Str(item, "caption", u"商品説明"_s)), HtmlEscape(RakutenItemUrl(key)));
    h += u"</body></html>\n"_s;
    return SimResponse::Html(ApplySwitches(h, item), cs);
}

// Rows come from the item's "bidsReceived", the array to which RakutenCommit adds its newsletter
// details. They are printed in stored order without regard to their result. The total below them
// is the separate "bids" number, not a count of the rows.
SimResponse SimSites::RakutenBidList(const SimRequest& req, const QString& key) {
    if (!m_scenario.HasItem(key))
        return SimResponse::Html(Head(u"エラー"_s, PageCharset::ShiftJis) +
                                     u"<p>商品が見つかりません。</p></body></html>"_s,
                                 PageCharset::ShiftJis, 404);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = RakutenCharset(item);
    QString h = Head(u"入札履歴 - "_s + Str(item, "title", key), cs);
    h += u"<h1>入札履歴</h1>\n<table id=\"bidlist\">\n"_s;
    for (const QJsonValue& v : item.value("bidsReceived"_L1).toArray()) {
        const QJsonObject b = v.toObject();
        h += u"<tr><td>%1</td><td>%2円</td><td>%3</td></tr>\n"_s.arg(
            HtmlEscape(Str(b, "account")), YenText(Num(b, "price")), HtmlEscape(Str(b, "time")));
    }
    h += u"</table>\n<p>入札件数 %1件</p>\n</body></html>\n"_s.arg(Num(item, "bids"));
    return SimResponse::Html(h, cs);
}

// This form has no "rd" field, so RakutenIdLogin finds it empty and answers with the member page
// instead of going back to a bid.
SimResponse SimSites::RakutenLoginPage(const SimRequest& req) {
    const PageCharset cs = PageCharset::Utf8;
    return SimResponse::Html(
        Head(u"ログイン - 楽天会員"_s, cs) +
            u"<form name=\"LoginForm\" method=\"post\" action=\"%1\">\n"
            "<input type=\"text\" name=\"u\" value=\"\">\n"
            "<input type=\"password\" name=\"p\" value=\"\">\n"
            "<input type=\"submit\" name=\"submit\" value=\"ログイン\">\n</form>\n"
            "</body></html>\n"_s.arg(HtmlEscape(
                m_hosts.Table().Url(Role(qv::role::kRakutenIdHost), u"/rms/nid/login"_s))),
        cs);
}

// Shows the login form for anything but a POST and checks the posted name and password otherwise.
// The form hands "rd" on as a hidden field; it holds the query of the interrupted bid, so the
// login needs no memory of that bid between the two requests.
SimResponse SimSites::RakutenIdLogin(const SimRequest& req) {
    const PageCharset cs = PageCharset::Utf8;
    const auto& t = m_hosts.Table();
    if (req.method != u"POST") {
        return SimResponse::Html(
            Head(u"ログイン - 楽天会員"_s, cs) +
                u"<form name=\"LoginForm\" method=\"post\" action=\"%1\">\n"
                "<input type=\"hidden\" name=\"rd\" value=\"%2\">\n"
                "<input type=\"text\" name=\"u\" value=\"\">\n"
                "<input type=\"password\" name=\"p\" value=\"\">\n"
                "<input type=\"submit\" name=\"submit\" value=\"ログイン\">\n</form>\n"
                "</body></html>\n"_s.arg(
                    HtmlEscape(t.Url(Role(qv::role::kRakutenIdHost), u"/rms/nid/login"_s)),
                    HtmlEscape(req.Query(u"rd"_s))),
            cs);
    }
    const FieldList f = req.FormFields(cs);
    const QString id = FieldValue(f, u"u"_s);
    const QString rd = FieldValue(f, u"rd"_s);
    // "rakutenLogin": "fail" refuses even a right password, because the password check is then not
    // reached. A refusal returns before StartSession, so no session cookie is sent.
    if (Str(m_scenario.Root(), "rakutenLogin") == u"fail" ||
        !CheckPassword(u"RAKUTEN"_s, id, FieldValue(f, u"p"_s))) {
        // The bid flow and the member login word their refusal differently.
        const QString text = rd.isEmpty() ? u"ユーザID、パスワードの入力に誤りがあります。"_s
                                          : u"ユーザID・パスワードに誤りがあるか、"
                                            "登録が完了していません。"_s;
        return SimResponse::Html(Head(u"ログイン - 楽天会員"_s, cs) +
                                     u"<p class=\"error\">%1</p></body></html>\n"_s.arg(text),
                                 cs);
    }
    SimResponse r;
    if (rd.isEmpty()) {
        r = SimResponse::Html(
            Head(u"my Rakuten"_s, cs) +
                u"<p>%1さん、ログインしました。</p></body></html>\n"_s.arg(HtmlEscape(id)),
            cs);
    } else {
        // Back to the bid that asked for the login.
        r = SimResponse::Redirect(
            t.Url(Role(qv::role::kRakutenAuctionHost), u"/rms/bid/confirm?"_s + rd).toLatin1());
    }
    // The cookie goes on both answers, the member page and the redirect. On the redirect it lets
    // the next request for the confirmation arrive with a session; without it RakutenConfirm would
    // send the client back to the login.
    r.AddHeader("Set-Cookie", StartSession(req, u"RAKUTEN"_s, id));
    return r;
}

// Checks a bid and shows the page with the final button. The order of tests decides which message
// wins: login first, then the account outcomes, the end of the auction, the price and the
// quantity. Each refusal after the login is recorded through RecordBid; a bid that passes is not
// recorded here but in RakutenCommit.
SimResponse SimSites::RakutenConfirm(const SimRequest& req, const FieldList& f) {
    const QString key = FieldValue(f, u"key"_s);
    if (!m_scenario.HasItem(key))
        return SimResponse::Html(u"<html><body>商品が見つかりません。</body></html>"_s,
                                 PageCharset::ShiftJis, 404);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = RakutenCharset(item);
    const auto& t = m_hosts.Table();
    const QString account = SessionAccount(req, u"RAKUTEN"_s);
    const QString bidText = FieldValue(f, u"bid_price"_s);
    const QString units = FieldValue(f, u"bid_units"_s);
    const int confirmDelay = int(Num(item, "confirmDelayMs"));
    if (account.isEmpty()) {
        // Each value is encoded on its own and the whole text once more for "rd". A ":" in the key
        // becomes "%3A" and then "%253A"; reading "rd" undoes one layer, and what is left is a
        // ready query for the redirect after the login.
        const QString rd = u"key=%1&bid_price=%2&bid_units=%3"_s.arg(
            QString::fromLatin1(QUrl::toPercentEncoding(key)),
            QString::fromLatin1(QUrl::toPercentEncoding(bidText)),
            QString::fromLatin1(QUrl::toPercentEncoding(units)));
        SimResponse r = SimResponse::Redirect(
            t.Url(Role(qv::role::kRakutenIdHost),
                  u"/rms/nid/login?rd="_s + QString::fromLatin1(QUrl::toPercentEncoding(rd)))
                .toLatin1());
        r.delayMs = confirmDelay;
        return r;
    }
    const QString outcome = Outcome(item);
    QString h = Head(u"入札内容の確認 - 楽天オークション"_s, cs);
    bool ok = false;
    // Thousands separators are accepted, so "1,200" is read as 1200. Other text that is not a
    // number leaves ok false and the bid 0, which the price test below refuses.
    const qint64 bid = QString(bidText).remove(QLatin1Char(',')).toLongLong(&ok);
    // Uses h by reference, so it has to be called while h holds just the page head, before the
    // confirmation text is appended. Refusals go out without confirmDelayMs.
    auto refuse = [&](const QString& body, const QString& result) {
        RecordBid(key, account, bid, units.toInt(), result);
        return SimResponse::Html(h + body + u"</body></html>\n"_s, cs);
    };
    if (outcome == u"alreadyWon")
        return refuse(u"<p>すでにこのオークションで落札しています。</p>\n"_s, outcome);
    if (outcome == u"noPermission")
        return refuse(
            u"<p>このサービスを利用するためには、以下の項目を会員情報に追加登録することが"
            "必要です。</p>\n<p>以下の項目を会員情報に追加登録することが必要です。</p>\n"_s,
            outcome);
    if (outcome == u"keitai")
        return refuse(u"<p>入札にはケータイ認証が必要です。</p>\n"_s, outcome);
    // Comes before the price test, so a bid that is too low on an ended auction is reported as
    // ended. Both causes are recorded under the one result "ended".
    if (IsEnded(item) || outcome == u"ended")
        return refuse(u"<p>このオークションは終了しました。</p>\n"_s, u"ended"_s);
    // Covers three cases with one message: text that is no number, a bid below the minimum, and an
    // outcome that forces the refusal even for a sufficient bid.
    if (!ok || bid < SimMinimumBid(item) || outcome == u"priceTooLow")
        return refuse(
            u"<p class=\"error\">入力エラーがあります</p>\n"
            "<p>入札可能な金額は%1円以上となります。</p>\n"_s.arg(YenText(SimMinimumBid(item))),
            u"priceTooLow"_s);
    if (outcome == u"inputError")
        return refuse(u"<p class=\"error\">入力エラーがあります</p>\n"
                      "<p>数量を正しく入力してください。</p>\n"_s,
                      outcome);
    // The price goes into the hidden field as plain digits, because RakutenCommit reads it without
    // removing commas. Only the visible text uses YenText.
    h += u"<h1>入札内容の確認</h1>\n<p>入札価格：%1円 数量：%2</p>\n"
         "<form name=\"confirm\" method=\"post\" action=\"%3\">\n"
         "<input type=\"hidden\" name=\"key\" value=\"%4\">\n"
         "<input type=\"hidden\" name=\"bid_price\" value=\"%5\">\n"
         "<input type=\"hidden\" name=\"bid_units\" value=\"%6\">\n"_s.arg(
             YenText(bid), HtmlEscape(units),
             HtmlEscape(t.Url(Role(qv::role::kRakutenAuctionHost), u"/rms/bid/commit"_s)),
             HtmlEscape(key), QString::number(bid), HtmlEscape(units));
    // Number of newsletter boxes, all ticked at first: 3 by default, held between 0 and 200. They
    // are named news_check_0, news_check_1 and so on, and RakutenCommit finds them by that prefix.
    const int news = int(std::clamp<qint64>(Num(item, "newsletters", 3), 0, 200));
    for (int i = 0; i < news; ++i)
        h += u"<input type=\"checkbox\" name=\"news_check_%1\" value=\"1\" checked>"
             "楽天ニュース%1\n"_s.arg(i);
    // With "noBidButton" the form and its hidden fields are still there and only the submit button
    // is left out.
    if (outcome != u"noBidButton")
        h += u"<input type=\"submit\" name=\"submit\" value=\"入札する\">\n"_s;
    h += u"</form>\n</body></html>\n"_s;
    SimResponse r = SimResponse::Html(ApplySwitches(h, item), cs);
    r.delayMs = confirmDelay;
    return r;
}

// Takes the final button of the confirmation page. The outcome chooses the answer and the result
// to record, then the bid is recorded and the item saved. This happens for the failing outcomes
// too, so the scenario shows what reached the site whatever the client was told.
SimResponse SimSites::RakutenCommit(const SimRequest& req) {
    const FieldList f = req.FormFields(FormCharset(SimSite::Rakuten, req));
    const QString key = FieldValue(f, u"key"_s);
    if (!m_scenario.HasItem(key))
        return SimResponse::Html(u"<html><body>商品が見つかりません。</body></html>"_s,
                                 PageCharset::ShiftJis, 404);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = RakutenCharset(item);
    const QString account = SessionAccount(req, u"RAKUTEN"_s);
    // This redirect carries no "rd", so the login ends on the member page and the bid is not
    // resumed. Nothing is recorded, as there is no account to record it for.
    if (account.isEmpty())
        return SimResponse::Redirect(
            m_hosts.Table().Url(Role(qv::role::kRakutenIdHost), u"/rms/nid/login"_s).toLatin1());
    const qint64 bid = FieldValue(f, u"bid_price"_s).toLongLong();
    // A missing, zero or unreadable quantity counts as 1.
    const int units = std::max(1, FieldValue(f, u"bid_units"_s).toInt());
    const QString outcome = Outcome(item);
    QString h = Head(u"入札結果 - 楽天オークション"_s, cs);
    SimResponse r;
    QString result = outcome;
    if (outcome == u"serverError") {
        r = SimResponse::Html(h + u"<p>システムエラー</p></body></html>\n"_s, cs, 500);
    } else if (outcome == u"timeout") {
        // The page stops in the middle of a paragraph on purpose: with hang set, the answer never
        // finishes. The bid is still recorded below, with the result "timeout".
        r = SimResponse::Html(h + u"<p>処理中です"_s, cs);
        r.hang = true;
    } else if (IsEnded(item) || outcome == u"endsAtCommit") {
        // "endsAtCommit": the auction ends between the confirmation and the final button.
        result = u"ended"_s;
        r = SimResponse::Html(h + u"<p>このオークションは終了しました。</p></body></html>\n"_s, cs);
    } else if (outcome == u"outbid") {
        r = SimResponse::Html(
            h + u"<p>お客様よりも高値で入札しているため、入札できませんでした。</p>"
                "</body></html>\n"_s,
            cs);
    } else if (outcome == u"rejected") {
        r = SimResponse::Html(h + u"<p>エラーが発生しました。</p></body></html>\n"_s, cs);
    } else {
        // Outcomes not named above end here and are recorded as "success", including
        // "noBidButton", which only changes the confirmation page.
        result = u"success"_s;
        const qint64 buyNow = Num(item, "buyNowPrice");
        // With a buy-now price of 5000 a bid of 5000 wins at once and one of 4999 is merely
        // accepted. The test for a price above 0 keeps items without a buy-now price from being
        // won by any bid.
        const bool won = buyNow > 0 && bid >= buyNow;
        r = SimResponse::Html(
            h + (won ? u"<h1>落札できました</h1>\n"_s : u"<h1>入札を受付けました</h1>\n"_s) +
                u"<p>入札価格：%1円</p></body></html>\n"_s.arg(YenText(bid)),
            cs);
    }
    // An answer that hangs gets no extra delay; all others wait bidDelayMs.
    if (!r.hang) r.delayMs = int(Num(item, "bidDelayMs"));
    // Which newsletter boxes were still ticked is part of what the site received.
    RecordBid(key, account, bid, units, result);
    // The item is read again because RecordBid has just changed the stored one. Saving the copy
    // taken at the start of the method would lose the new entry.
    QJsonObject updated = m_scenario.Item(key);
    QJsonArray received = updated.value("bidsReceived"_L1).toArray();
    // Relies on RecordBid having added this bid as the last entry, so the array cannot be empty
    // here.
    QJsonObject last = received.last().toObject();
    QJsonArray ticked;
    // A browser sends only the boxes that are ticked, so the presence of the name is enough and
    // its value is ignored.
    for (const auto& [n, v] : f)
        if (n.startsWith(u"news_check_")) ticked.append(n);
    // Qt's JSON objects are values, not references: the entry has to be put back into the array,
    // the array into the item and the item into the scenario, or the change is lost.
    last.insert("newsletters"_L1, ticked);
    received.replace(received.size() - 1, last);
    updated.insert("bidsReceived"_L1, received);
    // An auction that ended at the final button stays ended: its pages say so from now on.
    if (outcome == u"endsAtCommit") updated.insert("ended"_L1, true);
    m_scenario.SetItem(key, updated);
    return r;
}

// Without a session the answer is a normal page with a login link, not a redirect. The list itself
// is "watchLists"/"RAKUTEN" of the scenario and is the same for every account logged in.
SimResponse SimSites::RakutenWatchList(const SimRequest& req) {
    const PageCharset cs = RakutenCharset({});
    const auto& t = m_hosts.Table();
    const QString account = SessionAccount(req, u"RAKUTEN"_s);
    QString h = Head(u"ウォッチリスト - 楽天オークション"_s, cs);
    if (account.isEmpty()) {
        h += u"<p><a href=\"%1\">ログイン</a>してください。</p></body></html>\n"_s.arg(
            HtmlEscape(t.Url(Role(qv::role::kRakutenMainHost), u"/myrakuten/login.html"_s)));
        return SimResponse::Html(h, cs);
    }
    QStringList keys;
    for (const QJsonValue& v :
         m_scenario.Root().value("watchLists"_L1).toObject().value("RAKUTEN"_L1).toArray())
        keys.append(v.toString());
    // A page size that is not positive means 20 items. A missing, zero or unreadable "pn" means
    // page 1.
    const int size = PageSize() > 0 ? PageSize() : 20;
    const int page = std::max(1, req.Query(u"pn"_s).toInt());
    bool more = false;
    h += u"<div id=\"nav\">%1さん マイ・オークション</div>\n<h1>ウォッチリスト</h1>\n"
         "<table>\n<tr><th>商品名</th><th>現在価格</th><th>残り時間</th></tr>\n"_s.arg(
             HtmlEscape(account));
    // PageOf also reports through more whether further items follow, which decides on the link to
    // the next page after the table.
    for (const QString& key : PageOf(keys, page, size, &more)) {
        const QJsonObject item = m_scenario.Item(key);
        h += u"<tr><td><a href=\"%1\">%2</a></td><td>%3円</td><td>-</td></tr>\n"_s.arg(
            HtmlEscape(RakutenItemUrl(key)), HtmlEscape(Str(item, "title", key)),
            YenText(Num(item, "price")));
    }
    h += u"</table>\n<p><label>すべてを</label>選択</p>\n"_s;
    if (more)
        h += u"<a href=\"%1\">次の%2件</a>\n"_s.arg(
            HtmlEscape(t.Url(Role(qv::role::kRakutenMyAuctionHost),
                             u"/rms/mya/wl/list/open?pn="_s + QString::number(page + 1))),
            QString::number(size));
    h += u"</body></html>\n"_s;
    return SimResponse::Html(h, cs);
}

// Answers the item lookup in XML. The checks run from the request to the item: service path,
// applicationId, forced server errors, unknown item, the item's own error, and only then the full
// record. Errors that pass through answer() change their form with "rakutenApiErrorForm", so the
// steps below need not care which form is in use.
SimResponse SimSites::RakutenApi(const SimRequest& req) {
    const QString head = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"_s;
    // "rakutenApiErrorForm": "newer" answers every error in the service's newer form,
    // <error> and <error_description>, with HTTP status 200.
    const bool newerErrors =
        m_scenario.Root().value("rakutenApiErrorForm"_L1).toString() == u"newer"_s;
    auto newerError = [&](const QString& error, const QString& description) {
        return SimResponse::Text(
            (head + u"<root><error>%1</error><error_description>%2</error_description></root>\n"_s
                        .arg(XmlEscape(error), XmlEscape(description)))
                .toUtf8(),
            "text/xml; charset=UTF-8", 200);
    };
    // The body goes in as it is, so callers must pass finished XML with their values already
    // escaped; status and message are escaped here. In the newer error form the body is dropped.
    auto answer = [&](const QString& status, const QString& message, const QString& body) {
        if (newerErrors && status != u"Success"_s) return newerError(status, message);
        return SimResponse::Text(
            (head +
             u"<Response>\n<Header><Status>%1</Status><StatusMsg>%2</StatusMsg></Header>\n"
             "<Body>\n%3</Body>\n</Response>\n"_s.arg(XmlEscape(status), XmlEscape(message), body))
                .toUtf8(),
            "text/xml; charset=UTF-8");
    };
    if (!req.path.startsWith("/services/api/AuctionItemCode/Search/"))
        return answer(u"ClientError"_s, u"unknown service"_s, {});
    // The same error text is sent with HTTP status 200 in the newer form and with 400 in the older
    // one below.
    if (req.Query(u"applicationId"_s).isEmpty() && newerErrors)
        return newerError(u"wrong_parameter"_s, u"specify valid applicationId"_s);
    if (req.Query(u"applicationId"_s).isEmpty())
        return SimResponse::Text(
            (head + u"<root><error>wrong_parameter</error>"
                    "<error_description>specify valid applicationId</error_description></root>\n"_s)
                .toUtf8(),
            "text/xml; charset=UTF-8", 400);
    const QString key = req.Query(u"itemCode"_s);
    // Server errors first, as many as the scenario asks for.
    const qint64 serverErrors = Num(m_scenario.Root(), "rakutenApiServerErrors");
    // The number is counted down in the scenario itself: 2 gives two server errors, and the third
    // request is answered normally. A request without applicationId has returned by now and does
    // not use one up.
    if (serverErrors > 0) {
        m_scenario.Merge(QJsonObject{{"rakutenApiServerErrors", double(serverErrors - 1)}});
        return answer(u"ServerError"_s, u"サーバエラー"_s, {});
    }
    if (!m_scenario.HasItem(key))
        return answer(u"NotFound"_s, u"データが見つかりませんでした"_s,
                      u"<AuctionItemCode><count>0</count><page>1</page><first>0</first>"
                      "<last>0</last><hits>0</hits><carrier>0</carrier><pageCount>0</pageCount>"
                      "<Items></Items></AuctionItemCode>\n"_s);
    const QJsonObject item = m_scenario.Item(key);
    const QString apiError = Str(item, "apiError");
    // The item's "apiError" is sent as the status word itself, so any status can be provoked for a
    // single item.
    if (!apiError.isEmpty()) return answer(apiError, u"エラー"_s, {});
    const QDateTime now = m_scenario.SiteNow();
    // An item without a "start" began three days ago, and one without a valid end closes a day
    // from now, both by the site's clock. The defaults move along with each request.
    const QDateTime start =
        item.contains("start"_L1) ? ParseIso(Str(item, "start")) : now.addDays(-3);
    const QDateTime end =
        m_scenario.ItemEnd(item).isValid() ? m_scenario.ItemEnd(item) : now.addDays(1);
    const auto date = [](const QDateTime& d) { return d.toString(u"yyyy-MM-dd HH:mm:ss"_s); };
    const qint64 price = Num(item, "price");
    const QString image =
        m_hosts.Table().Url(Role(qv::role::kRakutenAuctionHost), u"/_test/img.png?n=1"_s);
    // "rakutenApiRecordCount": the hit count comes as <recordCount> (the newer name) instead
    // of <count>.
    const QString countTag =
        m_scenario.Root().value("rakutenApiRecordCount"_L1).toBool() ? u"recordCount"_s
                                                                     : u"count"_s;
    // %2 is used for both the opening and the closing tag, so the two cannot differ. The carrier
    // is echoed as 1 only when the request says 1, and as 0 otherwise.
    QString x =
        u"<AuctionItemCode><%2>1</%2><page>1</page><first>1</first><last>1</last>"
        "<hits>1</hits><carrier>%1</carrier><pageCount>1</pageCount>\n<Items><Item>\n"_s.arg(
            req.Query(u"carrier"_s) == u"1" ? u"1"_s : u"0"_s, countTag);
    // One arg() call fills all the places in a single pass, so a title that contains "%2" is
    // printed as it stands. Chaining calls, as for the plain numbers below, would replace it.
    x += u"<itemName>%1</itemName>\n<catchcopy>%2</catchcopy>\n<itemCode>%3</itemCode>\n"_s.arg(
        XmlEscape(Str(item, "title", key)), XmlEscape(Str(item, "catchcopy")), XmlEscape(key));
    x += u"<itemPrice>%1</itemPrice>\n<minPrice>%2</minPrice>\n"_s.arg(price).arg(
        Num(item, "startPrice", price));
    // Without a buy-now price the element stays but is empty, in line with blowFlag 0 further
    // down.
    if (Num(item, "buyNowPrice") > 0)
        x += u"<blowPrice>%1</blowPrice>\n"_s.arg(Num(item, "buyNowPrice"));
    else
        x += u"<blowPrice></blowPrice>\n"_s;
    x += u"<itemCaption>%1</itemCaption>\n<itemUrl>%2</itemUrl>\n"
         "<affiliateUrl>%3</affiliateUrl>\n<imageFlag>1</imageFlag>\n"
         "<smallImageUrl>%4</smallImageUrl>\n<mediumImageUrl>%4</mediumImageUrl>\n"_s.arg(
             XmlEscape(Str(item, "caption", u"商品説明"_s)), XmlEscape(RakutenItemUrl(key)),
             XmlEscape(RakutenAffiliateUrl(key)), XmlEscape(image));
    x += u"<blowFlag>%1</blowFlag>\n<resultFlag>%2</resultFlag>\n<bidCount>%3</bidCount>\n"
         "<taxFlag>0</taxFlag>\n<postageFlag>0</postageFlag>\n<deliveryType>0</deliveryType>\n"
         "<creditCardFlag>1</creditCardFlag>\n<affiliateRate>1.0</affiliateRate>\n"_s.arg(
             QString::number(Num(item, "buyNowPrice") > 0 ? 1 : 0),
             QString::number(IsEnded(item) ? 1 : 0), QString::number(Num(item, "bids")));
    x += u"<startTime>%1</startTime>\n<endTime>%2</endTime>\n<searchwordcost>0</searchwordcost>\n"
         "<shopName>%3</shopName>\n<shopStatusFlag>%4</shopStatusFlag>\n"
         "<genreId>%5</genreId>\n</Item></Items></AuctionItemCode>\n"_s.arg(
             date(start), date(end), XmlEscape(Str(item, "seller", u"出品者"_s)),
             QString::number(Num(item, "shopStatus", 1)),
             QString::number(Num(item, "genreId", 100000)));
    return answer(u"Success"_s, QString(), x);
}

// Finds items whose title contains all the words, in any order and letter case. The words are
// split at the plain space only. The keys come out sorted, as QJsonObject keeps them.
QStringList SimSites::ItemsMatching(bool rakuten, const QString& words) const {
    const QStringList wanted = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList keys;
    // Without this return an empty search would match every item, since all_of is true for an
    // empty list.
    if (wanted.isEmpty()) return keys;
    const QJsonObject items = m_scenario.Root().value("items"_L1).toObject();
    for (auto it = items.begin(); it != items.end(); ++it) {
        // A key with a ":" belongs to Rakuten (KIND:SHOP:ITEM); the others belong to the other
        // site.
        if (it.key().contains(QLatin1Char(':')) != rakuten) continue;
        const QString title = Str(it.value().toObject(), "title");
        const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) {
            return title.contains(w, Qt::CaseInsensitive);
        });
        if (all) keys << it.key();
    }
    return keys;
}

SimResponse SimSites::RakutenSearch(const SimRequest& req) {
    // The site tells the encoding of the words by the marker "_dm", a "＆" written in it.
    PageCharset words = PageCharset::EucJp;
    // The marker has to be found before "sitem" is decoded, wherever it stands in the query.
    // "_dm=%81%95" means Shift_JIS and "_dm=%EF%BC%86" UTF-8; a missing or different marker leaves
    // EUC-JP.
    for (const QByteArray& part : req.query.split('&')) {
        if (!part.startsWith("_dm=")) continue;
        const QByteArray marker = QByteArray::fromPercentEncoding(part.mid(4));
        if (marker == "\x81\x95") words = PageCharset::ShiftJis;
        else if (marker == "\xEF\xBC\x86") words = PageCharset::Utf8;
    }
    const QString query = req.Query(u"sitem"_s, words);
    const QStringList keys = ItemsMatching(true, query);
    // The charset of the result page does not depend on that of the words: a search sent in EUC-JP
    // can be answered in another one.
    const PageCharset cs = RakutenCharset({});
    QString h = Head(query + u" - 楽天オークション 検索結果"_s, cs);
    // The escaped words appear twice, as the heading and as the value of the search box. The hit
    // count covers the whole list, as this page shows all matches without paging.
    h += u"<h1>%1</h1>\n<form action=\"/rms/sd/esearch/vc\"><input type=\"text\" name=\"sitem\" "
         "value=\"%1\"></form>\n<p class=\"hits\">%2件</p>\n<ul>\n"_s.arg(
             HtmlEscape(query), QString::number(keys.size()));
    for (const QString& key : keys) {
        const QJsonObject item = m_scenario.Item(key);
        h += u"<li><a href=\"%1\">%2</a> %3円</li>\n"_s.arg(
            HtmlEscape(RakutenItemUrl(key)), HtmlEscape(Str(item, "title", key)),
            YenText(Num(item, "price")));
    }
    h += u"</ul>\n</body></html>\n"_s;
    return SimResponse::Html(h, cs);
}

} // namespace qv::sim
