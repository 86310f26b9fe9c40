#pragma once
// The two auction sites the program serves: their per-site constants (names, start pages,
// search addresses, the page menu) and the site the main window works with.
#include "util/SiteIds.h"

#include <QString>
#include <QStringList>
#include <array>

namespace qv {

class SiteHosts;

inline constexpr int kSiteMenuSize = 26;

struct SiteRow {
    QString Id;
    QString Name;
    QString TopUrl;
    QString StartUrl;
    QString SearchUrlPrefix;
    QString SearchUrlSuffix;
    QString SearchEncoding; // "UTF8" or "EUC"
    QString BoardUrl;
    QString MakerPageUrl;
    // Entry 0 is the my-auction page; 1 to 25 the "アカウント" drop-down. "-" is a separator
    // (empty address), an empty name is no entry.
    std::array<QString, kSiteMenuSize> MenuName;
    std::array<QString, kSiteMenuSize> MenuUrl;
};

// Row 0 "YAHOO", row 1 "RAKUTEN"; filled once at start-up from the host table.
struct SiteTable {
    std::array<SiteRow, 2> Rows;
    const SiteRow& Row(const QString& siteId) const;
};

// "YAHOO" -> 0, "RAKUTEN" -> 1 (exact comparison); anything else, the empty text too, -> 0.
int SiteIndex(const QString& siteId);

// The maker's version page: "/Version/V3/TopPage_" + major padded to two digits + minor +
// revision + ".htm" on the maker's site.
QString MakerPageUrl(const SiteHosts& hosts, int major, int minor, int revision);

// Builds both rows from the host table. With no maker affiliate identifier configured the
// Rakuten start page is the auction top page itself.
SiteTable BuildSiteTable(const SiteHosts& hosts, int major, int minor, int revision);
// The same with this program's version.
SiteTable BuildSiteTable(const SiteHosts& hosts);

// The site the main window works with.
struct CurrentSite {
    QString SiteId = QString::fromLatin1(kSiteYahoo);
    int Row = 0;
};

// What the window shows after a site was selected.
struct SiteSelection {
    QStringList MenuNames; // the "アカウント" drop-down, in order (separators included)
    QStringList MenuUrls;  // the address of each of those entries ("" for a separator)
    QString ImageKey;      // toolbar image key of the "サイト選択" button
    QString Tooltip;       // the row's Name
};

// Sets `current` to the site and returns what the toolbar shows. An unknown id selects the
// Yahoo! row (as SiteIndex does), so the current site is always one of the two.
SiteSelection SelectSite(CurrentSite& current, const SiteTable& table, const QString& siteId);

} // namespace qv
