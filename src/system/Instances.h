#pragma once
// Running instances of the program and how they find each other.
//
// Every running instance publishes one entry in a per-user registry folder below
// $XDG_RUNTIME_DIR ("Quorvin/instances"): its title marker ("QUORVIN " + run-mode word + " " +
// version), its pid, its executable and the path of its hand-over socket. Instances are counted
// by matching the marker patterns against the live entries. The registry is trusted only when
// its folder belongs to this user and nobody else may enter it (0700), and an entry only when
// its file belongs to this user and its process still runs this program's executable: an entry
// of a dead process, or of a pid that an unrelated process now has, is stale and is removed.
//
// The hand-over (a start from the browser's context menu giving its address to the running
// instance) goes to that instance's local socket, which only this user can open; the receiving
// side checks the peer's user again before it reads anything.
#include "store/Startup.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace qv {

// The marker that starts every main-window caption: "QUORVIN SINGLE 3.70".
QString TitleMarker(const QString& runModeWord, const QString& version);

struct InstanceEntry {
    QString title; // the title marker
    qint64 pid = 0;
    QString executable; // absolute path of the program file the process runs
    QString server;     // absolute path of its hand-over socket ("" for none)
};

// The registry folder of this user: $XDG_RUNTIME_DIR + "/Quorvin/instances". Created (0700)
// when missing. nullopt when it cannot be trusted: no runtime folder, a folder on the way that
// belongs to another user, or a registry folder that is not a private directory of this user.
std::optional<QString> InstanceRegistryFolder();

// The program file a process runs (the target of /proc/<pid>/exe, without the " (deleted)"
// that marks a replaced file), when the process belongs to this user; "" otherwise (gone,
// another user's, not readable).
QString ProcessExecutable(qint64 pid);
// This process's program file.
QString OwnExecutable();

// The live entries of the registry, oldest first; stale entries are removed on the way.
std::vector<InstanceEntry> LiveInstances();

// The number of live instances whose title marker matches the pattern ("QUORVIN SINGLE*",
// "QUORVIN MULTI*", "QUORVIN PORTABLE*", "QUORVIN*"; LikeMatch, case-sensitive). With
// includeOwn false the entry of this process is not counted.
int InstanceCount(const QString& pattern, bool includeOwn);

// Whether another process of this user runs the same program file as this one (the process
// list, independent of the registry). `executable` empty: this process's own.
bool OtherProcessRunning(const QString& executable = QString());
// Whether a process of this user runs a program file of this file name (any folder).
bool ProcessWithFileNameRunning(const QString& fileName);

// What a hand-over may carry: one line of at most this many characters.
constexpr int kHandOverMaxChars = 4096;

// Hands the text to the running instance: when the executable path is not empty and no process
// of this user runs a program of that file name, the program is started (detached, arguments
// "/url" and the text, never through a shell) instead. Otherwise the first live entry whose
// title matches the pattern gets the text on its socket; without one nothing happens. Nothing
// is reported back; true when the text was delivered or the program started.
bool ForwardToRunningInstance(const QString& executablePath, const QString& titlePattern,
                              const QString& text);

// Requests between instances (not hand-overs): one line that begins with this mark, a control
// character that no handed-over text can carry (the sender removes control characters and the
// receiver drops them), answered with one reply line on the same connection.
constexpr char kInstanceRequestMark = '\x01';

// Sends the request to the instance's hand-over socket (only a socket of this user's own
// registry) and returns its reply line; nullopt when it could not be asked or did not answer
// within the time. Waits with the event loop running, so that the program stays responsive
// (and an instance of the same process can answer).
std::optional<QString> AskInstance(const InstanceEntry& entry, const QString& request,
                                   int timeoutMs = 3000);

// Sends SIGTERM to every other live instance of this user whose marker matches "QUORVIN*",
// each once, after checking that its pid still runs the executable of its entry (a pid taken
// over by an unrelated process is never signalled). Failures are ignored. Returns the number
// of processes signalled.
int TerminateOtherInstances();

// The first MULTI instance empties the web-API marker folder; SINGLE and PORTABLE never do.
// `othersRunning`: InstanceCount("QUORVIN*", false).
bool ShouldClearIntervalFolder(RunMode mode, int othersRunning);
// Deletes every file in the folder (not its subfolders); errors are ignored. Returns the
// number of files deleted.
int ClearIntervalFolder(const QString& folder);

// The hand-over text as the receiving instance accepts it: at most kHandOverMaxChars, cut at
// the first line break, control characters removed, blanks trimmed.
QString CleanHandOverText(const QByteArray& received);

// This instance's entry and its hand-over socket, for as long as the object lives.
class InstanceRegistration final : public QObject {
    Q_OBJECT
public:
    explicit InstanceRegistration(QObject* parent = nullptr);
    ~InstanceRegistration() override;

    // Publishes the entry with the title marker and starts listening. False (and nothing
    // published) when the registry cannot be trusted or the socket cannot be opened.
    bool Register(const QString& title);
    // Removes the entry and closes the socket (also done by the destructor).
    void Unregister();
    bool IsRegistered() const { return !m_entryFile.isEmpty(); }
    // A new title marker (the run mode never changes; the caption may).
    bool UpdateTitle(const QString& title);

    const QString& EntryFile() const { return m_entryFile; }
    const QString& ServerPath() const { return m_serverPath; }

    // Called with every accepted hand-over text (already cleaned; never empty).
    void SetHandler(std::function<void(const QString&)> handler) { m_handler = std::move(handler); }
    // Answers requests (AskInstance): called with the request's text, returns the reply line
    // (empty: no reply). Without a handler requests are not answered.
    void SetRequestHandler(std::function<QString(const QString&)> handler) {
        m_requestHandler = std::move(handler);
    }

Q_SIGNALS:
    void TextReceived(const QString& text);

private:
    void OnNewConnection();
    void Deliver(const QByteArray& bytes);
    void Answer(QLocalSocket* socket, const QByteArray& bytes);
    bool WriteEntry(const QString& title);

    QLocalServer* m_server = nullptr;
    QString m_entryFile;
    QString m_serverPath;
    std::function<void(const QString&)> m_handler;
    std::function<QString(const QString&)> m_requestHandler;
};

} // namespace qv
