/*
 * Moves the test process into throwaway folders during static initialisation, so code in main()
 * and child processes inherit that environment. TempDir and WriteAll throw on failure, while
 * ReadAll and FileMode report it through their return value. The scope guards change state shared
 * by the whole process and put it back on destruction, so nested guards for the same state must
 * end in reverse order.
 */
#include "TestEnv.h"

#include "util/TimeZone.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>
#include <stdexcept>

namespace qvtest {

namespace {
// Runs before main(): points the XDG folders of this test process at a private folder.
struct XdgSandbox {
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/quorvin-test-XXXXXX")};
    XdgSandbox()
    {
        qv::PinLocalTimeZone();
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(var);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
            ::setenv(var, QFile::encodeName(dir).constData(), 1);
        }
        if (qEnvironmentVariable("QUORVIN_TEST_KEEP_SESSION_BUS") != QLatin1String("1"))
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The shutdown command runs only programs of a test's own temporary folder here
        // (tour/Shutdown.h): no test can power the machine off.
        ::setenv("QUORVIN_TEST_NO_POWEROFF", "1", 1);
    }
};
// Lives until the program exits; its QTemporaryDir then removes the folder.
XdgSandbox g_sandbox;
} // namespace

TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/quorvin-case-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

// A missing or unreadable file gives the same empty result as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(bytes);
}

int FileMode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return int(st.st_mode & 07777);
}

// Keeps only the pointer to the name, so that string must outlive the guard. The old value is
// copied before setenv can replace it, and m_had tells an unset variable from an empty one.
ScopedEnv::ScopedEnv(const char* name, const char* value)
    : m_name(name), m_had(std::getenv(name) != nullptr), m_old(std::getenv(name))
{
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        ::setenv(m_name, m_old.constData(), 1);
    else
        ::unsetenv(m_name);
}

UmaskScope::UmaskScope(unsigned mask) : m_old(::umask(mask)) {}
UmaskScope::~UmaskScope() { ::umask(m_old); }

QString FixturePath(const QString& name)
{
    return QStringLiteral(QUORVIN_FIXTURES) + QLatin1Char('/') + name;
}

} // namespace qvtest
