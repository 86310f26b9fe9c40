#pragma once
// Every host name, scheme, path prefix and maker identifier the program uses to reach the
// auction sites, the affiliate services and the maker's own pages, each under a role name.
// The built-in values are the real sites'; a file "SiteHosts.INI" in the data folder (or any
// file handed to LoadFile) overrides single entries, so that the program, the tests and the
// site simulator can all be pointed at other servers:
//
//   [HOSTS]
//   YAHOO ITEM PAGE HOST=page.auctions.sim.test:8080
//   MAKER RAKUTEN AFFILIATE ID=0000abcd.1234abcd
//   [SCHEMES]
//   YAHOO=http                 ; every Yahoo! role
//   YAHOO LOGIN HOST=http      ; one role (wins over the site key)
//
// Role names are upper-case English phrases; lookups ignore case.
#include <QList>
#include <QString>
#include <QUrl>
#include <QStringList>

namespace qv {

namespace role {
// Yahoo! Auctions.
inline constexpr char kYahooAuctionsDomain[] = "YAHOO AUCTIONS DOMAIN";
inline constexpr char kYahooJapanDomain[] = "YAHOO JAPAN DOMAIN";
inline constexpr char kYahooTopHost[] = "YAHOO TOP HOST";
inline constexpr char kYahooItemPageHost[] = "YAHOO ITEM PAGE HOST";
inline constexpr char kYahooUserHost[] = "YAHOO USER HOST";
inline constexpr char kYahooOpenUserHost[] = "YAHOO OPEN USER HOST";
inline constexpr char kYahooClosedUserHost[] = "YAHOO CLOSED USER HOST";
inline constexpr char kYahooWatchListHost[] = "YAHOO WATCH LIST HOST";
inline constexpr char kYahooSearchHost[] = "YAHOO SEARCH HOST";
inline constexpr char kYahooBillingHost[] = "YAHOO BILLING HOST";
inline constexpr char kYahooAlertHost[] = "YAHOO ALERT HOST";
inline constexpr char kYahooPointsHost[] = "YAHOO POINTS HOST";
inline constexpr char kYahooLoginHost[] = "YAHOO LOGIN HOST";
inline constexpr char kYahooInformationHost[] = "YAHOO INFORMATION HOST";
inline constexpr char kYahooHelpHost[] = "YAHOO HELP HOST";
inline constexpr char kYahooNoticeHost[] = "YAHOO NOTICE HOST";
inline constexpr char kYahooApiHost[] = "YAHOO API HOST";
inline constexpr char kYahooRatingHost[] = "YAHOO RATING HOST";
inline constexpr char kYahooRedirectHost[] = "YAHOO REDIRECT HOST";
inline constexpr char kYahooIdRegistrationHost[] = "YAHOO ID REGISTRATION HOST";
inline constexpr char kYahooRegistrationStatusHost[] = "YAHOO REGISTRATION STATUS HOST";
inline constexpr char kYahooBidIncrementHelpHost[] = "YAHOO BID INCREMENT HELP HOST";
inline constexpr char kYahooBidIncrementHelpPath[] = "YAHOO BID INCREMENT HELP PATH";
// Rakuten Auction.
inline constexpr char kRakutenDomain[] = "RAKUTEN DOMAIN";
inline constexpr char kRakutenAuctionHost[] = "RAKUTEN AUCTION HOST";
inline constexpr char kRakutenItemDomain[] = "RAKUTEN ITEM DOMAIN";
inline constexpr char kRakutenItemHost[] = "RAKUTEN ITEM HOST";
inline constexpr char kRakutenSaItemHost[] = "RAKUTEN SA ITEM HOST";
inline constexpr char kRakutenShopItemHost[] = "RAKUTEN SHOP ITEM HOST";
inline constexpr char kRakutenMyAuctionHost[] = "RAKUTEN MY AUCTION HOST";
inline constexpr char kRakutenItemRegistrationHost[] = "RAKUTEN ITEM REGISTRATION HOST";
inline constexpr char kRakutenOrderHost[] = "RAKUTEN ORDER HOST";
inline constexpr char kRakutenFaqHost[] = "RAKUTEN FAQ HOST";
inline constexpr char kRakutenSearchHost[] = "RAKUTEN SEARCH HOST";
inline constexpr char kRakutenMainHost[] = "RAKUTEN MAIN HOST";
inline constexpr char kRakutenRedirectHost[] = "RAKUTEN REDIRECT HOST";
inline constexpr char kRakutenIdHost[] = "RAKUTEN ID HOST";
inline constexpr char kRakutenIdDomain[] = "RAKUTEN ID DOMAIN";
inline constexpr char kRakutenApiHost[] = "RAKUTEN API HOST";
inline constexpr char kRakutenAffiliateDomain[] = "RAKUTEN AFFILIATE DOMAIN";
inline constexpr char kRakutenAffiliatePointHost[] = "RAKUTEN AFFILIATE POINT HOST";
inline constexpr char kRakutenAffiliateRedirectHost[] = "RAKUTEN AFFILIATE REDIRECT HOST";
inline constexpr char kRakutenAffiliateStaticHost[] = "RAKUTEN AFFILIATE STATIC HOST";
inline constexpr char kRakutenBooksPathMarker[] = "RAKUTEN BOOKS PATH MARKER";
inline constexpr char kRakutenMembershipHelpHost[] = "RAKUTEN MEMBERSHIP HELP HOST";
inline constexpr char kRakutenBidIncrementHelpHost[] = "RAKUTEN BID INCREMENT HELP HOST";
inline constexpr char kRakutenBidIncrementHelpPath[] = "RAKUTEN BID INCREMENT HELP PATH";
// Affiliate and redirect services of other companies.
inline constexpr char kSevenNetShoppingHost[] = "SEVEN NET SHOPPING HOST";
inline constexpr char kOmni7Host[] = "OMNI7 HOST";
inline constexpr char kLinkShareClickHost[] = "LINKSHARE CLICK HOST";
inline constexpr char kValueCommerceDomain[] = "VALUECOMMERCE DOMAIN";
inline constexpr char kA8Host[] = "A8 HOST";
inline constexpr char kMarketPriceSearchHost[] = "MARKET PRICE SEARCH HOST";
inline constexpr char kProxyListHost[] = "PROXY LIST HOST";
// The maker.
inline constexpr char kMakerSiteHost[] = "MAKER SITE HOST";
inline constexpr char kMakerBoardHost[] = "MAKER BOARD HOST";
inline constexpr char kMakerBoardPath[] = "MAKER BOARD PATH";
inline constexpr char kMakerRedirectHost[] = "MAKER REDIRECT HOST";
inline constexpr char kManualHost[] = "MANUAL HOST";
inline constexpr char kManualPath[] = "MANUAL PATH";
inline constexpr char kMakerRakutenAffiliateId[] = "MAKER RAKUTEN AFFILIATE ID";
inline constexpr char kMakerRakutenItemAffiliateId[] = "MAKER RAKUTEN ITEM AFFILIATE ID";
// Application IDs of the web services (the Rakuten ones comma-separated, used in turn).
inline constexpr char kYahooApplicationId[] = "YAHOO APPLICATION ID";
inline constexpr char kRakutenApplicationIds[] = "RAKUTEN APPLICATION IDS";
} // namespace role

// What kind of value a role holds: a host ("name[:port]") that pages are addressed on, a
// domain that host names are matched against, or a plain text (path prefix, identifier).
enum class HostKind { Host, Domain, Text };

struct HostEntry {
    QString role;   // upper case
    QString value;  // host "name[:port]", domain, path or identifier
    QString scheme; // built-in "http" or "https" (hosts only; empty for the rest)
    HostKind kind = HostKind::Host;
};

class SiteHosts {
public:
    // The built-in table of the real sites.
    SiteHosts();

    // Reads overrides from an INI file. A missing file is not an error (returns true and
    // changes nothing); unknown roles are added as hosts so that a newer file still works.
    // Returns false when the file exists but cannot be read.
    bool LoadFile(const QString& path);
    // Applies "SiteHosts.INI" from the data folder when present.
    bool LoadFromDataFolder(const QString& dataFolder);
    static QString FileName() { return QStringLiteral("SiteHosts.INI"); }

    // The value of a role ("" for an unknown role).
    QString Value(const QString& role) const;
    QString Host(const QString& role) const { return Value(role); }
    // "http" or "https"; "http" for an unknown role.
    QString Scheme(const QString& role) const;
    // scheme + "://" + host + pathAndQuery (pathAndQuery normally starts with "/").
    QString Url(const QString& role, const QString& pathAndQuery = QString()) const;
    // The same with the first label of the host replaced (the item-page host of one item:
    // label "page7" turns "page.auctions.yahoo.co.jp" into "page7.auctions.yahoo.co.jp").
    // A host without a "." gets the label in front: "label.host".
    QString UrlWithFirstLabel(const QString& role, const QString& label,
                              const QString& pathAndQuery = QString()) const;

    void Set(const QString& role, const QString& value);
    void SetScheme(const QString& role, const QString& scheme);

    // Every entry in table order (built-in roles first, then roles added by a file).
    const QList<HostEntry>& Entries() const { return m_entries; }
    QStringList Roles() const;

    // The roles whose host is the given "name[:port]" (compared without regard to case; a
    // port on only one side never matches), in table order. When no host role matches
    // exactly, a name whose first label begins with the first label of the Yahoo! item-page
    // host and whose remaining labels equal that host's (page7.auctions... for
    // page.auctions...) gives the item-page role. Empty when nothing matches.
    QStringList RolesOfHost(const QString& hostAndPort) const;

    // True when host (without port) equals the domain or ends with "." + domain.
    static bool HostInDomain(const QString& host, const QString& domain);
    // True when the address is on the host of a table value "name[:port]", over either scheme
    // and without regard to case: a value with a port names that port only (an address
    // without one has its scheme's default port), a value without one any port of the host.
    static bool UrlOnHost(const QUrl& url, const QString& hostValue);

private:
    HostEntry* Find(const QString& role);
    const HostEntry* Find(const QString& role) const;

    QList<HostEntry> m_entries;
    // Scheme overrides from files or Set calls, upper-case key -> scheme. A key is a role, the
    // first word of roles ("YAHOO", "RAKUTEN", "MAKER", ...) or "DEFAULT" for every role.
    QList<QPair<QString, QString>> m_schemeOverrides;
};

} // namespace qv
