/*
 * Connects the program to the Linux desktop: it starts programs and opens addresses, installs a
 * link handler and a command link for the user, and fits fonts and windows to the machine. Launch
 * requests are checked first and then go out through the LaunchHooks functions, with the result
 * carried back in a LaunchOutcome. ContextMenuEntry and SearchPathLink keep their state on disk:
 * each call looks at the files again, changes only what it recognises as its own, and checks the
 * result before reporting success. The font and screen functions compute their answer from their
 * arguments alone.
 */
#include "system/SystemIntegration.h"

#include "report/Console.h"
#include "util/AtomicWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>

namespace qv {

void DescribeOperatingSystem(SystemDescription& sys) {
    sys.osName = QSysInfo::prettyProductName();
    // Any architecture name containing "64" counts as 64-bit: "x86_64" gives "x64", "i386" gives
    // "x86".
    sys.processorWidth = QSysInfo::currentCpuArchitecture().contains(QStringLiteral("64"))
                             ? QStringLiteral("x64")
                             : QStringLiteral("x86");
}

namespace {

// An empty argument means the PATH variable. The folders are cleaned so that FolderOnSearchPath
// can compare them as text: "/usr/bin/::/bin" gives "/usr/bin" and "/bin".
QStringList SearchFolders(const QString& searchPath) {
    const QString path = searchPath.isEmpty() ? qEnvironmentVariable("PATH") : searchPath;
    QStringList folders;
    for (const QString& f : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << QDir::cleanPath(f);
    return folders;
}

// Guards both web addresses and the desktop file: a line break in an Exec argument would otherwise
// begin a new line of that file.
bool HasControlCharacters(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// A program named by its path, or by a bare name found on the search path.
QString ResolveProgram(const QString& program) {
    // A path is only made absolute, not checked, so callers still have to test that the file
    // exists. A bare name that is not found as an executable gives "".
    if (program.contains(QLatin1Char('/'))) return QFileInfo(program).absoluteFilePath();
    return QStandardPaths::findExecutable(program);
}

// Without a message the caller either sets a text of its own or leaves the failure kind to speak
// for itself.
LaunchOutcome Failure(LaunchFailure failure, bool withMessage) {
    LaunchOutcome o;
    o.failure = failure;
    if (withMessage) o.message = LaunchFailureText(failure);
    return o;
}

LaunchOutcome Success() {
    LaunchOutcome o;
    o.ok = true;
    o.failure = LaunchFailure::None;
    return o;
}

// A missing hook and a hook that reports failure look the same to the caller: NoAssociation.
LaunchOutcome OpenThroughDesktop(const QUrl& url, const LaunchHooks& hooks) {
    if (!hooks.openWithDesktop) return Failure(LaunchFailure::NoAssociation, true);
    if (!hooks.openWithDesktop(url)) return Failure(LaunchFailure::NoAssociation, true);
    return Success();
}

} // namespace

QString BrowserProgram(const QString& code, const QString& searchPath) {
    QStringList names;
    const QString c = code.trimmed().toUpper();
    if (c == QLatin1String("FF"))
        names = {QStringLiteral("firefox"), QStringLiteral("firefox-esr")};
    else if (c == QLatin1String("OP"))
        names = {QStringLiteral("opera")};
    else if (c == QLatin1String("GC"))
        names = {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
                 QStringLiteral("chromium"), QStringLiteral("chromium-browser")};
    // "IE" and unknown codes: the desktop's default browser (an empty BROWSER setting).
    const QStringList folders = SearchFolders(searchPath);
    // The order of the names outranks the order of the folders: "google-chrome" in the last folder
    // wins over "chromium" in the first. With no names the loop does nothing and the result is "",
    // which OpenInExternalBrowser takes as the desktop's default browser.
    for (const QString& name : names) {
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty()) return found;
    }
    return {};
}

bool IsWebAddress(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty() || HasControlCharacters(text) || text.contains(QLatin1Char(' ')))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Sets only startProgram. Where openWithDesktop is empty, everything that goes through
// OpenThroughDesktop fails with NoAssociation.
LaunchHooks DefaultLaunchHooks() {
    LaunchHooks h;
    h.startProgram = [](const QString& program, const QStringList& arguments,
                        const QString& workingFolder) {
        return QProcess::startDetached(program, arguments, workingFolder);
    };
    return h;
}

// NotWebAddress and Other share the general text at the end, which also covers a value outside the
// enumeration.
QString LaunchFailureText(LaunchFailure failure) {
    switch (failure) {
    case LaunchFailure::None:
        return {};
    case LaunchFailure::NotFound:
        return QStringLiteral("ファイルが見つかりません。");
    case LaunchFailure::PathNotFound:
        return QStringLiteral("パスが見つかりません。");
    case LaunchFailure::AccessDenied:
        return QStringLiteral("アクセスは拒否されました。");
    case LaunchFailure::BadExecutable:
        return QStringLiteral("不正な形式の実行ファイルです。");
    case LaunchFailure::NoAssociation:
        return QStringLiteral("このファイルを開くアプリケーションが設定されていません。");
    case LaunchFailure::NotWebAddress:
    case LaunchFailure::Other:
        break;
    }
    return QStringLiteral("ファイルを開けません。");
}

// Sorts the request from the outside in: web address, foreign scheme, missing file, unusable file,
// program, and last document or folder. The order matters, because an address has to be recognised
// before its colon makes it look like a foreign scheme. The arguments and the working folder are
// used for programs only.
LaunchOutcome LaunchApplication(const QString& file, const QStringList& arguments,
                                const QString& workingFolder, const LaunchHooks& hooks) {
    const QString name = file.trimmed();
    if (name.isEmpty()) return Failure(LaunchFailure::NotFound, true);
    if (IsWebAddress(name)) return OpenThroughDesktop(QUrl(name), hooks);
    if (name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('/')) &&
        !QFileInfo::exists(name)) // another scheme: never handed on
        return Failure(LaunchFailure::NotWebAddress, true);

    // A bare name is looked up on the search path first; when nothing is found there, the name
    // itself is tried relative to the current folder, so "notes.txt" can still be opened as a
    // document.
    const QString resolved = ResolveProgram(name);
    const QFileInfo fi(resolved.isEmpty() ? name : resolved);
    if (!fi.exists()) {
        // Tells a wrong name from a wrong folder: a missing "/tmp/x" is NotFound while "/tmp"
        // exists, and "/nowhere/x" is PathNotFound.
        const bool folderThere = QFileInfo(fi.absolutePath()).isDir();
        return Failure(folderThere ? LaunchFailure::NotFound : LaunchFailure::PathNotFound, true);
    }
    // Either permission is enough to go on, since a program may be executable without being
    // readable.
    if (!fi.isDir() && !fi.isReadable() && !fi.isExecutable())
        return Failure(LaunchFailure::AccessDenied, true);
    // Folders usually carry the execute permission too, so isFile is needed to keep them out of
    // this branch.
    if (fi.isFile() && fi.isExecutable()) {
        const QString folder = workingFolder.isEmpty() ? QDir::homePath() : workingFolder;
        if (!QFileInfo(folder).isDir()) return Failure(LaunchFailure::PathNotFound, true);
        if (!hooks.startProgram) return Failure(LaunchFailure::Other, true);
        if (!hooks.startProgram(fi.absoluteFilePath(), arguments, folder))
            return Failure(LaunchFailure::BadExecutable, true);
        return Success();
    }
    // A document or folder: its application, as the desktop associates it.
    return OpenThroughDesktop(QUrl::fromLocalFile(fi.absoluteFilePath()), hooks);
}

QString DefaultBrowserMissingText() {
    return kExternalBrowserWarning + QStringLiteral("\r\n\r\n") + kDefaultBrowserHint;
}

// A refused address brings a message only when a browser is configured; with an empty setting the
// failure comes back without text. The address is checked before either way of opening it, so no
// other scheme reaches the browser or the desktop.
LaunchOutcome OpenInExternalBrowser(const QString& address, const QString& browserSetting,
                                    const LaunchHooks& hooks) {
    const QString browser = browserSetting.trimmed();
    if (!IsWebAddress(address)) {
        LaunchOutcome o = Failure(LaunchFailure::NotWebAddress, false);
        if (!browser.isEmpty()) o.message = kExternalBrowserWarning;
        return o;
    }
    const QString url = address.trimmed();
    if (browser.isEmpty()) {
        // The desktop's default browser; when the desktop knows none, the user is told what
        // to set.
        if (hooks.openWithDesktop && hooks.openWithDesktop(QUrl(url))) return Success();
        LaunchOutcome o = Failure(LaunchFailure::NoAssociation, false);
        o.message = DefaultBrowserMissingText();
        return o;
    }
    const QString program = ResolveProgram(browser);
    const QFileInfo fi(program);
    // One result serves the three checks that follow: its failure kind is set ahead of each check,
    // while the warning text stays the same. A new check has to set its kind before it returns.
    LaunchOutcome failed = Failure(LaunchFailure::NotFound, false);
    failed.message = kExternalBrowserWarning;
    if (program.isEmpty() || !fi.isFile()) return failed;
    failed.failure = LaunchFailure::AccessDenied;
    if (!fi.isExecutable()) return failed;
    failed.failure = LaunchFailure::BadExecutable;
    // The address is passed as a single list element, so characters such as "&" or ";" in it have
    // no special meaning.
    if (!hooks.startProgram || !hooks.startProgram(fi.absoluteFilePath(), {url}, QString()))
        return failed;
    return Success();
}

// Reports through the failure kind alone; the message that OpenThroughDesktop sets is cleared
// again. Unlike LaunchApplication it leaves even an executable file to the desktop instead of
// starting it.
LaunchOutcome OpenFileWithApplication(const QString& file, const LaunchHooks& hooks) {
    const QFileInfo fi(file);
    if (file.isEmpty() || !fi.exists()) return Failure(LaunchFailure::NotFound, false);
    LaunchOutcome o = OpenThroughDesktop(QUrl::fromLocalFile(fi.absoluteFilePath()), hooks);
    o.message.clear();
    return o;
}

// --- the browser entry

// The entry is a desktop entry that opens "quorvin:" links from the browser in this program.
QString ContextMenuAddedMessage() {
    return QStringLiteral("デスクトップに「") + kContextMenuText +
           QStringLiteral("」(ブラウザの quorvin: リンクを Quorvin で開くデスクトップエントリ)を"
                          "追加しました。");
}

QString ContextMenuRemovedMessage() {
    return QStringLiteral("デスクトップから「") + kContextMenuText +
           QStringLiteral("」(ブラウザの quorvin: リンクを Quorvin で開くデスクトップエントリ)を"
                          "削除しました。");
}

// The text describes what the next click does, so `installed` has to be the state before that
// click.
QString ContextMenuCheckTip(bool installed) {
    if (installed)
        return QStringLiteral("既に、設定済です。ここをクリックすると、デスクトップから「") +
               kContextMenuText +
               QStringLiteral("」(ブラウザの quorvin: リンクを Quorvin で開くデスクトップエントリ)"
                              "を削除します。");
    return QStringLiteral("現在、未設定です。ここをクリックすると、デスクトップに「") +
           kContextMenuText +
           QStringLiteral("」(ブラウザの quorvin: リンクを Quorvin で開くデスクトップエントリ)"
                          "を追加します。");
}

// Quotes one argument for an Exec line in two layers. The path /opt/a$b is first written as
// "/opt/a\$b" and, after the second layer, as "/opt/a\\$b"; a single backslash ends up as four. An
// empty result means that the argument is empty or holds control characters, and ExecLine passes
// that on.
QString DesktopExecArgument(const QString& argument) {
    if (argument.isEmpty() || HasControlCharacters(argument)) return {};
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A percent sign begins a field code in an Exec line, such as the %u that ExecLine adds
        // itself, so a literal one has to be doubled.
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The file format's own string escape comes on top of the Exec quoting.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

namespace {
// IsInstalled looks for exactly this line. When its wording changes, entries already on disk no
// longer count as installed, and Install rewrites them because they still carry the marker.
QString ExecLine(const QString& executable) {
    const QString program = DesktopExecArgument(executable);
    if (program.isEmpty()) return {};
    return QStringLiteral("Exec=") + program + QStringLiteral(" /url %u /context");
}

// The lines of a desktop file's main group (small files only: anything larger is not ours).
QStringList MainGroupLines(const QString& path) {
    // A file that cannot be opened or is too large gives no lines, hence no marker, and is treated
    // as foreign. Lines are trimmed, so indentation and CR line ends do not hinder the
    // comparisons.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 65536) return {};
    const QStringList all = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QStringList lines;
    bool inMain = false;
    for (QString line : all) {
        line = line.trimmed();
        // Each group header switches collecting on or off, so a marker in an action group, for
        // instance, does not count.
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inMain) lines << line;
    }
    return lines;
}

// Only the key before the "=" is compared; the value and the blanks around the key do not matter.
bool HasMarker(const QStringList& lines) {
    for (const QString& l : lines)
        if (l.section(QLatin1Char('='), 0, 0).trimmed() == kContextMenuMarker) return true;
    return false;
}

// QFileInfo::exists follows links and is false for one whose target is gone. The second test makes
// such a link count as occupying the name.
bool Exists(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}
} // namespace

// The marker has to stay in the main group, where MainGroupLines looks for it. Install makes sure
// beforehand that ExecLine is not empty, as the Exec line would otherwise come out blank.
QByteArray ContextMenuDesktopFile(const QString& executable) {
    const QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + kContextMenuText,
        QStringLiteral("Icon=quorvin"),
        ExecLine(executable),
        QStringLiteral("Terminal=false"),
        QStringLiteral("NoDisplay=true"),
        QStringLiteral("MimeType=x-scheme-handler/") + kUrlScheme + QLatin1Char(';'),
        kContextMenuMarker + QStringLiteral("=0"),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The returned function blocks its caller, for up to 15 seconds plus one more after a kill. A
// missing xdg-mime, a timeout, a crash and a nonzero exit code all give false.
HandlerRegistration DefaultHandlerRegistration() {
    return [](const QString& desktopFileName) {
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdgMime.isEmpty()) return false;
        QProcess p;
        p.start(xdgMime, {QStringLiteral("default"), desktopFileName,
                          QStringLiteral("x-scheme-handler/") + kUrlScheme});
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished(1000);
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
}

// Empty arguments select the user's own applications folder and the xdg-mime registration; a
// caller that wants no registration has to pass a function that does nothing.
ContextMenuEntry::ContextMenuEntry(QString executable, QString applicationsFolder,
                                   HandlerRegistration registration)
    : m_executable(std::move(executable)), m_folder(std::move(applicationsFolder)),
      m_registration(std::move(registration)) {
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/applications");
    if (!m_registration) m_registration = DefaultHandlerRegistration();
}

QString ContextMenuEntry::FilePath() const {
    return m_folder + QLatin1Char('/') + kContextMenuFileName;
}

// Requires a regular file that names this very executable, so after the program has moved to
// another folder the entry reads as not installed and can be written anew.
bool ContextMenuEntry::IsInstalled() const {
    const QFileInfo fi(FilePath());
    if (fi.isSymLink() || !fi.isFile()) return false;
    const QStringList lines = MainGroupLines(FilePath());
    const QString exec = ExecLine(m_executable);
    return HasMarker(lines) && !exec.isEmpty() && lines.contains(exec);
}

// Finds entries by marker, whatever their file name or executable. Links are skipped, so neither
// Install nor Remove deletes one, and subfolders are not searched.
QStringList ContextMenuEntry::MarkedFiles() const {
    QStringList marked;
    QDirIterator it(m_folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink()) continue;
        if (HasMarker(MainGroupLines(path))) marked << path;
    }
    return marked;
}

// Everything that can refuse comes before the first change on disk. A file under our name is
// replaced only when it is a regular file with the marker, for example one written for an
// executable since moved; without the marker, or as a link, it is left untouched.
ContextMenuEntry::Result ContextMenuEntry::Install() {
    if (IsInstalled()) return Result::AlreadyInstalled;
    const QString path = FilePath();
    if (Exists(path) && (QFileInfo(path).isSymLink() || !HasMarker(MainGroupLines(path))))
        return Result::ForeignFile;
    if (ExecLine(m_executable).isEmpty()) return Result::Failed;
    if (!QDir().mkpath(m_folder)) return Result::Failed;
    if (!WriteFileAtomically(path, ContextMenuDesktopFile(m_executable))) return Result::Failed;
    // Reads the file back before the older entries are deleted, so a failed write does not cost
    // the user a working entry.
    if (!IsInstalled()) return Result::Failed;
    // One entry only: older ones written under other names go.
    for (const QString& other : MarkedFiles())
        if (QFileInfo(other).fileName() != kContextMenuFileName) QFile::remove(other);
    // The outcome is kept in m_registered and does not alter the result: the file is in place even
    // when the desktop did not accept the handler.
    m_registered = m_registration(kContextMenuFileName);
    return Result::Installed;
}

// Removes each marked entry, including those written for another copy of the program. Success is
// judged by a second search, so a file that vanished in between does no harm, while one that could
// not be deleted gives Failed.
ContextMenuEntry::Result ContextMenuEntry::Remove() {
    const QStringList marked = MarkedFiles();
    if (marked.isEmpty()) return Result::NotInstalled;
    for (const QString& path : marked)
        QFile::remove(path);
    return MarkedFiles().isEmpty() ? Result::Removed : Result::Failed;
}

// --- the search path

SearchPathLink::SearchPathLink(QString program, QString binFolder)
    : m_program(std::move(program)), m_folder(std::move(binFolder)) {
    if (m_folder.isEmpty()) m_folder = QDir::homePath() + QStringLiteral("/.local/bin");
}

// The link carries the program's file name, so that is the command the user types.
QString SearchPathLink::LinkPath() const {
    return m_folder + QLatin1Char('/') + QFileInfo(m_program).fileName();
}

// Both paths are resolved through all links before they are compared. A missing program and a
// dangling link both resolve to "", and the emptiness test keeps these two from counting as a
// match.
bool SearchPathLink::Contains() const {
    const QFileInfo link(LinkPath());
    if (!link.isSymLink()) return false;
    const QString target = link.canonicalFilePath();
    const QString program = QFileInfo(m_program).canonicalFilePath();
    return !program.isEmpty() && target == program;
}

// Works on a dangling link too, because only the name of the target is read. Its folder is
// ignored, which is what lets Add redirect a link left by a copy elsewhere.
bool SearchPathLink::IsOurLink(const QString& path) const {
    const QFileInfo fi(path);
    if (!fi.isSymLink()) return false;
    // Ours: a link to a program of this name (this copy, another copy, or one since removed).
    return QFileInfo(fi.symLinkTarget()).fileName() == QFileInfo(m_program).fileName();
}

// Points the link at the resolved program file, not at a link leading to it. A regular file, or a
// link to a program of another name, is reported as ForeignFile and kept.
SearchPathLink::Result SearchPathLink::Add() {
    const QString program = QFileInfo(m_program).canonicalFilePath();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) return Result::Failed;
    if (Contains()) return Result::AlreadyPresent;
    const QString link = LinkPath();
    if (Exists(link) && !IsOurLink(link)) return Result::ForeignFile;
    if (!QDir().mkpath(m_folder)) return Result::Failed;
    // Made beside it and renamed over it, so that there is never a moment without a link.
    const QString temporary = m_folder + QStringLiteral("/.") + QFileInfo(link).fileName() +
                              QStringLiteral(".new-") +
                              QString::number(QCoreApplication::applicationPid());
    // QFile::link fails when the name is taken, so a leftover from an earlier process with the
    // same pid has to go first.
    QFile::remove(temporary);
    if (!QFile::link(program, temporary)) return Result::Failed;
    // QFile::rename refuses to overwrite an existing file, whereas the system's rename replaces it
    // in one step. That needs both names on one file system, which is why the temporary link is
    // made in the same folder.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(link).constData()) != 0) {
        QFile::remove(temporary);
        return Result::Failed;
    }
    return Contains() ? Result::Added : Result::Failed;
}

// Deletes the link itself, not the program behind it. The existence test sees dangling links, so a
// link whose program is gone can still be removed.
SearchPathLink::Result SearchPathLink::Remove() {
    const QString link = LinkPath();
    if (!Exists(link)) return Result::NotPresent;
    if (!IsOurLink(link)) return Result::ForeignFile;
    if (!QFile::remove(link)) return Result::Failed;
    return Exists(link) ? Result::Failed : Result::Removed;
}

// The text comparison also finds a folder that does not exist yet; the resolved one finds a folder
// listed under another name through a link. The emptiness test keeps a missing folder from
// matching any other missing folder on the path.
bool SearchPathLink::FolderOnSearchPath(const QString& searchPath) const {
    const QString folder = QDir::cleanPath(m_folder);
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    for (const QString& f : SearchFolders(searchPath)) {
        if (f == folder) return true;
        if (!canonical.isEmpty() && QFileInfo(f).canonicalFilePath() == canonical) return true;
    }
    return false;
}

// --- fonts

PreferredFonts ChoosePreferredFonts(const QStringList& installedFamilies) {
    // The two fonts are chosen independently; one that is not installed leaves its field as
    // PreferredFonts initialises it.
    PreferredFonts p;
    auto has = [&](const QString& name) {
        return installedFamilies.contains(name, Qt::CaseInsensitive);
    };
    if (has(QStringLiteral("Noto Sans CJK JP")))
        p.interfaceFont = QStringLiteral("Noto Sans CJK JP");
    if (has(QStringLiteral("Noto Sans Mono CJK JP")))
        p.fixedFont = QStringLiteral("Noto Sans Mono CJK JP");
    return p;
}

// --- screens

FittedWindow FitWindowRect(const QRect& window, const QList<QRect>& screens) {
    // An empty window or an empty screen list gives the rectangle back unchanged, with maximise
    // false.
    FittedWindow out{window, false};
    if (screens.isEmpty() || window.isEmpty()) return out;

    // The screen holding most of the window; on none, the one nearest to its centre.
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i].intersected(window);
        // Without an overlap the intersection has width and height 0, so the area never exceeds
        // bestArea and `best` stays -1. On equal areas the earlier screen wins. The product is
        // formed in 64 bits so that large areas cannot overflow.
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best < 0) {
        const QPoint c = window.center();
        qint64 nearest = -1;
        for (int i = 0; i < screens.size(); ++i) {
            const QRect& s = screens[i];
            // The distance is 0 while the centre lies within the screen's horizontal range,
            // otherwise the gap to the nearer edge. The squares are enough for comparing, so no
            // root is taken.
            const qint64 dx = c.x() < s.left()    ? s.left() - c.x()
                              : c.x() > s.right() ? c.x() - s.right()
                                                  : 0;
            const qint64 dy = c.y() < s.top()      ? s.top() - c.y()
                              : c.y() > s.bottom() ? c.y() - s.bottom()
                                                   : 0;
            const qint64 d = dx * dx + dy * dy;
            if (nearest < 0 || d < nearest) {
                nearest = d;
                best = i;
            }
        }
    }
    const QRect area = screens[best];
    QRect r = window;
    // The size is cut down before the position is corrected; only then is there a position at
    // which the whole window fits.
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    int x = r.x(), y = r.y();
    // Computed from position and width because QRect::right() lies one pixel further left. On a
    // 1920x1080 screen at 0,0 a 400x300 window at 1800,-20 reaches 2200, so x becomes 1520, and y
    // rises to 0.
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    if (x + r.width() > areaRight) x = areaRight - r.width();
    if (y + r.height() > areaBottom) y = areaBottom - r.height();
    if (x < area.x()) x = area.x();
    if (y < area.y()) y = area.y();
    r.moveTo(x, y);
    out.rect = r;
    // True when the fitted window covers the screen exactly: 2000x1200 on a 1920x1080 screen is
    // cut to the full area and therefore reported for maximising.
    out.maximise = r == area;
    return out;
}

} // namespace qv
