#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"

#include "store/Startup.h"
#include "util/AtomicWrite.h"
#include "util/Codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <array>
#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// The record's slots. Each field of the task appears once, in the order of the current
// layout; its type in the file follows from the member's type (bool: int16 -1/0, qint16,
// qint32, Currency: 64-bit, QDateTime: date, QString: counted Shift_JIS text). The older
// layouts are lists of the same slots in their own order, with slots they carry but the
// program no longer uses.
struct UrlSlot {
    size_t index; // Url[0] the item page, Url[1] its affiliate address
    bool operator==(const UrlSlot&) const = default;
};
enum class UnusedSlot { Int16, Text };
using RecordSlot = std::variant<bool BidTask::*, qint16 BidTask::*, qint32 BidTask::*,
                                qint64 BidTask::*, QDateTime BidTask::*, QString BidTask::*,
                                UrlSlot, UnusedSlot>;

class Writer {
public:
    void I16(qint16 v) { Put(v); }
    void I32(qint32 v) { Put(v); }
    void I64(qint64 v) { Put(v); }
    void Bool(bool b) { I16(b ? -1 : 0); }
    void Date(const QDateTime& dt)
    {
        // Japan time, the sites' clock: the same bytes for the same instant on every machine.
        const double d = DateTimeToJapanOle(dt);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        Put(bits);
    }
    void Str(const QString& s)
    {
        QByteArray bytes = codec.Encode(s);
        if (bytes.size() > 0xFFFF) {
            // Cut at a whole character: encode ever shorter prefixes until it fits.
            qsizetype n = s.size();
            while (bytes.size() > 0xFFFF && n > 0) {
                n -= std::max<qsizetype>(1, (bytes.size() - 0xFFFF) / 2);
                if (n > 0 && s[n - 1].isHighSurrogate())
                    --n;
                bytes = codec.Encode(s.left(std::max<qsizetype>(n, 0)));
            }
        }
        Put(quint16(bytes.size()));
        out.append(bytes);
    }
    // One slot of a record (TransferRecord).
    void Field(const bool& v) { Bool(v); }
    void Field(const qint16& v) { I16(v); }
    void Field(const qint32& v) { I32(v); }
    void Field(const qint64& v) { I64(v); }
    void Field(const QDateTime& v) { Date(v); }
    void Field(const QString& v) { Str(v); }
    void Unused(UnusedSlot u) { u == UnusedSlot::Int16 ? I16(0) : Str(QString()); }
    QByteArray out;
    ShiftJisCodec codec;

private:
    template <typename T> void Put(T v)
    {
        T le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
};

class Reader {
public:
    explicit Reader(const QByteArray& b) : m_b(b) {}
    bool ok() const { return m_ok; }
    qint16 I16() { return Get<qint16>(); }
    qint32 I32() { return Get<qint32>(); }
    qint64 I64() { return Get<qint64>(); }
    bool Bool() { return I16() != 0; }
    QDateTime Date()
    {
        const quint64 bits = Get<quint64>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return JapanOleToDateTime(d);
    }
    // One slot of a record (TransferRecord).
    void Field(bool& v) { v = Bool(); }
    void Field(qint16& v) { v = I16(); }
    void Field(qint32& v) { v = I32(); }
    void Field(qint64& v) { v = I64(); }
    void Field(QDateTime& v) { v = Date(); }
    void Field(QString& v) { v = Str(); }
    void Unused(UnusedSlot u) { u == UnusedSlot::Int16 ? void(I16()) : void(Str()); }
    QString Str()
    {
        const quint16 n = Get<quint16>();
        if (!m_ok || m_pos + n > m_b.size()) {
            m_ok = false;
            return {};
        }
        QString s = m_codec.Decode(QByteArrayView(m_b).sliced(m_pos, n));
        m_pos += n;
        return s;
    }

private:
    template <typename T> T Get()
    {
        // The bound is tested before the bytes are touched, so a value cut off by the end of the
        // file is refused whole rather than read in part.
        if (!m_ok || m_pos + qsizetype(sizeof(T)) > m_b.size()) {
            m_ok = false;
            return T{};
        }
        T v = qFromLittleEndian<T>(m_b.constData() + m_pos);
        m_pos += sizeof(T);
        return v;
    }
    // A reference, not a copy: the byte array must outlive the reader.
    const QByteArray& m_b;
    ShiftJisCodec m_codec;
    qsizetype m_pos = 0;
    bool m_ok = true;

    // Lets DecodeTaskList place m_pos just behind the marker, which it has compared on the raw
    // bytes.
    friend TaskFileData qv::DecodeTaskList(const QByteArray&);
};

// The current layout: every field of the task, 26 slots.
constexpr RecordSlot kCurrentRecord[] = {
    &BidTask::Enabled,     &BidTask::Site,          &BidTask::Title,     &BidTask::AuctionKey,
    UrlSlot{0},            UrlSlot{1},              &BidTask::Quantity,  &BidTask::AllQuantity,
    &BidTask::BidPrice,    &BidTask::BidTime,       &BidTask::EndTime,   &BidTask::State,
    &BidTask::Alarm,       &BidTask::Mail,          &BidTask::WatchOnly, &BidTask::AutoExtension,
    &BidTask::CurrentPrice, &BidTask::Bids,         &BidTask::BuyNowPrice, &BidTask::LastTour,
    &BidTask::RetryCount,  &BidTask::Account,       &BidTask::Seller,    &BidTask::SellerLocation,
    &BidTask::FlagBits,    &BidTask::Options,
};
static_assert(std::size(kCurrentRecord) == 26);

// Old layout B (versions 2.2.8 and 2.2.9): the current layout without Bids, Seller and
// SellerLocation, and with an int16 in RetryCount's place that is read but not used.
constexpr std::array<RecordSlot, 23> OldLayoutBRecord()
{
    std::array<RecordSlot, 23> slots{};
    size_t n = 0;
    for (const RecordSlot& slot : kCurrentRecord) {
        if (slot == RecordSlot(&BidTask::Bids) || slot == RecordSlot(&BidTask::Seller) ||
            slot == RecordSlot(&BidTask::SellerLocation))
            continue;
        slots[n++] = slot == RecordSlot(&BidTask::RetryCount) ? RecordSlot(UnusedSlot::Int16) : slot;
    }
    return slots;
}
constexpr std::array<RecordSlot, 23> kOldLayoutBRecord = OldLayoutBRecord();

// Old layout A (versions 1.3.1 to 2.2.7), 24 slots in its own order. Its last text is the
// option list, which carried the watch-only flag ("NoBid=True"); ReadOldestRecord converts it.
constexpr RecordSlot kOldLayoutARecord[] = {
    &BidTask::Site,        &BidTask::Title,    &BidTask::Quantity,      &BidTask::AllQuantity,
    &BidTask::BidPrice,    &BidTask::BidTime,  UnusedSlot::Text,        UnusedSlot::Int16,
    &BidTask::EndTime,     &BidTask::AutoExtension, UnusedSlot::Text,   &BidTask::AuctionKey,
    UrlSlot{0},            UrlSlot{1},         &BidTask::State,         &BidTask::Alarm,
    &BidTask::Mail,        &BidTask::Enabled,  &BidTask::CurrentPrice,  &BidTask::LastTour,
    UnusedSlot::Int16,     &BidTask::Account,  &BidTask::FlagBits,      &BidTask::Options,
};
static_assert(std::size(kOldLayoutARecord) == 24);

// One slot of a record between a task and the file; `Kind` is the slot's alternative.
template <size_t Kind, class Io, class Task>
[[gnu::always_inline]] inline void TransferSlot(Io& io, Task& t, const RecordSlot& slot)
{
    if constexpr (std::is_same_v<std::variant_alternative_t<Kind, RecordSlot>, UrlSlot>)
        io.Field(t.Url[std::get<Kind>(slot).index]);
    else if constexpr (std::is_same_v<std::variant_alternative_t<Kind, RecordSlot>, UnusedSlot>)
        io.Unused(std::get<Kind>(slot));
    else
        io.Field(t.*std::get<Kind>(slot));
}

// Moves one record between a task and the file, slot by slot in the layout's order: with a
// Writer out of the task, with a Reader into it. The layouts are constants, so each slot
// becomes a direct read or write of its field.
template <const auto& Layout, class Io, class Task> void TransferRecord(Io& io, Task& t)
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        (TransferSlot<Layout[I].index()>(io, t, Layout[I]), ...);
    }(std::make_index_sequence<std::size(Layout)>{});
}

void WriteRecord(Writer& w, const BidTask& t)
{
    TransferRecord<kCurrentRecord>(w, t);
}

// Reads one record of the given layout; the fields it lacks keep the values of a new task
// (no bids, no retries, no seller, no buy-it-now price).
template <const auto& Layout> BidTask ReadRecord(Reader& r)
{
    BidTask t;
    TransferRecord<Layout>(r, t);
    return t;
}

// A record of old layout A, the oldest one read: its option list becomes the watch-only flag
// and the options without their "NoBid" item (the other items, such as "FromHtml=True", stay).
BidTask ReadOldestRecord(Reader& r)
{
    BidTask t = ReadRecord<kOldLayoutARecord>(r);
    const QString options = t.Options;
    t.WatchOnly = OptionValue(options, QStringLiteral("NoBid")) == QStringLiteral("True");
    t.Options = RemoveOption(options, QStringLiteral("NoBid=*"));
    return t;
}

} // namespace

// Packs the three parts as decimal pairs: 2, 2, 7 gives 20207. The sum is cut to 16 bits and read
// as signed, so larger versions turn negative: 4, 0, 0 gives 40000, which becomes -25536.
// DecodeTaskList refuses such values with a status of their own. The arithmetic is unsigned, so
// the wrap is well defined.
qint16 CombinedTaskFileVersion(qint16 major, qint16 minor, qint16 revision)
{
    const quint16 v = quint16((quint16(major) * 100u + quint16(minor)) * 100u + quint16(revision));
    return qint16(v);
}

// The limits are inclusive: up to 10300 nothing can be read, 10301 to 20207 is layout A, 20208 and
// 20209 are layout B, and 20210 onwards is the current layout. A change to the record format needs
// a new limit here.
TaskFileLayout LayoutForVersion(int v)
{
    if (v < 0 || v <= 10300)
        return TaskFileLayout::None;
    if (v <= 20207)
        return TaskFileLayout::OldA;
    if (v <= 20209)
        return TaskFileLayout::OldB;
    return TaskFileLayout::Current;
}

QByteArray EncodeTaskList(const std::vector<BidTask>& tasks)
{
    Writer w;
    w.out.reserve(qsizetype(kTaskFileHeaderSize + tasks.size() * 160));
    w.out.append(kTaskFileMarker, 8);
    w.I16(kTaskFileMajor);
    w.I16(kTaskFileMinor);
    w.I16(kTaskFileRevision);
    w.I32(qint32(tasks.size()));
    for (const BidTask& t : tasks) {
        // A result is written as an ended task with its "Result" option item (TaskResult.h).
        if (IsResultState(t.State))
            WriteRecord(w, TaskForFile(t));
        else
            WriteRecord(w, t);
    }
    return w.out;
}

TaskFileData DecodeTaskList(const QByteArray& bytes)
{
    TaskFileData data;
    if (bytes.size() < 8 || std::memcmp(bytes.constData(), kTaskFileMarker, 8) != 0) {
        data.status = TaskFileStatus::BadMarker;
        return data;
    }
    Reader r(bytes);
    r.m_pos = 8;
    const qint16 major = r.I16(), minor = r.I16(), revision = r.I16();
    if (!r.ok()) {
        data.status = TaskFileStatus::Corrupt;
        return data;
    }
    data.version = CombinedTaskFileVersion(major, minor, revision);
    if (data.version < 0) {
        data.status = TaskFileStatus::VersionNegative;
        return data;
    }
    data.layout = LayoutForVersion(data.version);
    if (data.layout == TaskFileLayout::None) {
        data.status = TaskFileStatus::VersionTooOld;
        return data;
    }
    const qint32 count = r.I32();
    if (!r.ok() || count < 0) {
        data.status = TaskFileStatus::Corrupt;
        return data;
    }
    // Never trust the count for allocation: a record needs at least 52 bytes.
    data.tasks.reserve(size_t(std::min<qint64>(count, (bytes.size() - r.m_pos) / 52 + 1)));
    for (qint32 i = 0; i < count; ++i) {
        BidTask t = data.layout == TaskFileLayout::OldA   ? ReadOldestRecord(r)
                    : data.layout == TaskFileLayout::OldB ? ReadRecord<kOldLayoutBRecord>(r)
                                                          : ReadRecord<kCurrentRecord>(r);
        TaskFromFile(t);
        if (!r.ok()) {
            data.status = TaskFileStatus::Corrupt;
            data.tasks.clear();
            return data;
        }
        data.tasks.push_back(std::move(t));
    }
    return data;
}

// Returns the decoded list or a status that says why there is none. The file type and size are
// tested on the path, then again on the open descriptor, because the path may lead to another file
// by the time it is opened.
TaskFileData ReadTaskListFile(const QString& path)
{
    TaskFileData d;
    // Ends the function in one step: closes the descriptor if there is one, sets the status and
    // returns a copy of d. Once the file is open, each refusal has to pass fd, or the descriptor
    // stays open.
    auto refuse = [&d](TaskFileStatus status, int fd = -1) {
        if (fd >= 0)
            ::close(fd);
        d.status = status;
        return d;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // An empty path skips the stat call, so errno says nothing about it; the isEmpty test in the
    // condition below gives it the Missing status. A file that exists but cannot be examined
    // counts as Unreadable.
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0)
        return refuse(errno == ENOENT || errno == ENOTDIR || path.isEmpty() ? TaskFileStatus::Missing
                                                                             : TaskFileStatus::Unreadable);
    // Looked at before opening: opening a pipe for reading would wait for a writer.
    if (!S_ISREG(st.st_mode))
        return refuse(TaskFileStatus::NotAFile);
    if (st.st_size > kMaxTaskListFileBytes)
        return refuse(TaskFileStatus::TooLarge);
    // Non-blocking, in case the path was replaced by a pipe since it was looked at.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(TaskFileStatus::Unreadable);
    if (::fstat(fd, &st) != 0)
        return refuse(TaskFileStatus::Unreadable, fd);
    if (!S_ISREG(st.st_mode))
        return refuse(TaskFileStatus::NotAFile, fd);
    if (st.st_size > kMaxTaskListFileBytes)
        return refuse(TaskFileStatus::TooLarge, fd);
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is no error and is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refuse(TaskFileStatus::Unreadable, fd);
        if (got == 0)
            break;
        // The file may grow while it is read: the limit holds for what is read.
        if (bytes.size() + got > kMaxTaskListFileBytes)
            return refuse(TaskFileStatus::TooLarge, fd);
        bytes.append(buffer, got);
    }
    ::close(fd);
    return DecodeTaskList(bytes);
}

bool WriteTaskListFile(const QString& path, const std::vector<BidTask>& tasks, QString* error)
{
    return WriteFileAtomically(path, EncodeTaskList(tasks), error);
}

// Replaces what follows the last dot, or adds the extension where there is none: "a.b.dat" becomes
// "a.b.qvtask" and "list" becomes "list.qvtask". For a bare name QFileInfo reports the folder as
// "."; that is left out, so the result stays bare, while a path written as "./list" keeps its
// prefix.
QString WithTaskListExtension(const QString& path)
{
    const QFileInfo fi(path);
    const QString dir = fi.path();
    return (dir == QStringLiteral(".") && !path.startsWith(QStringLiteral("./")) ? QString()
                                                                                : dir + QLatin1Char('/')) +
           fi.completeBaseName() + QStringLiteral(".qvtask");
}

// On the fifth day of the third month at 14:07:09 the name ends in "0305-030709.qvtask".
QString BackupFileName(const QDateTime& t)
{
    // The month stands twice and the hour not at all: saves at the same minute and second
    // of different hours of one day share a name, and the later replaces the earlier.
    return t.toString(QStringLiteral("yyyyMMdd-MMmmss")) + QStringLiteral(".qvtask");
}

QString DefaultTaskListPath(const StartupState& s)
{
    return s.dataFolder + QStringLiteral("/TaskList.qvtask");
}

QString ClipboardFilePath(const StartupState& s)
{
    return s.dataFolder + QStringLiteral("/ClipBoard.dat");
}

namespace {

// The lists of one folder by name, then those of each sub-folder by name; folders named
// "バックアップ" (at any depth) are left out. Links to folders are not followed, so a loop
// of links cannot hold the menu.
void CollectListFiles(const QString& root, const QString& folder, QStringList& paths, int depth)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.qvtask")}, QDir::Files,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : files)
        if (!IsInBackupFolder(root, f.filePath()))
            paths << f.filePath();
    // The root has depth 0, so lists are collected down to 32 folders below it and deeper ones are
    // left out.
    if (depth >= 32)
        return;
    const QFileInfoList folders = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : folders) {
        // The slash marks the path as a folder. Without it, a backup folder's own name would stand
        // at the end with no separator behind it and would not match.
        if (!IsInBackupFolder(root, sub.filePath() + QLatin1Char('/')))
            CollectListFiles(root, sub.filePath(), paths, depth + 1);
    }
}

} // namespace

bool IsInBackupFolder(const QString& taskListFolder, const QString& path)
{
    // Only the part below the task-list folder counts: a data folder that itself lies in a
    // folder named "バックアップ" still lists its files. Written with backslashes, as the
    // list files' paths have always been compared.
    QString below = QDir(taskListFolder).relativeFilePath(path);
    if (below.startsWith(QStringLiteral("../")) || QDir::isAbsolutePath(below))
        return false;
    // relativeFilePath drops a trailing slash, so it is put back for callers that asked about a
    // folder.
    if (path.endsWith(QLatin1Char('/')))
        below += QLatin1Char('/');
    // With a separator in front, a backup folder directly below the root matches like a deeper
    // one. "old/バックアップ/a.qvtask" becomes "\old\バックアップ\a.qvtask" and matches, while a file named
    // "バックアップ.qvtask" does not, since a whole folder name is required.
    below = QLatin1Char('\\') + below;
    below.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return below.contains(QStringLiteral("\\バックアップ\\"));
}

QStringList FileMenuPaths(const StartupState& s)
{
    QStringList paths;
    CollectListFiles(s.TaskListFolder(), s.TaskListFolder(), paths, 0);
    return paths;
}

// Gives one name per path, in the same order as FileMenuPaths, so that a position in the menu can
// be used as the number for OpenTaskListEntry. Lists of the same name in different folders show
// the same text; only the position tells them apart.
QStringList FileMenuEntries(const StartupState& s)
{
    QStringList entries;
    for (const QString& p : FileMenuPaths(s))
        entries << QFileInfo(p).completeBaseName();
    return entries;
}

} // namespace qv
