/*
 * Keeps a table from role names to hosts, domains and plain texts, and builds addresses from it.
 * The constructor fills the table with the built-in values; a settings file read afterwards
 * overrides them through Set and SetScheme, so it has to be loaded before the addresses that
 * depend on it are built. Url and UrlWithFirstLabel join the results of Scheme and Value, which
 * both rely on Find. RolesOfHost goes the other way, from a host back to its roles, while
 * UrlOnHost and HostInDomain compare only their arguments and ignore the table.
 */
#include "web/SiteHosts.h"

#include "util/Codec.h"

#include <QFile>

namespace qv {

namespace {

// One built-in row. An empty scheme is not an error: Scheme then falls back to "http" unless an
// override applies.
struct Builtin {
    const char* role;
    const char* value;
    const char* scheme;
    HostKind kind;
};

// The kind decides whether RolesOfHost considers a row: H rows are compared with the host asked
// for, D and T rows are skipped and reached by role name only.
constexpr HostKind H = HostKind::Host;
constexpr HostKind D = HostKind::Domain;
constexpr HostKind T = HostKind::Text;

// The real sites. Addresses marked secure by the sites use https.
const Builtin kBuiltins[] = {
    {role::kYahooAuctionsDomain, "auctions.yahoo.co.jp", "", D},
    {role::kYahooJapanDomain, "yahoo.co.jp", "", D},
    {role::kYahooTopHost, "auctions.yahoo.co.jp", "http", H},
    {role::kYahooItemPageHost, "page.auctions.yahoo.co.jp", "http", H},
    {role::kYahooUserHost, "user.auctions.yahoo.co.jp", "http", H},
    {role::kYahooOpenUserHost, "openuser.auctions.yahoo.co.jp", "http", H},
    {role::kYahooClosedUserHost, "closeduser.auctions.yahoo.co.jp", "http", H},
    {role::kYahooWatchListHost, "openwatchlist.auctions.yahoo.co.jp", "http", H},
    {role::kYahooSearchHost, "search.auctions.yahoo.co.jp", "http", H},
    {role::kYahooBillingHost, "billing.auctions.yahoo.co.jp", "https", H},
    {role::kYahooAlertHost, "alerts.auctions.yahoo.co.jp", "http", H},
    {role::kYahooPointsHost, "points.yahoo.co.jp", "https", H},
    {role::kYahooLoginHost, "login.yahoo.co.jp", "https", H},
    {role::kYahooInformationHost, "special.auctions.yahoo.co.jp", "http", H},
    {role::kYahooHelpHost, "help.yahoo.co.jp", "http", H},
    {role::kYahooNoticeHost, "info-auctions.yahoo.co.jp", "http", H},
    {role::kYahooApiHost, "auctions.yahooapis.jp", "http", H},
    {role::kYahooRatingHost, "rating4.auctions.yahoo.co.jp", "http", H},
    {role::kYahooRedirectHost, "rd.yahoo.co.jp", "http", H},
    {role::kYahooIdRegistrationHost, "account.edit.yahoo.co.jp", "https", H},
    {role::kYahooRegistrationStatusHost, "auctions.yahoo.co.jp", "http", H},
    {role::kYahooBidIncrementHelpHost, "www.yahoo-help.jp", "http", H},
    {role::kYahooBidIncrementHelpPath, "/app/answers/detail/p/353/a_id/41747", "", T},
    {role::kRakutenDomain, "rakuten.co.jp", "", D},
    {role::kRakutenAuctionHost, "auction.rakuten.co.jp", "http", H},
    {role::kRakutenItemDomain, "auction.item.rakuten.co.jp", "", D},
    {role::kRakutenItemHost, "item.auction.rakuten.co.jp", "http", H},
    {role::kRakutenSaItemHost, "sa.auction.item.rakuten.co.jp", "http", H},
    {role::kRakutenShopItemHost, "item.rakuten.co.jp", "http", H},
    {role::kRakutenMyAuctionHost, "my.auction.rakuten.co.jp", "https", H},
    {role::kRakutenItemRegistrationHost, "rms.auction.rakuten.co.jp", "https", H},
    {role::kRakutenOrderHost, "order.my.rakuten.co.jp", "https", H},
    {role::kRakutenFaqHost, "ask.faq.rakuten.co.jp", "https", H},
    {role::kRakutenSearchHost, "esearch.rakuten.co.jp", "http", H},
    {role::kRakutenMainHost, "www.rakuten.co.jp", "https", H},
    {role::kRakutenRedirectHost, "www.rakuten.co.jp", "https", H},
    {role::kRakutenIdHost, "grp01.id.rakuten.co.jp", "https", H},
    {role::kRakutenIdDomain, "id.rakuten.co.jp", "", D},
    {role::kRakutenApiHost, "app.rakuten.co.jp", "https", H},
    {role::kRakutenAffiliateDomain, "afl.rakuten.co.jp", "", D},
    {role::kRakutenAffiliatePointHost, "pt.afl.rakuten.co.jp", "http", H},
    {role::kRakutenAffiliateRedirectHost, "hb.afl.rakuten.co.jp", "http", H},
    {role::kRakutenAffiliateStaticHost, "static.affiliate.rakuten.co.jp", "http", H},
    {role::kRakutenBooksPathMarker, "rb/", "", T},
    {role::kRakutenMembershipHelpHost, "member.id.rakuten.co.jp", "https", H},
    {role::kRakutenBidIncrementHelpHost, "auction.rakuten.co.jp", "http", H},
    {role::kRakutenBidIncrementHelpPath, "/guide/main/bid.html", "", T},
    {role::kSevenNetShoppingHost, "7net.omni7.jp", "http", H},
    {role::kOmni7Host, "www.omni7.jp", "http", H},
    {role::kLinkShareClickHost, "click.linksynergy.com", "http", H},
    {role::kValueCommerceDomain, "valuecommerce.com", "", D},
    {role::kA8Host, "px.a8.net", "http", H},
    {role::kMarketPriceSearchHost, "aucfan.com", "http", H},
    {role::kProxyListHost, "www.cybersyndrome.net", "http", H},
    {role::kMakerSiteHost, "www.lumenvale.jp", "http", H},
    {role::kMakerBoardHost, "www.lumenvale.jp", "http", H},
    {role::kMakerBoardPath, "/bbs/", "", T},
    {role::kMakerRedirectHost, "r.lumenvale.jp", "http", H},
    {role::kManualHost, "www.lumenvale.jp", "http", H},
    {role::kManualPath, "/Manual/V3/", "", T},
    {role::kMakerRakutenAffiliateId, "0b5bba5e.64e3a2f4.0b5bba5f.0f3d1c2a", "", T},
    {role::kMakerRakutenItemAffiliateId, "0b5bba5e.64e3a2f4.0b5bba5f.0f3d1c2a", "", T},
    {role::kYahooApplicationId, "dj0zaiZpPVF1b3J2aW5BcHBsaWNhdGlvbklk", "", T},
    {role::kRakutenApplicationIds, "1048273659104827365,1093827465109382746", "", T},
};

// The one normal form of override keys. SetScheme stores keys in it and Scheme looks them up in
// it, which is why both can compare with a plain ==.
QString SchemeKey(const QString& key) {
    return key.trimmed().toUpper();
}

// Splits "name[:port]" (a bracketed IPv6 literal keeps its colons).
void SplitHostPort(const QString& hostAndPort, QString* name, QString* port) {
    const QString t = hostAndPort.trimmed();
    int colon = -1;
    // Only a colon directly after the "]" starts a port: "[::1]:8080" gives "[::1]" and "8080",
    // and "[::1]" gives an empty port.
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        if (close > 0 && close + 1 < t.size() && t.at(close + 1) == QLatin1Char(':'))
            colon = close + 1;
    } else if (t.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means name and port. An unbracketed IPv6 address such as "::1" has
        // more, so it stays whole with an empty port.
        colon = t.indexOf(QLatin1Char(':'));
    }
    *name = (colon < 0 ? t : t.left(colon)).toLower();
    *port = colon < 0 ? QString() : t.mid(colon + 1);
}

} // namespace

SiteHosts::SiteHosts() {
    // Table order is kept: Find returns the first match, and Roles and RolesOfHost list their
    // results in this order.
    for (const Builtin& b : kBuiltins) {
        m_entries.append(HostEntry{QString::fromLatin1(b.role), QString::fromLatin1(b.value),
                                   QString::fromLatin1(b.scheme), b.kind});
    }
}

// Ignores case and outer blanks in the role name. The pointer leads into m_entries, so don't hold
// it across a Set call that may append an entry.
HostEntry* SiteHosts::Find(const QString& roleName) {
    const QString key = roleName.trimmed();
    for (HostEntry& e : m_entries) {
        if (e.role.compare(key, Qt::CaseInsensitive) == 0) return &e;
    }
    return nullptr;
}

const HostEntry* SiteHosts::Find(const QString& roleName) const {
    return const_cast<SiteHosts*>(this)->Find(roleName);
}

// A file that doesn't exist counts as success and leaves the built-in values in place; false means
// only that an existing file could not be opened. Malformed lines are skipped without failing the
// load, and when a key is repeated the last usable line wins.
bool SiteHosts::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Profile-file rules: Shift_JIS text, case-insensitive names, ';' comments, one pair of
    // enclosing quotes removed from a value.
    const QString text = FromShiftJis(file.readAll());
    // Stays empty until the first header, so entries above it match neither section and are
    // ignored.
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Splitting at "\n" leaves a "\r" on lines of Windows files; trimming removes it along
        // with the blanks.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // A header without its "]" is still accepted: "[hosts" selects HOSTS just as "[hosts]"
            // does.
            section = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed().toUpper();
            continue;
        }
        // Splits at the first "=", so a value may itself contain "=". Lines with no "=" or nothing
        // before it are dropped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The length check keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (key.isEmpty()) continue;
        if (section == QLatin1String("HOSTS")) {
            Set(key, value);
        } else if (section == QLatin1String("SCHEMES")) {
            SetScheme(key, value);
        }
    }
    return true;
}

bool SiteHosts::LoadFromDataFolder(const QString& dataFolder) {
    return LoadFile(dataFolder + QLatin1Char('/') + FileName());
}

// An unknown role and a role set to nothing both give an empty string, so callers can't tell them
// apart here.
QString SiteHosts::Value(const QString& roleName) const {
    const HostEntry* e = Find(roleName);
    return e ? e->value : QString();
}

QString SiteHosts::Scheme(const QString& roleName) const {
    const QString roleKey = SchemeKey(roleName);
    const QString siteKey = roleKey.section(QLatin1Char(' '), 0, 0);
    // The keys run from specific to general: for a role "ABC LOGIN HOST" an override for the whole
    // name wins, then one for "ABC", then DEFAULT. Any of these beats the scheme of the entry
    // itself, so a DEFAULT of "http" also applies to roles whose built-in scheme is "https".
    for (const QString& key : {roleKey, siteKey, QStringLiteral("DEFAULT")}) {
        for (const auto& [k, scheme] : m_schemeOverrides) {
            if (k == key) return scheme;
        }
    }
    const HostEntry* e = Find(roleName);
    if (e && !e->scheme.isEmpty()) return e->scheme;
    return QStringLiteral("http");
}

// The path is appended as it stands, so it must bring its own leading "/". A port contained in the
// value is carried into the address.
QString SiteHosts::Url(const QString& roleName, const QString& pathAndQuery) const {
    return Scheme(roleName) + QStringLiteral("://") + Value(roleName) + pathAndQuery;
}

QString SiteHosts::UrlWithFirstLabel(const QString& roleName, const QString& label,
                                     const QString& pathAndQuery) const {
    const QString host = Value(roleName);
    const int dot = host.indexOf(QLatin1Char('.'));
    // The label replaces everything before the first dot: "page7" with "page.example.jp" gives
    // "page7.example.jp". A host without a dot keeps its name and gets the label in front:
    // "localhost:8080" becomes "page7.localhost:8080".
    const QString rest = dot < 0 ? QLatin1Char('.') + host : host.mid(dot);
    return Scheme(roleName) + QStringLiteral("://") + label + rest + pathAndQuery;
}

void SiteHosts::Set(const QString& roleName, const QString& value) {
    // An existing entry changes only its value and keeps its scheme and kind. An unknown role is
    // added as a Host without a scheme, so it takes part in RolesOfHost.
    if (HostEntry* e = Find(roleName)) {
        e->value = value.trimmed();
        return;
    }
    m_entries.append(
        HostEntry{roleName.trimmed().toUpper(), value.trimmed(), QString(), HostKind::Host});
}

void SiteHosts::SetScheme(const QString& key, const QString& scheme) {
    const QString s = scheme.trimmed().toLower();
    // Only the two schemes the program speaks; anything else would build unusable addresses.
    if (s != QLatin1String("http") && s != QLatin1String("https")) return;
    const QString k = SchemeKey(key);
    // Each key is held once; setting it again replaces the earlier scheme.
    for (auto& [existing, value] : m_schemeOverrides) {
        if (existing == k) {
            value = s;
            return;
        }
    }
    m_schemeOverrides.append({k, s});
}

QStringList SiteHosts::Roles() const {
    QStringList out;
    for (const HostEntry& e : m_entries)
        out << e.role;
    return out;
}

QStringList SiteHosts::RolesOfHost(const QString& hostAndPort) const {
    QString name, port;
    SplitHostPort(hostAndPort, &name, &port);
    QStringList out;
    if (name.isEmpty()) return out;
    for (const HostEntry& e : m_entries) {
        if (e.kind != HostKind::Host) continue;
        QString n, p;
        SplitHostPort(e.value, &n, &p);
        // Several roles may share one host: with the built-in values "auctions.yahoo.co.jp" gives
        // two. Ports are compared as text, so "example.jp" and "example.jp:80" count as different.
        if (n == name && p == port) out << e.role;
    }
    if (!out.isEmpty()) return out;
    // Item pages live on numbered hosts (page1., page7., ...) beside the configured one.
    QString itemName, itemPort;
    SplitHostPort(Value(QLatin1String(role::kYahooItemPageHost)), &itemName, &itemPort);
    const int itemDot = itemName.indexOf(QLatin1Char('.'));
    const int dot = name.indexOf(QLatin1Char('.'));
    // With the item host "page.auctions.yahoo.co.jp", the name "page7.auctions.yahoo.co.jp"
    // matches: everything from the first dot on is equal and "page7" begins with "page". The port
    // must agree too, and itemDot > 0 rules out an empty prefix, which every label would begin
    // with.
    if (itemDot > 0 && dot > 0 && port == itemPort && name.mid(dot) == itemName.mid(itemDot) &&
        name.left(dot).startsWith(itemName.left(itemDot))) {
        out << QString::fromLatin1(role::kYahooItemPageHost);
    }
    return out;
}

bool SiteHosts::UrlOnHost(const QUrl& url, const QString& hostValue) {
    if (hostValue.isEmpty() || url.host().isEmpty()) return false;
    const QString host = url.host().toLower();
    const QString wanted = hostValue.toLower();
    const qsizetype colon = wanted.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = wanted.mid(colon + 1).toInt(&ok);
        if (ok) {
            const int defaultPort =
                url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
            return host == wanted.left(colon) && url.port(defaultPort) == port;
        }
    }
    return host == wanted;
}

bool SiteHosts::HostInDomain(const QString& host, const QString& domain) {
    QString name, port;
    SplitHostPort(host, &name, &port);
    QString d, dport;
    SplitHostPort(domain, &d, &dport);
    // Without this check two empty names would count as equal.
    if (d.isEmpty() || name.isEmpty()) return false;
    // Ports play no part. The added dot makes the match end at a label boundary:
    // "login.yahoo.co.jp" is in "yahoo.co.jp", "notyahoo.co.jp" is not.
    return name == d || name.endsWith(QLatin1Char('.') + d);
}

} // namespace qv
