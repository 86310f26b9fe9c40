#pragma once
// The reporting channels every part of the program writes to: the console pane, the status
// line, the busy lamp, the debug log, the benchmark file and the problem-report text.
#include "store/Startup.h"
#include "util/Currency.h"
#include "util/File.h"
#include "util/JapaneseDate.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {

class Clock;
class ConsoleView;
class MainWindowFrame;
class Prompts;

// Values that must never reach a log file in the clear, and the maker's support site.
// They are configuration: whoever loads the web-API settings keeps them in step.
struct ConsoleConfig {
    QString yahooApplicationId = QStringLiteral("dj0zaiZpPVF1b3J2aW5BcHBsaWNhdGlvbklk");
    QString rakutenAffiliateId = QStringLiteral("0f1e2d3c.4b5a6978.0f1e2d3d.4b5a6979");
    // Held percent-encoded, as it appears in addresses (35 characters).
    QString makerIdEncoded = QStringLiteral("lumenvale%2Dquorvin%2Dmaker%2Dkey77");
    QString supportSite = QStringLiteral("https://lumenvale.jp");
};

// What the debug-log header and the problem report say about the machine and the browser
// engine (gathered by the system-integration and browser layers).
struct SystemDescription {
    QString osName;         // without the processor width
    QString processorWidth; // "x86" or "x64"
    QString browserVersion; // installed browser engine version text
    QString browserEmulation;
    QString documentMode;
    QString maxConnections;
};

// Mark characters of the status line and their pictures in the lamp picture list.
constexpr int kLampBusyOff = 1;
constexpr int kLampBusyOn = 2;
constexpr int kLampNeutralMark = 3;
int StatusMarkPicture(const QString& mark); // 4..7, or 0 for no picture

// Appends `line` to a pane text after CR LF and caps the result at `limit` characters: when
// it reaches the limit only the last `limit` characters are kept, and of those everything up
// to the first CR LF is dropped so that the pane starts with a whole line. Console pane:
// 8192; splash window: 1000; import window: 8192.
QString AppendPaneText(const QString& current, const QString& line, int limit);
constexpr int kConsoleLimit = 8192;
constexpr int kSplashPaneLimit = 1000;

// The console line shown once per run when stored passwords could not be opened.
inline const QString kUnopenedPasswordsMessage = QStringLiteral(
    "保存されているパスワードを開けませんでした（暗号鍵が見つからないか、別の鍵です）。"
    "保存内容は消さずに残してあります。鍵を元に戻すか、パスワードを入力し直してください。");

// The facts of a task that the problem report lists.
struct ProblemReportTask {
    QString site;
    QString address;
    Currency bidPrice = 0;
    qint32 quantity = 0;
    bool allQuantity = false;
    qint32 bidTime = 0;
    QDateTime endTime;
};
// The task at a list position, or nullopt when there is none there.
using ProblemTaskLookup = std::function<std::optional<ProblemReportTask>(int index)>;

// What the console writes to and reads from: the clock, the screen's ports, the start-up state
// (data folder, debug-log name, run mode) and the task list's facts for the problem report.
struct ConsolePorts {
    const Clock& clock;
    ConsoleView& view;
    Prompts& prompts;
    MainWindowFrame& frame;
    const StartupState& startup;
    ProblemTaskLookup taskAt;
};

class Console {
public:
    explicit Console(ConsolePorts ports) : m_ports(std::move(ports)) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    ConsoleConfig config;

    // Console pane.
    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    void WriteConsoleLine(const QString& text);

    // Status line: `seconds` of display, 0 = until the next message. StatusTick is called
    // by the one-second status timer.
    void ShowStatusMessage(const QString& text, const QString& mark, int seconds);
    void StatusTick();
    int StatusSecondsLeft() const { return m_statusSeconds; }

    void SetBusyLamp(bool on);

    // One line of the debug log, confidential values masked, with a time stamp.
    void WriteDebugLog(const QString& line);

    // Stored passwords that could not be opened (`what`: which ones; `why`: the reason the
    // sealing layer gave). The first report of a run goes to the console
    // (kUnopenedPasswordsMessage) and to the debug log ("x Stored passwords could not be
    // opened - " + what + " (" + why + ")"); later ones of the same run only add a debug-log
    // line ("x Unreadable protected password - " + what).
    void ReportUnopenedPasswords(const QString& what, const QString& why);
    // The lines written at the top of a run's debug log.
    void WriteDebugLogHeader(const SystemDescription& sys);
    // The file the debug log goes to now ("" when nothing is written).
    QString DebugLogPath() const;
    // The line as it is masked for the logs.
    QString MaskConfidential(const QString& line) const;
    // A value of this run that must never reach a log in the clear either (a password given
    // on the command line); masked like the configured ones until the process ends.
    void AddConfidential(const QString& value);

    // Measures one bid; a second Begin replaces the record. Bids that run at once keep a record
    // each, by `key` (their task's).
    void BeginBenchmark(const QString& site, const QString& mode, const QString& address,
                        const QString& key = QString());
    void EndBenchmark(const QString& key = QString());

    // Writes the problem-report text (taskIndex -1: no task) and opens it.
    FileStatus WriteProblemReport(int taskIndex, const SystemDescription& sys);
    QString ProblemReportPath() const;

private:
    ConsolePorts m_ports;
    QString m_text = QStringLiteral("Welcome!!\r\n");
    bool m_unopenedReported = false;
    QStringList m_runSecrets;
    qint16 m_statusSeconds = 0;

    struct Benchmark {
        bool started = false;
        QString site;
        QString mode;
        QString address;
        QDateTime start;
        qint64 startTick = 0;
    };
    QHash<QString, Benchmark> m_benches;
};

} // namespace qv
