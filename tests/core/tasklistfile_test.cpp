#include "TestEnv.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "app/TaskListCommands.h"
#include "util/Codec.h"
#include "util/OleDate.h"
#include "util/TimeZone.h"
#include "util/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using qvtest::FixturePath;
using qvtest::ReadAll;
using qvtest::WriteAll;

namespace {

BidTask SampleTask(int n)
{
    BidTask t;
    t.Enabled = n % 2 == 0;
    t.Site = n % 3 == 0 ? QStringLiteral("RAKUTEN") : QStringLiteral("YAHOO");
    t.Title = QStringLiteral("商品 %1 \"quoted\", ｶﾅ").arg(n);
    t.AuctionKey = QStringLiteral("k%1").arg(n);
    t.Url[0] = QStringLiteral("https://page.auctions.yahoo.co.jp/jp/auction/k%1").arg(n);
    t.Url[1] = QStringLiteral("https://aff.example.jp/?k%1").arg(n);
    t.Quantity = n + 1;
    t.AllQuantity = n % 2 == 1;
    t.BidPrice = YenToCurrency(1000 + n);
    t.BidTime = 10 + n;
    t.EndTime = QDateTime(QDate(2026, 12, 20), QTime(21, 0, 0)).addSecs(n * 61);
    t.State = TaskState::BidPlaced;
    t.Alarm = n % 2 == 0;
    t.Mail = true;
    t.WatchOnly = n % 4 == 0;
    t.AutoExtension = true;
    t.CurrentPrice = YenToCurrency(900 + n);
    t.Bids = qint16(n);
    t.BuyNowPrice = YenToCurrency(5000);
    t.LastTour = QDateTime(QDate(2026, 12, 14), QTime(11, 0, 0));
    t.RetryCount = 2;
    t.Account = QStringLiteral("acc%1").arg(n);
    t.Seller = QStringLiteral("seller");
    t.SellerLocation = QStringLiteral("大阪府");
    t.FlagBits = 0x10;
    t.Options = QStringLiteral("FromHtml=True");
    return t;
}

struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(13, 5, 9))};
    HeadlessHost host;
    AppContext ctx{clock, host};
    Fixture()
    {
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(ctx.startup.BackupFolder());
    }
    QString Path(const QString& name) const { return ctx.startup.TaskListFolder() + '/' + name; }
};

} // namespace

TEST(TaskListCodec, OneTaskIsHeaderPlusOneRecordAndRoundTrips)
{
    const BidTask t = SampleTask(1);
    const QByteArray bytes = EncodeTaskList({t});
    // 70 bytes of numbers, 9 strings each with a 2-byte length.
    qsizetype textBytes = 0;
    for (const QString& s : {t.Site, t.Title, t.AuctionKey, t.Url[0], t.Url[1], t.Account, t.Seller,
                             t.SellerLocation, t.Options})
        textBytes += 2 + ToShiftJis(s).size();
    EXPECT_EQ(bytes.size(), 18 + 70 + textBytes);
    EXPECT_EQ(bytes.left(8), QByteArray("QuorvinT"));
    EXPECT_EQ(bytes.mid(8, 6), QByteArray("\x03\x00\x07\x00\x00\x00", 6));

    const TaskFileData back = DecodeTaskList(bytes);
    ASSERT_EQ(back.status, TaskFileStatus::Ok);
    ASSERT_EQ(back.tasks.size(), 1u);
    EXPECT_EQ(back.tasks[0], t);
}

TEST(TaskListCodec, VersionDispatch)
{
    struct Case { qint16 major, minor, rev; TaskFileLayout layout; };
    const Case cases[] = {
        {2, 2, 7, TaskFileLayout::OldA},   {2, 2, 8, TaskFileLayout::OldB},
        {2, 2, 9, TaskFileLayout::OldB},   {2, 2, 10, TaskFileLayout::Current},
        {1, 3, 1, TaskFileLayout::OldA},   {1, 3, 0, TaskFileLayout::None},
        {3, 7, 0, TaskFileLayout::Current},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutForVersion(CombinedTaskFileVersion(c.major, c.minor, c.rev)), c.layout)
            << c.major << "." << c.minor << "." << c.rev;
    // 16-bit wrap-around: 3.28.0 is 32800 -> negative.
    EXPECT_LT(CombinedTaskFileVersion(3, 28, 0), 0);
}

TEST(TaskListCodec, ReadsOldLayoutsWithConversion)
{
    const TaskFileData cur = ReadTaskListFile(FixturePath("list_current.qvtask"));
    const TaskFileData a = ReadTaskListFile(FixturePath("list_layout_a.qvtask"));
    const TaskFileData b = ReadTaskListFile(FixturePath("list_layout_b.qvtask"));
    ASSERT_EQ(cur.status, TaskFileStatus::Ok);
    ASSERT_EQ(a.status, TaskFileStatus::Ok);
    ASSERT_EQ(b.status, TaskFileStatus::Ok);
    EXPECT_EQ(a.layout, TaskFileLayout::OldA);
    EXPECT_EQ(b.layout, TaskFileLayout::OldB);
    ASSERT_EQ(cur.tasks.size(), 3u);
    ASSERT_EQ(a.tasks.size(), 3u);
    ASSERT_EQ(b.tasks.size(), 3u);

    const BidTask& c0 = cur.tasks[0];
    EXPECT_EQ(c0.Title, QStringLiteral("ペンタックス \"MX\", 美品"));
    // The file holds the Japan wall clock.
    EXPECT_EQ(c0.EndTime, FromJapanTime(QDate(2026, 12, 20), QTime(21, 30, 0)));
    EXPECT_EQ(c0.Bids, 7);
    EXPECT_EQ(c0.Seller, QStringLiteral("seller01"));
    EXPECT_EQ(c0.BidPrice, YenToCurrency(15000));

    for (size_t i = 0; i < 3; ++i) {
        BidTask expectB = cur.tasks[i];
        expectB.Bids = 0;
        expectB.RetryCount = 0;
        expectB.Seller.clear();
        expectB.SellerLocation.clear();
        EXPECT_EQ(b.tasks[i], expectB) << i;

        BidTask expectA = expectB;
        expectA.BuyNowPrice = 0;
        EXPECT_EQ(a.tasks[i], expectA) << i;
    }
    // Layout A's "NoBid=True" became the watch-only flag; other items stayed.
    EXPECT_TRUE(a.tasks[1].WatchOnly);
    EXPECT_TRUE(a.tasks[1].Options.isEmpty());
    EXPECT_EQ(a.tasks[0].Options, QStringLiteral("FromHtml=True"));

    const TaskFileData oldest = ReadTaskListFile(FixturePath("list_layout_a_10301.qvtask"));
    EXPECT_EQ(oldest.status, TaskFileStatus::Ok);
    EXPECT_EQ(oldest.version, 10301);
    EXPECT_EQ(ReadTaskListFile(FixturePath("list_too_old.qvtask")).status, TaskFileStatus::VersionTooOld);
}

TEST(TaskListCodec, DamagedFilesAreRefusedWhole)
{
    const QByteArray good = EncodeTaskList({SampleTask(1), SampleTask(2)});
    EXPECT_EQ(DecodeTaskList(good.left(good.size() - 1)).status, TaskFileStatus::Corrupt);
    EXPECT_EQ(DecodeTaskList(good.left(16)).status, TaskFileStatus::Corrupt);
    EXPECT_EQ(DecodeTaskList(QByteArray("QuorvinX") + good.mid(8)).status, TaskFileStatus::BadMarker);
    EXPECT_EQ(DecodeTaskList(QByteArray()).status, TaskFileStatus::BadMarker);
    QByteArray negative = good;
    negative[14] = char(0xFF), negative[15] = char(0xFF), negative[16] = char(0xFF), negative[17] = char(0xFF);
    EXPECT_EQ(DecodeTaskList(negative).status, TaskFileStatus::Corrupt);
    QByteArray huge = good;
    huge[17] = 0x7F; // count of about two billion, file of two records
    EXPECT_EQ(DecodeTaskList(huge).status, TaskFileStatus::Corrupt);
    QByteArray wrapped = good;
    wrapped[10] = 28; // 3.28.0 -> negative version
    EXPECT_EQ(DecodeTaskList(wrapped).status, TaskFileStatus::VersionNegative);
}

TEST(TaskListFile, SaveNamesBacksUpAndLoadsBack)
{
    Fixture f;
    for (int i = 0; i < 3; ++i)
        f.ctx.tasks.AppendTask(SampleTask(i));
    f.ctx.tasks.at(1).State = TaskState::Watching;
    const QString asDat = f.Path("list.Dat");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, asDat, false));
    const QString saved = f.Path("list.qvtask");
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), saved);
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_FALSE(QFileInfo::exists(asDat));
    EXPECT_FALSE(f.ctx.tasks.IsModified());
    // Backup named by month twice, minutes and seconds (13:05:09 on 2026-12-14).
    const QString backup = f.ctx.startup.BackupFolder() + QStringLiteral("/20261214-120509.qvtask");
    EXPECT_EQ(ReadAll(backup), ReadAll(saved));

    f.ctx.tasks.Clear();
    ASSERT_TRUE(LoadTaskListFile(f.ctx, saved, false, true, false));
    ASSERT_EQ(f.ctx.tasks.Count(), 3);
    EXPECT_EQ(f.ctx.tasks.at(1).State, TaskState::Stopped); // watching -> stopped on load
    EXPECT_EQ(f.ctx.tasks.at(0).State, TaskState::BidPlaced);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), saved);
    EXPECT_FALSE(f.ctx.tasks.IsModified());
    EXPECT_EQ(f.host.selectedRow, 0);
}

TEST(TaskListFile, BackupOfSameMinuteAndSecondInAnotherHourIsReplaced)
{
    Fixture f;
    f.ctx.tasks.AppendTask(SampleTask(1));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("a.qvtask"), false));
    f.clock.Set(QDateTime(QDate(2026, 12, 14), QTime(15, 5, 9)));
    f.ctx.tasks.AppendTask(SampleTask(2));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("a.qvtask"), false));
    const QStringList backups = QDir(f.ctx.startup.BackupFolder()).entryList(QDir::Files);
    ASSERT_EQ(backups, QStringList{QStringLiteral("20261214-120509.qvtask")});
    EXPECT_EQ(ReadTaskListFile(f.ctx.startup.BackupFolder() + '/' + backups[0]).tasks.size(), 2u);
}

TEST(TaskListFile, EmptyListDeletesFileWithoutBackup)
{
    Fixture f;
    f.ctx.tasks.AppendTask(SampleTask(1));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("e.qvtask"), false));
    QDir(f.ctx.startup.BackupFolder()).removeRecursively();
    QDir().mkpath(f.ctx.startup.BackupFolder());
    f.ctx.tasks.DeleteTask(0, false);
    ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("e.qvtask"), false));
    EXPECT_FALSE(QFileInfo::exists(f.Path("e.qvtask")));
    EXPECT_TRUE(QDir(f.ctx.startup.BackupFolder()).entryList(QDir::Files).isEmpty());
}

TEST(TaskListFile, InterruptedSaveLeavesPreviousListReadable)
{
    Fixture f;
    for (int i = 0; i < 3; ++i)
        f.ctx.tasks.AppendTask(SampleTask(i));
    const QString path = f.Path("keep.qvtask");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, false));
    const QByteArray before = ReadAll(path);

    for (int i = 3; i < 2000; ++i)
        f.ctx.tasks.AppendTask(SampleTask(i));
    // The file system refuses to grow any file past 4 KiB, in the middle of the new list.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool ok = SaveTaskListFile(f.ctx, path, false);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(ReadTaskListFile(path).tasks.size(), 3u);
    EXPECT_TRUE(f.ctx.tasks.IsModified()); // snapshot untouched: the list still needs saving
    EXPECT_FALSE(f.host.messages.empty());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(f.ctx.startup.TaskListFolder()).entryList(QDir::Files),
              QStringList{QStringLiteral("keep.qvtask")});
}

TEST(TaskListFile, FailedLoadIsNeverWrittenOverOrDeleted)
{
    struct Case { const char* name; QByteArray content; bool listEmptied; };
    const QByteArray tooOld = ReadAll(FixturePath("list_too_old.qvtask"));
    QByteArray truncated = EncodeTaskList({SampleTask(1), SampleTask(2)});
    truncated.chop(5);
    const Case cases[] = {
        {"marker", QByteArray("NOT A TASK LIST AT ALL"), false},
        {"old", tooOld, true},
        {"short", truncated, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ctx.tasks.AppendTask(SampleTask(7));
        ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("previous.qvtask"), false));
        const QString bad = f.Path(QString::fromLatin1(c.name) + ".qvtask");
        WriteAll(bad, c.content);

        EXPECT_FALSE(LoadTaskListFile(f.ctx, bad, false, true, false)) << c.name;
        EXPECT_EQ(f.host.messages.size(), 1u) << c.name;
        EXPECT_EQ(f.ctx.tasks.Count(), c.listEmptied ? 0 : 1) << c.name;
        EXPECT_NE(f.ctx.tasks.CurrentFile(), bad) << c.name;

        // Neither a later save of the list nor saving an empty list may touch the file.
        f.ctx.tasks.AppendTask(SampleTask(8));
        EXPECT_FALSE(SaveTaskListFile(f.ctx, bad, false)) << c.name;
        f.ctx.tasks.Clear();
        EXPECT_FALSE(SaveTaskListFile(f.ctx, bad, false)) << c.name;
        EXPECT_EQ(ReadAll(bad), c.content) << c.name;
    }
}

TEST(TaskListFile, SilentLoadOfBadFileFailsQuietly)
{
    Fixture f;
    f.ctx.tasks.AppendTask(SampleTask(1));
    const QString bad = f.Path("bad.qvtask");
    WriteAll(bad, "garbage!garbage!garbage!");
    EXPECT_FALSE(LoadTaskListFile(f.ctx, bad, false, false, true));
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.ctx.tasks.Count(), 1);
}

TEST(TaskListFile, LoadDropsUnsupportedRakutenShopTasksAndMissingFileNamesDefault)
{
    Fixture f;
    BidTask shop = SampleTask(3);
    shop.Site = QStringLiteral("RAKUTEN");
    shop.Url[0] = QStringLiteral("http://item.rakuten.co.jp/shop/item1/");
    BidTask yahoo = SampleTask(4);
    yahoo.Url[0] = shop.Url[0]; // same address on another site stays
    const QString path = f.Path("mixed.qvtask");
    ASSERT_TRUE(WriteTaskListFile(path, {shop, yahoo, SampleTask(5)}));
    ASSERT_TRUE(LoadTaskListFile(f.ctx, path, false, false, false));
    ASSERT_EQ(f.ctx.tasks.Count(), 2);
    EXPECT_EQ(f.ctx.tasks.at(0).AuctionKey, yahoo.AuctionKey);

    ASSERT_TRUE(LoadTaskListFile(f.ctx, f.Path("missing.qvtask"), false, false, false));
    EXPECT_EQ(f.ctx.tasks.Count(), 2);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), DefaultTaskListPath(f.ctx.startup));
}

TEST(TaskListFile, RefreshRunsUnlessShiftIsHeld)
{
    Fixture f;
    int refreshes = 0;
    f.ctx.refreshAllTasks = [&] { ++refreshes; };
    const QString path = f.Path("r.qvtask");
    ASSERT_TRUE(WriteTaskListFile(path, {SampleTask(1)}));
    LoadTaskListFile(f.ctx, path, true, false, false);
    EXPECT_EQ(refreshes, 1);
    f.host.shiftHeld = true;
    LoadTaskListFile(f.ctx, path, true, false, false);
    EXPECT_EQ(refreshes, 1);
}

TEST(TaskListFile, SplitSaveDealsTasksRoundRobin)
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.ctx.tasks.AppendTask(SampleTask(i));
    f.host.saveDialogAnswers.push_back(f.Path("part.qvtask"));
    f.host.inputAnswers.push_back(QStringLiteral("2"));
    SplitSaveTaskList(f.ctx);
    const auto p0 = ReadTaskListFile(f.Path("part_00.qvtask"));
    const auto p1 = ReadTaskListFile(f.Path("part_01.qvtask"));
    ASSERT_EQ(p0.tasks.size(), 3u);
    ASSERT_EQ(p1.tasks.size(), 2u);
    EXPECT_EQ(p0.tasks[0].AuctionKey, "k0");
    EXPECT_EQ(p0.tasks[1].AuctionKey, "k2");
    EXPECT_EQ(p0.tasks[2].AuctionKey, "k4");
    EXPECT_EQ(p1.tasks[0].AuctionKey, "k1");
    EXPECT_EQ(p1.tasks[1].AuctionKey, "k3");
    EXPECT_EQ(f.host.messages.back().text, QStringLiteral("タスクリストを 2 分割保存しました。"));
    EXPECT_TRUE(f.ctx.tasks.CurrentFile().isEmpty());
    EXPECT_EQ(f.host.fileMenuRefreshes, 1);

    struct Bad { const char* answer; const char* message; };
    const Bad bad[] = {{"x", "数字を入力して下さい。"},
                       {"1", "2 以上の数字を入力して下さい。"},
                       {"6", "5以下の数字を入力して下さい。"}};
    for (const Bad& b : bad) {
        f.host.saveDialogAnswers.push_back(f.Path("other.qvtask"));
        f.host.inputAnswers.push_back(QString::fromUtf8(b.answer));
        SplitSaveTaskList(f.ctx);
        EXPECT_EQ(f.host.messages.back().text, QString::fromUtf8(b.message));
        EXPECT_FALSE(QFileInfo::exists(f.Path("other_00.qvtask")));
    }
}

TEST(TaskListFile, SaveCommandAndNewListQuestions)
{
    Fixture f;
    SaveTaskList(f.ctx, QString());
    EXPECT_EQ(f.host.messages.back().text,
              QStringLiteral("タスクが一つも設定されていないので、保存できません。"));

    f.ctx.tasks.AppendTask(SampleTask(1));
    f.host.saveDialogAnswers.push_back(f.Path("named.qvtask"));
    SaveTaskList(f.ctx, QString());
    EXPECT_EQ(f.host.messages.back().text,
              QStringLiteral("タスクリストを \"") + f.Path("named.qvtask") + QStringLiteral("\" に保存しました。"));

    f.ctx.tasks.at(0).BidPrice += 1;
    f.host.answers.push_back(MsgAnswer::Cancel);
    EXPECT_FALSE(NewTaskList(f.ctx));
    EXPECT_EQ(f.ctx.tasks.Count(), 1);
    EXPECT_EQ(f.host.messages.back().text,
              QStringLiteral("タスクリスト \"") + f.Path("named.qvtask") +
                  QStringLiteral("\" は変更されています。保存しますか？"));
    f.host.answers.push_back(MsgAnswer::No);
    EXPECT_TRUE(NewTaskList(f.ctx));
    EXPECT_EQ(f.ctx.tasks.Count(), 0);
    EXPECT_TRUE(f.ctx.tasks.CurrentFile().isEmpty());
    const size_t asked = f.host.messages.size();
    EXPECT_TRUE(NewTaskList(f.ctx)); // nothing modified: no question
    EXPECT_EQ(f.host.messages.size(), asked);
}

TEST(TaskListFile, ClipboardFileAndMenuEntries)
{
    Fixture f;
    EXPECT_FALSE(CopyTasksToClipboardFile(f.ctx, 0, 0));
    for (int i = 0; i < 4; ++i)
        f.ctx.tasks.AppendTask(SampleTask(i));
    ASSERT_TRUE(CopyTasksToClipboardFile(f.ctx, 1, 2));
    const auto clip = ReadTaskListFile(ClipboardFilePath(f.ctx.startup));
    ASSERT_EQ(clip.tasks.size(), 2u);
    EXPECT_EQ(clip.tasks[0].AuctionKey, "k1");

    QDir().mkpath(f.Path("sub"));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("sub/リスト.qvtask"), false));
    QStringList entries = FileMenuEntries(f.ctx.startup);
    EXPECT_EQ(entries, QStringList{QStringLiteral("リスト")}); // backups are not offered
}

TEST(TaskListFile, OpenMergesKeepsUnknownTasksAndReportsOnStatusLine)
{
    Fixture f;
    const QString other = f.Path("other.qvtask");
    BidTask shared = SampleTask(1);
    shared.Title = QStringLiteral("from file");
    ASSERT_TRUE(WriteTaskListFile(other, {shared, SampleTask(2)}));

    f.ctx.tasks.AppendTask(SampleTask(1)); // same site and key as a loaded task: dropped
    f.ctx.tasks.AppendTask(SampleTask(9));
    const QString own = f.Path("mine.qvtask");
    f.ctx.tasks.SetCurrentFile(own);
    f.ctx.tasks.TakeSnapshot();
    int passes = 0;
    f.ctx.remainingTimePass = [&] { ++passes; };
    OpenTaskList(f.ctx, other, true);
    ASSERT_EQ(f.ctx.tasks.Count(), 3);
    QStringList keys;
    for (const BidTask& t : f.ctx.tasks.Tasks())
        keys << t.AuctionKey;
    keys.sort();
    EXPECT_EQ(keys.join(','), QStringLiteral("k1,k2,k9"));
    EXPECT_EQ(f.ctx.tasks.at(f.ctx.tasks.FindTask(QStringLiteral("YAHOO"), QStringLiteral("k1"))).Title,
              QStringLiteral("from file"));
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), own); // never the merged file's name
    EXPECT_TRUE(f.ctx.tasks.IsModified());
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(f.host.statusText, QStringLiteral("タスクリストを \"") + other + QStringLiteral("\" から読み込みました。"));
    EXPECT_TRUE(f.host.displayRefreshRunning);
}

TEST(TaskListFile, OpenRefusesBackupsAndReportsFailures)
{
    Fixture f;
    const QString backup = f.ctx.startup.BackupFolder() + QStringLiteral("/20261214-120509.qvtask");
    ASSERT_TRUE(WriteTaskListFile(backup, {SampleTask(1)}));
    OpenTaskList(f.ctx, backup, false);
    EXPECT_EQ(f.ctx.tasks.Count(), 0);
    EXPECT_TRUE(f.host.messages.back().text.startsWith(
        QStringLiteral("バックアップフォルダから直接タスクリストを読み込むことは出来ません。")));
    EXPECT_TRUE(f.host.displayRefreshRunning);

    const QString junk = f.Path("junk.qvtask");
    WriteAll(junk, "not a list");
    OpenTaskList(f.ctx, junk, false);
    EXPECT_EQ(f.host.messages.back().text,
              QStringLiteral("読込に失敗しました。タスクリストデータが壊れているか、タスクリストデータではありません。"));
    EXPECT_EQ(f.host.statusText, QStringLiteral("\"") + junk + QStringLiteral("\" の読込に失敗しました。"));
    EXPECT_TRUE(f.host.displayRefreshRunning);

    // A cancelled dialog loads nothing and still resumes the display refresh.
    OpenTaskList(f.ctx, QString(), false);
    EXPECT_TRUE(f.host.displayRefreshRunning);
    EXPECT_EQ(f.host.dialogFilters.back(),
              QStringLiteral("タスクリスト(*.qvtask)|*.qvtask|タスクリスト(*.Dat)|*.Dat"));
}

TEST(TaskListFile, MenuEntryOpensListsInSubfolders)
{
    Fixture f;
    QDir().mkpath(f.Path("deep"));
    ASSERT_TRUE(WriteTaskListFile(f.Path("deep/nested.qvtask"), {SampleTask(3)}));
    ASSERT_EQ(FileMenuEntries(f.ctx.startup), QStringList{QStringLiteral("nested")});
    OpenTaskListEntry(f.ctx, 0, false);
    ASSERT_EQ(f.ctx.tasks.Count(), 1);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), f.Path("deep/nested.qvtask"));
}

namespace {
// Saves the list of one task with the title through the program's save and loads it back.
QString TitleAfterSaveAndLoad(const QString& title, QByteArray* fileBytes = nullptr)
{
    Fixture f;
    BidTask t = SampleTask(1);
    t.Title = title;
    f.ctx.tasks.AppendTask(t);
    const QString path = f.Path("signs.qvtask");
    if (!SaveTaskListFile(f.ctx, path, false))
        return QStringLiteral("<not saved>");
    if (fileBytes)
        *fileBytes = ReadAll(path);
    f.ctx.tasks.Clear();
    if (!LoadTaskListFile(f.ctx, path, false, false, true) || f.ctx.tasks.Count() != 1)
        return QStringLiteral("<not loaded>");
    return f.ctx.tasks.at(0).Title;
}
} // namespace

TEST(TaskListFile, LatinOneSignsInATitleSurviveSaveAndLoad)
{
    // Only non-ASCII characters are Latin-1 signs, which code page 932 holds as double bytes.
    const QString title = QString::fromUtf8("2×4 ±0.5mm 90°");
    QByteArray bytes;
    EXPECT_EQ(TitleAfterSaveAndLoad(title, &bytes), title);
    EXPECT_TRUE(bytes.contains("2\x81\x7E" "4 \x81\x7D" "0.5mm 90\x81\x8B")) << bytes.toHex().constData();
}

TEST(TaskListFile, LinuxFormsInATitleReadBackInCodePage932Form)
{
    // 〜 − ‖ ¢ £ ¬ — as Linux input methods give them, and a character with no code page 932
    // form: the first read back as code page 932's own signs, the last as a question mark.
    const QString title = QString::fromUtf8("10\u301C20 \u22125 \u2016 \u00A2\u00A3\u00AC \u2014😀");
    QByteArray bytes;
    EXPECT_EQ(TitleAfterSaveAndLoad(title, &bytes), QString::fromUtf8("10～20 －5 ∥ ￠￡￢ ―?"));
    EXPECT_FALSE(bytes.contains("\xFC\xFC"));
}

TEST(TaskListFile, RefusesWhatIsNotARegularFileAndFilesTooLargeToBeAList)
{
    Fixture f;
    // A pipe named like a list: nothing ever writes to it, so opening it to read would wait
    // for ever. Read on another thread so that a hang fails the test instead of stopping it.
    const QString fifo = f.Path("pipe.qvtask");
    QDir().mkpath(f.ctx.startup.TaskListFolder());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto pending = std::async(std::launch::async, [&] { return ReadTaskListFile(fifo).status; });
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the stuck reader go: a writer that opens and closes the pipe ends its wait.
        const int w = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0)
            ::close(w);
        ADD_FAILURE() << "reading a pipe named like a list blocked";
    }
    EXPECT_EQ(pending.get(), TaskFileStatus::NotAFile);

    // Just within the limit a list is read; one byte more is refused unread (sparse files:
    // no disk space is used).
    const QByteArray header = EncodeTaskList({SampleTask(1)});
    const QString atLimit = f.Path("at-limit.qvtask");
    const QString tooLarge = f.Path("too-large.qvtask");
    for (const QString& p : {atLimit, tooLarge}) {
        WriteAll(p, header);
        QFile file(p);
        ASSERT_TRUE(file.resize(p == atLimit ? kMaxTaskListFileBytes : kMaxTaskListFileBytes + 1));
    }
    const TaskFileData read = ReadTaskListFile(atLimit);
    EXPECT_EQ(read.status, TaskFileStatus::Ok);
    EXPECT_EQ(read.tasks.size(), 1u);
    EXPECT_EQ(ReadTaskListFile(tooLarge).status, TaskFileStatus::TooLarge);

    EXPECT_EQ(ReadTaskListFile(QStringLiteral("/dev/zero")).status, TaskFileStatus::NotAFile);
    EXPECT_EQ(ReadTaskListFile(f.ctx.startup.TaskListFolder()).status, TaskFileStatus::NotAFile);

    // Loading any of them shows the damaged-file message and leaves the list and its name.
    f.ctx.tasks.AppendTask(SampleTask(2));
    const QString current = f.Path("current.qvtask");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, current, false));
    for (const QString& p : {fifo, tooLarge, QStringLiteral("/dev/zero"), f.Path("folder.qvtask")}) {
        QDir().mkpath(f.Path("folder.qvtask"));
        f.host.messages.clear();
        EXPECT_FALSE(LoadTaskListFile(f.ctx, p, false, true, false)) << p.toStdString();
        ASSERT_EQ(f.host.messages.size(), 1u) << p.toStdString();
        EXPECT_EQ(f.host.messages[0].text,
                  QStringLiteral("タスクリストデータが壊れている可能性があります。大変申し訳ありませんが、"
                                 "タスクを再登録してください。"));
        EXPECT_EQ(f.ctx.tasks.Count(), 1);
        EXPECT_EQ(f.ctx.tasks.CurrentFile(), current);
    }

    // The command-line tool refuses them at once with one line and exit status 2.
    for (const QString& p : {fifo, QStringLiteral("/dev/zero"), tooLarge}) {
        QProcess tool;
        tool.start(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"), {QStringLiteral("show"), p});
        const bool finished = tool.waitForFinished(10000);
        if (!finished) {
            tool.kill();
            tool.waitForFinished();
        }
        ASSERT_TRUE(finished) << p.toStdString();
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << p.toStdString();
        EXPECT_EQ(tool.exitCode(), 2) << p.toStdString();
        EXPECT_EQ(tool.readAllStandardError().count('\n'), 1) << p.toStdString();
    }
}

namespace {

// Sets the local time zone of this process for one test and restores the one before.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST(TaskListFile, EndTimeInADaylightSavingGapBecomesTheFirstTimeAfterIt)
{
    LocalZone berlin("Europe/Berlin");
    // On 2027-03-28 the clocks in Berlin go from 02:00 straight to 03:00.
    const QDate day(2027, 3, 28);
    const QDateTime inGap(day, QTime(2, 30), Qt::LocalTime);
    ASSERT_FALSE(inGap.isValid()) << "the zone is not in effect";
    const QDateTime afterGap(day, QTime(3, 0), Qt::LocalTime);
    const double oleInGap = double(QDate(1899, 12, 30).daysTo(day)) + 2.5 / 24;

    // A file holding 02:30 (written elsewhere, or before the zone changed) reads as 03:00.
    EXPECT_EQ(OleToDateTime(oleInGap), afterGap);
    EXPECT_TRUE(OleToDateTime(oleInGap).isValid());
    EXPECT_EQ(OleToDateTime(oleInGap + 1.0 / 24 / 60 / 60 * 1799), afterGap); // 02:59:59
    // An end time set in the gap is never written as 0 (1899-12-30).
    EXPECT_NE(DateTimeToOle(inGap), 0.0);
    EXPECT_EQ(DateTimeToOle(inGap), DateTimeToOle(afterGap));
    EXPECT_EQ(DateTimeToOle(QDateTime()), 0.0); // a date never set stays 0

    Fixture f;
    BidTask t = SampleTask(1);
    t.EndTime = inGap;
    t.LastTour = QDateTime(day, QTime(2, 0), Qt::LocalTime); // the gap's first minute
    f.ctx.tasks.AppendTask(t);
    const QString path = f.Path("gap.qvtask");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, false));
    f.ctx.tasks.Clear();
    ASSERT_TRUE(LoadTaskListFile(f.ctx, path, false, true, false));
    ASSERT_EQ(f.ctx.tasks.Count(), 1);
    EXPECT_EQ(f.ctx.tasks.at(0).EndTime, afterGap);
    EXPECT_EQ(f.ctx.tasks.at(0).LastTour, afterGap);

    // Times that exist are kept as they are, the repeated hour of autumn included.
    for (const QDateTime& kept : {QDateTime(day, QTime(1, 59, 59), Qt::LocalTime),
                                  QDateTime(day, QTime(3, 0, 1), Qt::LocalTime),
                                  QDateTime(QDate(2027, 10, 31), QTime(2, 30), Qt::LocalTime)}) {
        ASSERT_TRUE(kept.isValid());
        EXPECT_EQ(OleToDateTime(DateTimeToOle(kept)), kept) << kept.toString().toStdString();
    }
}

namespace {

// What a folder holds, hidden entries included (the backup folder left out).
QStringList EntriesWithHidden(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeAll(QStringLiteral("バックアップ"));
    return entries;
}

} // namespace

TEST(TaskListFile, RecycleSavePutsTheOldListInTheHomeTrashAndNothingBesideIt)
{
    Fixture f;
    const QString trash = HomeTrashFolder();
    QDir(trash).removeRecursively();
    for (int i = 0; i < 3; ++i)
        f.ctx.tasks.AppendTask(SampleTask(i));
    const QString path = f.Path("list.qvtask");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, true)); // nothing to recycle yet
    EXPECT_FALSE(QFileInfo::exists(trash + "/files/list.qvtask"));
    const QByteArray first = ReadAll(path);

    f.ctx.tasks.AppendTask(SampleTask(3));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, true));
    const QByteArray second = ReadAll(path);
    EXPECT_EQ(ReadAll(trash + "/files/list.qvtask"), first);
    EXPECT_EQ(ReadAll(trash + "/info/list.qvtask.trashinfo"),
              "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") +
                  "\nDeletionDate=2026-12-14T13:05:09\n");
    f.ctx.tasks.AppendTask(SampleTask(4));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, true));
    EXPECT_EQ(ReadAll(trash + "/files/list.2.qvtask"), second);
    EXPECT_EQ(ReadAll(trash + "/files/list.qvtask"), first);
    EXPECT_EQ(EntriesWithHidden(f.ctx.startup.TaskListFolder()),
              QStringList({QStringLiteral("list.qvtask")}));

    // An info entry without its copy, left by a save killed between the two: one a few
    // minutes old is removed and its name used again; a fresh one may be a save still
    // running and is left alone.
    QFile::remove(trash + "/files/list.qvtask");
    QFile::remove(trash + "/files/list.2.qvtask");
    {
        QFile orphan(trash + "/info/list.qvtask.trashinfo");
        ASSERT_TRUE(orphan.open(QIODevice::ReadWrite));
        ASSERT_TRUE(orphan.setFileTime(QDateTime::currentDateTime().addSecs(-180),
                                       QFileDevice::FileModificationTime));
    }
    const QByteArray third = ReadAll(path);
    f.ctx.tasks.AppendTask(SampleTask(6));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, true));
    EXPECT_EQ(ReadAll(trash + "/files/list.qvtask"), third);
    const QByteArray freshInfo = ReadAll(trash + "/info/list.2.qvtask.trashinfo");
    ASSERT_FALSE(freshInfo.isEmpty());
    const QByteArray fourth = ReadAll(path);
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, true));
    EXPECT_EQ(ReadAll(trash + "/info/list.2.qvtask.trashinfo"), freshInfo);
    EXPECT_FALSE(QFileInfo::exists(trash + "/files/list.2.qvtask"));
    EXPECT_EQ(ReadAll(trash + "/files/list.3.qvtask"), fourth);

    // Without a usable home trash the save goes on without a copy, and no other place is
    // used for one: not beside the list, not in the temporary folder.
    QDir(trash).removeRecursively();
    WriteAll(trash, "a file where the trash folder should be");
    const qvtest::TempDir privateTemp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(privateTemp.path()));
    f.ctx.tasks.AppendTask(SampleTask(5));
    const bool saved = SaveTaskListFile(f.ctx, path, true);
    qputenv("TMPDIR", oldTemp);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadTaskListFile(path).tasks.size(), 7u);
    EXPECT_EQ(EntriesWithHidden(f.ctx.startup.TaskListFolder()),
              QStringList({QStringLiteral("list.qvtask")}));
    EXPECT_TRUE(EntriesWithHidden(privateTemp.path()).isEmpty());
    EXPECT_EQ(ReadAll(trash), "a file where the trash folder should be");
    QFile::remove(trash);
}

TEST(TaskListFile, RecycleSaveKilledDuringTheCopyLeavesNoDebris)
{
    // Run with the copy as an unnamed file (the normal case), then as on a file system without
    // unnamed files, where the copy is a hidden named file that the next save removes.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named partial copy" : "unnamed partial copy");
        Fixture f;
        const QString trash = HomeTrashFolder();
        QDir(trash).removeRecursively();
        const QString folder = f.ctx.startup.TaskListFolder();
        // Left by an earlier version killed during a save: removed at the next save. A folder
        // of that kind of name holding something else is the user's and stays.
        WriteAll(folder + "/.recycle-Ab12Cd/qt_temp.XyZ123", "partial copy");
        WriteAll(folder + "/.recycle-Ef34Gh/list.qvtask", "complete copy");
        WriteAll(folder + "/.recycle-Zz99Zz/notes.txt", "the user's");

        for (int i = 0; i < 2000; ++i)
            f.ctx.tasks.AppendTask(SampleTask(i));
        const QString path = f.Path("list.qvtask");
        ASSERT_TRUE(SaveTaskListFile(f.ctx, path, false));
        const QByteArray before = ReadAll(path);
        ASSERT_GT(before.size(), 256 * 1024);
        const QStringList entriesBefore = EntriesWithHidden(folder);

        // A child process saves with the recycle option and is killed by the system in the
        // middle of copying the old list (the file size limit ends it as kill -9 would).
        f.ctx.tasks.AppendTask(SampleTask(2000));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit small{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &small);
            UseNamedPartialTrashCopies(named);
            SaveTaskListFile(f.ctx, path, true);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not interrupted";
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

        // Nothing beside the list, nothing visible in the trash.
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(EntriesWithHidden(folder), entriesBefore);
        EXPECT_TRUE(QDir(trash + "/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(EntriesWithHidden(trash + "/info").isEmpty());
        // An unnamed copy is gone with the process; a named one waits for the next save.
        const QStringList partial = EntriesWithHidden(trash + "/files");
        if (named) {
            ASSERT_EQ(partial.size(), 1);
            EXPECT_TRUE(partial[0].startsWith(QStringLiteral(".quorvin-partial-")));
        } else {
            EXPECT_TRUE(partial.isEmpty());
        }

        // The next save recycles completely and clears what was left.
        UseNamedPartialTrashCopies(named);
        const bool saved = SaveTaskListFile(f.ctx, path, true);
        UseNamedPartialTrashCopies(false);
        ASSERT_TRUE(saved);
        EXPECT_EQ(ReadAll(trash + "/files/list.qvtask"), before);
        EXPECT_EQ(EntriesWithHidden(trash + "/files"), QStringList({QStringLiteral("list.qvtask")}));
        EXPECT_EQ(EntriesWithHidden(trash + "/info"),
                  QStringList({QStringLiteral("list.qvtask.trashinfo")}));
        EXPECT_EQ(EntriesWithHidden(folder),
                  QStringList({QStringLiteral(".recycle-Zz99Zz"), QStringLiteral("list.qvtask")}));
        QDir(trash).removeRecursively();
    }
}

TEST(TaskListFile, ListOfANewerVersionIsNeverLoadedNorWrittenOverAndNewTasksGoBesideIt)
{
    Fixture f;
    // Version 3.28.0 reads as below zero in 16-bit arithmetic: a newer program wrote it.
    QByteArray newer = EncodeTaskList({SampleTask(1), SampleTask(2)});
    newer[10] = 28;
    const QString path = f.Path("shared.qvtask");
    WriteAll(path, newer);
    // A list of that name with "(2)" exists already and must not be replaced either.
    const QString second = f.Path("shared (2).qvtask");
    const QByteArray secondBytes = EncodeTaskList({SampleTask(3)});
    WriteAll(second, secondBytes);

    f.ctx.tasks.AppendTask(SampleTask(7));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("mine.qvtask"), false));
    const std::vector<BidTask> mine = f.ctx.tasks.Tasks();
    for (bool silent : {false, true}) {
        EXPECT_FALSE(LoadTaskListFile(f.ctx, path, false, true, silent));
        EXPECT_EQ(f.ctx.tasks.Tasks(), mine); // nothing read, the list stays
        EXPECT_EQ(f.ctx.tasks.CurrentFile(), f.Path("mine.qvtask"));
    }
    OpenTaskList(f.ctx, path, false);
    EXPECT_EQ(f.ctx.tasks.Tasks(), mine);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), f.Path("mine.qvtask"));

    // No save touches it: not of a list, not of an empty list, not with recycling.
    EXPECT_FALSE(SaveTaskListFile(f.ctx, path, true));
    EXPECT_FALSE(SaveTaskListFile(f.ctx, f.Path("shared.Dat"), false));
    f.ctx.tasks.Clear();
    EXPECT_FALSE(SaveTaskListFile(f.ctx, path, false));
    EXPECT_EQ(ReadAll(path), newer);

    // Tasks entered afterwards go to the first free "shared (n).qvtask".
    f.ctx.tasks.AppendTask(SampleTask(8));
    const QString beside = SavePathAvoidingQuarantine(f.ctx, path);
    EXPECT_EQ(beside, f.Path("shared (3).qvtask"));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, beside, false));
    EXPECT_EQ(ReadTaskListFile(beside).tasks.size(), 1u);
    EXPECT_EQ(ReadAll(path), newer);
    EXPECT_EQ(ReadAll(second), secondBytes);
}

TEST(TaskListFile, HoldingOrReleasingATaskMakesNewAndOpenAsk)
{
    Fixture f;
    f.ctx.tasks.AppendTask(SampleTask(0)); // enabled
    f.ctx.tasks.AppendTask(SampleTask(1)); // on hold
    ASSERT_TRUE(f.ctx.tasks.at(0).Enabled);
    ASSERT_FALSE(f.ctx.tasks.at(1).Enabled);
    const QString path = f.Path("held.qvtask");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, path, false));
    const QString other = f.Path("other.qvtask");
    ASSERT_TRUE(WriteTaskListFile(other, {SampleTask(5)}));
    const QString question = QStringLiteral("タスクリスト \"") + path +
                             QStringLiteral("\" は変更されています。保存しますか？");

    // Putting a task on hold: New asks, and Cancel keeps the list.
    f.ctx.tasks.ToggleHold(0);
    EXPECT_TRUE(f.ctx.tasks.IsModified());
    f.host.answers.push_back(MsgAnswer::Cancel);
    EXPECT_FALSE(NewTaskList(f.ctx));
    ASSERT_FALSE(f.host.messages.empty());
    EXPECT_EQ(f.host.messages.back().text, question);
    EXPECT_EQ(f.ctx.tasks.Count(), 2);

    // Releasing it again gives the saved list back: nothing to ask.
    f.ctx.tasks.ToggleHold(0);
    EXPECT_FALSE(f.ctx.tasks.IsModified());

    // Releasing a held task: Open asks, and Cancel opens nothing.
    f.ctx.tasks.ToggleHold(1);
    EXPECT_TRUE(f.ctx.tasks.at(1).Enabled);
    EXPECT_TRUE(f.ctx.tasks.IsModified());
    const size_t asked = f.host.messages.size();
    f.host.answers.push_back(MsgAnswer::Cancel);
    OpenTaskList(f.ctx, other, false);
    ASSERT_EQ(f.host.messages.size(), asked + 1);
    EXPECT_EQ(f.host.messages.back().text, question);
    EXPECT_EQ(f.ctx.tasks.Count(), 2);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), path);
}

TEST(TaskListFile, MergeKeepsTheListsNameAndCountsAsModified)
{
    // Paste (the clipboard file) and a dropped list: merged tasks first, then the list's own
    // tasks the file lacks; the next save goes to the list's own file.
    for (const bool clipboard : {true, false}) {
        Fixture f;
        const QString source = clipboard ? ClipboardFilePath(f.ctx.startup) : f.Path("dropped.qvtask");
        BidTask pasted = SampleTask(2);
        pasted.Title = QStringLiteral("pasted");
        ASSERT_TRUE(WriteTaskListFile(source, {SampleTask(4), pasted}));

        const QString own = f.Path("mine.qvtask");
        for (const int n : {1, 2, 7})
            f.ctx.tasks.AppendTask(SampleTask(n));
        ASSERT_TRUE(SaveTaskListFile(f.ctx, own, false));
        ASSERT_FALSE(f.ctx.tasks.IsModified());
        int refreshedCount = -1;
        f.ctx.refreshAllTasks = [&] { refreshedCount = f.ctx.tasks.Count(); };

        ASSERT_TRUE(MergeTaskListFile(f.ctx, source, true, true));
        QStringList keys;
        for (const BidTask& t : f.ctx.tasks.Tasks())
            keys << t.AuctionKey;
        EXPECT_EQ(keys.join(','), QStringLiteral("k4,k2,k1,k7"));
        EXPECT_EQ(f.ctx.tasks.at(1).Title, QStringLiteral("pasted"));
        EXPECT_EQ(refreshedCount, 2); // only the merged tasks are read again
        EXPECT_EQ(f.ctx.tasks.CurrentFile(), own);
        EXPECT_TRUE(f.ctx.tasks.IsModified());

        const QByteArray sourceBefore = ReadAll(source);
        // The save of the list's current file (Ctrl+S, the close) writes there.
        ASSERT_TRUE(SaveTaskListFile(f.ctx, f.ctx.tasks.CurrentFile(), false));
        EXPECT_EQ(ReadTaskListFile(own).tasks.size(), 4u);
        EXPECT_EQ(ReadAll(source), sourceBefore);
        EXPECT_FALSE(f.ctx.tasks.IsModified());
    }
}

TEST(TaskListFile, MergeMarksModifiedEvenWhenTheTasksCompareEqual)
{
    Fixture f;
    f.ctx.tasks.AppendTask(SampleTask(1));
    ASSERT_TRUE(SaveTaskListFile(f.ctx, f.Path("mine.qvtask"), false));
    ASSERT_TRUE(CopyTasksToClipboardFile(f.ctx, 0, 0));
    ASSERT_TRUE(MergeTaskListFile(f.ctx, ClipboardFilePath(f.ctx.startup), false, true));
    EXPECT_EQ(f.ctx.tasks.Count(), 1);
    EXPECT_TRUE(f.ctx.tasks.IsModified());
    f.ctx.tasks.TakeSnapshot();
    EXPECT_FALSE(f.ctx.tasks.IsModified());
}

TEST(TaskListFile, FailedMergeLeavesTheListAlone)
{
    Fixture f;
    for (const int n : {1, 2})
        f.ctx.tasks.AppendTask(SampleTask(n));
    const QString own = f.Path("mine.qvtask");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, own, false));

    // A list too old to read, a damaged file and a missing one.
    QByteArray old = ReadAll(FixturePath("list_too_old.qvtask"));
    const QString tooOld = f.Path("old.qvtask");
    WriteAll(tooOld, old);
    const QString junk = f.Path("junk.qvtask");
    WriteAll(junk, "not a list");
    for (const QString& path : {tooOld, junk, f.Path("missing.qvtask")}) {
        EXPECT_FALSE(MergeTaskListFile(f.ctx, path, false, true)) << path.toStdString();
        EXPECT_EQ(f.ctx.tasks.Count(), 2);
        EXPECT_EQ(f.ctx.tasks.CurrentFile(), own);
        EXPECT_FALSE(f.ctx.tasks.IsModified());
    }
    EXPECT_TRUE(IsQuarantined(f.ctx, tooOld));
    // Dropping the old list gave its message, the list was not emptied.
    EXPECT_FALSE(f.host.messages.empty());
}

TEST(TaskListFile, FileMenuListsFoldersInOrderWithoutBackups)
{
    Fixture f;
    for (const char* folder : {"b", "a", "a/バックアップ", "バックアップ/old", "z"})
        QDir().mkpath(f.Path(QString::fromUtf8(folder)));
    for (const char* file : {"b/two.qvtask", "a/one.qvtask", "Top.qvtask", "alpha.qvtask",
                             "a/バックアップ/hidden.qvtask", "バックアップ/old/hidden2.qvtask",
                             "z/not-a-list.txt", "a/Another.qvtask"})
        ASSERT_TRUE(WriteTaskListFile(f.Path(QString::fromUtf8(file)), {SampleTask(1)}));
    ASSERT_TRUE(WriteTaskListFile(f.ctx.startup.BackupFolder() + "/20261214-120509.qvtask", {SampleTask(1)}));
    EXPECT_EQ(FileMenuEntries(f.ctx.startup),
              (QStringList{"alpha", "Top", "Another", "one", "two"}));
    const QStringList paths = FileMenuPaths(f.ctx.startup);
    ASSERT_EQ(paths.size(), 5);
    EXPECT_EQ(paths[2], f.Path("a/Another.qvtask"));

    // A data folder that itself lies in a folder named "バックアップ" still has its lists.
    Fixture g;
    g.ctx.startup.dataFolder = g.dir.path() + QStringLiteral("/バックアップ/data");
    QDir().mkpath(g.ctx.startup.TaskListFolder());
    ASSERT_TRUE(WriteTaskListFile(g.Path("mine.qvtask"), {SampleTask(1)}));
    EXPECT_EQ(FileMenuEntries(g.ctx.startup), QStringList{"mine"});
}

TEST(TaskListFile, BackupFolderTestLooksOnlyBelowTheListFolder)
{
    const QString root = QStringLiteral("/d/タスクリスト");
    const struct {
        const char* path;
        bool inBackup;
    } cases[] = {
        {"/d/タスクリスト/バックアップ/x.qvtask", true},
        {"/d/タスクリスト/a/b/バックアップ/x.qvtask", true},
        {"/d/タスクリスト/バックアップ/", true},
        {"/d/タスクリスト/バックアップ", false},       // the folder named without its slash
        {"/d/タスクリスト/バックアップ.qvtask", false}, // a file of that name
        {"/d/タスクリスト/旧バックアップ/x.qvtask", false},
        {"/d/タスクリスト/a/x.qvtask", false},
        {"/バックアップ/d/タスクリスト/x.qvtask", false},
        {"/d/バックアップ/x.qvtask", false}, // outside the list folder
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        const QString inRoot = path.startsWith(QStringLiteral("/バックアップ/"))
                                   ? QStringLiteral("/バックアップ/d/タスクリスト")
                                   : root;
        EXPECT_EQ(IsInBackupFolder(inRoot, path), c.inBackup) << c.path;
    }
}

TEST(TaskListFile, AFailedOpenLeavesTheListAsItWas)
{
    // Too old to read, damaged, and a list whose sort at the load differs from its file order.
    Fixture f;
    for (const int n : {1, 2})
        f.ctx.tasks.AppendTask(SampleTask(n));
    const QString own = f.Path("mine.qvtask");
    ASSERT_TRUE(SaveTaskListFile(f.ctx, own, false));
    const std::vector<BidTask> mine = f.ctx.tasks.Tasks();
    const QString tooOld = f.Path("old.qvtask");
    WriteAll(tooOld, ReadAll(FixturePath("list_too_old.qvtask")));
    const QString junk = f.Path("junk.qvtask");
    WriteAll(junk, "not a list");
    for (const bool merge : {false, true}) {
        for (const QString& path : {tooOld, junk}) {
            OpenTaskList(f.ctx, path, merge);
            EXPECT_EQ(f.ctx.tasks.Tasks(), mine) << path.toStdString() << " merge " << merge;
            EXPECT_EQ(f.ctx.tasks.CurrentFile(), own) << path.toStdString();
            EXPECT_FALSE(f.ctx.tasks.IsModified()) << path.toStdString();
            EXPECT_EQ(f.host.statusText, QLatin1Char('"') + path + QStringLiteral("\" の読込に失敗しました。"));
            EXPECT_TRUE(f.host.displayRefreshRunning);
        }
    }

    // A list saved out of end-time order opens sorted, and the sorted list counts as saved.
    const QString unsorted = f.Path("unsorted.qvtask");
    ASSERT_TRUE(WriteTaskListFile(unsorted, {SampleTask(5), SampleTask(3)}));
    OpenTaskList(f.ctx, unsorted, false);
    ASSERT_EQ(f.ctx.tasks.Count(), 2);
    EXPECT_EQ(f.ctx.tasks.at(0).AuctionKey, QStringLiteral("k3"));
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), unsorted);
    EXPECT_FALSE(f.ctx.tasks.IsModified());
}
