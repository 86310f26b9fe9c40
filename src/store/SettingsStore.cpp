/*
 * Resolves each call's file to a path, then works either on a throwaway IniFile or, between
 * BeginSession and EndSession, on the copy cached under that path. Writes of a session change only
 * that copy, so their real result comes from EndSession.
 */
#include "store/SettingsStore.h"

#include "store/Startup.h"
#include "util/AtomicWrite.h"

namespace qv {

QString SettingsStore::ResolvePath(const QString& file) const {
    return file.isEmpty() ? m_startup.SettingsFile() : file;
}

IniFile& SettingsStore::Cached(const QString& path) {
    auto it = m_cache.find(path);
    if (it == m_cache.end()) {
        // The entry stays even when the file is missing, so Load runs once per path and session.
        it = m_cache.emplace(path, IniFile{}).first;
        it->second.Load(path);
    }
    return it->second;
}

QString SettingsStore::Read(const QString& section, const QString& key, const QString& def,
                            const QString& file) {
    const QString path = ResolvePath(file);
    if (m_session) return Cached(path).Value(section, key, def);
    IniFile ini;
    ini.Load(path);
    return ini.Value(section, key, def);
}

bool SettingsStore::Write(const QString& section, const QString& key, const QString& value,
                          const QString& file) {
    const QString path = ResolvePath(file);
    if (m_session) {
        Cached(path).SetValue(section, key, value);
        return true;
    }
    IniFile ini;
    ini.Load(path);
    ini.SetValue(section, key, value);
    return ini.Save(path);
}

void SettingsStore::BeginSession() {
    // Pending changes of a session that was never ended are dropped here.
    m_cache.clear();
    m_session = true;
}

bool SettingsStore::EndSession() {
    bool ok = true;
    for (auto& [path, ini] : m_cache) {
        // Save stands before ok, so one failed file does not keep the others from being written.
        if (ini.IsDirty())
            ok = ini.Save(path) && ok;
        else
            MakeFilePrivate(path); // unchanged, but perhaps written with wider rights before
    }
    m_cache.clear();
    m_session = false;
    return ok;
}

} // namespace qv
