#include "util/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// An info entry without its file is the trace of a call killed between the two steps; one
// this old can no longer belong to a call still running.
constexpr int kOrphanAgeSeconds = 60;
// Named partial copies exist only where the file system has no unnamed files. The call
// writing one holds a lock on it; one that nobody holds was left by a call that died.
const char kPartialPrefix[] = ".quorvin-partial-";
bool g_namedPartialsOnly = false;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// A folder of the trash: created private to the user, as the freedesktop.org trash layout asks; an
// existing one must be a real folder (not a link to somewhere else).
bool TrashFolder(const QString& path)
{
    if (::mkdir(Native(path).constData(), 0700) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::lstat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool CopyContent(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, buffer, n))
            return false;
    }
}

// "name.ext", "name.2.ext", "name.3.ext", ... (the extension stays, so a restored copy still
// opens with the program).
QString Candidate(const QString& fileName, int n)
{
    if (n == 1)
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fileName + QLatin1Char('.') + QString::number(n);
    return fileName.left(dot) + QLatin1Char('.') + QString::number(n) + fileName.mid(dot);
}

// The copy being written: unnamed where the file system allows it (nothing of it stays if
// the program dies), otherwise a hidden named file in the trash.
struct PartialCopy {
    int fd = -1;
    QString named; // empty for an unnamed file

    ~PartialCopy()
    {
        if (fd >= 0)
            ::close(fd);
        if (!named.isEmpty())
            ::unlink(Native(named).constData());
    }

    bool Create(const QString& folder)
    {
        if (!g_namedPartialsOnly) {
            fd = ::open(Native(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0)
                return true;
        }
        QByteArray pattern = Native(folder + QLatin1Char('/') + QLatin1String(kPartialPrefix) +
                                    QStringLiteral("XXXXXX"));
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        named = QFile::decodeName(pattern);
        // Held until the descriptor closes, also when the process dies.
        ::flock(fd, LOCK_EX);
        return true;
    }

    // Gives the complete copy its name; fails with EEXIST when the name is taken.
    bool LinkAs(const QString& target)
    {
        const QByteArray to = Native(target);
        if (!named.isEmpty())
            return ::link(Native(named).constData(), to.constData()) == 0;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        // Without /proc: the same through the descriptor itself.
        return ::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0;
    }
};

// Removes the named partial copies that interrupted calls left (only where the file system
// has no unnamed files): those whose lock nobody holds any more.
void RemoveStalePartials(const QString& filesFolder)
{
    const QFileInfoList entries = QDir(filesFolder).entryInfoList(
        {QLatin1String(kPartialPrefix) + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : entries) {
        if (fi.isSymLink())
            continue;
        const int fd = ::open(Native(fi.filePath()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QFile::remove(fi.filePath());
        ::close(fd);
    }
}

} // namespace

void UseNamedPartialTrashCopies(bool on) { g_namedPartialsOnly = on; }

QString HomeTrashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash");
}

bool CopyToTrash(const QString& path, const QDateTime& when)
{
    const QString trash = HomeTrashFolder();
    const QString filesFolder = trash + QStringLiteral("/files");
    const QString infoFolder = trash + QStringLiteral("/info");
    const QFileInfo source(path);
    if (trash.startsWith(QStringLiteral("/Trash")) || !source.isFile())
        return false; // no data folder known: there is no home trash
    if (!QDir().mkpath(QFileInfo(trash).path()) || !TrashFolder(trash) || !TrashFolder(filesFolder) ||
        !TrashFolder(infoFolder))
        return false;
    RemoveStalePartials(filesFolder);

    const int in = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
        return false;
    PartialCopy copy;
    const bool copied = copy.Create(filesFolder) && CopyContent(in, copy.fd);
    ::close(in);
    if (!copied)
        return false;

    const QByteArray info = "[Trash Info]\nPath=" +
                            QUrl::toPercentEncoding(source.absoluteFilePath(), "/") +
                            "\nDeletionDate=" +
                            when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    const QDateTime orphanLimit = QDateTime::currentDateTime().addSecs(-kOrphanAgeSeconds);
    for (int n = 1; n <= 1000; ++n) {
        const QString name = Candidate(source.fileName(), n);
        const QString infoPath = infoFolder + QLatin1Char('/') + name + QStringLiteral(".trashinfo");
        const QString filePath = filesFolder + QLatin1Char('/') + name;
        // The info entry comes first and reserves the name, as the freedesktop.org trash layout asks.
        int fd = ::open(Native(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            const QFileInfo existing(infoPath);
            if (QFileInfo::exists(filePath) || existing.isSymLink() ||
                existing.lastModified() >= orphanLimit)
                continue;
            // Left without its copy by an interrupted call: free the name again.
            QFile::remove(infoPath);
            fd = ::open(Native(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = WriteAll(fd, info.constData(), info.size());
        ::close(fd);
        if (written && copy.LinkAs(filePath))
            return true;
        const int error = errno;
        QFile::remove(infoPath);
        if (!written || error != EEXIST)
            return false;
    }
    return false;
}

} // namespace qv
