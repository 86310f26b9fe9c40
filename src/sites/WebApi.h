#pragma once
// Clients of the sites' web services: the Yahoo! Auctions item service (versions 1 and 2) and
// the Rakuten auction item-code search, both spaced out by the ApiCallLimiter, and the Rakuten
// affiliate links the main window and the task dialog open.
//
// Failures never raise: a Yahoo! call gives an empty FetchedItem (with ResultCode when the
// service sent one), a Rakuten search an empty list with LastRakutenStatus telling why.
#include "sites/FetchedItem.h"
#include "util/Currency.h"
#include "util/OleDate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

class ApiCallLimiter;
class Clock;
class PageFetcher;
class SiteHosts;

// Application IDs of the web services (configuration values of the host table).
struct WebApiCredentials {
    QString YahooAppId;
    QStringList RakutenAppIds; // used in turn
    // From the host table roles "YAHOO APPLICATION ID" and "RAKUTEN APPLICATION IDS"
    // (comma-separated).
    static WebApiCredentials FromHosts(const SiteHosts& hosts);
};

struct RakutenApiItem {
    QString ItemName;
    QString CatchCopy;
    QString ItemCode;
    Currency ItemPrice = 0;
    Currency MinPrice = 0;
    Currency BlowPrice = 0;
    QString ItemCaption;
    QString ItemUrl;
    QString AffiliateUrl;
    bool ImageFlag = false;
    QString SmallImageUrl;
    QString MediumImageUrl;
    bool BlowFlag = false;
    bool ResultFlag = false;
    qint32 BidCount = 0;
    qint16 TaxFlag = 0;
    bool PostageFlag = false;
    qint16 DeliveryType = 0;
    bool CreditCardFlag = false;
    float AffiliateRate = 0;
    QDateTime StartTime = ZeroDate();
    QDateTime EndTime = ZeroDate();
    Currency SearchWordCost = 0;
    QString ShopName;
    qint16 ShopStatusFlag = 0;
    qint32 GenreId = 0;
};

struct RakutenPaging {
    qint32 Count = 0;
    qint32 Page = 0;
    qint32 First = 0;
    qint32 Last = 0;
    qint32 Hits = 0;
    qint32 Carrier = 0;
    qint32 PageCount = 0;
};

struct RakutenStatus {
    QString Status;  // "Success", "NotFound", "ServerError", ... ; "NoResponse" when no
                     // answer arrived at all, "AnswerTooLarge" when it passed
                     // kServiceByteLimit
    QString Message;
};

// Option flag of RakutenItemCodeSearch: ask for mobile-carrier results.
inline constexpr int kRakutenSearchCarrier = 32;

// What the clients report to the rest of the program.
struct WebApiHooks {
    std::function<void(const QString&)> debugLog;
    std::function<void(bool)> busyLamp;
    // Folder the version-2 answer is written to as "ヤフオク_商品詳細_API_V2.TXT" (the data
    // folder's "Log" folder when the debug-log option is on); empty: not written.
    QString answerLogFolder;
};

class WebApiClient {
public:
    WebApiClient(PageFetcher& fetcher, const SiteHosts& hosts, ApiCallLimiter& limiter,
                 const Clock& clock, WebApiCredentials credentials, WebApiHooks hooks = {});

    // version 1 or 2 (anything else is 2).
    FetchedItem FetchYahooItem(int version, const QString& auctionId);
    // The last "Error" text a Yahoo! answer carried.
    const QString& LastYahooApiError() const { return m_lastYahooError; }

    QList<RakutenApiItem> RakutenItemCodeSearch(const QString& itemCode, int options = 0);
    const RakutenStatus& LastRakutenStatus() const { return m_rakutenStatus; }
    const RakutenPaging& LastRakutenPaging() const { return m_rakutenPaging; }

    // Request addresses (also what the simulator tests check).
    QString YahooItemRequestUrl(int version, const QString& auctionId) const;
    QString RakutenSearchRequestUrl(const QString& itemCode, int options,
                                    const QString& applicationId) const;

    void SetHooks(WebApiHooks hooks) { m_hooks = std::move(hooks); }
    void SetCredentials(WebApiCredentials credentials) { m_credentials = std::move(credentials); }

    // Attempts of one Rakuten search while the service answers "ServerError" (or garbage).
    static constexpr int kRakutenAttempts = 60;
    // No new attempt starts once this much time has passed since the search began.
    static constexpr qint64 kRakutenRetryBudgetMs = 60000;

private:
    void Log(const QString& line) const;
    void Busy(bool on) const;
    QString NextRakutenAppId();

    PageFetcher& m_fetcher;
    const SiteHosts& m_hosts;
    ApiCallLimiter& m_limiter;
    const Clock& m_clock;
    WebApiCredentials m_credentials;
    WebApiHooks m_hooks;
    QString m_lastYahooError;
    RakutenStatus m_rakutenStatus;
    RakutenPaging m_rakutenPaging;
    int m_nextRakutenId = 0;
};

// A date of a web-service answer: ISO 8601 (an offset is honoured) or "yyyy-MM-dd HH:mm:ss";
// a time without an offset is Japan time, the services' zone. Converted to local time;
// ZeroDate() when the text is no date.
QDateTime ParseApiDate(const QString& text);

// The Rakuten address wrapped in the maker's affiliate redirect with the target percent-encoded
// as UTF-8; "" for a text without the Rakuten domain. With no maker affiliate identifier
// configured the (unwrapped) target address is returned as it is.
QString RakutenAffiliateLink(const QString& address, const SiteHosts& hosts);

} // namespace qv
