#pragma once
// The desktop's Secret Service (the freedesktop.org interface of GNOME Keyring, KWallet and
// others), reached through libsecret, as a place for the per-user key of util/SecretBox.h.
//
// It is used only when the session offers one: a session bus (DBUS_SESSION_BUS_ADDRESS set)
// on which a Secret Service is already running; nothing is started on demand. It never asks
// the user anything: a locked item or keyring counts as unavailable and is never unlocked. No
// call waits longer than kDesktopKeyringTimeoutMs; one that would is cancelled and fails.
#include <QByteArray>
#include <QString>

namespace qv {

constexpr int kDesktopKeyringTimeoutMs = 3000;

struct KeyringLookup {
    enum class State {
        Found,      // `secret` holds the item's value
        Absent,     // the service answered and holds no such item
        Locked,     // the item exists but is locked (its value cannot be read without a prompt)
        Unavailable // no service, or it did not answer in time
    };
    State state = State::Unavailable;
    QByteArray secret;
    QString error; // why the value is not there, for the debug log
};

class DesktopKeyring {
public:
    // Whether this session offers a Secret Service. Cheap and silent without a session bus.
    static bool Offered();
    // The value stored under `item` (attributes application "Quorvin", key `item`).
    static KeyringLookup Find(const QString& item);
    // Stores `secret` under `item` in the default collection, and only when that collection
    // is unlocked. An item with the same attributes is replaced: store only after Find
    // answered Absent.
    static bool Store(const QString& item, const QByteArray& secret, QString* error = nullptr);
    // Removes the item (tests, and a user's "forget" command).
    static bool Remove(const QString& item, QString* error = nullptr);
};

} // namespace qv
