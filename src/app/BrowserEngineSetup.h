#pragma once
// The browser engine's values kept in the registry: the post-platform names of the user agent
// and the FeatureControl values of the executable. The web layer computes from values; the
// registry is read and written here.
#include "web/PageFetcher.h"

#include <QString>
#include <QStringList>

namespace qv {

class Registry;

// The value names of the two post-platform keys of the local machine, the first key's
// before the second's (for UserAgentString).
QStringList PostPlatformNames(const Registry& registry);

// Reads the FeatureControl values of the executable under the current user and, when apply is
// set, writes those that differ from their targets. Returns the values as read or written.
BrowserEngineValues
ConfigureBrowserEngine(Registry& registry, int ieMajorVersion, const BrowserEngineOptions& options,
                       bool apply, const QString& executableName = QStringLiteral("Quorvin.exe"));

} // namespace qv
