// quorvin-tasks: task lists and auction items from the command line, for users who script them.
//   quorvin-tasks export LIST.qvtask OUT.csv [--extended]
//   quorvin-tasks show LIST.qvtask [--json]
//   quorvin-tasks item ADDRESS-OR-KEY [--json]
//   quorvin-tasks add LIST.qvtask ADDRESS-OR-KEY [--price YEN] [--bid-time S] [--quantity N]
//                     [--all] [--watch-only] [--hold] [--group NAME [--want N]]
//   quorvin-tasks account yahoo|rakuten LOGIN-ID   (password on standard input)
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "store/Settings.h"
#include "store/SettingsStore.h"
#include "app/WebAccess.h"
#include "io/TaskCsv.h"
#include "io/TaskJson.h"
#include "sites/AuctionUrl.h"
#include "app/Registration.h"
#include "tasks/TaskGroup.h"
#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"
#include "util/Codec.h"
#include "util/PriceRules.h"
#include "util/SecretBox.h"

#include "util/SiteIds.h"
#include "util/TimeZone.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <limits>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace qv;

namespace {

// Turns a command line into one of five jobs on task lists, auction items or account settings, and
// ends with a status a script can test. main sorts the arguments and calls one command function,
// whose return value becomes the exit status. Show and Export need just the list file, which Load
// reads and checks. Item and Add share ReadItem, which opens the data folder, reads the settings,
// starts web access and leaves the result in the current item slot of the AppContext. Account asks
// for a password and writes to the settings store. Messages go to standard error, results to
// standard output.
constexpr int kExitUsage = 64;
// Scripts tell failures apart by these numbers, so a changed value breaks them. Some cover more
// than their name: kExitBadList also answers an export of an empty list, and kExitBadValue also a
// duplicate auction, a missing password and a password that could not be sealed.
constexpr int kExitBadList = 2;
constexpr int kExitWriteFailed = 3;
constexpr int kExitNotAnAuction = 4;
constexpr int kExitReadFailed = 5;
constexpr int kExitBadValue = 6;

void PrintUsage(FILE* to)
{
    if (to == stderr) {
        // A wrong command line is answered with one line.
        std::fputs("usage: quorvin-tasks export LIST.qvtask OUT.csv [--extended] | show LIST.qvtask [--json]"
                   " | item ADDRESS-OR-KEY [--json] | add LIST.qvtask ADDRESS-OR-KEY [options]"
                   " | account yahoo|rakuten LOGIN-ID\n",
                   to);
        return;
    }
    std::fputs("usage: quorvin-tasks export LIST.qvtask OUT.csv [--extended]\n"
               "       quorvin-tasks show LIST.qvtask [--json]\n"
               "       quorvin-tasks item ADDRESS-OR-KEY [--json]\n"
               "       quorvin-tasks add LIST.qvtask ADDRESS-OR-KEY [--price YEN] [--bid-time S]\n"
               "                         [--quantity N] [--all] [--watch-only] [--hold]\n"
               "                         [--group NAME [--want N]]\n"
               "       quorvin-tasks account yahoo|rakuten LOGIN-ID  (password on standard input)\n",
               to);
}

// Only prints; it neither exits nor sets a status, so the caller must return one itself. ReadItem
// relies on this when it reports unreadable hosts and then carries on.
void Fail(const QString& message)
{
    std::fprintf(stderr, "quorvin-tasks: %s\n", message.toLocal8Bit().constData());
}

// Words for a status other than Ok, to follow the path and a colon in Load's message. Ok and any
// value not listed fall out of the switch to the general text at the end, so the result is never
// empty.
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

// Replaces data whole and prints the reason itself on failure, so callers only return
// kExitBadList. After a false result data holds what the failed read gave and should not be used.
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

int Show(const QString& path, bool json)
{
    TaskFileData data;
    if (!Load(path, data))
        return kExitBadList;
    if (json) {
        // One array, one object per task (io/TaskJson.h), in UTF-8.
        const QByteArray text = QJsonDocument(TasksToJson(data.tasks)).toJson(QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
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
        out << "\n";
        if (IsResultState(t.State)) {
            const std::optional<qint64> finalPrice = FinalPriceOf(t);
            out << "   result     " << ResultWord(ResultOfState(t.State));
            if (finalPrice && t.State != TaskState::ResultUnknown)
                out << ", final price " << *finalPrice << " yen";
            out << "\n";
        }
        out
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
    // Checked before TaskList_Export is called, so an empty list leaves an existing CSV file as it
    // was.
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
    // The offset is in seconds and its sign is printed separately, hence the absolute value.
    // +32400 gives 540 minutes and "+09:00"; -12600 gives 210 minutes and "-03:30", where dividing
    // the signed value would put a minus into both fields.
    const int offset = t.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The program's data folder and the settings the item readers use; nothing is written.
void OpenDataFolder(AppContext& ctx)
{
    ctx.startup.programFolder = QCoreApplication::applicationDirPath();
    ctx.startup.resourceFolder = ResourceFolder(ctx.startup.programFolder);
    const DataFolderChoice data = ChooseDataFolder(ctx.startup.programFolder);
    ctx.startup.dataFolder = data.folder;
    ctx.startup.portable = data.portable;
    ReadRunMode(ctx.startup);
}

// Needs OpenDataFolder first, because the store is built from the startup record. Only these three
// settings are taken over; the others in ctx.settings keep their defaults.
void ReadReaderSettings(AppContext& ctx)
{
    SettingsStore store(ctx.startup);
    const QString option = QStringLiteral("OPTION");
    ctx.settings.proxy = store.Read(option, QStringLiteral("PROXY"), ctx.settings.proxy);
    // Only "1", with blanks around it allowed, selects 1. A missing entry, "2" or anything else
    // such as "3" gives 2.
    ctx.settings.yahooApi =
        store.Read(option, QStringLiteral("YAHOO API"), QStringLiteral("2")).trimmed() ==
                QStringLiteral("1")
            ? 1
            : 2;
    // A missing, non-numeric, zero or negative timeout leaves the default in place; toInt reports
    // failure through ok, so a bad text is not mistaken for 0.
    bool ok = false;
    const int timeout = store.Read(option, QStringLiteral("YAHOO TIMEOUT")).toInt(&ok);
    if (ok && timeout > 0) ctx.settings.yahooTimeout = timeout;
}

// Reads the auction of an address or key into the current item slot: 0, or the exit status.
int ReadItem(AppContext& ctx, const QString& input)
{
    OpenDataFolder(ctx);
    ReadReaderSettings(ctx);
    if (!StartWebAccess(ctx))
        Fail(QStringLiteral("%1 cannot be read; using the built-in hosts")
                 .arg(ctx.startup.dataFolder + QStringLiteral("/") + SiteHosts::FileName()));

    const QString text = input.trimmed();
    const QString unwrapped = UnwrapAffiliateLink(text, ctx.siteHosts);
    const RecognisedAuction recognised = RecogniseAuction(unwrapped, ctx.siteHosts);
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
    if (ctx.items[kCurrentItemSlot].IsEmpty()) {
        Fail(QStringLiteral("the item could not be read: ") + text);
        return kExitReadFailed;
    }
    return 0;
}

// Reads one auction with the program's data folder: its hosts, proxy and web-API settings.
int Item(const QString& input, bool json)
{
    SystemClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    // ReadItem has already printed the reason, so a status other than 0 is simply passed on.
    if (const int status = ReadItem(ctx, input)) return status;
    const ItemInfo& item = ctx.items[kCurrentItemSlot];
    const bool hasEnd = !IsNoDate(item.EndTime);
    // An auction that ended five minutes ago would give -300, so the value is held at 0. The -1
    // for an unknown end is never printed: both output forms test hasEnd first.
    const qint64 left = hasEnd ? std::max<qint64>(0, clock.Now().secsTo(item.EndTime)) : -1;
    QTextStream out(stdout);
    if (json) {
        // An unknown end is null in both time fields, so a reader can tell it from 0 seconds left.
        // Prices are rounded to whole yen and passed as doubles, which hold whole numbers exactly
        // up to 2^53.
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
        // The compact form has no line breaks, so the whole item is one line for a script to read.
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

// A whole number of at most 12 ASCII digits within [min, max]; nullopt otherwise (signs,
// fractions, full-width digits and blanks inside are refused).
std::optional<qint64> WholeNumber(const QString& text, qint64 min, qint64 max)
{
    // Blanks at the ends are dropped before the length is checked. Twelve digits are at most
    // 999999999999, far inside qint64, so the conversion below cannot overflow; the range test
    // then decides. With a range of 1 to 32767, " 007 " gives 7, while "0" and "40000" give
    // nullopt.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 12) return std::nullopt;
    // Needed because toLongLong by itself would accept a leading sign.
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    const qint64 v = t.toLongLong();
    if (v < min || v > max) return std::nullopt;
    return v;
}

struct AddOptions {
    QString price;    // null when not given
    QString bidTime;  // null when not given
    QString quantity; // null when not given
    bool all = false;
    bool watchOnly = false;
    bool hold = false;
    QString group; // null when not given
    QString want;  // null when not given
};

// Registers one auction as a task of a list (a new list when the file does not exist yet), as
// the task dialog would with these fields.
int Add(const QString& listPath, const QString& input, const AddOptions& o)
{
    std::optional<qint64> price, bidTime, quantity;
    if (!o.price.isNull() && !(price = WholeNumber(o.price, 1, 999'999'999))) {
        Fail(QStringLiteral("--price needs a whole number of yen from 1: ") + o.price);
        return kExitBadValue;
    }
    if (!o.bidTime.isNull() &&
        !(bidTime = WholeNumber(o.bidTime, 0, std::numeric_limits<qint32>::max()))) {
        Fail(QStringLiteral("--bid-time needs a whole number of seconds: ") + o.bidTime);
        return kExitBadValue;
    }
    if (!o.quantity.isNull() && !(quantity = WholeNumber(o.quantity, 1, 32767))) {
        Fail(QStringLiteral("--quantity needs a whole number from 1: ") + o.quantity);
        return kExitBadValue;
    }
    std::optional<qint64> want;
    if (!o.want.isNull() && (o.group.isNull() || !(want = WholeNumber(o.want, 1, kGroupWantMax)))) {
        Fail(o.group.isNull() ? QStringLiteral("--want needs --group")
                              : QStringLiteral("--want needs a whole number from 1 to 9999: ") + o.want);
        return kExitBadValue;
    }
    if (!o.group.isNull() && o.group.trimmed().isEmpty()) {
        Fail(QStringLiteral("--group needs a name"));
        return kExitBadValue;
    }
    std::vector<BidTask> tasks;
    if (QFileInfo::exists(listPath)) {
        TaskFileData data;
        if (!Load(listPath, data)) return kExitBadList;
        tasks = std::move(data.tasks);
    }

    SystemClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    if (const int status = ReadItem(ctx, input)) return status;
    const ItemInfo& item = ctx.items[kCurrentItemSlot];
    ctx.tasks.Tasks() = std::move(tasks);
    if (ctx.tasks.FindTask(item.Site, item.AuctionId) >= 0) {
        Fail(QStringLiteral("%1 %2 is already in %3").arg(item.Site, item.AuctionId, listPath));
        return kExitBadValue;
    }
    ctx.items[kDialogItemSlot] = item;
    TaskDialogFields f;
    f.holdPressed = o.hold;
    f.quantity = QString::number(quantity.value_or(1));
    f.bidPrice = price ? QString::number(*price)
                       : CurrencyToText(MinimumBidPrice(item.Site, item.CurrentPrice, item.Bids,
                                                        item.StartPrice));
    if (bidTime) f.bidTime = QString::number(*bidTime);
    f.quantityOption = o.all ? 0 : 1;
    f.watchOnly = o.watchOnly;
    f.group = o.group;
    f.groupWant = QString::number(want.value_or(1));
    const int index = RegisterTaskFromDialog(ctx, f);
    QString error;
    if (!WriteTaskListFile(listPath, ctx.tasks.Tasks(), &error)) {
        Fail(listPath + QStringLiteral(": cannot write: ") + error);
        return kExitWriteFailed;
    }
    const BidTask& t = ctx.tasks.at(index);
    QTextStream(stdout) << "#" << index << "  " << t.Site << " " << t.AuctionKey << "  " << t.Title
                        << "\n   bid " << CurrencyToText(t.BidPrice) << " yen, " << t.BidTime
                        << " s before the end (" << IsoWithOffset(t.EndTime) << ")"
                        << (t.WatchOnly ? ", watch only" : "") << (t.Enabled ? "" : ", on hold");
    if (!GroupNameOf(t).isEmpty())
        QTextStream(stdout) << ", group " << GroupNameOf(t) << " (wanted " << GroupWantOf(t) << ")";
    QTextStream(stdout) << "\n";
    return 0;
}

// One line from standard input without its line end; the terminal does not echo it.
QString ReadSecretLine()
{
    // Input from a pipe or file gets no prompt and no terminal calls, so a script can feed the
    // password in directly.
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty && tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs("password: ", stderr);
        termios quiet = saved;
        // Only ECHO is cleared, so line editing with backspace still works. TCSAFLUSH also
        // discards anything typed before the prompt.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) line.append(char(c));
    // The terminal keeps its settings after the program ends, so echo has to be restored here. The
    // Enter key was not echoed either, hence the line break written by hand.
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // Input with Windows line ends leaves a carriage return, which would otherwise become part of
    // the password.
    if (line.endsWith('\r')) line.chop(1);
    QString text = QString::fromUtf8(line);
    // Overwrites the raw bytes before the buffer is released; the returned text is the caller's to
    // clear, as Account does.
    line.fill('\0');
    return text;
}

// Sets the default account of a site in the settings file; the password is stored sealed.
int Account(const QString& site, const QString& loginId)
{
    const QString key = site.toUpper();
    if ((key != kYahoo && key != kRakuten) ||
        loginId.trimmed().isEmpty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    QString password = ReadSecretLine();
    if (password.isEmpty()) {
        Fail(QStringLiteral("no password on standard input; nothing written"));
        return kExitBadValue;
    }
    SystemClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    OpenDataFolder(ctx);
    CreateFolderTree(ctx.startup.dataFolder, ctx.startup.portable);
    SecretBox box;
    const QString stored = ProtectPassword(password, box);
    password.fill(u'\0');
    if (stored.isEmpty()) {
        Fail(QStringLiteral("the password cannot be stored sealed: ") + box.LastError());
        return kExitBadValue;
    }
    SettingsStore store(ctx.startup);
    store.BeginSession();
    const QString option = QStringLiteral("OPTION");
    store.Write(option, key + QStringLiteral(" EMAIL"), loginId.trimmed());
    store.Write(option, key + QStringLiteral(" PASSWORD"), stored);
    if (!store.EndSession()) {
        Fail(ctx.startup.SettingsFile() + QStringLiteral(": cannot write"));
        return kExitWriteFailed;
    }
    QTextStream(stdout) << "default " << site.toLower() << " account: " << loginId.trimmed()
                        << "\n";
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
    if (!args.isEmpty() && args[0] == QStringLiteral("add") && !extended) {
        AddOptions o;
        QStringList rest;
        bool ok = true;
        for (int i = 1; i < args.size(); ++i) {
            const QString& a = args[i];
            auto value = [&](QString& into) {
                if (i + 1 >= args.size()) ok = false;
                else into = args[++i];
            };
            if (a == QStringLiteral("--price")) value(o.price);
            else if (a == QStringLiteral("--bid-time")) value(o.bidTime);
            else if (a == QStringLiteral("--quantity")) value(o.quantity);
            else if (a == QStringLiteral("--all")) o.all = true;
            else if (a == QStringLiteral("--watch-only")) o.watchOnly = true;
            else if (a == QStringLiteral("--hold")) o.hold = true;
            else if (a == QStringLiteral("--group")) value(o.group);
            else if (a == QStringLiteral("--want")) value(o.want);
            else if (a.startsWith(QStringLiteral("--"))) ok = false;
            else rest << a;
        }
        if (ok && rest.size() == 2) return Add(rest[0], rest[1], o);
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (args.size() == 3 && args[0] == QStringLiteral("account") && !extended)
        return Account(args[1], args[2]);
    if (!args.isEmpty() && args[0] == QStringLiteral("show") && !extended) {
        const bool json = args.removeAll(QStringLiteral("--json")) > 0;
        if (args.size() == 2) return Show(args[1], json);
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (args.size() == 3 && args[0] == QStringLiteral("export"))
        return Export(args[1], args[2], extended);
    if (args.size() == 1 && (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
        PrintUsage(stdout);
        return 0;
    }
    PrintUsage(stderr);
    return kExitUsage;
}
