// Several real instances in MULTI mode calling the site simulator through one marker folder:
// they take turns by request tick and keep the site's interval between all their calls, and
// an instance killed while it holds the turn does not hold the others.
#include "../integration/SimSuite.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using qvtest::SimPeer;

namespace {

// One call as a helper reported it. The process member is the index of the instance in the test,
// not its process ID; the three times share one scale, so calls of different instances can be
// compared.
struct Call {
    int process = 0;
    qint64 request = 0, granted = 0, end = 0;
    QString status;
};

class Instance {
public:
    Instance(const QStringList& args) {
        m_process.setProgram(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/apicall_helper"));
        m_process.setArguments(args);
        // Error output of the helper goes straight to the test's own, which keeps standard output
        // free for the protocol lines that ReadLine takes.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    // A failed ASSERT leaves the test early, so a helper that is still running is ended here and
    // given five seconds to go.
    ~Instance() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The next line of output ("" when none came within the time).
    QString ReadLine(int timeoutMs = 60000) {
        // Arriving data may be just part of a line, so the wait repeats until a line end is there.
        // The time limit applies to each wait, not to the sum. The wait also fails when the helper
        // exits, which gives an empty string before the time is up.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(timeoutMs)) return QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
};

// Runs the helpers against the simulator shared by the suite, while the marker folder and the go
// file belong to the single test.
class LimiterProcesses : public qvtest::SimSuite<LimiterProcesses> {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_error.toStdString();
        s_sim->Post(QStringLiteral("/_sim/reset"));
        s_sim->Post(QStringLiteral("/_sim/scenario"),
                    R"({"items": {"a:10000123:10000456": {"price": 1000, "endsInSeconds": 3600},
                                  "x123456789": {"price": 500, "endsInSeconds": 3600}}})");
        // Comes after the set-up posts, so that the requests counted later start from an empty
        // record.
        s_sim->ClearRequests();
    }
    // Every instance gets the same folder and go file: the first is where they coordinate, the
    // second is their common start signal.
    QStringList Args(const QString& site, const QString& key, int calls) const {
        return {QStringLiteral("--folder"), m_dir.file(QStringLiteral("Interval")),
                QStringLiteral("--proxy"),  s_sim->ProxySetting(),
                QStringLiteral("--site"),   site,
                QStringLiteral("--key"),    key,
                QStringLiteral("--calls"),  QString::number(calls),
                QStringLiteral("--go"),     m_dir.file(QStringLiteral("go"))};
    }
    // Called once the awaited helpers have printed READY. The file stays afterwards, so an
    // instance started later finds the signal already given.
    void Go() { qvtest::WriteAll(m_dir.file(QStringLiteral("go")), "go"); }
    QStringList MarkerFiles() const {
        return QDir(m_dir.file(QStringLiteral("Interval"))).entryList(QDir::Files);
    }

    qvtest::TempDir m_dir;
};

// Reads "CALL request granted end status": "CALL 100 250 400 Success" gives request 100, granted
// 250 and end 400. A line of another shape returns false and leaves out untouched; a field that is
// no number becomes 0.
bool ParseCall(const QString& line, int process, Call* out) {
    const QStringList p = line.split(u' ');
    if (p.size() != 5 || p[0] != QLatin1String("CALL")) return false;
    *out = Call{process, p[1].toLongLong(), p[2].toLongLong(), p[3].toLongLong(), p[4]};
    return true;
}

} // namespace

TEST_F(LimiterProcesses, TwoInstancesTakeTurnsByRequestTickAndKeepTheInterval) {
    struct Run {
        QString site, key;
        qint64 interval;
    };
    for (const Run& run : {Run{QStringLiteral("RAKUTEN"), QStringLiteral("a:10000123:10000456"), 1500},
                           Run{QStringLiteral("YAHOO"), QStringLiteral("x123456789"), 1100}}) {
        SCOPED_TRACE(run.site.toStdString());
        // The signal of the previous run must go first, or the new helpers could start calling
        // before both are ready.
        QFile::remove(m_dir.file(QStringLiteral("go")));
        const int perProcess = 3;
        std::vector<std::unique_ptr<Instance>> instances;
        std::vector<qint64> pids;
        for (int i = 0; i < 2; ++i) {
            instances.push_back(std::make_unique<Instance>(Args(run.site, run.key, perProcess)));
            const QString ready = instances.back()->ReadLine();
            ASSERT_TRUE(ready.startsWith(QLatin1String("READY")));
            // Skips "READY " with its blank, so "READY 1234" gives 1234. The IDs are kept by
            // instance index for the tie rule below.
            pids.push_back(ready.mid(6).toLongLong());
        }
        Go();
        std::vector<Call> calls;
        // Reading one instance to its end before the other is fine, since the order of the calls
        // is rebuilt from their times below.
        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < perProcess; ++k) {
                const QString line = instances[size_t(i)]->ReadLine();
                Call c;
                ASSERT_TRUE(ParseCall(line, i, &c)) << line.toStdString();
                EXPECT_EQ(c.status, QStringLiteral("Success"));
                EXPECT_GT(c.request, 0) << "a MULTI call waits with a request marker";
                calls.push_back(c);
            }
            ASSERT_TRUE(instances[size_t(i)]->Process().waitForFinished(30000));
            EXPECT_EQ(instances[size_t(i)]->Process().exitCode(), 0);
        }
        // Merges both instances into one sequence by the time the turn was granted, so that
        // neighbours are the calls that followed each other in reality.
        std::sort(calls.begin(), calls.end(),
                  [](const Call& a, const Call& b) { return a.granted < b.granted; });
        int switches = 0;
        // Compares neighbours: if a ended at 5200 and the interval is 1500, b may not be granted
        // before 6700. A request made after a was granted says nothing about the order, so the
        // tick rule is checked just for those made earlier.
        for (size_t k = 0; k + 1 < calls.size(); ++k) {
            const Call& a = calls[k];
            const Call& b = calls[k + 1];
            // Every call, whoever makes it, comes one interval after the last one ended.
            EXPECT_GE(b.granted, a.end + run.interval) << k;
            // A request that was already waiting when a call went ahead had the larger tick
            // (on equal ticks the smaller instance id goes first).
            if (b.request < a.granted) {
                EXPECT_TRUE(a.request < b.request ||
                            (a.request == b.request && pids[size_t(a.process)] < pids[size_t(b.process)]))
                    << k << ": " << a.request << " / " << b.request;
            }
            if (a.process != b.process) ++switches;
        }
        // Three calls of one instance followed by three of the other would give a single switch,
        // so two or more prove that they interleaved.
        EXPECT_GE(switches, 2) << "the instances took turns";
        // The server saw the same spacing.
        const QString path = run.site == QLatin1String("RAKUTEN")
                                 ? QStringLiteral("/services/api/AuctionItemCode/Search/20121010")
                                 : QStringLiteral("/AuctionWebService/V2/auctionItem");
        const QList<QJsonObject> seen = s_sim->RequestsFor(path);
        // Three calls from each of two instances make six requests; more would mean a call the
        // helpers did not report, fewer one that never reached the server.
        ASSERT_EQ(seen.size(), 2 * perProcess);
        for (qsizetype k = 0; k + 1 < seen.size(); ++k) {
            const QDateTime t1 = QDateTime::fromString(seen[k].value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
            const QDateTime t2 =
                QDateTime::fromString(seen[k + 1].value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
            EXPECT_GE(t1.msecsTo(t2), run.interval - 2) << k; // the server stamps whole milliseconds
        }
        s_sim->ClearRequests();
        // Both ended cleanly: no request marker left (a last call younger than the interval
        // may stay to space the next caller).
        for (const QString& f : MarkerFiles()) EXPECT_FALSE(f.startsWith(u'R')) << f.toStdString();
    }
}

TEST_F(LimiterProcesses, AnInstanceKilledWhileHoldingItsTurnDoesNotHoldTheOthers) {
    QStringList holdArgs = Args(QStringLiteral("RAKUTEN"), QStringLiteral("a:10000123:10000456"), 1);
    holdArgs << QStringLiteral("--hold");
    Instance holder(holdArgs);
    const QString ready = holder.ReadLine();
    ASSERT_TRUE(ready.startsWith(QLatin1String("READY")));
    // The marker name ends in R and the process ID padded to eight digits: 1234 gives R00001234.
    const QString holderId = QStringLiteral("R%1").arg(ready.mid(6).toLongLong(), 8, 10, QChar(u'0'));
    Go();
    ASSERT_TRUE(holder.ReadLine().startsWith(QLatin1String("HOLDING")));
    // It has the turn: its request marker stays while it "calls".
    ASSERT_EQ(MarkerFiles().size(), 1);
    EXPECT_TRUE(MarkerFiles().first().endsWith(holderId));
    // Killed rather than asked to quit, so it gets no chance to remove its marker.
    holder.Process().kill();
    ASSERT_TRUE(holder.Process().waitForFinished(10000));
    // The rest of the test depends on this leftover; without it the next instance would have
    // nothing to get past.
    ASSERT_EQ(MarkerFiles().size(), 1) << "the killed instance left its marker";

    // The go file still exists, so this instance needs no second signal. It makes two calls to
    // show that the turn works normally again after the dead holder was passed.
    Instance next(Args(QStringLiteral("RAKUTEN"), QStringLiteral("a:10000123:10000456"), 2));
    ASSERT_TRUE(next.ReadLine().startsWith(QLatin1String("READY")));
    for (int k = 0; k < 2; ++k) {
        Call c;
        const QString line = next.ReadLine();
        ASSERT_TRUE(ParseCall(line, 1, &c)) << line.toStdString();
        EXPECT_EQ(c.status, QStringLiteral("Success"));
    }
    ASSERT_TRUE(next.Process().waitForFinished(30000));
    EXPECT_EQ(next.Process().exitCode(), 0);
    // The dead instance's marker must be gone by now, not merely ignored. Other markers may
    // remain, so the check looks for its ID alone.
    for (const QString& f : MarkerFiles())
        EXPECT_FALSE(f.endsWith(holderId)) << f.toStdString();
}

