#pragma once
// Helpers shared by the fuzz targets: input as bytes or text, a private scratch folder for the
// readers that take a file name, and the check that ends a run when an invariant breaks.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qvfuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] inline void Broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Every XDG folder points into one temporary folder, so a target never touches the real home
// (the account reader may create its key file there). Call once, before anything reads them.
inline const QTemporaryDir& Scratch()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quorvin-fuzz-XXXXXX"));
        const QByteArray root = d->path().toLocal8Bit();
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        return d;
    }();
    return *dir;
}

// Writes the input to the scratch file of that name and returns its path.
inline QString WriteScratchFile(const QByteArray& bytes, const QString& name)
{
    const QString path = Scratch().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Broken("cannot write the scratch file");
    return path;
}

#define QVFUZZ_CHECK(cond)                                                                      \
    do {                                                                                        \
        if (!(cond))                                                                            \
            ::qvfuzz::Broken(#cond);                                                            \
    } while (0)

} // namespace qvfuzz
