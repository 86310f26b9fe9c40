/*
 * Builds the requests to the Yahoo! item service and the Rakuten item-code search, downloads the
 * answers and turns their XML into item records. Both kinds of download run between BeginApiCall
 * and EndApiCall of the same limiter. The Rakuten search works in two stages: a retry loop that
 * settles a status and an answer, then the reading of paging and items from that answer. The last
 * Yahoo! error, the Rakuten status and paging, and the turn of the application ids stay in the
 * client between calls. RakutenAffiliateLink needs no client and only rewrites addresses.
 */
#include "sites/WebApi.h"

#include "sites/ApiCallLimiter.h"
#include "sites/AuctionUrl.h"
#include "util/AtomicWrite.h"
#include "util/Clock.h"
#include "util/Codec.h"
#include "util/Percent.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Text.h"
#include "util/TimeZone.h"
#include "web/Markers.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QRegularExpression>
#include <QUrl>

namespace qv {

namespace {

QString R(const char* role) {
    return QString::fromLatin1(role);
}

// Escapes "&", "=" and the like, so that a value cannot start another query parameter: "a&b"
// becomes "a%26b". The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
QString Arg(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A missing element and an empty one both give an empty text; callers that must tell them apart
// use ReadElementText's result or look for the element itself.
QString Text(const QDomNode& scope, const QString& tag) {
    QString v;
    ReadElementText(scope, tag, v);
    return v;
}

// A price as the services write it ("1,000円", "1000"): 0 when it is not a number.
Currency Price(const QDomNode& scope, const QString& tag) {
    // The result 0 has three sources: no such element, text that is no number, or a real price of
    // zero. Callers cannot tell which it was.
    QString v;
    if (!ReadElementText(scope, tag, v)) return 0;
    v.remove(u'円');
    v.remove(u',');
    return CurrencyFromText(v).value_or(0);
}

// The fallback is what v holds before the read, so it stands wherever ReadElementInt writes
// nothing.
qint64 Number(const QDomNode& scope, const QString& tag, qint64 fallback = 0) {
    qint64 v = fallback;
    ReadElementInt(scope, tag, v);
    return v;
}

// "true" / "false" in any case; anything else false.
bool TrueFalse(const QDomNode& scope, const QString& tag) {
    bool v = false;
    ReadElementFlag(scope, tag, v);
    return v;
}

// A numeric flag: non-zero is true.
bool NonZero(const QDomNode& scope, const QString& tag) {
    QString v;
    if (!ReadElementText(scope, tag, v) || !IsNumericText(v)) return false;
    return v.remove(u',').toDouble() != 0.0;
}

// Fills up to three slots from the numbered elements inside the container: with the prefix
// "Image", "Image1" goes to Images[0] and "Image3" to Images[2]. A missing number leaves its own
// slot untouched and later images do not move up. Without the container nothing changes.
void ReadImages(const QDomNode& scope, const QString& container, const QString& prefix,
                FetchedItem& item) {
    const QDomElement img = FirstElementByTag(scope, container);
    if (img.isNull()) return;
    for (int n = 1; n <= 3; ++n) {
        const QDomElement image = FirstElementByTag(img, prefix + QString::number(n));
        if (image.isNull()) continue;
        ItemImage& out = item.Images[size_t(n - 1)];
        out.Url = image.text().trimmed();
        ReadAttribute16(image, QStringLiteral("width"), out.Width);
        ReadAttribute16(image, QStringLiteral("height"), out.Height);
    }
}

} // namespace

// ZeroDate() stands for an empty text as well as an unreadable one, so callers must test for it
// before they calculate with the result, as FetchYahooItem does for the time left.
QDateTime ParseApiDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return ZeroDate();
    // A time without an offset is the site's: Japan time. Its fields are read as UTC, where
    // no time is missing or repeated, and then taken as Japan's.
    static const QRegularExpression kNoOffset(
        QStringLiteral(R"(^\d{4}[-/]\d{2}[-/]\d{2}[ T]\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?$)"));
    if (kNoOffset.match(t).hasMatch()) {
        // The pattern guarantees that positions 4 and 7 hold the date separators and position 10
        // the space or "T", so they can be overwritten by index: "2012/10/21 09:30" becomes
        // "2012-10-21T09:30".
        QString iso = t;
        iso[4] = u'-';
        iso[7] = u'-';
        iso[10] = u'T';
        const QDateTime fields = QDateTime::fromString(iso + u'Z', Qt::ISODate);
        // The pattern checks only for digits, not for their range; a month 13 or an hour 25 passes
        // it and is caught here.
        if (!fields.isValid()) return ZeroDate();
        return FromJapanTime(fields.date(), fields.time());
    }
    // An offset in the text ("+09:00", "Z") is honoured.
    const QDateTime d = QDateTime::fromString(t, Qt::ISODate);
    if (!d.isValid()) return ZeroDate();
    // Reached by forms the pattern does not cover but Qt reads, such as a date alone
    // ("2012-10-21"). Without an offset Qt calls it local time; taking its fields as Japan's keeps
    // the result independent of the computer's own zone.
    if (d.timeSpec() == Qt::LocalTime) return FromJapanTime(d.date(), d.time());
    return d.toLocalTime();
}

WebApiCredentials WebApiCredentials::FromHosts(const SiteHosts& hosts) {
    WebApiCredentials c;
    c.YahooAppId = hosts.Value(R(role::kYahooApplicationId));
    // The ids are one comma-separated value. Blank parts are dropped, so "a, ,b" gives two ids and
    // NextRakutenAppId does not spend a turn on an empty one.
    for (const QString& id : hosts.Value(R(role::kRakutenApplicationIds)).split(u',')) {
        if (!id.trimmed().isEmpty()) c.RakutenAppIds << id.trimmed();
    }
    return c;
}

WebApiClient::WebApiClient(PageFetcher& fetcher, const SiteHosts& hosts, ApiCallLimiter& limiter,
                           const Clock& clock, WebApiCredentials credentials, WebApiHooks hooks)
    : m_fetcher(fetcher), m_hosts(hosts), m_limiter(limiter), m_clock(clock),
      m_credentials(std::move(credentials)), m_hooks(std::move(hooks)) {}

// The hooks are optional: with none set, Log and Busy do nothing, and the rest of the client may
// call them without a test.
void WebApiClient::Log(const QString& line) const {
    if (m_hooks.debugLog) m_hooks.debugLog(line);
}

void WebApiClient::Busy(bool on) const {
    if (m_hooks.busyLamp) m_hooks.busyLamp(on);
}

// Hands out the ids in turn: with three of them the positions run 0, 1, 2, 0. The test for an
// empty list must stay ahead of the two remainders, which would divide by zero.
QString WebApiClient::NextRakutenAppId() {
    const qsizetype count = m_credentials.RakutenAppIds.size();
    if (count == 0) return QString();
    const QString id = m_credentials.RakutenAppIds.at(m_nextRakutenId % count);
    m_nextRakutenId = int((m_nextRakutenId + 1) % count);
    return id;
}

QString WebApiClient::YahooItemRequestUrl(int version, const QString& auctionId) const {
    const QString path = version == 1 ? QStringLiteral("/AuctionWebService/V1/AuctionItem")
                                      : QStringLiteral("/AuctionWebService/V2/auctionItem");
    return m_hosts.Url(R(role::kYahooApiHost), path + QStringLiteral("?appid=") +
                                                   Arg(m_credentials.YahooAppId) +
                                                   QStringLiteral("&auctionID=") + Arg(auctionId));
}

QString WebApiClient::RakutenSearchRequestUrl(const QString& itemCode, int options,
                                              const QString& applicationId) const {
    QString q = QStringLiteral("/services/api/AuctionItemCode/Search/20121010?format=xml&") +
                QStringLiteral("applicationId=") + Arg(applicationId);
    const QString affiliateId = m_hosts.Value(R(role::kMakerRakutenAffiliateId));
    // Without a configured identifier the parameter is left out altogether and not sent empty.
    if (!affiliateId.isEmpty()) q += QStringLiteral("&affiliateId=") + Arg(affiliateId);
    q += QStringLiteral("&itemCode=") + PercentEncodeUtf8(itemCode);
    // The options are bit flags; this is the only one that changes the request.
    if (options & kRakutenSearchCarrier) q += QStringLiteral("&carrier=1");
    return m_hosts.Url(R(role::kRakutenApiHost), q);
}

// Reads one item through version 1 or 2 of the service. Failure shows in the returned record: an
// answer that is not readable XML gives an untouched FetchedItem, while a readable answer without
// an item carries the service's "Code" in ResultCode.
FetchedItem WebApiClient::FetchYahooItem(int version, const QString& auctionId) {
    const bool v1 = version == 1;
    // A version other than 1 counts as 2, here and in the choices below.
    const QString url = YahooItemRequestUrl(v1 ? 1 : 2, auctionId);

    // There is no return between this call and EndApiCall, nor between the two Busy calls. Keep it
    // so, or the limiter's call stays open and the lamp stays lit.
    m_limiter.BeginApiCall(QString(kYahoo));
    Log(QStringLiteral("//----\tYahooAPI AuctionItem"));
    Busy(true);
    const QByteArray bytes =
        v1 ? m_fetcher.Download(url, QString(), false, 30, kServiceByteLimit)
           : m_fetcher.DownloadDirect(url, QString(), 20000, kServiceByteLimit);
    // Only logged: whatever bytes came back still go through ReadXml, and its ok flag decides
    // whether they are used.
    if (m_fetcher.LastOverLimit()) Log(QStringLiteral("x YahooAPI answer too large"));
    const QString text = QString::fromUtf8(bytes);
    // Only version 2 answers are kept, under one fixed name. An empty answer is not written, so
    // the file keeps the last one that had text.
    if (!v1 && !m_hooks.answerLogFolder.isEmpty() && !text.isEmpty())
        WriteFileAtomically(m_hooks.answerLogFolder + QStringLiteral("/ヤフオク_商品詳細_API_V2.TXT"),
                            ToShiftJis(text));
    const XmlReadResult xml = ReadXml(text);
    Busy(false);
    m_limiter.EndApiCall(QString(kYahoo));

    FetchedItem item;
    if (!xml.ok) return item;
    const QDomDocument& doc = xml.document;

    const QDomElement error = FirstElementByTag(doc, QStringLiteral("Error"));
    if (!error.isNull()) {
        const QString message = Text(error, QStringLiteral("Message"));
        // The "Message" child is preferred; without it the whole text of the error element serves.
        // Reading goes on afterwards, and the missing item then leads to the ResultCode returns
        // below. The text is stored only on an error, so a later good answer does not clear it.
        m_lastYahooError = message.isEmpty() ? error.text().trimmed() : message;
        Log(QStringLiteral("x YahooAPI Error ") + m_lastYahooError);
    }

    if (v1) {
        // In version 1 the "url" element marks an answer that has an item; version 2 uses "Result"
        // for the same purpose.
        if (FirstElementByTag(doc, QStringLiteral("url")).isNull()) {
            item.ResultCode = Text(doc, QStringLiteral("Code"));
            return item;
        }
        item.Url = Text(doc, QStringLiteral("url"));
        item.AuctionId = Text(doc, QStringLiteral("auctionID"));
        item.CategoryId = Text(doc, QStringLiteral("categoryID"));
        item.CategoryPath = Text(doc, QStringLiteral("categoryPath"));
        item.Title = Text(doc, QStringLiteral("title"));
        // Looked up inside the seller element, because short names such as "id" and "url" are
        // searched by tag and could match elsewhere in the document.
        const QDomElement seller = FirstElementByTag(doc, QStringLiteral("seller"));
        if (!seller.isNull()) {
            item.SellerId = Text(seller, QStringLiteral("id"));
            item.SellerLocation = Text(seller, QStringLiteral("location"));
            item.SellerItemListUrl = Text(seller, QStringLiteral("itemlist"));
            item.SellerRating = Text(seller, QStringLiteral("rating"));
        }
        ReadImages(doc, QStringLiteral("img"), QStringLiteral("image"), item);
        item.StartPrice = Price(doc, QStringLiteral("initprice"));
        item.CurrentPrice = Price(doc, QStringLiteral("price"));
        item.BidUnit = qint32(CurrencyToYenRounded(Price(doc, QStringLiteral("bidinc"))));
        item.Quantity = qint32(Number(doc, QStringLiteral("quantity")));
        item.Bids = qint32(Number(doc, QStringLiteral("bids")));
        item.StartTime = ParseApiDate(Text(doc, QStringLiteral("starttime")));
        item.EndTime = ParseApiDate(Text(doc, QStringLiteral("endtime")));
        item.TimeLeft = Text(doc, QStringLiteral("timeleft"));
        item.BuyItNowPrice = Price(doc, QStringLiteral("bidorbuy"));
        ReadElementFlagOrText(doc, QStringLiteral("reserved"), item.Reserved);
        // Works on the pair of dates together with the present time, so both must have been parsed
        // before. Only version 1 dates go through it.
        CorrectDatesAcrossNewYear(item.StartTime, item.EndTime, m_clock.Now());
        return item;
    }

    const QDomElement result = FirstElementByTag(doc, QStringLiteral("Result"));
    if (result.isNull()) {
        item.ResultCode = Text(doc, QStringLiteral("Code"));
        return item;
    }
    item.AuctionId = Text(result, QStringLiteral("AuctionID"));
    item.CategoryId = Text(result, QStringLiteral("CategoryID"));
    item.CategoryPath = Text(result, QStringLiteral("CategoryPath"));
    item.Title = Text(result, QStringLiteral("Title"));
    item.Url = Text(result, QStringLiteral("AuctionItemUrl"));
    item.SellerLocation = Text(result, QStringLiteral("Location"));
    const QDomElement seller = FirstElementByTag(result, QStringLiteral("Seller"));
    if (!seller.isNull()) {
        item.SellerId = Text(seller, QStringLiteral("Id")).trimmed();
        item.SellerItemListUrl = Text(seller, QStringLiteral("ItemListURL"));
        const QDomElement rating = FirstElementByTag(seller, QStringLiteral("Rating"));
        if (!rating.isNull()) {
            item.SellerPoint = qint32(Number(rating, QStringLiteral("Point")));
            item.SellerSuspended = TrueFalse(rating, QStringLiteral("IsSuspended"));
            item.SellerDeleted = TrueFalse(rating, QStringLiteral("IsDeleted"));
        }
    }
    // In version 2 this field holds the address of the rating page, made from the seller's id, so
    // SellerId must be read first. Version 1 takes the text of its "rating" element instead.
    item.SellerRating = m_hosts.Url(R(role::kYahooRatingHost),
                                    QStringLiteral("/jp/show/rating?userID=") + Arg(item.SellerId));
    ReadImages(result, QStringLiteral("Img"), QStringLiteral("Image"), item);
    item.StartPrice = Price(result, QStringLiteral("Initprice"));
    item.CurrentPrice = Price(result, QStringLiteral("Price"));
    // Worked out from the price just read, so the order of these two lines matters. Version 1
    // reads the step from "bidinc" instead.
    item.BidUnit = qint32(CurrencyToYenRounded(BidIncrement(item.CurrentPrice)));
    item.Quantity = qint32(Number(result, QStringLiteral("Quantity")));
    item.Bids = qint32(Number(result, QStringLiteral("Bids")));
    item.StartTime = ParseApiDate(Text(result, QStringLiteral("StartTime")));
    item.EndTime = ParseApiDate(Text(result, QStringLiteral("EndTime")));
    // Without an end date the text stays empty; counting the seconds to ZeroDate() would give a
    // meaningless number. An end 90 seconds ahead gives "90 秒", one already past a negative count.
    if (item.EndTime != ZeroDate())
        item.TimeLeft = QString::number(m_clock.Now().secsTo(item.EndTime)) + QStringLiteral(" 秒");
    item.BuyItNowPrice = Price(result, QStringLiteral("Bidorbuy"));
    ReadElementFlagOrText(result, QStringLiteral("Reserved"), item.Reserved);
    item.BidderRestricted = TrueFalse(result, QStringLiteral("IsBidderRestrictions"));
    item.EarlyClosing = TrueFalse(result, QStringLiteral("IsEarlyClosing"));
    item.AutoExtension = TrueFalse(result, QStringLiteral("IsAutomaticExtension"));
    return item;
}

QList<RakutenApiItem> WebApiClient::RakutenItemCodeSearch(const QString& itemCode, int options) {
    Log(QStringLiteral("//----\tRakutenAPI AuctionItemCodeSearch"));
    Busy(true);
    // Both are reset so that they describe this search alone. The returned list is empty for a
    // missing item and for a failed search alike, so the status is what tells them apart.
    m_rakutenStatus = RakutenStatus();
    m_rakutenPaging = RakutenPaging();

    XmlReadResult answer;
    const qint64 started = m_clock.TickMs();
    for (int attempt = 1; attempt <= kRakutenAttempts; ++attempt) {
        // The first attempt is made regardless of time. The budget is checked only between
        // attempts, so one that starts just inside it may still finish after it.
        if (attempt > 1 && m_clock.TickMs() - started > kRakutenRetryBudgetMs) break;
        m_limiter.BeginApiCall(QString(kRakuten));
        // The application id is drawn anew for each attempt, so with several ids a retry goes out
        // under the next one.
        const QByteArray bytes = m_fetcher.DownloadDirect(
            RakutenSearchRequestUrl(itemCode, options, NextRakutenAppId()), QString(), 20000,
            kServiceByteLimit);
        // Closed before the answer is looked at, so that none of the breaks below can leave the
        // limiter's call open.
        m_limiter.EndApiCall(QString(kRakuten));
        if (m_fetcher.LastOverLimit()) {
            // An answer past any real one's size is a broken or hostile server: not retried.
            m_rakutenStatus = RakutenStatus{QStringLiteral("AnswerTooLarge"), QString()};
            Log(QStringLiteral("API Status = AnswerTooLarge:"));
            break;
        }
        if (bytes.isEmpty()) {
            // Nothing came back (no connection, time-out, refusal): asking again for minutes
            // would only hold the program.
            m_rakutenStatus = RakutenStatus{QStringLiteral("NoResponse"), QString()};
            Log(QStringLiteral("API Status = NoResponse:"));
            break;
        }
        answer = ReadXml(QString::fromUtf8(bytes));
        if (answer.ok) {
            // The status comes in one of two forms: "Status" with "StatusMsg", or "error" with
            // "error_description". An answer that has neither counts as "Success".
            RakutenStatus s{Text(answer.document, QStringLiteral("Status")),
                            Text(answer.document, QStringLiteral("StatusMsg"))};
            if (s.Status.isEmpty()) {
                s.Status = Text(answer.document, QStringLiteral("error"));
                s.Message = Text(answer.document, QStringLiteral("error_description"));
            }
            if (s.Status.isEmpty()) s.Status = QStringLiteral("Success");
            m_rakutenStatus = s;
            Log(QStringLiteral("API Status = ") + s.Status + u':' + s.Message);
            // Only "ServerError" and unreadable XML are asked again. Other statuses, "NotFound"
            // among them, are final answers, and repeating the request would only use up calls.
            if (s.Status != QLatin1String("ServerError")) break;
        } else {
            m_rakutenStatus = RakutenStatus{QStringLiteral("InvalidAnswer"), answer.error};
        }
        Log(QStringLiteral("Retry Count(") + QString::number(attempt) + u')');
    }
    Busy(false);

    QList<RakutenApiItem> items;
    if (!answer.ok) return items;
    const QDomDocument& doc = answer.document;
    // A missing or non-numeric element leaves the value set by the reset above; "1,234" is stored
    // as 1234.
    const auto paging = [&doc](const char* tag, qint32& target) {
        QString v;
        if (ReadElementText(doc, QString::fromLatin1(tag), v) && IsNumericText(v))
            target = qint32(v.remove(u',').toLongLong());
    };
    paging("count", m_rakutenPaging.Count);
    // Goes to the same field as "count". It is read second, so it wins when an answer has both.
    paging("recordCount", m_rakutenPaging.Count);
    paging("page", m_rakutenPaging.Page);
    paging("first", m_rakutenPaging.First);
    paging("last", m_rakutenPaging.Last);
    paging("hits", m_rakutenPaging.Hits);
    paging("carrier", m_rakutenPaging.Carrier);
    paging("pageCount", m_rakutenPaging.PageCount);
    // Needed even though the answer is readable: after a "ServerError" followed by an attempt with
    // no response, the variable still holds the document of the earlier attempt, and only the
    // status keeps items from being read out of it.
    if (m_rakutenStatus.Status != QLatin1String("Success")) return items;

    // Finds "Item" elements at any depth, in document order; ReadRakutenItem and
    // RefreshRakutenTask rely on that order when they take the first.
    const QDomNodeList nodes = doc.elementsByTagName(QStringLiteral("Item"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement e = nodes.at(i).toElement();
        RakutenApiItem it;
        // Names and descriptions can still hold HTML entities after the XML has been read, so they
        // are decoded once more. Codes and addresses are taken as they stand.
        it.ItemName = DecodeHtmlEntities(Text(e, QStringLiteral("itemName")));
        it.CatchCopy = DecodeHtmlEntities(Text(e, QStringLiteral("catchcopy")));
        it.ItemCode = Text(e, QStringLiteral("itemCode"));
        it.ItemPrice = Price(e, QStringLiteral("itemPrice"));
        it.MinPrice = Price(e, QStringLiteral("minPrice"));
        it.BlowPrice = Price(e, QStringLiteral("blowPrice"));
        it.ItemCaption = DecodeHtmlEntities(Text(e, QStringLiteral("itemCaption")));
        it.ItemUrl = Text(e, QStringLiteral("itemUrl"));
        it.AffiliateUrl = Text(e, QStringLiteral("affiliateUrl"));
        it.ImageFlag = NonZero(e, QStringLiteral("imageFlag"));
        it.SmallImageUrl = Text(e, QStringLiteral("smallImageUrl"));
        it.MediumImageUrl = Text(e, QStringLiteral("mediumImageUrl"));
        it.BlowFlag = NonZero(e, QStringLiteral("blowFlag"));
        it.ResultFlag = NonZero(e, QStringLiteral("resultFlag"));
        it.BidCount = qint32(Number(e, QStringLiteral("bidCount")));
        it.TaxFlag = qint16(Number(e, QStringLiteral("taxFlag")));
        it.PostageFlag = NonZero(e, QStringLiteral("postageFlag"));
        it.DeliveryType = qint16(Number(e, QStringLiteral("deliveryType")));
        it.CreditCardFlag = NonZero(e, QStringLiteral("creditCardFlag"));
        QString rate;
        // Tested before the conversion, since toFloat would turn unreadable text into 0; this way
        // the field keeps its initial value.
        if (ReadElementText(e, QStringLiteral("affiliateRate"), rate) && IsNumericText(rate))
            it.AffiliateRate = rate.toFloat();
        it.StartTime = ParseApiDate(Text(e, QStringLiteral("startTime")));
        it.EndTime = ParseApiDate(Text(e, QStringLiteral("endTime")));
        it.SearchWordCost = Price(e, QStringLiteral("searchwordcost"));
        it.ShopName = DecodeHtmlEntities(Text(e, QStringLiteral("shopName")));
        it.ShopStatusFlag = qint16(Number(e, QStringLiteral("shopStatusFlag")));
        it.GenreId = qint32(Number(e, QStringLiteral("genreId")));
        items << it;
    }
    return items;
}

// Gives the address to open for a Rakuten page, as an affiliate redirect when an identifier is
// configured. An empty result means that the address does not contain the Rakuten domain or that
// no domain is configured.
QString RakutenAffiliateLink(const QString& address, const SiteHosts& hosts) {
    const QString domain = hosts.Value(R(role::kRakutenDomain));
    if (domain.isEmpty() || !address.contains(domain, Qt::CaseInsensitive)) return QString();
    // An address that is already an affiliate link is unwrapped first, so that one redirect is not
    // packed into another.
    QString target = UnwrapRakutenAffiliateLink(address, hosts);
    // Rakuten books addresses: ".../rb/<anything>/item..." becomes ".../rb...".
    const QString books = hosts.Value(R(role::kRakutenBooksPathMarker));
    if (!books.isEmpty()) {
        // Only as a whole path segment ("/rb/"), never inside another word.
        const qsizetype slash = target.indexOf(u'/' + books);
        // The search included the leading "/", so one is added to make the position that of the
        // marker's first character.
        const qsizetype at = slash < 0 ? -1 : slash + 1;
        if (at >= 0) {
            const qsizetype item = target.indexOf(QLatin1String("/item"), at + books.size());
            if (item >= 0) {
                QString marker = books;
                if (marker.endsWith(u'/')) marker.chop(1);
                // With the marker "rb/", "/rb/123/item/5" is put together from "/", "rb" and "/5"
                // to "/rb/5"; the 5 skipped characters are "/item". The marker's own closing slash
                // was chopped because the remainder brings one along.
                target = target.left(at) + marker + target.mid(item + 5);
            }
        }
    }
    const QString id = hosts.Value(R(role::kMakerRakutenAffiliateId));
    // Without an identifier the redirect would be a broken link: open the target itself.
    if (id.isEmpty()) return target;
    // The target is encoded as a whole because it is the value of "pc"; its own "?" and "&" would
    // otherwise be read as parts of the redirect address.
    return hosts.Url(R(role::kRakutenAffiliateRedirectHost),
                     QStringLiteral("/hgc/") + id + QStringLiteral("/?pc=") +
                         PercentEncodeUtf8(target));
}

} // namespace qv
