#pragma once
// Which emulated site a host name belongs to. Built from the program's host table (with its
// "SiteHosts.INI" overrides), so that the simulator answers for exactly the hosts the program
// addresses, and builds its links with the same table.
#include <QList>
#include <QString>

#include "web/SiteHosts.h"

namespace qv::sim {

enum class SimSite { None, Yahoo, YahooApi, Rakuten, RakutenApi, Other };

class SimHosts {
public:
    // Reads host overrides; false when the file cannot be read.
    bool LoadFile(const QString& path) { return m_table.LoadFile(path); }
    const qv::SiteHosts& Table() const { return m_table; }
    qv::SiteHosts& Table() { return m_table; }

    // Adds one extra host (name with optional ":port"; "*" matches any text) for a site,
    // tried before the table.
    void Add(const QString& hostPattern, SimSite site, const QString& role);
    // Site of a host name (lower case, port given separately); None when unknown.
    SimSite SiteOf(const QString& host, int port) const;
    // The first role of the host, or empty.
    QString RoleOf(const QString& host, int port) const;

private:
    struct Extra {
        QString pattern;
        int port = 0; // 0: any port
        SimSite site = SimSite::None;
        QString role;
    };
    const Extra* FindExtra(const QString& host, int port) const;
    qv::SiteHosts m_table;
    QList<Extra> m_extras;
};

QString SiteName(SimSite site);
// The site a role of the host table belongs to.
SimSite SiteOfRole(const QString& role);

} // namespace qv::sim
