#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"

#include "app/AppContext.h"
#include "ports/WindowHost.h"
#include "util/AtomicWrite.h"
#include "util/Codec.h"
#include "util/SiteIds.h"
#include "util/Trash.h"
#include "util/Wildcard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kCorruptMessage = QStringLiteral(
    "タスクリストデータが壊れている可能性があります。大変申し訳ありませんが、タスクを再登録してください。");
const QString kTooOldMessage = QStringLiteral(
    "保存されているタスクリストのバージョンが古い為、読み込めません。タスクを再登録してください。");
const QString kNothingToSave =
    QStringLiteral("タスクが一つも設定されていないので、保存できません。");
const QString kModifiedQuestion = QStringLiteral(" は変更されています。保存しますか？");
const QString kTaskListFilter = QStringLiteral("タスクリスト(*.qvtask)|*.qvtask");

// The Rakuten shop-item host that old lists may still hold (its tasks are dropped at load).
const QString kUnsupportedRakutenShopHost = QStringLiteral("item.rakuten.co.jp");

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
        if (!m_ok || m_pos + qsizetype(sizeof(T)) > m_b.size()) {
            m_ok = false;
            return T{};
        }
        T v = qFromLittleEndian<T>(m_b.constData() + m_pos);
        m_pos += sizeof(T);
        return v;
    }
    const QByteArray& m_b;
    ShiftJisCodec m_codec;
    qsizetype m_pos = 0;
    bool m_ok = true;

    friend TaskFileData qv::DecodeTaskList(const QByteArray&);
};

void WriteRecord(Writer& w, const BidTask& t)
{
    w.Bool(t.Enabled);
    w.Str(t.Site);
    w.Str(t.Title);
    w.Str(t.AuctionKey);
    w.Str(t.Url[0]);
    w.Str(t.Url[1]);
    w.I32(t.Quantity);
    w.Bool(t.AllQuantity);
    w.I64(t.BidPrice);
    w.I32(t.BidTime);
    w.Date(t.EndTime);
    w.I16(t.State);
    w.Bool(t.Alarm);
    w.Bool(t.Mail);
    w.Bool(t.WatchOnly);
    w.Bool(t.AutoExtension);
    w.I64(t.CurrentPrice);
    w.I16(t.Bids);
    w.I64(t.BuyNowPrice);
    w.Date(t.LastTour);
    w.I16(t.RetryCount);
    w.Str(t.Account);
    w.Str(t.Seller);
    w.Str(t.SellerLocation);
    w.I32(t.FlagBits);
    w.Str(t.Options);
}

// Current layout, or old layout B (no Bids, Seller, SellerLocation; RetryCount slot unused).
BidTask ReadRecord(Reader& r, bool layoutB)
{
    BidTask t;
    t.Enabled = r.Bool();
    t.Site = r.Str();
    t.Title = r.Str();
    t.AuctionKey = r.Str();
    t.Url[0] = r.Str();
    t.Url[1] = r.Str();
    t.Quantity = r.I32();
    t.AllQuantity = r.Bool();
    t.BidPrice = r.I64();
    t.BidTime = r.I32();
    t.EndTime = r.Date();
    t.State = r.I16();
    t.Alarm = r.Bool();
    t.Mail = r.Bool();
    t.WatchOnly = r.Bool();
    t.AutoExtension = r.Bool();
    t.CurrentPrice = r.I64();
    t.Bids = layoutB ? 0 : r.I16();
    t.BuyNowPrice = r.I64();
    t.LastTour = r.Date();
    if (layoutB) {
        r.I16();
        t.RetryCount = 0;
    } else {
        t.RetryCount = r.I16();
    }
    t.Account = r.Str();
    if (!layoutB) {
        t.Seller = r.Str();
        t.SellerLocation = r.Str();
    }
    t.FlagBits = r.I32();
    t.Options = r.Str();
    return t;
}

BidTask ReadRecordA(Reader& r)
{
    BidTask t;
    t.Site = r.Str();
    t.Title = r.Str();
    t.Quantity = r.I32();
    t.AllQuantity = r.Bool();
    t.BidPrice = r.I64();
    t.BidTime = r.I32();
    r.Str();
    r.I16();
    t.EndTime = r.Date();
    t.AutoExtension = r.Bool();
    r.Str();
    t.AuctionKey = r.Str();
    t.Url[0] = r.Str();
    t.Url[1] = r.Str();
    t.State = r.I16();
    t.Alarm = r.Bool();
    t.Mail = r.Bool();
    t.Enabled = r.Bool();
    t.CurrentPrice = r.I64();
    t.LastTour = r.Date();
    r.I16();
    t.Account = r.Str();
    t.FlagBits = r.I32();
    const QString options = r.Str();
    t.WatchOnly = OptionValue(options, QStringLiteral("NoBid")) == QStringLiteral("True");
    const QString pattern = QStringLiteral("NoBid=*");
    // Only a NoBid item is removed; the other items (such as "FromHtml=True") stay.
    t.Options = RemoveOption(options, pattern);
    t.BuyNowPrice = 0;
    t.Bids = 0;
    t.RetryCount = 0;
    return t;
}

QString CleanPath(const QString& p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

void ShowFileWriteError(AppContext& ctx, const QString& path)
{
    // Same texts as the file utility's open-for-writing failure box.
    QString text;
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        text = path + QStringLiteral(" のパスが見つからないです。「書き込み時」");
    else
        text = QStringLiteral("#System Error for Write ") + path + QStringLiteral("!(75)");
    ctx.host.MessageBox(text, MsgIcon::Critical, MsgButtons::Ok);
}

// Earlier versions made the trash copy in a hidden folder ".recycle-XXXXXX" beside the list,
// which stayed there when the program was killed during a save. Such a folder holds nothing
// but a copy of the list, complete or in the middle of being written ("qt_temp.XXXXXX"); it
// is removed at the next save into that folder.
void RemoveOldRecycleFolders(const QString& listFolder)
{
    static const QRegularExpression kName(QStringLiteral("^\\.recycle-[A-Za-z0-9]{6}$"));
    const QFileInfoList found = QDir(listFolder).entryInfoList(
        {QStringLiteral(".recycle-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : found) {
        if (folder.isSymLink() || !kName.match(folder.fileName()).hasMatch())
            continue;
        const QFileInfoList content = QDir(folder.filePath())
                                          .entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        bool onlyLists = true;
        for (const QFileInfo& entry : content)
            onlyLists = onlyLists && entry.isFile() && !entry.isSymLink() &&
                        (entry.fileName().endsWith(QStringLiteral(".qvtask")) ||
                         entry.fileName().startsWith(QStringLiteral("qt_temp.")));
        if (!onlyLists)
            continue;
        for (const QFileInfo& entry : content)
            QFile::remove(entry.filePath());
        QDir().rmdir(folder.filePath());
    }
}

} // namespace

qint16 CombinedTaskFileVersion(qint16 major, qint16 minor, qint16 revision)
{
    const quint16 v = quint16((quint16(major) * 100u + quint16(minor)) * 100u + quint16(revision));
    return qint16(v);
}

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
        BidTask t = data.layout == TaskFileLayout::OldA
                        ? ReadRecordA(r)
                        : ReadRecord(r, data.layout == TaskFileLayout::OldB);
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

TaskFileData ReadTaskListFile(const QString& path)
{
    TaskFileData d;
    auto refuse = [&d](TaskFileStatus status, int fd = -1) {
        if (fd >= 0)
            ::close(fd);
        d.status = status;
        return d;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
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

QString WithTaskListExtension(const QString& path)
{
    const QFileInfo fi(path);
    const QString dir = fi.path();
    return (dir == QStringLiteral(".") && !path.startsWith(QStringLiteral("./")) ? QString()
                                                                                : dir + QLatin1Char('/')) +
           fi.completeBaseName() + QStringLiteral(".qvtask");
}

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

bool IsQuarantined(const AppContext& ctx, const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString clean = CleanPath(path);
    for (const QString& q : ctx.quarantinedTaskFiles) {
        if (CleanPath(q) == clean)
            return true;
    }
    return false;
}

QString SavePathAvoidingQuarantine(const AppContext& ctx, const QString& path)
{
    if (!IsQuarantined(ctx, path))
        return path;
    const QFileInfo fi(WithTaskListExtension(path));
    for (int n = 2;; ++n) {
        const QString candidate = fi.path() + QLatin1Char('/') + fi.completeBaseName() +
                                  QStringLiteral(" (%1).qvtask").arg(n);
        if (!QFileInfo::exists(candidate) && !IsQuarantined(ctx, candidate))
            return candidate;
    }
}

bool SaveTaskListFile(AppContext& ctx, const QString& pathIn, bool recycle)
{
    const QString path =
        WithTaskListExtension(pathIn.isEmpty() ? DefaultTaskListPath(ctx.startup) : pathIn);
    // A file that failed to load is the user's only copy of that list: never replace it.
    if (IsQuarantined(ctx, path))
        return false;
    const bool exists = QFileInfo::exists(path);
    // A copy goes to the trash while the file itself stays in place until its replacement is
    // complete. The copy is made inside the home trash, where an interrupted copy leaves
    // nothing; without a usable home trash there is no copy (the backup still gets one).
    if (recycle && exists)
        CopyToTrash(path, ctx.clock.Now());
    RemoveOldRecycleFolders(QFileInfo(path).absolutePath());

    TaskList& list = ctx.tasks;
    if (!list.HasTasks()) {
        QFile::remove(path);
    } else {
        const QByteArray bytes = EncodeTaskList(list.Tasks());
        if (!WriteFileAtomically(path, bytes)) {
            ShowFileWriteError(ctx, path);
            return false;
        }
        const QString backupDir = ctx.startup.BackupFolder();
        QDir().mkpath(backupDir);
        const QString backup = backupDir + QLatin1Char('/') + BackupFileName(ctx.clock.Now());
        if (!WriteFileAtomically(backup, bytes))
            return false;
    }
    list.SetCurrentFile(path);
    list.TakeSnapshot();
    ctx.host.UpdateCaption();
    return true;
}

void SaveTaskList(AppContext& ctx, const QString& pathIn)
{
    if (!ctx.tasks.HasTasks()) {
        ctx.host.MessageBox(kNothingToSave, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    QString path = pathIn;
    if (path.isEmpty())
        path = ctx.host.SaveFileDialog(kTaskListFilter, ctx.startup.TaskListFolder(),
                                       ctx.tasks.CurrentFile());
    if (!path.isEmpty()) {
        if (SaveTaskListFile(ctx, path, true)) {
            ctx.host.MessageBox(QStringLiteral("タスクリストを \"") + path +
                                    QStringLiteral("\" に保存しました。"),
                                MsgIcon::Information, MsgButtons::Ok);
        }
    }
    ctx.host.RefreshFileMenuList();
}

void SplitSaveTaskList(AppContext& ctx)
{
    TaskList& list = ctx.tasks;
    if (!list.HasTasks()) {
        ctx.host.MessageBox(kNothingToSave, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    const QString path = ctx.host.SaveFileDialog(QStringLiteral("タスクファイル(*.qvtask)|*.qvtask"),
                                                 ctx.startup.TaskListFolder(), list.CurrentFile());
    const std::optional<QString> answer =
        ctx.host.InputBox(QStringLiteral("分割保存"), QStringLiteral("何分割しますか？"));
    bool numeric = false;
    const int parts = answer ? answer->trimmed().toInt(&numeric) : 0;
    if (!numeric) {
        ctx.host.MessageBox(QStringLiteral("数字を入力して下さい。"), MsgIcon::Warning, MsgButtons::Ok);
    } else if (parts <= 1) {
        ctx.host.MessageBox(QStringLiteral("2 以上の数字を入力して下さい。"), MsgIcon::Warning,
                            MsgButtons::Ok);
    } else if (parts > list.Count()) {
        ctx.host.MessageBox(QString::number(list.Count()) + QStringLiteral("以下の数字を入力して下さい。"),
                            MsgIcon::Warning, MsgButtons::Ok);
    } else if (!path.isEmpty()) {
        const QFileInfo fi(WithTaskListExtension(path));
        bool allWritten = true;
        for (int i = 0; i < parts; ++i) {
            std::vector<BidTask> part;
            for (int k = i; k < list.Count(); k += parts)
                part.push_back(list.at(k));
            const QString name = fi.path() + QLatin1Char('/') + fi.completeBaseName() +
                                 QLatin1Char('_') + QString::number(i).rightJustified(2, QLatin1Char('0')) +
                                 QStringLiteral(".qvtask");
            if (IsQuarantined(ctx, name) || !WriteTaskListFile(name, part)) {
                ShowFileWriteError(ctx, name);
                allWritten = false;
                break;
            }
        }
        if (allWritten)
            ctx.host.MessageBox(QStringLiteral("タスクリストを ") + QString::number(parts) +
                                    QStringLiteral(" 分割保存しました。"),
                                MsgIcon::Information, MsgButtons::Ok);
    }
    ctx.host.RefreshFileMenuList();
}

namespace {

enum class ListRead { Loaded, Failed, TooOld };

// Reads a list file for the program: tasks caught mid-tour are stopped, items of the shop
// host the program no longer serves are dropped. Failures show their message (a damaged
// file only when not silent).
ListRead ReadListForLoading(AppContext& ctx, const QString& path, bool silent,
                            std::vector<BidTask>& tasks)
{
    TaskFileData data = ReadTaskListFile(path);
    switch (data.status) {
    case TaskFileStatus::Ok: {
        const QString dropped = QStringLiteral("*//") + kUnsupportedRakutenShopHost + QStringLiteral("/*");
        tasks.clear();
        for (BidTask& t : data.tasks) {
            if (t.State == TaskState::Watching || t.State == TaskState::Processing)
                t.State = TaskState::Stopped;
            if (t.Site == kRakuten && LikeMatch(t.Url[0], dropped))
                continue;
            tasks.push_back(std::move(t));
        }
        return ListRead::Loaded;
    }
    case TaskFileStatus::VersionTooOld:
        ctx.host.MessageBox(kTooOldMessage, MsgIcon::Information, MsgButtons::Ok);
        return ListRead::TooOld;
    case TaskFileStatus::VersionNegative:
        return ListRead::Failed;
    case TaskFileStatus::BadMarker:
    case TaskFileStatus::Corrupt:
    case TaskFileStatus::NotAFile:
    case TaskFileStatus::TooLarge:
    case TaskFileStatus::Unreadable:
    case TaskFileStatus::Missing:
        if (!silent)
            ctx.host.MessageBox(kCorruptMessage, MsgIcon::Information, MsgButtons::Ok);
        return ListRead::Failed;
    }
    return ListRead::Failed;
}

void Quarantine(AppContext& ctx, const QString& path)
{
    if (!ctx.quarantinedTaskFiles.contains(CleanPath(path)))
        ctx.quarantinedTaskFiles << CleanPath(path);
}

} // namespace

bool LoadTaskListFile(AppContext& ctx, const QString& pathIn, bool refresh, bool redraw, bool silent)
{
    QString path = pathIn.isEmpty() ? DefaultTaskListPath(ctx.startup) : pathIn;
    TaskList& list = ctx.tasks;
    bool failed = false;
    if (QFileInfo::exists(path)) {
        std::vector<BidTask> tasks;
        switch (ReadListForLoading(ctx, path, silent, tasks)) {
        case ListRead::Loaded:
            list.Tasks() = std::move(tasks);
            break;
        case ListRead::TooOld:
            // The list no longer matches its file name: drop both, so no later save can
            // replace or delete the refused file as if it were this (now empty) list.
            list.Clear();
            failed = true;
            break;
        case ListRead::Failed:
            failed = true;
            break;
        }
    } else {
        path = DefaultTaskListPath(ctx.startup);
    }

    if (failed) {
        Quarantine(ctx, path);
        if (redraw)
            ctx.host.RebuildTaskGrid();
        ctx.host.UpdateCaption();
        return false;
    }

    if (refresh && !ctx.host.IsShiftHeld() && ctx.refreshAllTasks)
        ctx.refreshAllTasks();
    if (redraw) {
        list.SortByEndTime(ctx.clock.Now());
        ctx.host.RebuildTaskGrid();
        ctx.host.SelectTaskRow(0);
    }
    list.SetCurrentFile(path);
    list.TakeSnapshot();
    ctx.host.UpdateCaption();
    return true;
}

bool MergeTaskListFile(AppContext& ctx, const QString& path, bool refresh, bool silent)
{
    TaskList& list = ctx.tasks;
    std::vector<BidTask> merged;
    if (path.isEmpty() || !QFileInfo::exists(path) ||
        ReadListForLoading(ctx, path, silent, merged) != ListRead::Loaded) {
        // The current list stays as it is; only the file that failed is kept from writes.
        if (!path.isEmpty() && QFileInfo::exists(path))
            Quarantine(ctx, path);
        return false;
    }
    std::vector<BidTask> previous = std::move(list.Tasks());
    list.Tasks() = std::move(merged);
    // Only the merged tasks are read again from their sites; the list's own are current.
    if (refresh && !ctx.host.IsShiftHeld() && ctx.refreshAllTasks)
        ctx.refreshAllTasks();
    for (BidTask& t : previous) {
        if (list.FindTask(t.Site, t.AuctionKey) < 0)
            list.AppendTask(std::move(t));
    }
    // The file name and the snapshot stay the list's own: the next save writes the list
    // where it came from, never into the merged file.
    list.MarkModified();
    ctx.host.UpdateCaption();
    return true;
}

bool NewTaskList(AppContext& ctx)
{
    TaskList& list = ctx.tasks;
    if (list.IsModified()) {
        const MsgAnswer a = ctx.host.MessageBox(QStringLiteral("タスクリスト \"") + list.CurrentFile() +
                                                    QLatin1Char('"') + kModifiedQuestion,
                                                MsgIcon::Question, MsgButtons::YesNoCancel);
        if (a == MsgAnswer::Cancel)
            return false;
        if (a == MsgAnswer::Yes)
            SaveTaskList(ctx, QString());
    }
    list.Clear();
    ctx.host.RebuildTaskGrid();
    ctx.host.UpdateCaption();
    return true;
}

bool CopyTasksToClipboardFile(AppContext& ctx, int first, int last)
{
    const TaskList& list = ctx.tasks;
    if (!list.HasTasks() || first < 0 || last >= list.Count() || first > last)
        return false;
    std::vector<BidTask> part(list.Tasks().begin() + first, list.Tasks().begin() + last + 1);
    return WriteTaskListFile(ClipboardFilePath(ctx.startup), part);
}

void OpenTaskList(AppContext& ctx, const QString& source, bool merge)
{
    TaskList& list = ctx.tasks;
    if (list.IsModified()) {
        const MsgAnswer a = ctx.host.MessageBox(QStringLiteral("タスクリスト \"") + list.CurrentFile() +
                                                    QLatin1Char('"') + kModifiedQuestion,
                                                MsgIcon::Question, MsgButtons::YesNoCancel);
        if (a == MsgAnswer::Cancel)
            return;
        if (a == MsgAnswer::Yes)
            SaveTaskList(ctx, QString());
    }
    const bool refreshWasRunning = ctx.host.SetDisplayRefreshRunning(false);
    const QString path =
        source.isEmpty()
            ? ctx.host.OpenFileDialog(
                  QStringLiteral("タスクリスト(*.qvtask)|*.qvtask|タスクリスト(*.Dat)|*.Dat"),
                  ctx.startup.TaskListFolder())
            : source;
    if (path.contains(QStringLiteral("/タスクリスト/バックアップ/"))) {
        ctx.host.MessageBox(
            QStringLiteral("バックアップフォルダから直接タスクリストを読み込むことは出来ません。\n"
                           "バックアップフォルダから別のフォルダ(例:\\タスクリスト\\)等にタスクファイルを移動してから読み込んで下さい。"),
            MsgIcon::Information, MsgButtons::Ok);
    } else if (!path.isEmpty()) {
        const bool loaded = merge ? MergeTaskListFile(ctx, path, true, true)
                                  : LoadTaskListFile(ctx, path, true, false, true);
        list.SortByEndTime(ctx.clock.Now());
        ctx.host.RebuildTaskGrid();
        if (ctx.remainingTimePass)
            ctx.remainingTimePass();
        if (loaded) {
            ctx.console.ShowStatusMessage(QStringLiteral("タスクリストを \"") + path +
                                              QStringLiteral("\" から読み込みました。"),
                                          QStringLiteral("ｉ"), 5);
            ctx.host.SelectTaskRow(0);
        } else {
            ctx.host.MessageBox(QStringLiteral("読込に失敗しました。タスクリストデータが壊れているか、"
                                               "タスクリストデータではありません。"),
                                MsgIcon::Warning, MsgButtons::Ok);
            ctx.console.ShowStatusMessage(QLatin1Char('"') + path + QStringLiteral("\" の読込に失敗しました。"),
                                          QStringLiteral("×"), 5);
        }
    }
    ctx.host.SetDisplayRefreshRunning(refreshWasRunning);
}

void OpenTaskListEntry(AppContext& ctx, int number, bool merge)
{
    // Entries are opened by their full path, so a list kept in a subfolder opens too.
    const QStringList paths = FileMenuPaths(ctx.startup);
    if (number >= 0 && number < paths.size())
        OpenTaskList(ctx, paths[number], merge);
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
    if (depth >= 32)
        return;
    const QFileInfoList folders = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : folders) {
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
    if (path.endsWith(QLatin1Char('/')))
        below += QLatin1Char('/');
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

QStringList FileMenuEntries(const StartupState& s)
{
    QStringList entries;
    for (const QString& p : FileMenuPaths(s))
        entries << QFileInfo(p).completeBaseName();
    return entries;
}

} // namespace qv
