/*
 * Replaces a file as a whole through a temporary one, and narrows files and folders to their
 * owner. Until the commit succeeds, the old content stays in place.
 */
#include "util/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <unistd.h>

namespace qv {

bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error,
                         FileAccess access)
{
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Narrowed before anything is written: the temporary file becomes the file.
    if (access == FileAccess::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("cannot make the file private"));
    if (file.write(content) != content.size())
        return fail(file.errorString());
    if (!file.flush())
        return fail(file.errorString());
    // The flush hands Qt's buffer to the system and fsync brings it to the disk; both must come
    // before the commit renames the file.
    if (::fsync(file.handle()) != 0)
        return fail(QStringLiteral("fsync failed"));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool MakeFilePrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is refused like a folder or a missing file.
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    // Keeps the owner's bits only: 0644 becomes 0600, 0755 becomes 0700.
    return ::chmod(name.constData(), st.st_mode & 0700) == 0;
}

bool MakePrivateFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

} // namespace qv
