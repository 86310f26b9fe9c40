// quorvin-tasks: task lists from the command line, for users who script them.
//   quorvin-tasks export LIST.qvtask OUT.csv [--extended]
//   quorvin-tasks show LIST.qvtask
#include "io/TaskCsv.h"
#include "tasks/TaskListFile.h"
#include "util/Codec.h"

#include "util/TimeZone.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace qv;

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitBadList = 2;
constexpr int kExitWriteFailed = 3;

void PrintUsage(FILE* to)
{
    std::fputs("usage: quorvin-tasks export LIST.qvtask OUT.csv [--extended]\n"
               "       quorvin-tasks show LIST.qvtask\n",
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

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool extended = args.removeAll(QStringLiteral("--extended")) > 0;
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
