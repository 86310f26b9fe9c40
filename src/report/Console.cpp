#include "report/Console.h"

#include "ports/WindowHost.h"
#include "util/Clock.h"
#include "util/Currency.h"
#include "util/Fiber.h"
#include "util/Version.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString TimeOfDay(const QDateTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString SlashDateTime(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Milliseconds as decimal seconds with only the fractional digits that are there
// (2375 -> "2.375", 2500 -> "2.5", 2000 -> "2").
QString SecondsText(qint64 ms) {
    QString text = QString::number(ms / 1000);
    const qint64 frac = ms % 1000;
    if (frac != 0) {
        QString digits = QStringLiteral("%1").arg(frac, 3, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return text;
}

} // namespace

int StatusMarkPicture(const QString& mark) {
    if (mark == QStringLiteral("ｉ")) return 4;
    if (mark == QStringLiteral("！")) return 5;
    if (mark == QStringLiteral("？")) return 6;
    if (mark == QStringLiteral("×")) return 7;
    return 0;
}

QString AppendPaneText(const QString& current, const QString& line, int limit) {
    QString content = current + kCrLf + line;
    if (content.size() >= limit) {
        content = content.right(limit);
        const qsizetype br = content.indexOf(kCrLf);
        if (br >= 0) content.remove(0, br + 2);
    }
    return content;
}

void Console::SetText(const QString& text) {
    m_text = text;
    m_ports.view.SetConsoleText(m_text);
}

void Console::WriteConsoleLine(const QString& text) {
    const QString line =
        QLatin1Char('[') + TimeOfDay(m_ports.clock.Now()) + QStringLiteral("] ") + text;
    SetText(AppendPaneText(m_text, line, kConsoleLimit));
}

void Console::ShowStatusMessage(const QString& text, const QString& mark, int seconds) {
    m_statusSeconds = static_cast<qint16>(seconds);
    m_ports.view.SetStatusPanel(text, StatusMarkPicture(mark));
}

void Console::StatusTick() {
    if (m_statusSeconds <= 0) return;
    --m_statusSeconds;
    if (m_statusSeconds == 0) m_ports.view.SetStatusPanel(QString(), kLampNeutralMark);
}

void Console::SetBusyLamp(bool on) {
    if (m_ports.startup.commandLineBidMode) return;
    if (on)
        m_ports.view.SetBusyPanel(kLampBusyOn, QStringLiteral("点灯"));
    else
        m_ports.view.SetBusyPanel(kLampBusyOff, QStringLiteral("消灯"));
}

QString Console::MaskConfidential(const QString& line) const {
    QString masked = line;
    for (const QString* secret :
         {&config.yahooApplicationId, &config.rakutenAffiliateId, &config.makerIdEncoded}) {
        if (!secret->isEmpty()) masked.replace(*secret, QString(secret->size(), QLatin1Char('*')));
    }
    // Not even the length of a password shows.
    for (const QString& secret : m_runSecrets) masked.replace(secret, QStringLiteral("********"));
    return masked;
}

void Console::AddConfidential(const QString& value) {
    if (!value.isEmpty() && !m_runSecrets.contains(value)) m_runSecrets.append(value);
}

QString Console::DebugLogPath() const {
    const StartupState& s = m_ports.startup;
    if (s.commandLineBidMode) return s.commandLineLogPath;
    // Before the name is set at load there is no log yet.
    if (s.debugLogName.isEmpty() || s.dataFolder.isEmpty()) return {};
    return s.dataFolder + QLatin1Char('/') + s.debugLogName;
}

void Console::WriteDebugLog(const QString& line) {
    const QString path = DebugLogPath();
    if (path.isEmpty()) return;
    QString masked = MaskConfidential(line);
    // A line written by one of several bids running at once names its bid.
    if (const Fiber* bid = Fiber::Current(); bid && !bid->Label().isEmpty() && !masked.isEmpty())
        masked.prepend(QLatin1Char('[') + bid->Label() + QStringLiteral("] "));
    if (!masked.isEmpty())
        masked.prepend(QLatin1Char('[') + TimeOfDay(m_ports.clock.Now()) + QLatin1Char(']'));
    // Command-line bid mode runs without any dialog: a "/log" file that cannot be written
    // loses its lines instead of stopping the run at an error box nobody answers.
    AppendLogLine(path, masked, m_ports.startup.dataFolder,
                  FileErrorBoxOf(m_ports.startup.commandLineBidMode ? nullptr : &m_ports.prompts));
}

void Console::ReportUnopenedPasswords(const QString& what, const QString& why) {
    if (m_unopenedReported) {
        WriteDebugLog(QStringLiteral("x Unreadable protected password - ") + what);
        return;
    }
    m_unopenedReported = true;
    WriteConsoleLine(kUnopenedPasswordsMessage);
    WriteDebugLog(QStringLiteral("x Stored passwords could not be opened - ") + what +
                  (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
}

void Console::WriteDebugLogHeader(const SystemDescription& sys) {
    const QString rule = QStringLiteral("//") + QString(64, QLatin1Char('='));
    const QString tab = QStringLiteral("\t");
    QString title =
        QStringLiteral("//\tQuorvin Ver.") + ProgramVersionText() + QStringLiteral(" Debug Log");
    if (m_ports.startup.commandLineBidMode) title += QStringLiteral(":Command Line Mode");
    WriteDebugLog(rule);
    WriteDebugLog(title);
    WriteDebugLog(rule);
    WriteDebugLog(QStringLiteral("//\tOS\t:") + sys.osName + QLatin1Char('(') + sys.processorWidth +
                  QLatin1Char(')'));
    WriteDebugLog(QStringLiteral("//\tIE\t:") + sys.browserVersion);
    WriteDebugLog(QStringLiteral("//\tBE\t:") + sys.browserEmulation);
    WriteDebugLog(QStringLiteral("//\tDC\t:") + sys.documentMode);
    WriteDebugLog(QString());
}

void Console::BeginBenchmark(const QString& site, const QString& mode, const QString& address,
                             const QString& key) {
    Benchmark& m_bench = m_benches[key];
    m_bench.started = true;
    m_bench.site = site;
    m_bench.startTick = m_ports.clock.TickMs();
    m_bench.start = m_ports.clock.Now();
    m_bench.mode = mode;
    m_bench.address = address;
}

void Console::EndBenchmark(const QString& key) {
    // Without a measurement there is nothing true to record.
    if (!m_benches.contains(key) || !m_benches[key].started) return;
    const Benchmark m_bench = m_benches.take(key);
    const QDateTime now = m_ports.clock.Now();
    const qint64 elapsed = m_ports.clock.TickMs() - m_bench.startTick;
    const QString measured = elapsed <= 0 ? QStringLiteral("測定不能") : SecondsText(elapsed);
    const QStringList fields{
        SlashDateTime(m_bench.start), SlashDateTime(now), m_bench.site,   m_bench.mode,
        ProgramVersionText(),         measured,           m_bench.address};
    const QString file = m_ports.startup.dataFolder + QStringLiteral("/Bench/") +
                         JapaneseDateStamp(now.date()) + QStringLiteral(".csv");
    if (!QFileInfo::exists(file)) {
        if (AppendLogLine(file,
                          QStringLiteral("開始日時,終了日時,ショップ,モード,バージョン,"
                                         "ベンチマーク,URL"),
                          {}, FileErrorBoxOf(&m_ports.prompts)) != FileStatus::Ok)
            return;
    }
    AppendLogLine(file, fields.join(QLatin1Char(',')), {}, FileErrorBoxOf(&m_ports.prompts));
}

QString Console::ProblemReportPath() const {
    return m_ports.startup.dataFolder + QStringLiteral("/報告用テキスト.txt");
}

FileStatus Console::WriteProblemReport(int taskIndex, const SystemDescription& sys) {
    const std::optional<ProblemReportTask> task =
        m_ports.taskAt ? m_ports.taskAt(taskIndex) : std::nullopt;
    const QDateTime now = m_ports.clock.Now();
    QStringList l;
    if (task) {
        l << QStringLiteral("・SITE : ") + task->site;
        l << QStringLiteral("・URL : ") + task->address;
    }
    l << QStringLiteral("・") + m_ports.frame.Caption();
    l << QStringLiteral("・OS : ") + sys.osName;
    l << QStringLiteral("・Chromium : ") + sys.browserVersion;
    l << QStringLiteral("・BE : ") + sys.browserEmulation;
    l << QStringLiteral("・DC : ") + sys.documentMode;
    l << QStringLiteral("・MAX : ") + sys.maxConnections;
    l << QStringLiteral("・報告時刻 : ") + now.toString(QStringLiteral("yyyy/MM/dd(")) +
             JapaneseWeekday(now.date()) + now.toString(QStringLiteral(") HH:mm:ss"))
      << QString();
    l << QStringLiteral("・発生時間: ")
      << QStringLiteral(" [発生した時間がわかる場合記入して下さい]") << QString();
    l << QStringLiteral("・症状・問題点 : ")
      << QStringLiteral(" [発生した現象について記入して下さい]") << QString();
    if (task) {
        l << QStringLiteral("・入札設定 : ");
        l << QStringLiteral("    入札価格 ") + CurrencyToText(task->bidPrice);
        l << QStringLiteral("    入札個数 ") + QString::number(task->quantity) +
                 (task->allQuantity ? QStringLiteral("(全)") : QString());
        l << QStringLiteral("    入札時刻 ") + QString::number(task->bidTime) +
                 QStringLiteral(" 秒前 [") +
                 task->endTime.toString(QStringLiteral("MM/dd HH:mm:ss")) + QLatin1Char(']');
        l << QString();
    }
    l << QStringLiteral("・再現手順 : ") << QStringLiteral(" [再現手順を出来る限り記入して下さい]")
      << QString();
    l << QString(64, QLatin1Char('-'));
    l << QStringLiteral("↑ここから上をコピペして掲示板に投稿するか、メールなどでお知らせ下さい。")
      << QString();
    l << QStringLiteral("・なるべく詳細に報告して頂けると、解決が早くなりとても助かります。");
    l << QStringLiteral("・ご面倒やご不便をおかけしますがよろしくお願いします。") << QString();
    l << QStringLiteral("掲示板URL = ") + config.supportSite + QStringLiteral("/bbs/patio.cgi");

    const QString path = ProblemReportPath();
    clsFile file(path, FileErrorBoxOf(&m_ports.prompts));
    const FileStatus st = file.WriteText(path, l.join(kCrLf));
    if (st == FileStatus::Ok) m_ports.frame.OpenWithAssociatedApp(path);
    return st;
}

} // namespace qv
