#pragma once
// A small key/value store in place of the system registry: keys are paths such as
// "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION" under a
// root (current user or local machine), each key holds named DWORD or string values. Key paths
// and value names are compared without regard to case, as the registry does. The store is one
// JSON file under $XDG_CONFIG_HOME/Quorvin/, read on every call so that several running
// instances see each other's writes, and replaced atomically on every change.
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

enum class RegistryRoot { CurrentUser, LocalMachine };

class Registry {
public:
    // An empty path selects DefaultPath().
    explicit Registry(QString filePath = QString());
    static QString DefaultPath();
    const QString& FilePath() const { return m_path; }

    std::optional<quint32> ReadDword(RegistryRoot root, const QString& key,
                                     const QString& name) const;
    std::optional<QString> ReadString(RegistryRoot root, const QString& key,
                                      const QString& name) const;
    // Creates the key when needed. False when the store cannot be written.
    bool WriteDword(RegistryRoot root, const QString& key, const QString& name, quint32 value);
    bool WriteString(RegistryRoot root, const QString& key, const QString& name,
                     const QString& value);
    bool DeleteValue(RegistryRoot root, const QString& key, const QString& name);
    bool KeyExists(RegistryRoot root, const QString& key) const;
    // Value names of a key in the order they were first written; empty for a missing key.
    QStringList ValueNames(RegistryRoot root, const QString& key) const;

private:
    QString m_path;
};

} // namespace qv
