#include "notify/KeepAwake.h"

#include <QDBusMessage>

namespace qv {

void ScreenSaverKeepAwake::SystemInUse() {
    QDBusConnection bus = m_bus ? *m_bus : QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity"));
    // Sent without waiting for an answer: a missing service only produces an error reply.
    bus.send(call);
}

} // namespace qv
