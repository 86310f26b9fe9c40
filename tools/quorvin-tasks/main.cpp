// quorvin-tasks: task lists and auction items from the command line, for users who script them.
//   quorvin-tasks export LIST.qvtask OUT.csv [--extended]
//   quorvin-tasks show LIST.qvtask
//   quorvin-tasks item ADDRESS-OR-KEY [--json]
#include "app/AppContext.h"
#include "app/HeadlessHost.h"
#include "app/SettingsStore.h"
#include "app/WebAccess.h"
#include "io/TaskCsv.h"
#include "sites/AuctionUrl.h"
#include "tour/Registration.h"
#include "tasks/TaskListFile.h"
#include "util/Codec.h"

#include "util/TimeZone.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace qv;

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitBadList = 2;
constexpr int kExitWriteFailed = 3;
constexpr int kExitNotAnAuction = 4;
constexpr int kExitReadFailed = 5;

void PrintUsage(FILE* to)
{
    if (to == stderr) {
        // A wrong command line is answered with one line.
        std::fputs("usage: quorvin-tasks export LIST.qvtask OUT.csv [--extended] | show LIST.qvtask"
                   " | item ADDRESS-OR-KEY [--json]\n",
                   to);
        return;
    }
    std::fputs("usage: quorvin-tasks export LIST.qvtask OUT.csv [--extended]\n"
               "       quorvin-tasks show LIST.qvtask\n"
               "       quorvin-tasks item ADDRESS-OR-KEY [--json]\n",
               to);
}

void Fail(const QString& message)
{
    std::fprintf(stderr, "quorvin-tasks: %s\n", message.toLocal8Bit().constData());
}

QString Describe(TaskFileStatus s)
{
    switch (s) {
    case TaskFileStatus::Missing: return QStringLiteral("no such file");
    case TaskFileStatus::Unreadable: return QStringLiteral("cannot be read");
    case TaskFileStatus::NotAFile: return QStringLiteral("not a regular file");
    case TaskFileStatus::TooLarge: return QStringLiteral("damaged (too large to be a task list)");
    case TaskFileStatus::BadMarker: return QStringLiteral("not a task-list file");
    case TaskFileStatus::VersionNegative: return QStringLiteral("unknown file version");
    case TaskFileStatus::VersionTooOld:
        return QStringLiteral("written by a version too old to be read");
    case TaskFileStatus::Corrupt: return QStringLiteral("damaged (shorter than it announces)");
    case TaskFileStatus::Ok: break;
    }
    return QStringLiteral("unreadable");
}

bool Load(const QString& path, TaskFileData& data)
{
    data = ReadTaskListFile(path);
    if (data.status != TaskFileStatus::Ok) {
        Fail(path + QStringLiteral(": ") + Describe(data.status));
        return false;
    }
    return true;
}

QString FlagText(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

int Show(const QString& path)
{
    TaskFileData data;
    if (!Load(path, data))
        return kExitBadList;
    QTextStream out(stdout);
    const char* layout = data.layout == TaskFileLayout::OldA   ? "old layout A"
                         : data.layout == TaskFileLayout::OldB ? "old layout B"
                                                               : "current layout";
    out << path << ": " << data.tasks.size() << " task(s), version " << data.version << ", "
        << layout << "\n";
    for (size_t i = 0; i < data.tasks.size(); ++i) {
        const BidTask& t = data.tasks[i];
        out << "\n#" << i << "  " << t.Site << " " << t.AuctionKey << "  " << t.Title << "\n"
            << "   state      " << t.State;
        if (!TaskStateName(t.State).isEmpty())
            out << " (" << TaskStateName(t.State) << ")";
        out << (t.Enabled ? "" : "  on hold") << "\n"
            << "   bid        " << CurrencyToText(t.BidPrice) << " yen, " << t.BidTime
            << " s before the end, quantity " << t.Quantity << (t.AllQuantity ? " (all)" : "")
            << "\n"
            << "   ends       " << t.EndTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            << (t.AutoExtension ? " (auto extension)" : "") << "\n"
            << "   price      " << CurrencyToText(t.CurrentPrice) << " yen, " << t.Bids
            << " bid(s)";
        if (t.BuyNowPrice != 0)
            out << ", buy now " << CurrencyToText(t.BuyNowPrice) << " yen";
        out << "\n"
            << "   account    " << (t.Account.isEmpty() ? QStringLiteral("(default)") : t.Account)
            << "\n"
            << "   alarm " << FlagText(t.Alarm) << ", mail " << FlagText(t.Mail)
            << ", watch only " << FlagText(t.WatchOnly) << "\n"
            << "   url        " << t.Url[0] << "\n";
        if (!t.Seller.isEmpty())
            out << "   seller     " << t.Seller << " " << t.SellerLocation << "\n";
        if (!t.Options.isEmpty())
            out << "   options    " << t.Options << "\n";
    }
    return 0;
}

int Export(const QString& path, const QString& csv, bool extended)
{
    TaskFileData data;
    if (!Load(path, data))
        return kExitBadList;
    if (data.tasks.empty()) {
        Fail(path + QStringLiteral(": the list holds no tasks; nothing written"));
        return kExitBadList;
    }
    QString error;
    if (!TaskList_Export(data.tasks, csv, extended, &error)) {
        Fail(csv + QStringLiteral(": cannot write: ") + error);
        return kExitWriteFailed;
    }
    return 0;
}

// "2026-12-14T21:30:05+09:00": local time with its offset from UTC.
QString IsoWithOffset(const QDateTime& t)
{
    const int offset = t.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Reads one auction with the program's data folder: its hosts, proxy and web-API settings.
int Item(const QString& input, bool json)
{
    SystemClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    ctx.startup.programFolder = QCoreApplication::applicationDirPath();
    const DataFolderChoice data = ChooseDataFolder(ctx.startup.programFolder);
    ctx.startup.dataFolder = data.folder;
    ctx.startup.portable = data.portable;
    ReadRunMode(ctx.startup);
    // Only the settings the readers use; nothing of the program's files is written.
    SettingsStore store(ctx.startup);
    const QString option = QStringLiteral("OPTION");
    ctx.settings.proxy = store.Read(option, QStringLiteral("PROXY"), ctx.settings.proxy);
    ctx.settings.yahooApi =
        store.Read(option, QStringLiteral("YAHOO API"), QStringLiteral("2")).trimmed() ==
                QStringLiteral("1")
            ? 1
            : 2;
    bool ok = false;
    const int timeout = store.Read(option, QStringLiteral("YAHOO TIMEOUT")).toInt(&ok);
    if (ok && timeout > 0) ctx.settings.yahooTimeout = timeout;
    if (!StartWebAccess(ctx))
        Fail(QStringLiteral("%1 cannot be read; using the built-in hosts")
                 .arg(ctx.startup.dataFolder + QStringLiteral("/") + SiteHosts::FileName()));

    const QString text = input.trimmed();
    const QString unwrapped = UnwrapAffiliateLink(text, ctx.hosts);
    const RecognisedAuction recognised = RecogniseAuction(unwrapped, ctx.hosts);
    const bool isKey = recognised.IsEmpty() && !text.contains(u'/') &&
                       !SiteOfAuctionKey(text).isEmpty();
    if (recognised.IsEmpty() && !isKey) {
        Fail(QStringLiteral("not an auction address or key: ") + text);
        StopWebAccess(ctx);
        return kExitNotAnAuction;
    }
    if (isKey)
        ResolveItem(ctx, QString(), text);
    else
        ResolveItem(ctx, unwrapped, QString());
    StopWebAccess(ctx);
    const ItemInfo& item = ctx.items[kCurrentItemSlot];
    if (item.IsEmpty()) {
        Fail(QStringLiteral("the item could not be read: ") + text);
        return kExitReadFailed;
    }
    const bool hasEnd = !IsNoDate(item.EndTime);
    const qint64 left = hasEnd ? std::max<qint64>(0, clock.Now().secsTo(item.EndTime)) : -1;
    QTextStream out(stdout);
    if (json) {
        QJsonObject o{
            {QStringLiteral("site"), item.Site},
            {QStringLiteral("auctionKey"), item.AuctionId},
            {QStringLiteral("title"), item.Title},
            {QStringLiteral("seller"), item.SellerId},
            {QStringLiteral("currentPrice"), double(CurrencyToYenRounded(item.CurrentPrice))},
            {QStringLiteral("startPrice"), double(CurrencyToYenRounded(item.StartPrice))},
            {QStringLiteral("buyItNowPrice"), double(CurrencyToYenRounded(item.BuyItNowPrice))},
            {QStringLiteral("bids"), item.Bids},
            {QStringLiteral("quantity"), item.Quantity},
            {QStringLiteral("endTime"), hasEnd ? QJsonValue(IsoWithOffset(item.EndTime))
                                               : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("remainingSeconds"),
             hasEnd ? QJsonValue(double(left)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("autoExtension"), item.AutoExtension},
            {QStringLiteral("url"), item.Url},
        };
        out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
        return 0;
    }
    out << "site            " << item.Site << "\n"
        << "auction key     " << item.AuctionId << "\n"
        << "title           " << item.Title << "\n"
        << "seller          " << item.SellerId
        << (item.SellerType.isEmpty() ? QString() : QStringLiteral(" (") + item.SellerType + u')')
        << "\n"
        << "current price   " << CurrencyToText(item.CurrentPrice) << " yen\n"
        << "start price     " << CurrencyToText(item.StartPrice) << " yen\n"
        << "buy-it-now      "
        << (item.BuyItNowPrice > 0 ? CurrencyToText(item.BuyItNowPrice) + QStringLiteral(" yen")
                                   : QStringLiteral("none"))
        << "\n"
        << "bids            " << item.Bids << "\n"
        << "quantity        " << item.Quantity << "\n"
        << "ends            "
        << (hasEnd ? IsoWithOffset(item.EndTime) + QStringLiteral(" (%1 s left)").arg(left)
                   : QStringLiteral("unknown"))
        << "\n"
        << "auto extension  " << FlagText(item.AutoExtension) << "\n"
        << "address         " << item.Url << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool extended = args.removeAll(QStringLiteral("--extended")) > 0;
    if (!args.isEmpty() && args[0] == QStringLiteral("item")) {
        const bool json = args.removeAll(QStringLiteral("--json")) > 0;
        if (args.size() == 2 && !extended) return Item(args[1], json);
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (args.size() == 2 && args[0] == QStringLiteral("show") && !extended)
        return Show(args[1]);
    if (args.size() == 3 && args[0] == QStringLiteral("export"))
        return Export(args[1], args[2], extended);
    if (args.size() == 1 && (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
        PrintUsage(stdout);
        return 0;
    }
    PrintUsage(stderr);
    return kExitUsage;
}
