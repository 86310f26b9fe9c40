// The keep-awake notice: a private session bus (dbus-daemon) with a stand-in for the desktop's
// screen-saver service receives SimulateUserActivity once per call; without a bus or without
// the service the notice is silent.
#include "TestEnv.h"
#include "notify/KeepAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Q_CLASSINFO sets the D-Bus interface name under which the slot is exported; without it Qt would
// derive a name from the class and calls to the screen-saver interface would not match.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int calls = 0;
public Q_SLOTS:
    void SimulateUserActivity() { ++calls; }
};

// Runs the event loop in slices of 10 ms until the condition holds or 10 seconds have passed. The
// loop is needed because D-Bus calls to an object of this thread are delivered through it. A
// timeout is not reported, so the caller has to check the result itself.
void WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Without forking, the daemon stays the direct child that TearDown terminates. It prints
        // its address on standard output, where the loop below reads it.
        daemon.start(QStringLiteral(QUORVIN_DBUS_DAEMON),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        // Ends on a complete line, or when nothing more arrives within 10 seconds or the daemon
        // exits; the address is then empty and the check below stops the test.
        while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {}
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        // Qt keeps named connections for the whole process and would hand the old one to the next
        // test asking for the same name. They are dropped while the daemon still runs; a name that
        // was never connected is ignored.
        QDBusConnection::disconnectFromBus(QStringLiteral("svc"));
        QDBusConnection::disconnectFromBus(QStringLiteral("cli"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QProcess daemon;
    QString address;
};

TEST_F(PrivateBus, EachCallReachesTheScreenSaverService) {
    FakeScreenSaver fake;
    QDBusConnection svc = QDBusConnection::connectToBus(address, QStringLiteral("svc"));
    ASSERT_TRUE(svc.isConnected());
    ASSERT_TRUE(svc.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(svc.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake,
                                   QDBusConnection::ExportAllSlots));
    // A second connection, apart from the one that owns the service, so the calls pass through the
    // daemon as they would between two programs.
    QDBusConnection cli = QDBusConnection::connectToBus(address, QStringLiteral("cli"));
    ASSERT_TRUE(cli.isConnected());
    qv::ScreenSaverKeepAwake awake(cli);
    awake.SystemInUse();
    awake.SystemInUse();
    // Waits for at least two calls, so a surplus call that has arrived by then fails the equality
    // below instead of running into the timeout.
    WaitFor([&] { return fake.calls >= 2; });
    EXPECT_EQ(fake.calls, 2);
}

TEST_F(PrivateBus, NoServiceIsSilent) {
    QDBusConnection cli = QDBusConnection::connectToBus(address, QStringLiteral("cli"));
    ASSERT_TRUE(cli.isConnected());
    qv::ScreenSaverKeepAwake awake(cli);
    awake.SystemInUse();
    // The bus is still usable afterwards.
    EXPECT_TRUE(cli.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
}

TEST(KeepAwake, NoSessionBusIsSilent) {
    // The test environment removes the session bus address.
    ASSERT_TRUE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty());
    qv::ScreenSaverKeepAwake awake;
    awake.SystemInUse();
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
}

} // namespace

#include "keepawake_test.moc"
