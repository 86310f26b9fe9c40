#pragma once
// Single-value access to the settings file and other INI files of the program.
//
// Outside a session every Read loads the file afresh and every Write rewrites it, so another
// running instance's saves are seen. Inside a session (BeginSession ... EndSession) each file
// is loaded once and written once at the end: the whole-settings load and save use that.
#include "store/IniFile.h"

#include <QString>
#include <map>

namespace qv {

struct StartupState;

class SettingsStore {
public:
    explicit SettingsStore(const StartupState& startup) : m_startup(startup) {}

    // At most 1023 characters, up to the first NUL; `def` when the file, section or key is
    // missing. An empty `file` means the settings file.
    QString Read(const QString& section, const QString& key, const QString& def = {},
                 const QString& file = {});
    // Creates the file, section and key as needed. False when the file could not be written
    // (inside a session: reported by EndSession).
    bool Write(const QString& section, const QString& key, const QString& value,
               const QString& file = {});

    void BeginSession();
    // Writes every file changed during the session (readable by the owner only, as an
    // unchanged one is made); false when any write failed.
    bool EndSession();
    bool InSession() const { return m_session; }

    QString ResolvePath(const QString& file) const;

private:
    IniFile& Cached(const QString& path);

    const StartupState& m_startup;
    bool m_session = false;
    std::map<QString, IniFile> m_cache;
};

} // namespace qv
