/*
 * Keeps secrets in the desktop's Secret Service through blocking libsecret calls that are bounded
 * in time. Find, Store and Remove follow one path: start a Deadline, get the service proxy with
 * its cancellable, build the attributes that identify the item, make the call, then release every
 * GLib object by hand. Offered asks the bus alone and creates no proxy. Failures travel as GError,
 * which TakeError turns into text for the caller. Nothing but the schema is kept here between
 * calls.
 */
#include "util/DesktopKeyring.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv {

namespace {

const char kApplication[] = "Quorvin";

// The schema is static because callers pass its address to libsecret; the entry with a null name
// ends the attribute list.
const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "jp.lumenvale.Quorvin.Key";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Cancels the calls given its cancellable once the time is up; the calls then fail at once.
class Deadline {
public:
    explicit Deadline(int ms) : m_thread([this, ms] { Watch(ms); }) {}
    // The order matters: the flag is set under the lock so the watcher cannot miss it, and the
    // thread is joined before the cancellable it may still use is released. A call that finishes
    // early therefore does not wait out the full time.
    ~Deadline() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* Cancellable() const { return m_cancellable; }

private:
    void Watch(int ms) {
        std::unique_lock lock(m_mutex);
        // Testing m_done covers a finish before the wait began as well as spurious wake-ups; only
        // a real timeout returns false and cancels.
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
            g_cancellable_cancel(m_cancellable);
    }

    GCancellable* m_cancellable = g_cancellable_new();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread; // last: starts once the members above exist
};

// Takes the error over: it is freed and the caller's pointer becomes null, so a later
// g_clear_error on the same pointer does nothing. With no error set, the result is just the given
// text.
QString TakeError(GError*& error, const char* what) {
    QString text = QString::fromLatin1(what);
    if (error) {
        text += QStringLiteral(": ") + QString::fromUtf8(error->message);
        g_clear_error(&error);
    }
    return text;
}

// The caller owns the returned table and must unref it.
GHashTable* Attributes(const QString& item) {
    const QByteArray key = item.toUtf8();
    return secret_attributes_build(Schema(), "application", kApplication, "key", key.constData(),
                                   nullptr);
}

// The service proxy, or null with `error` set. The shared connection it uses is told not to
// end the process when the bus goes away (GLib's default for the shared session bus).
SecretService* Service(GCancellable* cancellable, QString* error) {
    GError* gerror = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &gerror);
    if (!bus) {
        if (error) *error = TakeError(gerror, "no session bus");
        // Frees the error when the caller passed no string and TakeError did not run.
        g_clear_error(&gerror);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &gerror);
    if (!service && error) *error = TakeError(gerror, "Secret Service did not answer");
    g_clear_error(&gerror);
    return service;
}

} // namespace

bool DesktopKeyring::Offered() {
    // GLib can look for a session bus in other ways when this variable is unset; returning here
    // avoids that search.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    Deadline deadline(kDesktopKeyringTimeoutMs);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.Cancellable(), &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Only a service that already runs: asking for its name does not start one.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kDesktopKeyringTimeoutMs, deadline.Cancellable(), &error);
    // Stays FALSE when the call fails or is cancelled, so no answer counts as no service.
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return owned;
}

KeyringLookup DesktopKeyring::Find(const QString& item) {
    KeyringLookup result;
    // One Deadline spans the whole method: connecting and searching share the 3000 ms instead of
    // getting that much each.
    Deadline deadline(kDesktopKeyringTimeoutMs);
    SecretService* service = Service(deadline.Cancellable(), &result.error);
    if (!service) return result;
    GHashTable* attributes = Attributes(item);
    GError* error = nullptr;
    // Without SECRET_SEARCH_UNLOCK: locked items come back locked, and nothing prompts.
    GList* items = secret_service_search_sync(
        service, Schema(), attributes,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), deadline.Cancellable(),
        &error);
    // The state is left at its default, Unavailable, so a failed search is never mistaken for
    // Absent, the answer after which a caller may store a new key.
    if (error) {
        result.error = TakeError(error, "Secret Service search failed");
    } else if (!items) {
        result.state = KeyringLookup::State::Absent;
    } else {
        // Assumes Locked once something matched, until the first unlocked item with a loaded value
        // turns it into Found and clears the error.
        result.state = KeyringLookup::State::Locked;
        result.error = QStringLiteral("the keyring holding the key is locked");
        for (GList* at = items; at; at = at->next) {
            auto* secretItem = static_cast<SecretItem*>(at->data);
            if (secret_item_get_locked(secretItem)) continue;
            SecretValue* value = secret_item_get_secret(secretItem);
            if (!value) continue;
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result.state = KeyringLookup::State::Found;
            // Copies by length, so zero bytes survive, and the copy stays valid after the value is
            // released below.
            result.secret = QByteArray(bytes, qsizetype(length));
            result.error.clear();
            secret_value_unref(value);
            break;
        }
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return result;
}

bool DesktopKeyring::Store(const QString& item, const QByteArray& secret, QString* error) {
    Deadline deadline(kDesktopKeyringTimeoutMs);
    QString why;
    SecretService* service = Service(deadline.Cancellable(), &why);
    if (!service) {
        if (error) *error = why;
        return false;
    }
    GError* gerror = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                         deadline.Cancellable(), &gerror);
    bool stored = false;
    // A missing default collection can come back as null without an error; TakeError then gives
    // the bare text.
    if (!collection) {
        why = TakeError(gerror, "the Secret Service has no default keyring");
    } else if (secret_collection_get_locked(collection)) {
        why = QStringLiteral("the default keyring is locked"); // storing would prompt
    } else {
        GHashTable* attributes = Attributes(item);
        SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
        // Passing this collection's own object path stores the item in the very keyring whose lock
        // was just checked.
        stored = secret_service_store_sync(
            service, Schema(), attributes, g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)),
            "Quorvin password key", value, deadline.Cancellable(), &gerror);
        if (!stored) why = TakeError(gerror, "storing in the Secret Service failed");
        secret_value_unref(value);
        g_hash_table_unref(attributes);
    }
    g_clear_error(&gerror);
    if (collection) g_object_unref(collection);
    g_object_unref(service);
    // On success this writes an empty string, clearing whatever the caller's string held.
    if (error) *error = why;
    return stored;
}

bool DesktopKeyring::Remove(const QString& item, QString* error) {
    Deadline deadline(kDesktopKeyringTimeoutMs);
    QString why;
    SecretService* service = Service(deadline.Cancellable(), &why);
    if (!service) {
        if (error) *error = why;
        return false;
    }
    GHashTable* attributes = Attributes(item);
    GError* gerror = nullptr;
    const bool removed =
        secret_service_clear_sync(service, Schema(), attributes, deadline.Cancellable(), &gerror);
    if (gerror) why = TakeError(gerror, "removing from the Secret Service failed");
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (error) *error = why;
    // The service reports false without an error when nothing matched, so removing an absent item
    // still counts as success.
    return removed || why.isEmpty();
}

} // namespace qv
