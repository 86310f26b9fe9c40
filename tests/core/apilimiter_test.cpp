// The call-interval limiter on a manual clock: spacing per site in every run mode, and the
// marker-file protocol between instances (turn order, stale and abandoned markers).
#include "sites/ApiCallLimiter.h"

#include "TestEnv.h"
#include "util/Clock.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The site ids double as keys for the limiter's per-site state, and their first letter reappears
// at the front of each marker owner, so RAKUTEN with process 1 gives R00000001.
const QString kRakuten = QStringLiteral("RAKUTEN");
const QString kYahoo = QStringLiteral("YAHOO");

// A limiter whose waits move a manual clock instead of sleeping.
struct Rig {
    // Each rig has its own clock, so two rigs on one folder do not share time; a test that runs
    // both has to set the second clock from the first.
    ManualClock clock;
    qint64 slept = 0;
    std::function<void()> onSleep; // what "other instances" do while this one waits
    // Declared after the clock because members are built in declaration order and the limiter is
    // handed that clock.
    ApiCallLimiter limiter{clock};

    explicit Rig(RunMode mode, const QString& folder = QString(), qint64 pid = 1) {
        // A start well above zero leaves room for markers dated earlier, down to 10,000 ms before
        // it, while staying far below the tick 9,999,999,999 that plays the future.
        clock.SetTick(5'000'000);
        ApiCallLimiter::Options o;
        o.runMode = mode;
        o.markerFolder = folder;
        o.processId = pid;
        // Every process counts as running by default, so foreign markers are not dropped for a
        // dead owner unless a test replaces this callback.
        o.processAlive = [](qint64) { return true; };
        // The callback captures this rig's address, so a rig must stay where it was built; copying
        // or moving it would leave the limiter moving the wrong clock.
        o.sleepMs = [this](qint64 ms) {
            slept += ms;
            clock.AdvanceMs(ms);
            // Runs after the clock has moved, so the hook sees the tick at the end of the wait and
            // can leave markers dated with it.
            if (onSleep) onSleep();
        };
        limiter.Configure(o);
    }
    // Begin and end happen on the same tick unless the limiter waits, so after this the clock
    // still shows the moment of the call.
    void Call(const QString& site) {
        limiter.BeginApiCall(site);
        limiter.EndApiCall(site);
    }
};

// Builds a marker name from the kind letter, the tick padded to ten digits, a dot and the owner:
// kind L, tick 100 and owner R00000001 give L0000000100.R00000001. The padding has to match the
// limiter's own names, since the tests compare whole file names.
QString Name(char kind, qint64 tick, const QString& owner) {
    return QString(QChar::fromLatin1(kind)) + QStringLiteral("%1").arg(tick, 10, 10, QChar(u'0')) +
           u'.' + owner;
}

// Creates an empty file, as the name carries all the information. A failed assertion leaves only
// this helper, not the calling test, which then carries on without the marker.
void Touch(const QString& folder, const QString& name) {
    QFile f(folder + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Returns a set so that comparisons do not depend on the order in which the folder lists its
// files.
QSet<QString> Files(const QString& folder) {
    const QStringList l = QDir(folder).entryList(QDir::Files);
    return QSet<QString>(l.begin(), l.end());
}

} // namespace

// Traces one site through two calls: the first at 5,000,000, then 200 ms pass, so the second may
// not start before 5,001,500 and the limiter has to wait at least 1,300 ms. Yahoo! then shows that
// the sites do not hold each other up and that its gap lies from 1,100 up to, but not including,
// 1,500 ms.
TEST(ApiCallLimiter, SpacesCallsPerSiteInSingleAndPortableMode) {
    for (RunMode mode : {RunMode::Single, RunMode::Portable}) {
        Rig rig(mode);
        rig.limiter.BeginApiCall(kRakuten);
        const qint64 first = rig.clock.TickMs();
        rig.limiter.EndApiCall(kRakuten);
        EXPECT_EQ(rig.slept, 0) << "the first call never waits";

        rig.clock.AdvanceMs(200);
        rig.limiter.BeginApiCall(kRakuten);
        const qint64 second = rig.clock.TickMs();
        rig.limiter.EndApiCall(kRakuten);
        EXPECT_GE(second - first, 1500);

        // Yahoo! right after Rakuten: its own clock, no wait.
        const qint64 sleptBefore = rig.slept;
        rig.limiter.BeginApiCall(kYahoo);
        const qint64 yahoo1 = rig.clock.TickMs();
        rig.limiter.EndApiCall(kYahoo);
        EXPECT_EQ(rig.slept, sleptBefore);

        rig.limiter.BeginApiCall(kYahoo);
        const qint64 yahoo2 = rig.clock.TickMs();
        rig.limiter.EndApiCall(kYahoo);
        EXPECT_GE(yahoo2 - yahoo1, 1100);
        EXPECT_LT(yahoo2 - yahoo1, 1500) << "Yahoo! uses its own interval";

        // Long after the last call there is nothing to wait for.
        rig.clock.AdvanceMs(10'000);
        // The total so far is kept because slept adds up over the whole rig; only an unchanged
        // total proves that this call did not wait.
        const qint64 slept = rig.slept;
        rig.Call(kRakuten);
        EXPECT_EQ(rig.slept, slept);
    }
}

// Follows the marker through a call: an R file while the call is open, replaced by one L file at
// its end. A later call replaces the older L file, so the folder holds one file per site and
// instance, however many calls are made.
TEST(ApiCallLimiter, MultiModeKeepsOneLastCallMarkerPerInstance) {
    qvtest::TempDir dir;
    Rig rig(RunMode::Multi, dir.path(), 4321);
    const QString id = rig.limiter.OwnId(kRakuten);
    // The owner is the site's letter and the process id padded to eight digits, so 4321 becomes
    // 00004321.
    EXPECT_EQ(id, QStringLiteral("R00004321"));
    EXPECT_EQ(rig.limiter.OwnId(kYahoo), QStringLiteral("Y00004321"));

    rig.limiter.BeginApiCall(kRakuten);
    // While waiting for its turn the instance has a request marker.
    EXPECT_EQ(Files(dir.path()), QSet<QString>{Name('R', rig.clock.TickMs(), id)});
    rig.limiter.EndApiCall(kRakuten);
    EXPECT_EQ(Files(dir.path()), QSet<QString>{Name('L', rig.clock.TickMs(), id)});

    rig.clock.AdvanceMs(100);
    rig.Call(kRakuten);
    const qint64 second = rig.clock.TickMs();
    EXPECT_EQ(Files(dir.path()), QSet<QString>{Name('L', second, id)});
    // The second call came 100 ms after the first, which leaves 1,400 ms of the 1,500 to wait.
    EXPECT_GE(rig.slept, 1400);

    rig.Call(kYahoo);
    EXPECT_EQ(Files(dir.path()).size(), 2);
    // Both intervals have to be over before the shutdown, because a last-call marker still inside
    // its interval is left in the folder on purpose, as the next test shows.
    rig.clock.AdvanceMs(1500);
    rig.limiter.IntervalShutdown(kRakuten);
    rig.limiter.IntervalShutdown(kYahoo);
    EXPECT_TRUE(Files(dir.path()).isEmpty());
}

TEST(ApiCallLimiter, AnInstanceClosingRightAfterItsCallStillSpacesTheNextOne) {
    qvtest::TempDir dir;
    Rig closing(RunMode::Multi, dir.path(), 1);
    closing.Call(kRakuten);
    const qint64 lastCall = closing.clock.TickMs();
    closing.limiter.IntervalShutdown(kRakuten);
    // The shutdown came on the same tick as the call, so the marker has to outlive its instance to
    // keep others at a distance.
    EXPECT_EQ(Files(dir.path()), QSet<QString>{Name('L', lastCall, QStringLiteral("R00000001"))});

    Rig next(RunMode::Multi, dir.path(), 2);
    // The options are copied, changed and set again, so the sleep callback still belongs to this
    // rig and its clock.
    ApiCallLimiter::Options o = next.limiter.Config();
    o.processAlive = [](qint64 pid) { return pid != 1; }; // the first one has ended
    next.limiter.Configure(o);
    // Lines the second clock up with the first. With the last call at 5,000,000 this instance
    // starts at 5,000,200 and has to wait until at least 5,001,500, although the marker's owner
    // has ended.
    next.clock.SetTick(lastCall + 200);
    next.limiter.BeginApiCall(kRakuten);
    EXPECT_GE(next.clock.TickMs(), lastCall + 1500);
    next.limiter.EndApiCall(kRakuten);
    // Once passed, the ended instance's marker is cleared by the next call.
    next.clock.AdvanceMs(1500);
    next.Call(kRakuten);
    EXPECT_EQ(Files(dir.path()),
              QSet<QString>{Name('L', next.clock.TickMs(), QStringLiteral("R00000002"))});
}

// Both markers carry the same old tick, so only the owner tells them apart. Single mode leaves the
// folder alone, while multi mode with process id 1 deletes just its own file.
TEST(ApiCallLimiter, StartupClearsOnlyTheOwnMarkersAndOnlyInMultiMode) {
    qvtest::TempDir dir;
    const QString own = Name('L', 100, QStringLiteral("R00000001"));
    const QString other = Name('L', 100, QStringLiteral("R00000002"));
    Touch(dir.path(), own);
    Touch(dir.path(), other);
    Rig single(RunMode::Single, dir.path(), 1);
    single.limiter.IntervalStartup(kRakuten);
    EXPECT_EQ(Files(dir.path()).size(), 2);
    Rig multi(RunMode::Multi, dir.path(), 1);
    multi.limiter.IntervalStartup(kRakuten);
    EXPECT_EQ(Files(dir.path()), QSet<QString>{other});
}

TEST(ApiCallLimiter, SmallerRequestTickGoesFirstAndTheOtherWaitsOneIntervalAfterIt) {
    qvtest::TempDir dir;
    Rig rig(RunMode::Multi, dir.path(), 1);
    const QString other = QStringLiteral("R00000002");
    // Ten ms before this rig's start tick, so the other request ranks first: 4,999,990 against
    // 5,000,000.
    const QString otherRequest = Name('R', rig.clock.TickMs() - 10, other);
    Touch(dir.path(), otherRequest);
    // The other instance has its turn first: after a while it calls and leaves its last-call
    // marker.
    qint64 otherCall = 0;
    // Plays the other instance from inside the wait. Once at least 300 ms have been slept it swaps
    // its request for a last-call marker, and otherCall, no longer zero, keeps this from happening
    // again on later sleeps.
    rig.onSleep = [&] {
        if (otherCall == 0 && rig.slept >= 300) {
            otherCall = rig.clock.TickMs();
            QFile::remove(dir.path() + u'/' + otherRequest);
            Touch(dir.path(), Name('L', otherCall, other));
        }
    };
    rig.limiter.BeginApiCall(kRakuten);
    ASSERT_GT(otherCall, 0) << "this instance went before the smaller request tick";
    // Losing the turn costs a full interval counted from the other's call, not from this
    // instance's own request.
    EXPECT_GE(rig.clock.TickMs(), otherCall + 1500);
    rig.limiter.EndApiCall(kRakuten);

    // Its own smaller tick lets it go at once although another instance waits too.
    Rig first(RunMode::Multi, dir.path(), 3);
    // Five seconds on, the last-call markers left by the first half are older than the interval
    // and cause no wait.
    first.clock.SetTick(rig.clock.TickMs() + 5000);
    // The own request is already in the folder, 5 ms old against the other's 2 ms. A request dated
    // now would rank behind the other one, so the zero wait depends on this earlier tick.
    Touch(dir.path(), Name('R', first.clock.TickMs() - 5, first.limiter.OwnId(kRakuten)));
    Touch(dir.path(), Name('R', first.clock.TickMs() - 2, QStringLiteral("R00000004")));
    first.limiter.BeginApiCall(kRakuten);
    EXPECT_EQ(first.slept, 0);
    first.limiter.EndApiCall(kRakuten);
}

// A last-call marker dated ahead of the clock would otherwise hold this instance until the counter
// reached it. The value used is the largest that fits the ten digits of a marker name.
TEST(ApiCallLimiter, MarkersFromTheFutureAreRemovedAndNeverWaitedFor) {
    qvtest::TempDir dir;
    Rig rig(RunMode::Multi, dir.path(), 1);
    // Left from before a restart of the system: ticks far beyond the current counter.
    const QString futureRequest = Name('R', 9'999'999'999, QStringLiteral("R00000002"));
    const QString futureCall = Name('L', 9'999'999'999, QStringLiteral("R00000003"));
    Touch(dir.path(), futureRequest);
    Touch(dir.path(), futureCall);
    rig.limiter.BeginApiCall(kRakuten);
    EXPECT_EQ(rig.slept, 0);
    // Read before the call ends, so the own request marker may be among these files; the test
    // therefore looks only for the two foreign names.
    const QSet<QString> left = Files(dir.path());
    EXPECT_FALSE(left.contains(futureRequest));
    EXPECT_FALSE(left.contains(futureCall));
    rig.limiter.EndApiCall(kRakuten);
}

TEST(ApiCallLimiter, MarkersOfAnEndedProcessAreRemovedAtOnce) {
    qvtest::TempDir dir;
    Rig rig(RunMode::Multi, dir.path(), 1);
    ApiCallLimiter::Options o = rig.limiter.Config();
    // The limiter takes the process id from the owner part of the name, so R00000002 is asked
    // about as 2.
    o.processAlive = [](qint64 pid) { return pid != 2; };
    rig.limiter.Configure(o);
    const QString dead = QStringLiteral("R00000002");
    // Being 10,000 ms older, this request would go first if its owner were still running.
    Touch(dir.path(), Name('R', rig.clock.TickMs() - 10'000, dead));
    rig.limiter.BeginApiCall(kRakuten);
    EXPECT_EQ(rig.slept, 0) << "an ended process's request never holds the others";
    for (const QString& f : Files(dir.path()))
        EXPECT_FALSE(f.endsWith(dead)) << f.toStdString();
    rig.limiter.EndApiCall(kRakuten);
}

// The other process still counts as running, so only the time limit can remove its request. With
// two instances at 2,000 ms each, the wait has to exceed 4,000 ms before this one takes the turn
// and deletes the marker.
TEST(ApiCallLimiter, AHungInstanceLosesItsTurnAfterTwoSecondsPerInstance) {
    qvtest::TempDir dir;
    Rig rig(RunMode::Multi, dir.path(), 1);
    ApiCallLimiter::Options o = rig.limiter.Config();
    o.instanceCount = [] { return 2; };
    rig.limiter.Configure(o);
    const QString hung = QStringLiteral("R00000002");
    const QString hungRequest = Name('R', rig.clock.TickMs() - 10, hung);
    Touch(dir.path(), hungRequest);
    rig.limiter.BeginApiCall(kRakuten);
    EXPECT_GT(rig.slept, 2 * 2000);
    EXPECT_FALSE(Files(dir.path()).contains(hungRequest));
    rig.limiter.EndApiCall(kRakuten);
}

TEST(ApiCallLimiter, AnInstanceAloneClearsTheOthersMarkersAtOnce) {
    qvtest::TempDir dir;
    Rig rig(RunMode::Multi, dir.path(), 1);
    ApiCallLimiter::Options o = rig.limiter.Config();
    // With an instance count of one, any foreign request for the site must be left over, so it is
    // cleared without waiting out the time limit.
    o.instanceCount = [] { return 1; };
    rig.limiter.Configure(o);
    Touch(dir.path(), Name('R', rig.clock.TickMs() - 10, QStringLiteral("R00000002")));
    // Another site's marker is not this site's business.
    const QString yahoo = Name('R', rig.clock.TickMs() - 10, QStringLiteral("Y00000002"));
    Touch(dir.path(), yahoo);
    rig.limiter.BeginApiCall(kRakuten);
    // Leaves room for one short pause, far below the 2,000 ms a hung instance would be given.
    EXPECT_LE(rig.slept, 100);
    EXPECT_TRUE(Files(dir.path()).contains(yahoo));
    EXPECT_EQ(Files(dir.path()).size(), 2); // the own request marker and the Yahoo! one
    rig.limiter.EndApiCall(kRakuten);
}

// On Linux no folder can be created below /proc, so no marker can be written. The limiter then has
// to go by its own last call: the first call passes at once, and the second, on the same tick,
// waits the full 1,500 ms.
TEST(ApiCallLimiter, AnUnusableMarkerFolderFallsBackToTheOwnSpacing) {
    Rig rig(RunMode::Multi, QStringLiteral("/proc/quorvin-no-such-folder"), 1);
    rig.Call(kRakuten);
    EXPECT_EQ(rig.slept, 0);
    rig.Call(kRakuten);
    EXPECT_GE(rig.slept, 1500);
}
