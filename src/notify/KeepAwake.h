#pragma once
// Keeps the system awake while the tour runs: once per tour step the desktop's screen-saver
// service hears of user activity (org.freedesktop.ScreenSaver.SimulateUserActivity on the
// session bus), which resets the idle timer that would put the machine to sleep. Silent when
// there is no session bus or no such service.
#include "tour/TourWindow.h"

#include <QDBusConnection>
#include <optional>

namespace qv {

class ScreenSaverKeepAwake final : public KeepAwake {
public:
    // The session bus of the process.
    ScreenSaverKeepAwake() = default;
    // A given connection (tests with a private bus).
    explicit ScreenSaverKeepAwake(const QDBusConnection& bus) : m_bus(bus) {}
    void SystemInUse() override;

private:
    std::optional<QDBusConnection> m_bus;
};

} // namespace qv
