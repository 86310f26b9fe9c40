/*
 * Resolves the host and port of a request to a role name and to the emulated site behind it. Extra
 * hosts are searched first, then the host table, then the domains named in the table; SiteOf takes
 * the site from the extra or derives it from the role. An extra affects only lookups made after it
 * was added.
 */
#include "SimHosts.h"

#include "util/Wildcard.h"

namespace qv::sim {

QString SiteName(SimSite site) {
    switch (site) {
    case SimSite::Yahoo:
        return QStringLiteral("YAHOO");
    case SimSite::YahooApi:
        return QStringLiteral("YAHOO API");
    case SimSite::Rakuten:
        return QStringLiteral("RAKUTEN");
    case SimSite::RakutenApi:
        return QStringLiteral("RAKUTEN API");
    case SimSite::Other:
        return QStringLiteral("OTHER");
    case SimSite::None:
        break;
    }
    return {};
}

// The API roles are compared whole before the prefixes, so a role that also begins with "YAHOO "
// or "RAKUTEN " is not taken for a page host.
SimSite SiteOfRole(const QString& role) {
    const QString r = role.toUpper();
    if (r == QLatin1String(qv::role::kYahooApiHost)) return SimSite::YahooApi;
    if (r == QLatin1String(qv::role::kRakutenApiHost)) return SimSite::RakutenApi;
    if (r.startsWith(u"YAHOO ")) return SimSite::Yahoo;
    if (r.startsWith(u"RAKUTEN ")) return SimSite::Rakuten;
    return r.isEmpty() ? SimSite::None : SimSite::Other;
}

void SimHosts::Add(const QString& hostPattern, SimSite site, const QString& role) {
    Extra e;
    QString p = hostPattern.trimmed().toLower();
    const qsizetype colon = p.lastIndexOf(QLatin1Char(':'));
    // Only a numeric tail is a port: "Shop:8081" gives pattern "shop" and port 8081, while "a:b"
    // stays whole.
    if (colon > 0) {
        bool ok = false;
        const int port = p.mid(colon + 1).toInt(&ok);
        if (ok) {
            e.port = port;
            p.truncate(colon);
        }
    }
    if (p.isEmpty()) return;
    e.pattern = p;
    e.site = site;
    e.role = role;
    // The newest entry goes to the front and so wins over older ones matching the same host.
    m_extras.prepend(e);
}

// The pointer aims into m_extras, so it must not be kept across a call of Add.
const SimHosts::Extra* SimHosts::FindExtra(const QString& host, int port) const {
    const QString h = host.toLower();
    for (const Extra& e : m_extras) {
        if (e.port != 0 && e.port != port) continue;
        if (e.pattern == h || (e.pattern.contains(QLatin1Char('*')) && qv::LikeMatch(h, e.pattern)))
            return &e;
    }
    return nullptr;
}

QString SimHosts::RoleOf(const QString& host, int port) const {
    if (const Extra* e = FindExtra(host, port)) return e->role;
    // Port 80 is left out of the table key: "shop" for 80, "shop:8080" for 8080.
    const QString hostAndPort =
        port == 80 ? host.toLower() : host.toLower() + QLatin1Char(':') + QString::number(port);
    const QStringList roles = m_table.RolesOfHost(hostAndPort);
    if (!roles.isEmpty()) return roles.first();
    // Hosts under a site's domain (item hosts of Rakuten, further Yahoo! hosts).
    for (const char* domainRole : {qv::role::kRakutenItemDomain, qv::role::kYahooAuctionsDomain,
                                   qv::role::kRakutenAffiliateDomain, qv::role::kRakutenDomain,
                                   qv::role::kYahooJapanDomain}) {
        // The first match wins, so the list order decides where domains nest.
        const QString domain = m_table.Value(QString::fromLatin1(domainRole));
        if (!domain.isEmpty() && qv::SiteHosts::HostInDomain(host.toLower(), domain))
            return QString::fromLatin1(domainRole);
    }
    return {};
}

SimSite SimHosts::SiteOf(const QString& host, int port) const {
    if (const Extra* e = FindExtra(host, port)) return e->site;
    return SiteOfRole(RoleOf(host, port));
}

} // namespace qv::sim
