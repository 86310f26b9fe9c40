#include "system/Instances.h"

#include "util/AtomicWrite.h"
#include "util/Wildcard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kEntrySuffix = QStringLiteral(".entry");
const QString kSocketSuffix = QStringLiteral(".sock");
constexpr int kSocketWaitMs = 3000;
// A peer that sends more than this without a line end is not handing over an address.
constexpr qsizetype kHandOverMaxBytes = qsizetype(kHandOverMaxChars) * 4;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A directory (not a link) that belongs to this user.
bool OwnDirectory(const QString& path, struct stat* out = nullptr) {
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0) return false;
    if (out) *out = st;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Creates the folder 0700 when missing; an existing one must be this user's directory, and is
// made private when it is not.
bool PrivateDirectory(const QString& path) {
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0) {
        if (errno != ENOENT) return false;
        if (::mkdir(Native(path).constData(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(Native(path).constData(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(Native(path).constData(), 0700) != 0) return false;
    return true;
}

// A file of the given type that belongs to this user.
bool OwnFile(const QString& path, mode_t type) {
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0) return false;
    return (st.st_mode & S_IFMT) == type && st.st_uid == ::getuid();
}

std::optional<InstanceEntry> ReadEntry(const QString& path) {
    if (!OwnFile(path, S_IFREG)) return std::nullopt;
    QFile f(path);
    if (f.size() > 16384 || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    InstanceEntry e;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const qsizetype eq = raw.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = raw.left(eq);
        const QString value = QString::fromUtf8(raw.mid(eq + 1));
        if (key == "title")
            e.title = value;
        else if (key == "pid")
            e.pid = value.toLongLong();
        else if (key == "exe")
            e.executable = value;
        else if (key == "server")
            e.server = value;
    }
    // A damaged entry (no pid, no executable) is returned as read: it can never be proven
    // live, so the scan drops it like the entry of an ended process.
    return e;
}

// The entry is a running instance: its pid runs its executable. An entry without either
// cannot be proven live and is stale.
bool IsLive(const InstanceEntry& e) {
    return e.pid > 0 && !e.executable.isEmpty() && ProcessExecutable(e.pid) == e.executable;
}

// The user of a peer on a local socket; nullopt when the system does not say.
std::optional<uid_t> PeerUser(const QLocalSocket& socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) return std::nullopt;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
    return cred.uid;
}

bool SameUserPeer(const QLocalSocket& socket) {
    const std::optional<uid_t> uid = PeerUser(socket);
    return uid && *uid == ::getuid();
}

// Signals a process only while it runs `executable`: the pid is pinned with a pidfd first, so
// the check and the signal see the same process even if the pid is reused in between.
bool SignalIfRunning(qint64 pid, const QString& executable) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0) {
        bool sent = false;
        if (ProcessExecutable(pid) == executable)
            sent = ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) == 0;
        ::close(fd);
        return sent;
    }
    if (errno != ENOSYS) return false; // gone (or not ours)
#endif
    if (ProcessExecutable(pid) != executable) return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

// Live entries; `folder` is the trusted registry folder.
std::vector<InstanceEntry> ScanRegistry(const QString& folder) {
    struct Found {
        InstanceEntry entry;
        qint64 started;
    };
    std::vector<Found> found;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*") + kEntrySuffix},
                                            QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const std::optional<InstanceEntry> e = ReadEntry(path);
        const bool live = e && IsLive(*e);
        if (!live) {
            // Dead process, reused pid, or a damaged file: it is nobody's entry any more. Its
            // socket goes with it, but only its own ("<pid>.sock" beside "<pid>.entry"), never
            // one that a damaged line names.
            if (OwnFile(path, S_IFREG)) QFile::remove(path);
            const QString ownSocket =
                folder + QLatin1Char('/') + name.chopped(kEntrySuffix.size()) + kSocketSuffix;
            if (e && e->server == ownSocket && OwnFile(e->server, S_IFSOCK))
                QFile::remove(e->server);
            continue;
        }
        found.push_back({*e, QFileInfo(path).lastModified().toMSecsSinceEpoch()});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.started != b.started ? a.started < b.started : a.entry.pid < b.entry.pid;
    });
    std::vector<InstanceEntry> out;
    out.reserve(found.size());
    for (Found& f : found)
        out.push_back(std::move(f.entry));
    return out;
}

} // namespace

QString TitleMarker(const QString& runModeWord, const QString& version) {
    return QStringLiteral("QUORVIN ") + runModeWord + QLatin1Char(' ') + version;
}

std::optional<QString> InstanceRegistryFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty()) {
        // No session runtime folder: one of our own in the temporary folder, trusted only when
        // it is ours (somebody else may have made it first).
        base = QDir::tempPath() + QStringLiteral("/quorvin-runtime-") + QString::number(::getuid());
        if (!PrivateDirectory(base)) return std::nullopt;
    } else {
        base = QDir::cleanPath(QDir(base).absolutePath());
        if (!OwnDirectory(base)) return std::nullopt;
    }
    const QString program = base + QStringLiteral("/Quorvin");
    const QString folder = program + QStringLiteral("/instances");
    if (!PrivateDirectory(program) || !PrivateDirectory(folder)) return std::nullopt;
    return folder;
}

QString ProcessExecutable(qint64 pid) {
    if (pid <= 0) return {};
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    struct stat st {};
    if (::stat(proc.constData(), &st) != 0 || st.st_uid != ::getuid()) return {};
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink((proc + "/exe").constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size()) return {};
    target.truncate(n);
    QString path = QFile::decodeName(target);
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return path;
}

QString OwnExecutable() {
    return ProcessExecutable(::getpid());
}

std::vector<InstanceEntry> LiveInstances() {
    const std::optional<QString> folder = InstanceRegistryFolder();
    if (!folder) return {};
    return ScanRegistry(*folder);
}

int InstanceCount(const QString& pattern, bool includeOwn) {
    int count = 0;
    const qint64 own = ::getpid();
    for (const InstanceEntry& e : LiveInstances()) {
        if (!includeOwn && e.pid == own) continue;
        if (LikeMatch(e.title, pattern)) ++count;
    }
    return count;
}

namespace {

template <typename Pred> bool AnyOtherProcess(Pred matches) {
    const qint64 own = ::getpid();
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok || pid == own) continue;
        const QString exe = ProcessExecutable(pid);
        if (!exe.isEmpty() && matches(exe)) return true;
    }
    return false;
}

} // namespace

bool OtherProcessRunning(const QString& executable) {
    const QString own = executable.isEmpty() ? OwnExecutable() : executable;
    if (own.isEmpty()) return false;
    return AnyOtherProcess([&](const QString& exe) { return exe == own; });
}

bool ProcessWithFileNameRunning(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    return AnyOtherProcess(
        [&](const QString& exe) { return QFileInfo(exe).fileName() == fileName; });
}

bool ForwardToRunningInstance(const QString& executablePath, const QString& titlePattern,
                              const QString& text) {
    if (!executablePath.isEmpty() &&
        !ProcessWithFileNameRunning(QFileInfo(executablePath).fileName())) {
        // An argument list, never a shell line: the text stays one argument whatever it holds.
        return QProcess::startDetached(executablePath, {QStringLiteral("/url"), text});
    }
    const std::optional<QString> folder = InstanceRegistryFolder();
    if (!folder) return false;
    const qint64 own = ::getpid();
    for (const InstanceEntry& e : ScanRegistry(*folder)) {
        if (e.pid == own || !LikeMatch(e.title, titlePattern)) continue;
        // Only a socket of this user's own registry is ever opened.
        if (e.server.isEmpty() || QFileInfo(e.server).absolutePath() != *folder ||
            !OwnFile(e.server, S_IFSOCK))
            return false;
        QLocalSocket socket;
        socket.connectToServer(e.server);
        if (!socket.waitForConnected(kSocketWaitMs) || !SameUserPeer(socket)) return false;
        QByteArray bytes = text.left(kHandOverMaxChars).toUtf8();
        // No control character goes over: a line break would end the text, and the request
        // mark must never begin a handed-over text.
        bytes.replace('\r', ' ').replace('\n', ' ');
        bytes.removeIf([](char c) { return uchar(c) < 0x20 || c == 0x7f; });
        socket.write(bytes + '\n');
        const bool written = socket.waitForBytesWritten(kSocketWaitMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kSocketWaitMs);
        return written;
    }
    return false;
}

std::optional<QString> AskInstance(const InstanceEntry& e, const QString& request,
                                   int timeoutMs) {
    const std::optional<QString> folder = InstanceRegistryFolder();
    if (!folder) return std::nullopt;
    // Only a socket of this user's own registry is ever opened.
    if (e.server.isEmpty() || QFileInfo(e.server).absolutePath() != *folder ||
        !OwnFile(e.server, S_IFSOCK))
        return std::nullopt;
    QLocalSocket socket;
    QEventLoop loop;
    QByteArray reply;
    bool answered = false;
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] {
        if (!SameUserPeer(socket)) {
            socket.abort();
            loop.quit();
            return;
        }
        QByteArray line = kInstanceRequestMark + request.left(kHandOverMaxChars).toUtf8();
        for (qsizetype i = 1; i < line.size(); ++i)
            if (uchar(line[i]) < 0x20) line[i] = ' ';
        socket.write(line + '\n');
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        reply += socket.readAll();
        if (reply.contains('\n') || reply.size() > kHandOverMaxBytes) {
            answered = reply.contains('\n');
            loop.quit();
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, [&] { loop.quit(); });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, [&] { loop.quit(); });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToServer(e.server);
    if (socket.state() != QLocalSocket::UnconnectedState) loop.exec();
    if (!answered && socket.bytesAvailable() > 0) {
        reply += socket.readAll();
        answered = reply.contains('\n');
    }
    socket.abort();
    if (!answered) return std::nullopt;
    return CleanHandOverText(reply);
}

int TerminateOtherInstances() {
    int signalled = 0;
    const qint64 own = ::getpid();
    for (const InstanceEntry& e : LiveInstances()) {
        if (e.pid == own || !LikeMatch(e.title, QStringLiteral("QUORVIN*"))) continue;
        if (SignalIfRunning(e.pid, e.executable)) ++signalled;
    }
    return signalled;
}

bool ShouldClearIntervalFolder(RunMode mode, int othersRunning) {
    return mode == RunMode::Multi && othersRunning < 1;
}

int ClearIntervalFolder(const QString& folder) {
    if (folder.isEmpty()) return 0;
    int removed = 0;
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (dir.remove(name)) ++removed;
    return removed;
}

QString CleanHandOverText(const QByteArray& received) {
    QByteArray line = received;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) line.truncate(end);
    QString text = QString::fromUtf8(line).left(kHandOverMaxChars);
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) clean += c;
    return clean.trimmed();
}

// ---------------------------------------------------------------------------------------------
// InstanceRegistration

InstanceRegistration::InstanceRegistration(QObject* parent) : QObject(parent) {}

InstanceRegistration::~InstanceRegistration() {
    Unregister();
}

bool InstanceRegistration::WriteEntry(const QString& title) {
    const QByteArray content =
        "title=" + title.toUtf8() + "\npid=" + QByteArray::number(qint64(::getpid())) +
        "\nexe=" + OwnExecutable().toUtf8() + "\nserver=" + m_serverPath.toUtf8() + "\n";
    return WriteFileAtomically(m_entryFile, content, nullptr, FileAccess::OwnerOnly);
}

bool InstanceRegistration::Register(const QString& title) {
    Unregister();
    const std::optional<QString> folder = InstanceRegistryFolder();
    if (!folder || OwnExecutable().isEmpty()) return false;
    const QString base = *folder + QLatin1Char('/') + QString::number(qint64(::getpid()));
    m_serverPath = base + kSocketSuffix;
    m_server = new QLocalServer(this);
    // Only this user may connect (the folder is private as well).
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverPath); // a socket left by a dead process of this pid
    if (!m_server->listen(m_serverPath)) {
        delete m_server;
        m_server = nullptr;
        m_serverPath.clear();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceRegistration::OnNewConnection);
    m_entryFile = base + kEntrySuffix;
    if (!WriteEntry(title)) {
        const QString entry = m_entryFile;
        Unregister();
        QFile::remove(entry);
        return false;
    }
    return true;
}

bool InstanceRegistration::UpdateTitle(const QString& title) {
    return IsRegistered() && WriteEntry(title);
}

void InstanceRegistration::Unregister() {
    if (!m_entryFile.isEmpty()) QFile::remove(m_entryFile);
    m_entryFile.clear();
    if (m_server) {
        m_server->close(); // removes the socket file
        // Later: this may run inside a hand-over's handler, below a slot of one of its sockets.
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_serverPath.clear();
}

void InstanceRegistration::OnNewConnection() {
    while (QLocalSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUserPeer(*socket)) {
            // Another user's process: not a word of it is read.
            socket->abort();
            continue;
        }
        // A peer that neither finishes nor hangs up is dropped.
        QTimer::singleShot(kSocketWaitMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        auto finish = [this, socket, buffer, done] {
            if (*done) return;
            *done = true;
            const QByteArray bytes = *buffer;
            if (bytes.startsWith(kInstanceRequestMark)) {
                Answer(socket, bytes);
                return;
            }
            socket->disconnectFromServer();
            Deliver(bytes);
        };
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer, done, finish] {
            if (*done) return;
            buffer->append(socket->readAll());
            if (buffer->contains('\n')) {
                finish();
            } else if (buffer->size() > kHandOverMaxBytes) {
                *done = true;
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [socket, buffer, done, finish] {
            if (*done) return;
            buffer->append(socket->readAll());
            if (buffer->size() <= kHandOverMaxBytes) finish();
        });
        if (socket->bytesAvailable() > 0) Q_EMIT socket->readyRead();
    }
}

void InstanceRegistration::Answer(QLocalSocket* socket, const QByteArray& bytes) {
    const QString request = CleanHandOverText(bytes.mid(1));
    const QString reply = m_requestHandler && !request.isEmpty() ? m_requestHandler(request)
                                                                  : QString();
    if (!reply.isEmpty() && socket->state() == QLocalSocket::ConnectedState) {
        QByteArray line = reply.toUtf8();
        line.replace('\r', ' ').replace('\n', ' ');
        socket->write(line + '\n');
        socket->flush(); // out at once: the answer may be followed by this instance's close
    }
    // Waits for what was written to go out before it closes.
    socket->disconnectFromServer();
}

void InstanceRegistration::Deliver(const QByteArray& bytes) {
    const QString text = CleanHandOverText(bytes);
    if (text.isEmpty()) return;
    Q_EMIT TextReceived(text);
    if (m_handler) m_handler(text);
}

} // namespace qv
