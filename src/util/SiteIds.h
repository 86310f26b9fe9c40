#pragma once
// The ids of the two sites, spelled once: the task list's site column, the site table's rows,
// the accounts' and the settings' keys, the picture keys of the site button.
#include <QString>

namespace qv {

inline constexpr char kSiteYahoo[] = "YAHOO";
inline constexpr char kSiteRakuten[] = "RAKUTEN";
// The same as Latin-1 text (compares with a QString, converts to one).
inline constexpr QLatin1String kYahoo{kSiteYahoo, sizeof(kSiteYahoo) - 1};
inline constexpr QLatin1String kRakuten{kSiteRakuten, sizeof(kSiteRakuten) - 1};

} // namespace qv
