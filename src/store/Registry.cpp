#include "store/Registry.h"

#include "util/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace qv {

namespace {

// File layout: {"keys": [{"root": "HKCU", "path": "...", "values": [{"name", "type", "data"}]}]}
// Arrays (not objects) keep the insertion order of keys and values.

QString RootName(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? QStringLiteral("HKCU") : QStringLiteral("HKLM");
}

QString NormalKey(const QString& key) {
    QString k = key.trimmed();
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}

QJsonArray LoadKeys(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("keys")).toArray();
}

int FindKey(const QJsonArray& keys, RegistryRoot root, const QString& key) {
    const QString r = RootName(root);
    const QString k = NormalKey(key);
    for (int i = 0; i < keys.size(); ++i) {
        const QJsonObject o = keys.at(i).toObject();
        if (o.value(QStringLiteral("root")).toString() == r &&
            o.value(QStringLiteral("path")).toString().compare(k, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

int FindValue(const QJsonArray& values, const QString& name) {
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i)
                .toObject()
                .value(QStringLiteral("name"))
                .toString()
                .compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

std::optional<QJsonObject> ReadValue(const QString& path, RegistryRoot root, const QString& key,
                                     const QString& name) {
    const QJsonArray keys = LoadKeys(path);
    const int k = FindKey(keys, root, key);
    if (k < 0) return std::nullopt;
    const QJsonArray values = keys.at(k).toObject().value(QStringLiteral("values")).toArray();
    const int v = FindValue(values, name);
    if (v < 0) return std::nullopt;
    return values.at(v).toObject();
}

bool Save(const QString& path, const QJsonArray& keys) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QJsonObject top;
    top.insert(QStringLiteral("keys"), keys);
    return WriteFileAtomically(path, QJsonDocument(top).toJson(QJsonDocument::Indented));
}

bool WriteValue(const QString& path, RegistryRoot root, const QString& key, const QString& name,
                const QString& type, const QJsonValue& data) {
    QJsonArray keys = LoadKeys(path);
    int k = FindKey(keys, root, key);
    if (k < 0) {
        QJsonObject o;
        o.insert(QStringLiteral("root"), RootName(root));
        o.insert(QStringLiteral("path"), NormalKey(key));
        o.insert(QStringLiteral("values"), QJsonArray());
        keys.append(o);
        k = keys.size() - 1;
    }
    QJsonObject keyObject = keys.at(k).toObject();
    QJsonArray values = keyObject.value(QStringLiteral("values")).toArray();
    QJsonObject value;
    value.insert(QStringLiteral("name"), name);
    value.insert(QStringLiteral("type"), type);
    value.insert(QStringLiteral("data"), data);
    const int v = FindValue(values, name);
    if (v < 0) {
        values.append(value);
    } else {
        // The registry keeps the spelling a value was created with.
        value.insert(QStringLiteral("name"), values.at(v).toObject().value(QStringLiteral("name")));
        values.replace(v, value);
    }
    keyObject.insert(QStringLiteral("values"), values);
    keys.replace(k, keyObject);
    return Save(path, keys);
}

} // namespace

Registry::Registry(QString filePath) : m_path(filePath.isEmpty() ? DefaultPath() : filePath) {}

QString Registry::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvin/Registry.json");
}

std::optional<quint32> Registry::ReadDword(RegistryRoot root, const QString& key,
                                           const QString& name) const {
    const auto v = ReadValue(m_path, root, key, name);
    if (!v || v->value(QStringLiteral("type")).toString() != QLatin1String("dword"))
        return std::nullopt;
    const double d = v->value(QStringLiteral("data")).toDouble(-1);
    if (d < 0 || d > 4294967295.0) return std::nullopt;
    return static_cast<quint32>(d);
}

std::optional<QString> Registry::ReadString(RegistryRoot root, const QString& key,
                                            const QString& name) const {
    const auto v = ReadValue(m_path, root, key, name);
    if (!v || v->value(QStringLiteral("type")).toString() != QLatin1String("string"))
        return std::nullopt;
    return v->value(QStringLiteral("data")).toString();
}

bool Registry::WriteDword(RegistryRoot root, const QString& key, const QString& name,
                          quint32 value) {
    return WriteValue(m_path, root, key, name, QStringLiteral("dword"), static_cast<double>(value));
}

bool Registry::WriteString(RegistryRoot root, const QString& key, const QString& name,
                           const QString& value) {
    return WriteValue(m_path, root, key, name, QStringLiteral("string"), value);
}

bool Registry::DeleteValue(RegistryRoot root, const QString& key, const QString& name) {
    QJsonArray keys = LoadKeys(m_path);
    const int k = FindKey(keys, root, key);
    if (k < 0) return false;
    QJsonObject keyObject = keys.at(k).toObject();
    QJsonArray values = keyObject.value(QStringLiteral("values")).toArray();
    const int v = FindValue(values, name);
    if (v < 0) return false;
    values.removeAt(v);
    keyObject.insert(QStringLiteral("values"), values);
    keys.replace(k, keyObject);
    return Save(m_path, keys);
}

bool Registry::KeyExists(RegistryRoot root, const QString& key) const {
    return FindKey(LoadKeys(m_path), root, key) >= 0;
}

QStringList Registry::ValueNames(RegistryRoot root, const QString& key) const {
    const QJsonArray keys = LoadKeys(m_path);
    const int k = FindKey(keys, root, key);
    QStringList names;
    if (k < 0) return names;
    for (const QJsonValue& v : keys.at(k).toObject().value(QStringLiteral("values")).toArray())
        names << v.toObject().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace qv
