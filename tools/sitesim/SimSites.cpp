/*
 * Answers requests to the emulated auction sites with pages, redirects and XML built from the
 * scenario's JSON. Handle applies a configured stall and otherwise lets HandlePage choose a method
 * by site and path. Logging in stores a session in the scenario and sets its cookie, which later
 * requests use to find the account. On the Yahoo side a bid travels from the item page's form
 * through a preview that repeats its fields to the placing step, which judges it. RecordBid then
 * writes the result into the item, so later pages, remaining time and API answers reflect it.
 */
#include "SimSites.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

#include "SimTestPages.h"

namespace qv::sim {

using namespace Qt::Literals::StringLiterals;

// The step from the current price to the next acceptable bid. Each limit belongs to the band above
// it: 999 gives 10, 1000 gives 100, 5000 gives 250, 10000 gives 500 and 50000 gives 1000.
qint64 SimBidIncrement(qint64 price) {
    if (price < 1000) return 10;
    if (price < 5000) return 100;
    if (price < 10000) return 250;
    if (price < 50000) return 500;
    return 1000;
}

// The lowest amount a new bid may have. The bid form shows it, YahooPlaceBid refuses amounts below
// it and RecordBid uses it as the next price, so a change here moves all three together.
qint64 SimMinimumBid(const QJsonObject& item) {
    const qint64 price = qint64(item.value("price"_L1).toDouble());
    const int bids = item.value("bids"_L1).toInt();
    // Nobody has bid yet, so the start price itself is acceptable and no increment is added.
    // Without a start price the current price stands in, and the result is raised to 1 so that a
    // bid of zero cannot pass.
    if (bids <= 0) {
        const qint64 start = qint64(item.value("startPrice"_L1).toDouble(double(price)));
        return std::max<qint64>(1, start);
    }
    // With bids present the increment of the current price is added: 900 gives 910, while 1000
    // gives 1100.
    return price + SimBidIncrement(price);
}

// Groups digits in threes for display. The sign is taken off first because it would count as a
// digit: "-100" would otherwise become "-,100".
QString YenText(qint64 yen) {
    QString digits = QString::number(std::abs(yen));
    // Works from the right, so inserted commas do not shift the positions still to come: 1234567
    // becomes 1234,567 at position 4 and 1,234,567 at position 1. Stopping before 0 keeps a
    // three-digit number from getting a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return yen < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {

// Session cookie names, one for each site, so that a client can be logged in to both at once.
// StartSession, SessionAccount and EndSession have to use the same pair, or a login would not be
// recognised afterwards.
const QString kYahooSession = u"SIMSESS_Y"_s;
const QString kRakutenSession = u"SIMSESS_R"_s;

// Reads a text field. A missing field and one of another JSON type both give the default, whereas
// an empty string that is present is returned as it is.
QString Str(const QJsonObject& o, const char* key, const QString& def = {}) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : def;
}

// Reads a whole number written either as a JSON number or as text with thousands separators, so
// 1200 and "1,200" are equal. Fractions are cut off: 12.9 gives 12. Text that does not parse, and
// other JSON types, give the default.
qint64 Num(const QJsonObject& o, const char* key, qint64 def = 0) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().remove(QLatin1Char(',')).toLongLong(&ok);
        return ok ? n : def;
    }
    return def;
}

// The scripted result of bidding on the item. It is compared by exact text in the page methods,
// and a value that none of them tests for behaves like the default, an ordinary bid.
QString Outcome(const QJsonObject& item) {
    return Str(item, "outcome", u"success"_s);
}

// Accepts the scenario's short charset names and hands other text to CharsetFromName together with
// the fallback. The two methods below chain it, so an item's own charset is tried before the
// site's.
PageCharset CharsetOf(const QString& name, PageCharset def) {
    if (name == u"sjis") return PageCharset::ShiftJis;
    if (name == u"eucjp") return PageCharset::EucJp;
    if (name == u"utf8") return PageCharset::Utf8;
    return CharsetFromName(name, def);
}

// Starts a page and leaves the body open, so the caller has to append the closing tags. The
// charset named here is what a reader of the page decodes with; pass the same one to Page, or the
// Japanese text is announced in one encoding and sent in another.
QString PageHead(const QString& title, PageCharset charset) {
    return u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html><head>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\n"
           "<title>%2</title></head>\n<body>\n"_s.arg(CharsetName(charset), HtmlEscape(title));
}

// Applies the item's markup switches: markers left out, changed or all site markers broken.
QString ApplyMarkupSwitches(QString html, const QJsonObject& item, const QStringList& allMarkers) {
    // The switches work on the finished text of the page, not on its structure, so a marker string
    // that also occurs in a title or description is changed there too. The empty check skips list
    // entries that are not strings.
    for (const QJsonValue& v : item.value("missingMarkers"_L1).toArray())
        if (!v.toString().isEmpty()) html.remove(v.toString());
    // Replacements run after the removals, and each works on what the previous one left. An empty
    // search text is skipped because replacing it would insert the new text between all
    // characters.
    const QJsonObject changes = item.value("replaceMarkup"_L1).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (!it.key().isEmpty()) html.replace(it.key(), it.value().toString());
    // Drops the first character of a marker and puts "x-" in front: "auction:Title" becomes
    // "x-uction:Title". The visible values stay on the page while a search for the marker finds
    // nothing. As the last switch, it also breaks markers that a replacement put in.
    if (item.value("brokenMarkup"_L1).toBool())
        for (const QString& m : allMarkers)
            html.replace(m, u"x-"_s + m.mid(1));
    return html;
}

SimResponse Page(const QString& html, PageCharset charset, int status = 200) {
    return SimResponse::Html(html, charset, status);
}

// Only absolute http(s) addresses are followed by the redirect services.
QByteArray SafeRedirectTarget(const QString& target) {
    const QUrl url(target.trimmed());
    // A relative address has no scheme and is refused like a malformed one. The empty result is a
    // signal, and callers answer it differently: the login shows its own page, one redirect
    // service goes to the auction top page and the other answers 400.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty())
        return {};
    return url.toEncoded();
}

// How the item page shows a date: "short" (default, no year), "year" or "kanji" (no year).
QString PageDate(const QDateTime& t, const QString& style = {}) {
    // Styles without a year leave the reader to work out which year is meant. An unknown style
    // falls through to the short form, the same as none.
    if (style == u"year") return t.toString(u"yyyy/MM/dd HH:mm:ss"_s);
    if (style == u"kanji") return t.toString(u"M月 d日 H時 m分"_s);
    return t.toString(u"MM/dd HH:mm"_s);
}
QString IsoDate(const QDateTime& t) {
    // The time is first converted to the +09:00 offset, because the suffix in the format is fixed
    // text. 03:00 UTC is written as 12:00:00+09:00; without the conversion the same suffix would
    // name a different moment.
    return t.toOffsetFromUtc(9 * 3600).toString(u"yyyy-MM-ddTHH:mm:ss+09:00"_s); // Japan time
}

// HTML escaping covers the ampersand, angle brackets and double quotes, which is enough for
// element text and double-quoted attributes. Apostrophes are left alone, so do not put a value
// into a single-quoted attribute.
QString XmlEscape(const QString& s) {
    return s.toHtmlEscaped();
}

// The bytes are UTF-8 and the content type says so. The XML declaration that YahooApi puts in
// front names the same encoding, and the three have to stay in step.
SimResponse Xml(const QString& xml) {
    return SimResponse::Text(xml.toUtf8(), "text/xml; charset=UTF-8");
}

// Splits a Rakuten item path ".../S/K/N/" into the key "K:S:N"; empty when it is none.
QString RakutenKeyFromPath(const QString& path) {
    // Empty segments are skipped, so slashes at the end or doubled make no difference.
    QStringList segs = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segs.size() < 3) return {};
    // Reads from the end, so leading directories are ignored: "/x/shop/A/123/" gives "A:shop:123".
    const QString n = segs.at(segs.size() - 1);
    const QString k = segs.at(segs.size() - 2);
    const QString s = segs.at(segs.size() - 3);
    // The one-character middle segment is the only thing that marks an item path. Many ordinary
    // three-part paths would pass too, which is why HandlePage tries this form after its fixed
    // addresses.
    if (k.size() != 1) return {};
    return k + QLatin1Char(':') + s + QLatin1Char(':') + n;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Common parts.

PageCharset SimSites::YahooCharset(const QJsonObject& item) const {
    // Without a site-wide setting the pages are EUC-JP. An item's own charset overrides it;
    // methods that are not about one item pass an empty object and so get the site's value.
    const PageCharset site =
        CharsetOf(Str(m_scenario.Root(), "yahooCharset", u"eucjp"_s), PageCharset::EucJp);
    return CharsetOf(Str(item, "charset"), site);
}

// Works like the Yahoo counterpart, with its own scenario key and Shift_JIS as the default.
PageCharset SimSites::RakutenCharset(const QJsonObject& item) const {
    const PageCharset site =
        CharsetOf(Str(m_scenario.Root(), "rakutenCharset", u"sjis"_s), PageCharset::ShiftJis);
    return CharsetOf(Str(item, "charset"), site);
}

// Decides how the text of a posted form is decoded. A form is sent in the encoding of the page
// that held it, so the answer has to agree with the charset that page was built with; login pages
// are UTF-8 whatever the item setting says.
PageCharset SimSites::FormCharset(SimSite site, const SimRequest& req) const {
    // The item of a bid form is named by an ASCII field, so a first plain reading finds it.
    const FieldList ascii = req.FormFields(PageCharset::Utf8);
    if (site == SimSite::Yahoo) {
        if (req.path.startsWith("/config/login")) return PageCharset::Utf8;
        // A key that is absent from the form ends in the site's charset, provided the item looked
        // up for it has no charset of its own.
        return YahooCharset(m_scenario.Item(FieldValue(ascii, u"aID"_s)));
    }
    if (site == SimSite::Rakuten) {
        if (req.path.startsWith("/rms/nid/") || req.path.startsWith("/myrakuten/"))
            return PageCharset::Utf8;
        return RakutenCharset(m_scenario.Item(FieldValue(ascii, u"key"_s)));
    }
    return PageCharset::Utf8;
}

// Turns the session cookie into an account id, or an empty string for a visitor who is not logged
// in. Sessions live in the scenario under their token, so replacing or editing the scenario can
// log clients out.
QString SimSites::SessionAccount(const SimRequest& req, const QString& site) const {
    const QString token = req.Cookie(site == u"YAHOO" ? kYahooSession : kRakutenSession);
    if (token.isEmpty()) return {};
    const QJsonObject s = m_scenario.Root().value("sessions"_L1).toObject().value(token).toObject();
    // The stored site has to match as well, so a token issued by one site does not work when sent
    // under the other site's cookie name.
    return Str(s, "site") == site ? Str(s, "id") : QString();
}

// Stores a new session and returns the value for the Set-Cookie header. The caller has to add it
// to its answer, otherwise the session exists but the client never learns its token.
QByteArray SimSites::StartSession(const SimRequest& req, const QString& site, const QString& id) {
    // 64 random bits in hexadecimal, so tokens are plain ASCII and need no quoting in the cookie.
    const QString token = QString::number(QRandomGenerator::global()->generate64(), 16);
    QJsonObject root = m_scenario.Root();
    QJsonObject sessions = root.value("sessions"_L1).toObject();
    // Existing sessions are copied and kept, so a second login adds a session and does not end the
    // first.
    sessions.insert(token, QJsonObject{{"site", site}, {"id", id}});
    m_scenario.Merge(QJsonObject{{"sessions", sessions}});
    // The cookie must reach every host of the site (login host and item hosts differ).
    const QString domain = m_hosts.Table().Value(QString::fromLatin1(
        site == u"YAHOO" ? qv::role::kYahooJapanDomain : qv::role::kRakutenDomain));
    QByteArray cookie =
        ((site == u"YAHOO" ? kYahooSession : kRakutenSession) + u'=' + token).toLatin1() +
        "; Path=/";
    // Clients drop a cookie whose Domain does not cover the host that sent it. When the simulator
    // is reached under a host outside the site's domain the attribute is left out, and the cookie
    // then holds for that one host.
    if (!domain.isEmpty() && qv::SiteHosts::HostInDomain(req.host, domain))
        cookie += "; Domain=" + domain.toLatin1();
    return cookie;
}

// Logs out the session named by the request's cookie and no other, so the same account stays
// logged in elsewhere. Without a cookie, or with an unknown token, the scenario is left untouched.
void SimSites::EndSession(const SimRequest& req, const QString& site) {
    const QString token = req.Cookie(site == u"YAHOO" ? kYahooSession : kRakutenSession);
    if (token.isEmpty()) return;
    QJsonObject sessions = m_scenario.Root().value("sessions"_L1).toObject();
    if (!sessions.contains(token)) return;
    // Merges a null for this one token and does not send the whole session list back.
    // SessionAccount finds no site and no id in a null entry, so the token stops naming an
    // account.
    m_scenario.Merge(QJsonObject{{"sessions", QJsonObject{{token, QJsonValue::Null}}}});
}

// Looks the password up under the site and then the id. The stored value has to be a string: an
// unknown account yields an undefined value, which would otherwise convert to empty text and match
// an empty password.
bool SimSites::CheckPassword(const QString& site, const QString& id,
                             const QString& password) const {
    const QJsonValue stored =
        m_scenario.Root().value("accounts"_L1).toObject().value(site).toObject().value(id);
    return stored.isString() && !id.isEmpty() && stored.toString() == password;
}

// Either the explicit flag or a passed end time closes an item. The flag wins, which lets a
// buy-now bid close an auction before its time. An item without a valid end stays open until
// flagged, and the exact moment of the end already counts as ended.
bool SimSites::IsEnded(const QJsonObject& item) const {
    if (item.value("ended"_L1).toBool()) return true;
    const QDateTime end = m_scenario.ItemEnd(item);
    return end.isValid() && end <= m_scenario.SiteNow();
}

// The configured list length, limited to 1000. Zero means not set, and the list methods here then
// use 50, so this value must not be handed to PageOf unchecked.
int SimSites::PageSize() const {
    return int(std::clamp<qint64>(Num(m_scenario.Root(), "pageSize", 0), 0, 1000));
}

// Cuts one page out of the key list and tells whether another follows. With 120 keys and size 50,
// page 2 starts at index 50 and has more, since 100 is below 120; page 3 holds the last 20 and has
// none. A page past the end is empty.
QStringList SimSites::PageOf(const QStringList& keys, int page, int size, bool* more) const {
    page = std::max(1, page);
    // Widened before multiplying, so a very large page number from the address does not overflow
    // an int.
    const qsizetype from = qsizetype(page - 1) * size;
    *more = from + size < keys.size();
    return keys.mid(from, size);
}

// Adds a bid to the item's history and, for a bid the site took, moves the auction on. It edits a
// local copy of the item, which takes effect with SetItem at the end.
void SimSites::RecordBid(const QString& key, const QString& account, qint64 price, int quantity,
                         const QString& outcome) {
    QJsonObject item = m_scenario.Item(key);
    QJsonArray received = item.value("bidsReceived"_L1).toArray();
    // Every outcome is noted, server errors and timeouts included, so the history tells which
    // requests arrived even when the client saw no proper answer.
    received.append(QJsonObject{{"account", account},
                                {"price", double(price)},
                                {"quantity", quantity},
                                {"outcome", outcome},
                                {"time", IsoMs(m_scenario.SiteNow())}});
    item.insert("bidsReceived"_L1, received);
    // Refused bids leave price, count and end alone. An outbid one counts as accepted here,
    // because it raised the price before being topped.
    if (outcome == u"success" || outcome == u"outbid") {
        const qint64 current = Num(item, "price");
        // Has to be taken before price and count change below, since it depends on both. For a
        // first bid it is the start price; later it is one increment above the current price,
        // however high the bid was: at 1000 with 2 bids, a bid of 5000 moves the price to 1100.
        qint64 next = SimMinimumBid(item);
        const qint64 buyNow = Num(item, "buyNowPrice");
        if (outcome == u"outbid")
            next = price + SimBidIncrement(price); // another bidder's proxy bid tops it
        // The maximum keeps the price from falling, for instance when the start price is below the
        // current price.
        item.insert("price"_L1, double(std::max(current, next)));
        // An outbid result stands for two bids, the account's own and the one that topped it. A
        // bid of 1500 thus leaves the price at 1600 and the count up by 2, while the high bidder
        // field is not touched.
        item.insert("bids"_L1, item.value("bids"_L1).toInt() + (outcome == u"outbid" ? 2 : 1));
        if (outcome == u"success") item.insert("highBidder"_L1, account);
        // Reaching the buy-now price ends the auction at exactly that price, even for a higher
        // bid. It follows the general update so that it overrides the price set there.
        if (outcome == u"success" && buyNow > 0 && price >= buyNow) {
            item.insert("price"_L1, double(buyNow));
            item.insert("ended"_L1, true);
            item.insert("winner"_L1, account);
        }
        // Automatic extension: a bid in the last five minutes moves the end by five minutes.
        const QDateTime end = m_scenario.ItemEnd(item);
        const QDateTime now = m_scenario.SiteNow();
        // With 200 seconds left the end moves to 500 seconds from now. An end that has passed is
        // not revived, and an item just closed by buy-now stays closed, because IsEnded looks at
        // the flag first.
        if (item.value("autoExtension"_L1).toBool() && end.isValid() && now.secsTo(end) < 300 &&
            end > now)
            item.insert("end"_L1, IsoMs(end.addSecs(300)));
    }
    m_scenario.SetItem(key, item);
}

// Lets a test put a bidder in the lead without going through the bid pages. It returns false for
// an unknown item and changes nothing then. The limits that YahooPlaceBid enforces are not
// applied.
bool SimSites::SetHighBidder(const QString& key, const QString& bidder, qint64 price) {
    if (!m_scenario.HasItem(key)) return false;
    QJsonObject item = m_scenario.Item(key);
    // An empty name only takes the leader away; price, bid count and history remain.
    if (bidder.isEmpty()) {
        item.remove("highBidder"_L1);
        m_scenario.SetItem(key, item);
        return true;
    }
    // A price of zero or less asks for the lowest valid bid. With a price of 1000 and bids present
    // that is 1100.
    const qint64 bid = price > 0 ? price : SimMinimumBid(item);
    QJsonArray received = item.value("bidsReceived"_L1).toArray();
    // The extra mark tells these entries apart from bids that arrived through the site. Unlike
    // RecordBid, this path neither closes the item at the buy-now price nor extends its end.
    received.append(QJsonObject{{"account", bidder},
                                {"price", double(bid)},
                                {"quantity", 1},
                                {"outcome", u"success"_s},
                                {"byControl", true},
                                {"time", IsoMs(m_scenario.SiteNow())}});
    item.insert("bidsReceived"_L1, received);
    item.insert("price"_L1, double(std::max(Num(item, "price"), bid)));
    item.insert("bids"_L1, item.value("bids"_L1).toInt() + 1);
    item.insert("highBidder"_L1, bidder);
    m_scenario.SetItem(key, item);
    return true;
}

// Names the login or logout page a request is for, as used for the keys of the scenario's
// "stalls". An empty name means the request cannot be stalled. Showing a login form and answering
// a posted one have separate names, so either can be delayed alone.
QString SimSites::StallPageName(SimSite site, const SimRequest& req) {
    const bool post = req.method == u"POST";
    if (site == SimSite::Yahoo && req.path.startsWith("/config/login")) {
        // Checked before the method, in the same order as YahooLogin, so a posted logout is still
        // named as a logout.
        if (req.Query(u"logout"_s) == u"1") return u"yahooLogout"_s;
        return post ? u"yahooLoginAnswer"_s : u"yahooLogin"_s;
    }
    if (site == SimSite::Yahoo && req.path == "/myshortcut") return u"yahooSavedSearchList"_s;
    if (site == SimSite::Rakuten) {
        if (req.path == "/rms/nid/vc" && req.Query(u"__event"_s) == u"logout")
            return u"rakutenLogout"_s;
        if (req.path == "/myrakuten/login.html") return u"rakutenLogin"_s;
        if (req.path == "/rms/nid/login")
            return post ? u"rakutenLoginAnswer"_s : u"rakutenIdLogin"_s;
    }
    return {};
}

SimResponse SimSites::Handle(SimSite site, const SimRequest& req) {
    // "stalls": a login or logout page that answers late (a number of milliseconds) or never
    // ("hang": the page begins and stops; the site does nothing with the request).
    const QString stallPage = StallPageName(site, req);
    const QJsonValue stall = stallPage.isEmpty()
                                 ? QJsonValue()
                                 : m_scenario.Root().value("stalls"_L1).toObject().value(stallPage);
    // A number converts to an empty string here, so a delay never matches the hanging case.
    // Returning before HandlePage is what keeps a hung login from starting a session and a hung
    // logout from ending one.
    if (stall.toString() == u"hang") {
        SimResponse hung = Page(PageHead(u"読み込み中"_s, PageCharset::Utf8) +
                                    u"<p>しばらくお待ちください。</p></body></html>\n"_s,
                                PageCharset::Utf8);
        hung.hang = true;
        return hung;
    }
    SimResponse r = HandlePage(site, req);
    // The page is already built and its effects have taken place; only the delivery is late. The
    // longer delay wins, the two are not added.
    if (stall.isDouble()) r.delayMs = std::max(r.delayMs, int(stall.toDouble()));
    return r;
}

// Chooses the answer by site and path. The first match counts, so special addresses have to stand
// before general ones. Branches that concern one item set itemKey, through which the item's own
// delay is applied at the end.
SimResponse SimSites::HandlePage(SimSite site, const SimRequest& req) {
    const QString path = QString::fromLatin1(req.path);
    SimResponse r;
    QString itemKey;
    if (site == SimSite::Yahoo) {
        static const QString kItemPrefix = u"/jp/auction/"_s;
        if (path.startsWith(kItemPrefix)) {
            // Takes the first segment after the prefix, so "/jp/auction/x1/more" still means item
            // x1.
            itemKey = path.mid(kItemPrefix.size()).section(QLatin1Char('/'), 0, 0);
            r = YahooItemPage(req, itemKey);
        } else if (path == u"/jp/now") {
            r = YahooRemainingTime(req);
        } else if (path.startsWith(u"/config/login")) {
            r = YahooLogin(req);
        } else if (path == u"/jp/show/bidpreview") {
            r = YahooBidPreview(req);
        } else if (path == u"/jp/config/placebid") {
            r = YahooPlaceBid(req);
        } else if (path == u"/jp/show/mystatus") {
            r = YahooWatchList(req);
        } else if (path == u"/jp/show/bid_hist" || path == u"/jp/show/qanda") {
            itemKey = req.Query(u"aID"_s);
            r = YahooSubPage(req, itemKey, path == u"/jp/show/bid_hist");
        } else if (path == u"/jp/show/entry_navi") {
            r = YahooEntryNavi(req);
        } else if (path == u"/myshortcut") {
            r = YahooSavedSearchList(req);
        } else if (path == u"/search") {
            r = YahooSearch(req);
        } else if (path.startsWith(u"/jp/user/")) {
            r = YahooSeller(req, path.mid(9).section(QLatin1Char('/'), 0, 0));
        } else if (path.startsWith(u"/AuctionWebService/")) {
            r = YahooApi(req);
        } else if (path == u"/") {
            r = Page(PageHead(u"Yahoo!オークション"_s, PageCharset::Utf8) +
                         u"<h1>Yahoo!オークション</h1></body></html>"_s,
                     PageCharset::Utf8);
        } else {
            r = Page(u"<html><body>ページが見つかりません</body></html>"_s, PageCharset::Utf8, 404);
        }
    } else if (site == SimSite::YahooApi) {
        r = YahooApi(req);
    } else if (site == SimSite::RakutenApi) {
        r = RakutenApi(req);
    } else if (site == SimSite::Rakuten) {
        if (path.startsWith(u"/hgc/") || path.startsWith(u"/hsc/")) {
            // The affiliate redirect: the target follows "pc=" (plain or percent-encoded).
            const QString query = QString::fromLatin1(req.query);
            // Searches the raw query and does not use the parsed fields, because a plain target
            // may contain its own ampersands: "pc=" followed by an address ending in "?x=1&y=2"
            // has to be kept whole.
            const qsizetype at = query.indexOf(u"pc="_s);
            QString target = at < 0 ? QString() : query.mid(at + 3);
            // A mobile address may follow as "&m=" (only a percent-encoded target can be
            // told apart from it).
            if (target.startsWith(u"http%3A"_s, Qt::CaseInsensitive) ||
                target.startsWith(u"https%3A"_s, Qt::CaseInsensitive)) {
                // In a percent-encoded target its own ampersands are written as %26, so a literal
                // one can only belong to the surrounding query and ends the target.
                const qsizetype m = target.indexOf(u"&m="_s);
                if (m >= 0) target.truncate(m);
            }
            // Decoded after the cut; decoding first would turn %26 into plain ampersands and hide
            // where the target stops. A plain target is not decoded, since its escapes belong to
            // the address itself.
            if (target.startsWith(u"http%3A"_s, Qt::CaseInsensitive) ||
                target.startsWith(u"https%3A"_s, Qt::CaseInsensitive))
                target = QUrl::fromPercentEncoding(target.toLatin1());
            QByteArray location = SafeRedirectTarget(target);
            if (location.isEmpty())
                location = m_hosts.Table()
                               .Url(QString::fromLatin1(qv::role::kRakutenAuctionHost), u"/"_s)
                               .toLatin1();
            r = SimResponse::Redirect(location);
        } else if (path == u"/cow/") {
            const QByteArray location = SafeRedirectTarget(req.Query(u"R2"_s));
            r = location.isEmpty()
                    ? Page(u"<html><body>bad redirect</body></html>"_s, PageCharset::Utf8, 400)
                    : SimResponse::Redirect(location);
        } else if (path == u"/rms/nid/vc" && req.Query(u"__event"_s) == u"logout") {
            EndSession(req, u"RAKUTEN"_s);
            r = Page(PageHead(u"ログアウト"_s, PageCharset::Utf8) +
                         u"<p>ログアウトしました。</p></body></html>"_s,
                     PageCharset::Utf8);
        } else if (path == u"/myrakuten/login.html") {
            r = RakutenLoginPage(req);
        } else if (path == u"/rms/nid/login") {
            r = RakutenIdLogin(req);
        } else if (path == u"/rms/bid/confirm") {
            // The fields come from the body of a posted form or from the query of a link. The body
            // needs the charset of the item's page, which FormCharset finds out from the item key
            // in the same form.
            const FieldList fields =
                req.method == u"POST" ? req.FormFields(FormCharset(site, req)) : req.QueryFields();
            itemKey = FieldValue(fields, u"key"_s);
            r = RakutenConfirm(req, fields);
        } else if (path == u"/rms/sd/esearch/vc") {
            r = RakutenSearch(req);
        } else if (path == u"/rms/bid/commit") {
            r = RakutenCommit(req);
        } else if (path == u"/rms/mya/wl/list/open") {
            r = RakutenWatchList(req);
        } else if (path.startsWith(u"/img/") && path.endsWith(u".gif")) {
            // The address ends in .gif but the data is a PNG, so the content type names what is
            // really sent.
            r = SimResponse::Text(SmallPng(), "image/png");
        } else if (path == u"/rms/mya/" || path == u"/") {
            const bool in = !SessionAccount(req, u"RAKUTEN"_s).isEmpty();
            r = Page(PageHead(u"楽天オークション"_s, PageCharset::Utf8) +
                         (in ? u"<p>マイ・オークション</p>"_s
                             : u"<p><a href=\"%1\">ログイン</a></p>"_s.arg(m_hosts.Table().Url(
                                   QString::fromLatin1(qv::role::kRakutenMainHost),
                                   u"/myrakuten/login.html"_s))) +
                         u"</body></html>"_s,
                     PageCharset::Utf8);
        } else if ((path.endsWith(u"/bid") || path.endsWith(u"/bid/")) &&
                   !RakutenKeyFromPath(path.left(path.lastIndexOf(u"/bid"))).isEmpty()) {
            // The suffix has to come off before the key can be read: "/shop/A/123/bid" gives
            // "A:shop:123". With the suffix left on, "123" would be taken as the one-character
            // segment and fail.
            itemKey = RakutenKeyFromPath(path.left(path.lastIndexOf(u"/bid")));
            r = RakutenBidList(req, itemKey);
        } else if (!RakutenKeyFromPath(path).isEmpty()) {
            // The loosest test of this site, hence last: any path with a single character as its
            // next-to-last segment matches, so "/a/b/c" would be item "b:a:c". Put new fixed
            // addresses above it.
            itemKey = RakutenKeyFromPath(path);
            r = RakutenItemPage(req, itemKey);
        } else {
            r = Page(u"<html><body>ページが見つかりません</body></html>"_s, PageCharset::Utf8, 404);
        }
    } else {
        // Other configured hosts (the maker's pages, help pages): a plain page.
        r = Page(PageHead(u"page"_s, PageCharset::Utf8) + HtmlEscape(path) + u"</body></html>"_s,
                 PageCharset::Utf8);
    }
    if (!itemKey.isEmpty()) {
        const QJsonObject item = m_scenario.Item(itemKey);
        // Applies to item, history, question and similar pages that set the key. The longer of
        // this delay and one set by the page method counts.
        r.delayMs = std::max<int>(r.delayMs, int(Num(item, "delayMs")));
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Yahoo! Auctions.

QString SimSites::YahooItemUrl(const QString& key, const QJsonObject& item) const {
    // An item may name its own first host label, which stands for the site's habit of serving
    // items from several hosts. Lists, item page and API take the address from here, so they agree
    // on it.
    const QString label = Str(item, "hostLabel");
    const QString role = QString::fromLatin1(qv::role::kYahooItemPageHost);
    const QString path = u"/jp/auction/"_s + key;
    return label.isEmpty() ? m_hosts.Table().Url(role, path)
                           : m_hosts.Table().UrlWithFirstLabel(role, label, path);
}

namespace {

// The top bar shows either a login link or the account name with its links, and this is where a
// page shows whether the visitor is logged in. The address for the other case is not used and may
// be empty.
QString YahooNav(const QString& account, const QString& loginUrl, const QString& myUrl) {
    if (account.isEmpty())
        return u"<div id=\"nav\"><a href=\"%1\">ログイン</a></div>\n"_s.arg(HtmlEscape(loginUrl));
    return u"<div id=\"nav\">ようこそ、<strong>%1</strong>さん "
           "<a href=\"%2\">マイ・オークション</a> ウォッチリスト</div>\n"_s.arg(HtmlEscape(account),
                                                                                HtmlEscape(myUrl));
}

// The strings that the "brokenMarkup" switch damages. They have to match what YahooItemPage
// writes: a marker renamed there but not here would survive the switch.
const QStringList kYahooMarkers = {u"auction:Title"_s,         u"auction:Bids"_s,
                                   u"auction:Quantity"_s,      u"auction:StartPrice"_s,
                                   u"auction:AuctionID"_s,     u"auction:SellerID"_s,
                                   u"auction:SellerRating"_s,  u"auction:Location"_s,
                                   u"auction:ImagePath"_s,     u"auction:Price"_s,
                                   u"auction:BidOrBuyPrice"_s, u"auction:StartTime"_s,
                                   u"auction:EndTime"_s,       u"decEmMsg02"_s};

} // namespace

// Builds the item page for the visitor's state: login bar, data table, seller, and then a closing
// notice, a restriction or the bid form. Nothing in the scenario changes here, so the page can be
// fetched any number of times.
SimResponse SimSites::YahooItemPage(const SimRequest& req, const QString& key) {
    if (!m_scenario.HasItem(key))
        return Page(PageHead(u"エラー"_s, PageCharset::EucJp) +
                        u"<p>このオークションは存在しません。</p></body></html>"_s,
                    PageCharset::EucJp, 404);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = YahooCharset(item);
    // An item can be made to answer with another HTTP status; the page then carries only an error
    // text and none of the markers.
    const int status = int(Num(item, "status", 200));
    if (status != 200)
        return Page(PageHead(u"エラー"_s, cs) + u"<p>エラーが発生しました。</p></body></html>"_s,
                    cs, status);

    const auto& t = m_hosts.Table();
    // The scripted "notLoggedIn" outcome hides a valid session, so the page looks logged out
    // although the client sends a good cookie.
    const QString account =
        Outcome(item) == u"notLoggedIn" ? QString() : SessionAccount(req, u"YAHOO"_s);
    const QString itemUrl = YahooItemUrl(key, item);
    // The item's address travels inside the login link and has to be encoded, or its own special
    // characters would be read as part of the outer query. YahooLogin puts it in its form and
    // redirects there after a successful login.
    const QString loginUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooLoginHost),
              u"/config/login?.done="_s + QString::fromLatin1(QUrl::toPercentEncoding(itemUrl)));
    const QString myUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/show/mystatus"_s);
    const QString title = Str(item, "title", u"商品 "_s + key);
    const qint64 price = Num(item, "price");
    const qint64 buyNow = Num(item, "buyNowPrice");
    const bool buyNowOnly = item.value("buyNowOnly"_L1).toBool();
    const int quantity = int(Num(item, "quantity", 1));
    const QDateTime now = m_scenario.SiteNow();
    // Items without dates get a start three days ago and an end one day ahead, both relative to
    // the simulated clock, so they move along with it. YahooApi uses the same defaults.
    const QDateTime start =
        item.contains("start"_L1) ? ParseIso(Str(item, "start")) : now.addDays(-3);
    const QDateTime end =
        m_scenario.ItemEnd(item).isValid() ? m_scenario.ItemEnd(item) : now.addDays(1);
    const QString seller = Str(item, "seller", u"seller01"_s);
    // Judged from the item itself and not from the end shown above, so an item without an end date
    // does not run out.
    const bool ended = IsEnded(item);

    QString h = PageHead(title + u" - Yahoo!オークション"_s, cs);
    h += YahooNav(account, loginUrl, myUrl);
    h +=
        u"<div id=\"itemInfo\">\n<h1 property=\"auction:Title\">%1</h1>\n"_s.arg(HtmlEscape(title));
    // The class is written without quotes and the marker stays even when an item can only be
    // bought at a fixed price; its value is empty then.
    h += u"<table>\n<tr><th>現在の価格</th><td class=decBg01><span "
         u"property=\"auction:Price\">%1</span>"
         "</td></tr>\n"_s.arg(buyNowOnly ? QString() : YenText(price) + u"円"_s);
    if (buyNow > 0)
        h += u"<tr><th>即決価格</th><td><span property=\"auction:BidOrBuyPrice\">%1円</span></td>"
             "</tr>\n"_s.arg(YenText(buyNow));
    h += u"<tr><th>入札件数</th><td><span property=\"auction:Bids\">%1</span></td></tr>\n"_s.arg(
        Num(item, "bids"));
    h += u"<tr><th>個数</th><td><span property=\"auction:Quantity\" content=\"%1\">%1</span></td>"
         "</tr>\n"_s.arg(quantity);
    h += u"<tr><th>開始時の価格</th><td><span property=\"auction:StartPrice\">%1円</span></td>"
         "</tr>\n"_s.arg(YenText(Num(item, "startPrice", price)));
    h += u"<tr><th>開始日時</th><td><span property=\"auction:StartTime\">%1</span></td></tr>\n"_s
             .arg(PageDate(start, Str(item, "pageDates")));
    h += u"<tr><th>終了日時</th><td><span property=\"auction:EndTime\">%1</span></td></tr>\n"_s.arg(
        PageDate(end, Str(item, "pageDates")));
    h += u"<tr><th>オークションID</th><td><span property=\"auction:AuctionID\">%1</span></td>"
         "</tr>\n"_s.arg(HtmlEscape(key));
    // Who holds the high bid ("-" while nobody bid); the high bidder also reads it addressed
    // to them.
    const QString highBidder = Str(item, "highBidder");
    h += u"<tr><th>最高額入札者</th><td>%1</td></tr>\n"_s.arg(
        highBidder.isEmpty() ? u"-"_s : HtmlEscape(highBidder));
    h += u"<tr><th>自動延長</th><td>：</td><td>%1</td></tr>\n"_s.arg(
        item.value("autoExtension"_L1).toBool() ? u"あり"_s : u"なし"_s);
    h += u"</table>\n"_s;
    // Both names can be empty, for a visitor and an item without bids; the first test keeps them
    // from matching each other.
    if (!account.isEmpty() && account == highBidder)
        h += u"<p class=\"highBidder\">あなたが現在の最高額入札者です</p>\n"_s;
    h += u"<div id=\"seller\">出品者 <span property=\"auction:SellerID\">%1</span>\n"
         "評価 <span property=\"auction:SellerRating\">%2</span> "
         "<a href=\"%3\">評価を見る</a>\n"
         "地域 <span property=\"auction:Location\">%4</span></div>\n"_s.arg(
             HtmlEscape(seller), QString::number(Num(item, "sellerRating", 100)),
             HtmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooRatingHost),
                              u"/jp/show/rating?userID="_s + seller)),
             HtmlEscape(Str(item, "location", u"東京都"_s)));
    for (int i = 1; i <= 3; ++i)
        h += u"<img property=\"auction:ImagePath\" src=\"%1\" alt=\"画像%2\">\n"_s.arg(
            HtmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooItemPageHost),
                             u"/_test/img.png?n="_s + QString::number(i))),
            QString::number(i));
    // The sections the sub-page addresses jump to.
    h += u"<div id=\"enlargeimg\">画像</div>\n<div id=\"desc\">%1</div>\n"
         "<div id=\"aboutpayment\">支払い方法</div>\n"
         "<div id=\"aboutshippingandhandling\">配送方法</div>\n"
         "<a href=\"%2\">入札履歴</a> <a href=\"%3\">質問と回答</a>\n"_s.arg(
             HtmlEscape(Str(item, "description", u"商品説明"_s)),
             HtmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooItemPageHost),
                              u"/jp/show/bid_hist?aID="_s + key)),
             HtmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooItemPageHost),
                              u"/jp/show/qanda?aID="_s + key)));

    // An ended item shows the notice to everyone. An open one shows nothing here to a visitor who
    // is not logged in; otherwise a restriction text replaces the form, or the form appears.
    if (ended) {
        h += u"<p class=\"closed\">このオークションは終了しています</p>\n"_s;
    } else if (!account.isEmpty()) {
        const QString restriction = Outcome(item);
        if (restriction == u"starClub")
            h += u"<p>スタークラブのランク獲得者のみ入札できます。</p>\n"_s;
        else if (restriction == u"paidMember")
            h += u"<p>この商品の入札には、会員登録（有料）が必要です。</p>\n"_s;
        else if (restriction == u"notRegistered")
            h += u"<p>入札の前に利用登録を行ってください。</p>\n"_s;
        else {
            // The field names aID, Bid, Quantity and partial are what YahooBidPreview copies and
            // YahooPlaceBid reads, so they have to be renamed in all three places or not at all.
            h += u"<form name=\"bidForm\" method=\"post\" action=\"%1\">\n"
                 "<input type=\"hidden\" name=\"aID\" value=\"%2\">\n"_s.arg(
                     HtmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooItemPageHost),
                                      u"/jp/show/bidpreview"_s)),
                     HtmlEscape(key));
            // A fixed-price item sends its price as a hidden field, with no input to fill in. It
            // is written without commas there and with commas in the visible text.
            if (buyNowOnly) {
                h += u"<p>以下の金額でいますぐ落札できます</p><p>%1円</p>\n"
                     "<input type=\"hidden\" name=\"Bid\" value=\"%2\">\n"_s.arg(
                         YenText(buyNow), QString::number(buyNow));
            } else {
                // Shows the amount that YahooPlaceBid will check against. If another bid arrives
                // in between, the check uses the new minimum and this one is out of date.
                h += u"<p class=\"decEmMsg02\">%1円以上の金額で入札できます</p>\n"
                     "<input type=\"text\" name=\"Bid\" value=\"\" size=\"10\">円\n"_s.arg(
                         YenText(SimMinimumBid(item)));
            }
            // The choice between full and partial delivery makes sense for several units only.
            // With a single unit no Quantity field is sent, and YahooPlaceBid then assumes 1.
            if (quantity > 1)
                h += u"数量 <input type=\"text\" name=\"Quantity\" value=\"1\">\n"
                     "<input type=\"radio\" name=\"partial\" value=\"0\">すべて落札できる場合のみ\n"
                     "<input type=\"radio\" name=\"partial\" value=\"1\" checked>一部でもよい\n"_s;
            h += u"<input type=\"submit\" value=\"確認する\">\n</form>\n"_s;
        }
    }
    h += u"</div>\n</body></html>\n"_s;
    // The switches run last, on the complete page, so that they reach every marker written above.
    return Page(ApplyMarkupSwitches(h, item, kYahooMarkers), cs);
}

// Serves the bid history and the question list, which share their frame and the error for unknown
// items. The markup switches are not applied here.
SimResponse SimSites::YahooSubPage(const SimRequest& req, const QString& key, bool bidHistory) {
    if (!m_scenario.HasItem(key))
        return Page(PageHead(u"エラー"_s, PageCharset::EucJp) +
                        u"<p>このオークションは存在しません。</p></body></html>"_s,
                    PageCharset::EucJp, 404);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = YahooCharset(item);
    const QString title = Str(item, "title", u"商品 "_s + key);
    QString h = PageHead((bidHistory ? u"入札履歴 - "_s : u"質問と回答 - "_s) + title, cs);
    h += u"<h1>%1</h1>\n<p>オークションID <span id=\"aID\">%2</span></p>\n"_s.arg(
        HtmlEscape(bidHistory ? u"入札履歴"_s : u"質問と回答"_s), HtmlEscape(key));
    if (bidHistory) {
        h += u"<table id=\"bidhistory\">\n<tr><th>入札者</th><th>入札額</th><th>日時</th></tr>\n"_s;
        // Rows come from the recorded attempts, refused ones included, while the number below is
        // the item's own count. They can differ: one outbid attempt is a single row but raises the
        // count by 2.
        for (const QJsonValue& v : item.value("bidsReceived"_L1).toArray()) {
            const QJsonObject b = v.toObject();
            h += u"<tr><td>%1</td><td>%2円</td><td>%3</td></tr>\n"_s.arg(
                HtmlEscape(Str(b, "account")), YenText(Num(b, "price")),
                HtmlEscape(Str(b, "time")));
        }
        h += u"</table>\n<p>入札件数 <span id=\"bids\">%1</span></p>\n"_s.arg(Num(item, "bids"));
    } else {
        const QJsonArray questions = item.value("questions"_L1).toArray();
        h += u"<ul id=\"qanda\">\n"_s;
        for (const QJsonValue& v : questions)
            h += u"<li>%1</li>\n"_s.arg(HtmlEscape(v.toString()));
        h += u"</ul>\n"_s;
        if (questions.isEmpty()) h += u"<p>この商品に関する質問はありません。</p>\n"_s;
    }
    h += u"</body></html>\n"_s;
    return Page(h, cs);
}

// Answers with the bare number of seconds left, as plain text. Errors have the same content type,
// so a client recognises them by the text not being a number.
SimResponse SimSites::YahooRemainingTime(const SimRequest& req) {
    const QString key = req.Query(u"aID"_s);
    const QJsonObject item = m_scenario.Item(key);
    const auto text = [](const QString& s) {
        return SimResponse::Text(s.toLatin1(), "text/plain; charset=UTF-8");
    };
    if (!m_scenario.HasItem(key) || m_scenario.Root().value("nowBroken"_L1).toBool() ||
        item.value("nowBroken"_L1).toBool())
        return text(u"<html>error</html>"_s);
    if (IsEnded(item)) return text(u"0"_s);
    const QDateTime end = m_scenario.ItemEnd(item);
    // An open item without an end date reports one day, 86400 seconds, which agrees with the end
    // that the item page makes up for it.
    if (!end.isValid()) return text(u"86400"_s);
    // Ended items were answered above, so the number is not negative here; whole seconds are
    // counted, and the last fraction of a second can already give 0.
    return text(QString::number(m_scenario.SiteNow().secsTo(end)));
}

// One address for three steps: logout, the answer to a posted login and the login form. Logout
// comes first, so it works with any request method.
SimResponse SimSites::YahooLogin(const SimRequest& req) {
    const auto& t = m_hosts.Table();
    if (req.Query(u"logout"_s) == u"1") {
        EndSession(req, u"YAHOO"_s);
        return Page(
            PageHead(u"ログアウト - Yahoo! JAPAN"_s, PageCharset::Utf8) +
                u"<p>ログアウトしました。</p><a href=\"%1\">ログイン</a></body></html>"_s.arg(
                    HtmlEscape(
                        t.Url(QString::fromLatin1(qv::role::kYahooLoginHost), u"/config/login"_s))),
            PageCharset::Utf8);
    }
    if (req.method == u"POST") {
        const FieldList f = req.FormFields(PageCharset::Utf8);
        const QString id = FieldValue(f, u"login"_s);
        const QString mode = Str(m_scenario.Root(), "yahooLogin");
        // The site-wide mode can force a captcha page or a refusal. Both return before
        // StartSession, so even correct credentials give neither a session nor a cookie.
        if (mode == u"captcha")
            return Page(PageHead(u"文字認証 - Yahoo! JAPAN"_s, PageCharset::Utf8) +
                            u"<p>文字認証を行うことで、引き続きご利用いただけます。</p>"
                            "<form method=\"post\"><input type=\"text\" name=\"captcha\"></form>"
                            "</body></html>"_s,
                        PageCharset::Utf8);
        // Wrong credentials and the forced failure give the same page, so a client cannot tell
        // them apart.
        if (mode == u"fail" || !CheckPassword(u"YAHOO"_s, id, FieldValue(f, u"passwd"_s)))
            return Page(PageHead(u"ログイン - Yahoo! JAPAN"_s, PageCharset::Utf8) +
                            u"<p class=\"error\">IDまたはパスワードが正しくありません。</p>"
                            "<p>パスワードが正しくありません</p></body></html>"_s,
                        PageCharset::Utf8);
        SimResponse r;
        // The return address came through the form from the client. An unusable one gives an empty
        // result, and the login then ends on its own welcome page.
        const QByteArray done = SafeRedirectTarget(FieldValue(f, u".done"_s));
        if (done.isEmpty())
            r = Page(PageHead(u"ログイン完了 - Yahoo! JAPAN"_s, PageCharset::Utf8) +
                         u"<p>ようこそ、<strong>%1</strong>さん</p><p>ログインしました。</p>"
                         "</body></html>"_s.arg(HtmlEscape(id)),
                     PageCharset::Utf8);
        else
            r = SimResponse::Redirect(done);
        // Added after the branch, since both the page and the redirect have to carry the cookie.
        // It has to be set on the redirect itself, because the next request already goes to the
        // target page and needs it there.
        r.AddHeader("Set-Cookie", StartSession(req, u"YAHOO"_s, id));
        return r;
    }
    const QString done = req.Query(u".done"_s);
    return Page(PageHead(u"ログイン - Yahoo! JAPAN"_s, PageCharset::Utf8) +
                    u"<form name=\"login_form\" method=\"post\" action=\"%1\">\n"
                    "<input type=\"hidden\" name=\".done\" value=\"%2\">\n"
                    "<input type=\"text\" name=\"login\" id=\"username\" value=\"\">\n"
                    "<input type=\"password\" name=\"passwd\" id=\"passwd\" value=\"\">\n"
                    "<input type=\"checkbox\" name=\".persistent\" id=\"persistent\" value=\"y\">"
                    "ログインしたままにする\n"
                    "<input type=\"submit\" value=\"ログイン\">\n</form>\n</body></html>\n"_s.arg(
                        HtmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooLoginHost),
                                         u"/config/login"_s)),
                        HtmlEscape(done)),
                PageCharset::Utf8);
}

// Shows the bid for confirmation without judging or recording it: an amount that is too low still
// gets this page and is refused by YahooPlaceBid. The client's form fields are passed on as hidden
// ones.
SimResponse SimSites::YahooBidPreview(const SimRequest& req) {
    const FieldList f = req.FormFields(FormCharset(SimSite::Yahoo, req));
    const QString key = FieldValue(f, u"aID"_s);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = YahooCharset(item);
    const QString account = SessionAccount(req, u"YAHOO"_s);
    if (!m_scenario.HasItem(key))
        return Page(PageHead(u"エラー"_s, cs) +
                        u"<p>このオークションは存在しません。</p></body></html>"_s,
                    cs, 404);
    // An expired session and the scripted outcome both lead to a login hint with normal status, so
    // the client has to read the page to notice.
    if (account.isEmpty() || Outcome(item) == u"notLoggedIn")
        return Page(
            PageHead(u"ログインしてください"_s, cs) +
                u"<p>入札するには<a href=\"%1\">ログイン</a>してください。</p></body></html>"_s.arg(
                    HtmlEscape(m_hosts.Table().Url(QString::fromLatin1(qv::role::kYahooLoginHost),
                                                   u"/config/login"_s))),
            cs);
    QString h = PageHead(u"入札内容の確認 - Yahoo!オークション"_s, cs);
    h += YahooNav(
        account, QString(),
        m_hosts.Table().Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/show/mystatus"_s));
    if (Outcome(item) == u"wrongPassword") {
        h += u"<p class=\"error\">正しいパスワードを入力してください</p>\n"
             "<form method=\"post\" action=\"/config/login\"><input type=\"password\" "
             "name=\"passwd\"></form></body></html>\n"_s;
        return Page(h, cs);
    }
    const QString bid = FieldValue(f, u"Bid"_s);
    h += u"<h1>入札内容の確認</h1>\n<p>商品：%1</p>\n<p>入札金額：%2円</p>\n"_s.arg(
        HtmlEscape(Str(item, "title", key)), HtmlEscape(bid));
    // The scripted "noBidButton" outcome leaves out the whole form, so the page looks like a
    // confirmation but offers no way to go on.
    if (Outcome(item) != u"noBidButton") {
        h += u"<form name=\"placeBid\" method=\"post\" action=\"%1\">\n"_s.arg(
            HtmlEscape(m_hosts.Table().Url(QString::fromLatin1(qv::role::kYahooItemPageHost),
                                           u"/jp/config/placebid"_s)));
        // A field the client did not send is written with an empty value. For the quantity that is
        // harmless, because the next step turns an unreadable number into 1.
        for (const char* name : {"aID", "Bid", "Quantity", "partial"})
            h += u"<input type=\"hidden\" name=\"%1\" value=\"%2\">\n"_s.arg(
                QString::fromLatin1(name), HtmlEscape(FieldValue(f, QString::fromLatin1(name))));
        h += u"<input type=\"checkbox\" name=\"mnewsoptin\" value=\"1\" checked>"
             "お得な情報をメールで受け取る\n"
             "<input type=\"submit\" value=\"入札する\">\n</form>\n"_s;
    }
    h += u"</body></html>\n"_s;
    SimResponse r = Page(ApplyMarkupSwitches(h, item, kYahooMarkers), cs);
    // Only the finished confirmation page is held back; the earlier returns for missing item,
    // login and password do not get this delay.
    r.delayMs = int(Num(item, "confirmDelayMs"));
    return r;
}

// Judges the bid, builds the answer and records the result. The checks run in a fixed order and
// the first that applies decides, so a scripted server error hides an ended auction, and an ended
// auction hides a low price.
SimResponse SimSites::YahooPlaceBid(const SimRequest& req) {
    const FieldList f = req.FormFields(FormCharset(SimSite::Yahoo, req));
    const QString key = FieldValue(f, u"aID"_s);
    if (!m_scenario.HasItem(key))
        return Page(u"<html><body>このオークションは存在しません。</body></html>"_s,
                    PageCharset::EucJp, 404);
    const QJsonObject item = m_scenario.Item(key);
    const PageCharset cs = YahooCharset(item);
    const QString account = SessionAccount(req, u"YAHOO"_s);
    // Leaves before anything is recorded, so a bid sent without a session does not appear in the
    // history.
    if (account.isEmpty())
        return SimResponse::Redirect(
            m_hosts.Table()
                .Url(QString::fromLatin1(qv::role::kYahooLoginHost), u"/config/login"_s)
                .toLatin1());
    bool ok = false;
    // Commas are accepted, so "1,500" is read as 1500. Unreadable text gives 0 with ok unset; it
    // is refused as too low and recorded with price 0.
    const qint64 bid = FieldValue(f, u"Bid"_s).remove(QLatin1Char(',')).toLongLong(&ok);
    const int quantity = std::max(1, FieldValue(f, u"Quantity"_s).toInt());
    const QString outcome = Outcome(item);
    const qint64 price = Num(item, "price");
    const QString failed = u"<p class=\"error\">入札できませんでした。</p>\n"
                           "<p>有効な入札金額を入力してください。</p>\n"_s;
    QString h = PageHead(u"入札結果 - Yahoo!オークション"_s, cs);
    SimResponse r;
    r.delayMs = int(Num(item, "bidDelayMs"));
    QString result;
    if (outcome == u"serverError") {
        result = u"serverError"_s;
        r = Page(PageHead(u"エラー"_s, cs) +
                     u"<p>システムエラーが発生しました。</p></body></html>"_s,
                 cs, 500);
    } else if (outcome == u"timeout") {
        result = u"timeout"_s;
        r = Page(h + u"<p>処理中です"_s, cs);
        r.hang = true;
    } else if (IsEnded(item) || outcome == u"ended") {
        result = u"ended"_s;
        r = Page(h + u"<p class=\"error\">入札できませんでした。</p>\n"
                     "<p>このオークションは終了しています。</p></body></html>\n"_s,
                 cs);
    } else if (!ok || bid < SimMinimumBid(item) || outcome == u"priceTooLow") {
        result = u"priceTooLow"_s;
        r = Page(h + failed +
                     u"<p>現在の入札額よりも高い値を設定してください。</p>\n"
                     "<table><tr><th>現在の価格</th><td class=decBg01>%1円</td></tr></table>\n"
                     "</body></html>\n"_s.arg(YenText(price)),
                 cs);
    } else if (outcome == u"outbid") {
        result = u"outbid"_s;
        r = Page(
            h + failed +
                u"<p>自動入札であなたの入札価格を上回る入札が行われました。</p></body></html>\n"_s,
            cs);
    } else if (outcome == u"belowReserve" ||
               (Num(item, "reservePrice") > 0 && bid < Num(item, "reservePrice"))) {
        result = u"belowReserve"_s;
        r = Page(h + failed +
                     u"<p>出品者が設定した最低落札価格よりも低い金額です。</p></body></html>\n"_s,
                 cs);
    } else if (outcome == u"rejected") {
        result = u"rejected"_s;
        r = Page(h + failed + u"</body></html>\n"_s, cs);
    } else {
        result = u"success"_s;
        r = Page(h + u"<h1>入札を受け付けました。</h1>\n<p>あなたが現在の最高額入札者です。</p>\n"
                     "<p>入札金額：%1円</p></body></html>\n"_s.arg(YenText(bid)),
                 cs);
    }
    // Set after the branches because each of them assigns a whole new answer. The timeout case is
    // left out, as its answer hangs anyway.
    if (result != u"timeout") r.delayMs = std::max(r.delayMs, int(Num(item, "bidDelayMs")));
    // Comes after the answer is built, so the too-low page shows the price that the bid was
    // measured against and not a later one.
    RecordBid(key, account, bid, quantity, result);
    return r;
}

// The registration-status page: which bids the logged-in account may place, with a help
// link that opens a new window.
SimResponse SimSites::YahooEntryNavi(const SimRequest& req) {
    const QString account = SessionAccount(req, u"YAHOO"_s);
    // No single item is concerned, so the empty object selects the site's charset.
    const PageCharset cs = YahooCharset({});
    const auto& t = m_hosts.Table();
    const QString loginUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooLoginHost), u"/config/login"_s);
    const QString myUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/show/mystatus"_s);
    const QString helpUrl = t.Url(QString::fromLatin1(qv::role::kYahooHelpHost), u"/entry"_s);
    QString h = PageHead(u"利用登録の確認 - Yahoo!オークション"_s, cs);
    h += YahooNav(account, loginUrl, myUrl);
    h += u"<h1>利用登録の確認</h1>\n"_s;
    if (account.isEmpty())
        h += u"<p id=\"entry\">ログインすると利用登録の状況を確認できます。</p>\n"_s;
    else
        h += u"<p id=\"entry\">%1 さんは入札できます（利用登録済み）。</p>\n"_s.arg(
            HtmlEscape(account));
    h += u"<p><a id=\"help\" href=\"%1\" target=\"_blank\">利用登録について</a></p>\n"_s.arg(
        HtmlEscape(helpUrl));
    h += u"</body></html>\n"_s;
    return Page(h, cs);
}

// The account's start page and, with "select=watchlist", its watch list. The list is one for the
// whole site in the scenario, not one for each account; being logged in only decides whether it is
// shown.
SimResponse SimSites::YahooWatchList(const SimRequest& req) {
    const QString account = SessionAccount(req, u"YAHOO"_s);
    const PageCharset cs = YahooCharset({});
    const auto& t = m_hosts.Table();
    const QString loginUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooLoginHost), u"/config/login"_s);
    const QString myUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/show/mystatus"_s);
    if (account.isEmpty())
        return Page(PageHead(u"Yahoo!オークション"_s, cs) + YahooNav({}, loginUrl, myUrl) +
                        u"</body></html>\n"_s,
                    cs);
    QString h = PageHead(u"マイ・オークション - Yahoo!オークション"_s, cs);
    h += YahooNav(account, loginUrl, myUrl);
    if (req.Query(u"select"_s) != u"watchlist") {
        h += u"<h1>マイ・オークション</h1></body></html>\n"_s;
        return Page(h, cs);
    }
    QStringList keys;
    for (const QJsonValue& v :
         m_scenario.Root().value("watchLists"_L1).toObject().value("YAHOO"_L1).toArray())
        keys.append(v.toString());
    // Used for cutting the list and in the link text, so that the number of entries announced is
    // the number asked for.
    const int size = PageSize() > 0 ? PageSize() : 50;
    bool more = false;
    const int page = std::max(1, req.Query(u"apg"_s).toInt());
    // The comments around the table are markers for finding the list in the page; keep the pair
    // together and outside the rows.
    h += u"<h1>ウォッチリスト</h1>\n<!--\nLISTING\n-->\n<table>\n"_s;
    for (const QString& key : PageOf(keys, page, size, &more)) {
        const QJsonObject item = m_scenario.Item(key);
        h += u"<tr><td><a href=\"%1\">%2</a></td><td>%3円</td></tr>\n"_s.arg(
            HtmlEscape(YahooItemUrl(key, item)), HtmlEscape(Str(item, "title", key)),
            YenText(Num(item, "price")));
    }
    h += u"</table>\n<!--\n/LISTING\n-->\n"_s;
    // The link appears only when entries remain, so its absence is how a client knows that it is
    // on the last page.
    if (more) {
        QUrl next(t.Url(QString::fromLatin1(qv::role::kYahooWatchListHost),
                        u"/jp/show/mystatus?select=watchlist&watchclosed=0&apg="_s +
                            QString::number(page + 1)));
        h += u"<a href=\"%1\">次の%2件</a>\n"_s.arg(HtmlEscape(next.toString()),
                                                    QString::number(size));
    }
    h += u"</body></html>\n"_s;
    return Page(h, cs);
}

// Lists the saved searches as links into YahooSearch. The error status is checked before the login
// state, so it hits visitors and logged-in accounts alike.
SimResponse SimSites::YahooSavedSearchList(const SimRequest& req) {
    const QString account = SessionAccount(req, u"YAHOO"_s);
    const PageCharset cs = PageCharset::Utf8;
    // "savedSearchListStatus": the list answers with that HTTP status and an error page.
    const int status = int(Num(m_scenario.Root(), "savedSearchListStatus", 200));
    if (status != 200)
        return Page(PageHead(u"エラー"_s, cs) + u"<p>エラーが発生しました。</p></body></html>\n"_s,
                    cs, status);
    const auto& t = m_hosts.Table();
    const QString loginUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooLoginHost), u"/config/login"_s);
    const QString myUrl =
        t.Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/show/mystatus"_s);
    QString h = PageHead(u"保存した検索条件 - Yahoo!オークション"_s, cs);
    h += YahooNav(account, loginUrl, myUrl);
    if (!account.isEmpty()) {
        const QJsonArray searches = m_scenario.Root().value("savedSearches"_L1).toArray();
        for (qsizetype i = 0; i < searches.size(); ++i) {
            const QJsonObject s = searches.at(i).toObject();
            // The number in the link counts from 1 and is the position in the scenario's list, so
            // reordering that list changes where existing links lead.
            h += u"<h2><a href=\"%1\">%2</a></h2>\n"_s.arg(
                HtmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooSearchHost),
                                 u"/search?ss="_s + QString::number(i + 1) + u"&auccat=0"_s)),
                HtmlEscape(Str(s, "name", u"検索"_s + QString::number(i + 1))));
        }
    }
    h += u"</body></html>\n"_s;
    return Page(h, cs);
}

// Serves both a saved search, chosen by number, and a free word search. A saved one takes its
// items from the scenario in the order given; a word search asks ItemsMatching.
SimResponse SimSites::YahooSearch(const SimRequest& req) {
    const PageCharset cs = PageCharset::Utf8;
    const auto& t = m_hosts.Table();
    const QString account = SessionAccount(req, u"YAHOO"_s);
    const int index = req.Query(u"ss"_s).toInt();
    const QJsonArray searches = m_scenario.Root().value("savedSearches"_L1).toArray();
    QStringList keys;
    // The words are decoded with the charset that the address names in "ei", UTF-8 if it names
    // none. The page itself is UTF-8 in both cases.
    const PageCharset wordsCharset = CharsetFromName(req.Query(u"ei"_s), PageCharset::Utf8);
    QString name = req.Query(u"p"_s, wordsCharset);
    // A missing or unreadable number becomes 0, which is out of range and leads to the word
    // search.
    const bool saved = index >= 1 && index <= searches.size();
    if (saved) {
        const QJsonObject s = searches.at(index - 1).toObject();
        name = Str(s, "name");
        for (const QJsonValue& v : s.value("items"_L1).toArray())
            keys.append(v.toString());
    } else {
        keys = ItemsMatching(false, name);
    }
    const int size = int(std::clamp<qint64>(req.Query(u"n"_s).toInt(), 1, 100));
    const int first = std::max(1, req.Query(u"b"_s).toInt());
    // An empty "n" would be clamped to 1 above, so the default of 20 is chosen by looking at the
    // text itself.
    const int effectiveSize = req.Query(u"n"_s).isEmpty() ? 20 : size;
    // "b" is the position of the first entry, counted from 1. With b=21 and n=20 the slice starts
    // at index 20 and holds entries 21 to 40; more follow if the list is longer than 40.
    const QStringList shown = keys.mid(first - 1, effectiveSize);
    const bool more = first - 1 + effectiveSize < keys.size();
    QString h = PageHead(name + u" - Yahoo!オークション"_s, cs);
    h +=
        YahooNav(account, t.Url(QString::fromLatin1(qv::role::kYahooLoginHost), u"/config/login"_s),
                 t.Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/show/mystatus"_s));
    h += u"<h1>%1</h1>\n"_s.arg(HtmlEscape(name));
    if (!saved)
        h += u"<form action=\"/search\"><input type=\"text\" name=\"p\" value=\"%1\"></form>\n"
             "<p class=\"hits\">%2件</p>\n"_s.arg(HtmlEscape(name), QString::number(keys.size()));
    h += u"<!-- SET01 -->\n"_s;
    for (const QString& key : shown) {
        const QJsonObject item = m_scenario.Item(key);
        h += u"<div class=\"item\"><a href=\"%1\">%2</a> %3円</div>\n"_s.arg(
            HtmlEscape(YahooItemUrl(key, item)), HtmlEscape(Str(item, "title", key)),
            YenText(Num(item, "price")));
    }
    h += u"<div class=\"pager\"><span>前のページ</span>\n"_s;
    if (more) {
        QString next = QString::fromLatin1(req.path) + u'?';
        FieldList q = req.QueryFields();
        FieldList kept;
        // The next link repeats the client's own query with a new start position. The old "b" is
        // dropped first, or the address would hold two of them. Names and values are encoded again
        // because they were decoded when parsed.
        for (const auto& [n, v] : q)
            if (n != u"b") kept.append({n, v});
        kept.append({u"b"_s, QString::number(first + effectiveSize)});
        QStringList parts;
        for (const auto& [n, v] : kept)
            parts.append(
                QString::fromLatin1(QUrl::toPercentEncoding(n) + '=' + QUrl::toPercentEncoding(v)));
        h += u"<P class=next><a href=\"%1\">次のページ</a></P>\n"_s.arg(HtmlEscape(
            t.Url(QString::fromLatin1(qv::role::kYahooSearchHost), next + parts.join(u'&'))));
    }
    h += u"</div>\n</body></html>\n"_s;
    return Page(h, cs);
}

// A seller's items in pages: first those listed for the seller in the scenario, then the other
// items that name this seller.
SimResponse SimSites::YahooSeller(const SimRequest& req, const QString& sellerId) {
    const PageCharset cs = YahooCharset({});
    const auto& t = m_hosts.Table();
    const QString account = SessionAccount(req, u"YAHOO"_s);
    QStringList keys;
    for (const QJsonValue& v :
         m_scenario.Root().value("sellers"_L1).toObject().value(sellerId).toArray())
        keys.append(v.toString());
    const QJsonObject items = m_scenario.Root().value("items"_L1).toObject();
    // Keys with a colon have the Rakuten form and belong to the other site, so they are skipped.
    // The last test keeps an item that is also in the explicit list from appearing twice.
    for (auto it = items.begin(); it != items.end(); ++it)
        if (!it.key().contains(QLatin1Char(':')) &&
            Str(it.value().toObject(), "seller") == sellerId && !keys.contains(it.key()))
            keys.append(it.key());
    const int size = PageSize() > 0 ? PageSize() : 50;
    const int page = std::max(1, req.Query(u"apg"_s).toInt());
    bool more = false;
    QString h = PageHead(sellerId + u"さんの出品リスト - Yahoo!オークション"_s, cs);
    h +=
        YahooNav(account, t.Url(QString::fromLatin1(qv::role::kYahooLoginHost), u"/config/login"_s),
                 t.Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/show/mystatus"_s));
    h += u"<h1>%1さんの出品リスト</h1>\n"_s.arg(HtmlEscape(sellerId));
    for (const QString& key : PageOf(keys, page, size, &more)) {
        const QJsonObject item = m_scenario.Item(key);
        h += u"<div class=\"item\"><a href=\"%1\">%2</a></div>\n"_s.arg(
            HtmlEscape(YahooItemUrl(key, item)), HtmlEscape(Str(item, "title", key)));
    }
    if (more)
        h += u"<P class=next><a href=\"%1\">次のページ</a></P>\n"_s.arg(HtmlEscape(
            t.Url(QString::fromLatin1(qv::role::kYahooUserHost),
                  u"/jp/user/"_s + QString::fromLatin1(QUrl::toPercentEncoding(sellerId)) +
                      u"?alocale=0jp&apg="_s + QString::number(page + 1) + u"&mode=0"_s)));
    h += u"</body></html>\n"_s;
    return Page(h, cs);
}

// The item lookup in two formats, with V1 and V2 differing in element names and in how amounts are
// written. Both describe the same item, so a change to a shared value belongs above the branch.
SimResponse SimSites::YahooApi(const SimRequest& req) {
    const QString path = QString::fromLatin1(req.path);
    const bool v1 = path == u"/AuctionWebService/V1/AuctionItem";
    const bool v2 = path == u"/AuctionWebService/V2/auctionItem";
    const QString key = req.Query(u"auctionID"_s);
    const QString head = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"_s;
    // The error code is carried in the XML body, so a client has to look at the root element to
    // tell an error from a result.
    auto error = [&](const QString& code, const QString& message) {
        return Xml(head + u"<Error><Message>%1</Message><Code>%2</Code></Error>\n"_s.arg(
                              XmlEscape(message), XmlEscape(code)));
    };
    // The order decides which error is reported when several apply: path, application id, item,
    // and then the error scripted for the item. The id only has to be present; its value is not
    // compared with anything.
    if (!v1 && !v2) return error(u"404"_s, u"Not Found"_s);
    if (req.Query(u"appid"_s).isEmpty()) return error(u"100"_s, u"appid is missing"_s);
    if (!m_scenario.HasItem(key)) return error(u"104"_s, u"auctionID is invalid"_s);
    const QJsonObject item = m_scenario.Item(key);
    // Has to be written as text in the scenario, since Str treats a number as missing and the
    // normal answer would follow.
    if (!Str(item, "apiError").isEmpty()) return error(Str(item, "apiError"), u"error"_s);
    const auto& t = m_hosts.Table();
    const QDateTime now = m_scenario.SiteNow();
    const QDateTime start =
        item.contains("start"_L1) ? ParseIso(Str(item, "start")) : now.addDays(-3);
    const QDateTime end =
        m_scenario.ItemEnd(item).isValid() ? m_scenario.ItemEnd(item) : now.addDays(1);
    const qint64 price = Num(item, "price");
    const QString seller = Str(item, "seller", u"seller01"_s);
    const QString itemList =
        t.Url(QString::fromLatin1(qv::role::kYahooUserHost), u"/jp/user/"_s + seller);
    // "images": how many item images the answers list (1 to 3, default 1); image n is
    // (600 - 100 (n - 1)) x (450 - 50 (n - 1)) pixels.
    const int images = int(std::clamp<qint64>(Num(item, "images", 1), 0, 3));
    // The prefix and the number together form the element name, such as Image1, and image 2 is 500
    // x 400. With no images the container is still written, but empty. The address is filled in
    // last, so a percent sign in it cannot be taken for a placeholder.
    const auto imageList = [&](const QString& container, const QString& prefix) {
        QString list = u"<%1>"_s.arg(container);
        for (int n = 1; n <= images; ++n)
            list += u"<%1%2 width=\"%3\" height=\"%4\">%5</%1%2>"_s.arg(prefix)
                        .arg(n)
                        .arg(600 - 100 * (n - 1))
                        .arg(450 - 50 * (n - 1))
                        .arg(XmlEscape(t.Url(QString::fromLatin1(qv::role::kYahooItemPageHost),
                                             u"/_test/img.png?n="_s + QString::number(n))));
        return list + u"</%1>\n"_s.arg(container);
    };
    const QString reserved = item.value("reserved"_L1).toBool() ? u"true"_s : u"false"_s;
    QString x = head;
    // V1 writes the amounts with the yen sign attached, as in "1000円", and adds the bid increment
    // and the time left. These amounts have no thousands separators, unlike those on the HTML
    // pages.
    if (v1) {
        x += u"<ResultSet xmlns=\"urn:yahoo:jp:auc:AuctionItem\" totalResultsAvailable=\"1\">\n"
             "<Result>\n"_s;
        x += u"<url>%1</url>\n<auctionID>%2</auctionID>\n<categoryID>%3</categoryID>\n"
             "<categoryPath>%4</categoryPath>\n<title>%5</title>\n"_s.arg(
                 XmlEscape(YahooItemUrl(key, item)), XmlEscape(key),
                 XmlEscape(Str(item, "category", u"2084000000"_s)),
                 XmlEscape(Str(item, "categoryPath", u"オークション > その他"_s)),
                 XmlEscape(Str(item, "title", key)));
        x += u"<seller><id>%1</id><location>%2</location><itemlist>%3</itemlist>"
             "<rating>%4</rating></seller>\n"_s.arg(
                 XmlEscape(seller), XmlEscape(Str(item, "location", u"東京都"_s)),
                 XmlEscape(itemList), QString::number(Num(item, "sellerRating", 100)));
        x += imageList(u"img"_s, u"image"_s);
        x += u"<initprice>%1円</initprice>\n<price>%2円</price>\n<bidinc>%3円</bidinc>\n"
             "<quantity>%4</quantity>\n<bids>%5</bids>\n"_s.arg(
                 QString::number(Num(item, "startPrice", price)), QString::number(price),
                 QString::number(SimBidIncrement(price)), QString::number(Num(item, "quantity", 1)),
                 QString::number(Num(item, "bids")));
        // The time left is cut off at 0, so an auction that is over does not report a negative
        // number.
        x += u"<starttime>%1</starttime>\n<endtime>%2</endtime>\n<timeleft>%3</timeleft>\n"_s.arg(
            IsoDate(start), IsoDate(end),
            QString::number(std::max<qint64>(0, now.secsTo(end))) + u"秒"_s);
        // The element is left out when the item has no buy-now price, so clients have to treat it
        // as optional.
        if (Num(item, "buyNowPrice") > 0)
            x += u"<bidorbuy>%1円</bidorbuy>\n"_s.arg(Num(item, "buyNowPrice"));
        x += u"<reserved>%1</reserved>\n</Result>\n</ResultSet>\n"_s.arg(reserved);
        return Xml(x);
    }
    // A missing or non-boolean field counts as false, so the answer has these elements for every
    // item.
    auto flag = [&](const char* k) {
        return item.value(QLatin1String(k)).toBool() ? u"true"_s : u"false"_s;
    };
    x += u"<ResultSet xmlns=\"urn:yahoo:jp:auc:auctionItem\" totalResultsAvailable=\"1\">\n"
         "<Result>\n"_s;
    x += u"<AuctionID>%1</AuctionID>\n<CategoryID>%2</CategoryID>\n"
         "<CategoryPath>%3</CategoryPath>\n<Title>%4</Title>\n"_s.arg(
             XmlEscape(key), XmlEscape(Str(item, "category", u"2084000000"_s)),
             XmlEscape(Str(item, "categoryPath", u"オークション > その他"_s)),
             XmlEscape(Str(item, "title", key)));
    x += u"<Seller><Id>%1</Id><ItemListURL>%2</ItemListURL><Rating><Point>%3</Point>"
         "<IsSuspended>false</IsSuspended><IsDeleted>false</IsDeleted></Rating></Seller>\n"_s.arg(
             XmlEscape(seller), XmlEscape(itemList),
             QString::number(Num(item, "sellerRating", 100)));
    x += u"<AuctionItemUrl>%1</AuctionItemUrl>\n"_s.arg(XmlEscape(YahooItemUrl(key, item)));
    x += imageList(u"Img"_s, u"Image"_s);
    // V2 gives bare numbers, without the yen sign, and has neither the increment nor the time
    // left; a client has to work those out from price and end time.
    x += u"<Initprice>%1</Initprice>\n<Price>%2</Price>\n<Quantity>%3</Quantity>\n"
         "<Bids>%4</Bids>\n<StartTime>%5</StartTime>\n<EndTime>%6</EndTime>\n"_s.arg(
             QString::number(Num(item, "startPrice", price)), QString::number(price),
             QString::number(Num(item, "quantity", 1)), QString::number(Num(item, "bids")),
             IsoDate(start), IsoDate(end));
    if (Num(item, "buyNowPrice") > 0)
        x += u"<Bidorbuy>%1</Bidorbuy>\n"_s.arg(Num(item, "buyNowPrice"));
    x += u"<Reserved>%1</Reserved>\n<IsBidderRestrictions>%2</IsBidderRestrictions>\n"
         "<IsEarlyClosing>%3</IsEarlyClosing>\n"
         "<IsAutomaticExtension>%4</IsAutomaticExtension>\n<Location>%5</Location>\n"
         "</Result>\n</ResultSet>\n"_s.arg(reserved, flag("bidderRestricted"), flag("earlyClosing"),
                                           flag("autoExtension"),
                                           XmlEscape(Str(item, "location", u"東京都"_s)));
    return Xml(x);
}

} // namespace qv::sim
