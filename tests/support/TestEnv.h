#pragma once
// Test environment: every test program runs with its own XDG folders (set before main), so no
// test ever touches the real home folders, and without the desktop's session bus, so no test
// ever touches the user's keyring (a test program started on a private bus by
// tests/keyring/run-with-keyring sets QUORVIN_TEST_KEEP_SESSION_BUS=1 to keep it). TempDir
// gives a fresh folder per test. QUORVIN_TEST_NO_POWEROFF=1 keeps the shutdown command to
// programs inside the temporary folder.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qvtest {

class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

QByteArray ReadAll(const QString& path);
// The permission bits of a file or folder as lstat gives them (e.g. 0600); -1 when missing.
int FileMode(const QString& path);

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Sets the process umask for one scope (tests of file modes must not depend on the caller's).
class UmaskScope {
public:
    explicit UmaskScope(unsigned mask);
    ~UmaskScope();
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    unsigned m_old;
};
void WriteAll(const QString& path, const QByteArray& bytes);
QString FixturePath(const QString& name);

} // namespace qvtest
