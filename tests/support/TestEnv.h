#pragma once
// Test environment: every test program runs with its own XDG folders (set before main), so no
// test ever touches the real home folders. TempDir gives a fresh folder per test.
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
void WriteAll(const QString& path, const QByteArray& bytes);
QString FixturePath(const QString& name);

} // namespace qvtest
