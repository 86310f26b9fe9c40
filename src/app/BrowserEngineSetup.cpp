/*
 * Gathers user-agent names from the local machine's registry keys and brings the executable's
 * FeatureControl values under the current user to their targets. The targets come from
 * BrowserEngineTargets; this code only compares, writes and reports them.
 */
#include "app/BrowserEngineSetup.h"

#include "store/Registry.h"

#include <optional>

namespace qv {

QStringList PostPlatformNames(const Registry& registry) {
    const QString keys[] = {
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User "
                       "Agent\\Post Platform"),
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\5.0\\User "
                       "Agent\\Post Platform"),
    };
    QStringList names;
    // Names are appended key by key, so one found under both keys appears twice.
    for (const QString& key : keys) names << registry.ValueNames(RegistryRoot::LocalMachine, key);
    return names;
}

BrowserEngineValues ConfigureBrowserEngine(Registry& registry, int ieMajorVersion,
                                           const BrowserEngineOptions& options, bool apply,
                                           const QString& executableName) {
    const QString base =
        QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\");
    const BrowserEngineValues targets = BrowserEngineTargets(ieMajorVersion, options);
    BrowserEngineValues result;
    // Each row ties a feature to its target and to the field of `result` that reports it. The
    // pointers refer to the local `result`, which must therefore be declared before the table.
    const struct {
        const char* feature;
        quint32 target;
        quint32* out;
    } rows[] = {
        {"FEATURE_BROWSER_EMULATION", targets.browserEmulation, &result.browserEmulation},
        {"FEATURE_DOCUMENT_COMPATIBLE_MODE", targets.documentCompatibleMode,
         &result.documentCompatibleMode},
        {"FEATURE_MAXCONNECTIONSPERSERVER", targets.maxConnectionsPerServer,
         &result.maxConnectionsPerServer},
        {"FEATURE_MAXCONNECTIONSPER1_0SERVER", targets.maxConnectionsPer10Server,
         &result.maxConnectionsPer10Server},
    };
    for (const auto& row : rows) {
        const QString key = base + QLatin1String(row.feature);
        // The feature names the key, while the executable's name is the value inside it. When
        // nothing is read, 0 is reported.
        const std::optional<quint32> current =
            registry.ReadDword(RegistryRoot::CurrentUser, key, executableName);
        *row.out = current.value_or(0);
        // This compares the optional, not the reported 0: with a target of 0, a missing value
        // still differs and is written, while a stored 0 is left alone.
        if (apply && current != row.target) {
            // A key that cannot be written is skipped; the value read stays remembered.
            if (registry.WriteDword(RegistryRoot::CurrentUser, key, executableName, row.target))
                *row.out = row.target;
        }
    }
    return result;
}

} // namespace qv
