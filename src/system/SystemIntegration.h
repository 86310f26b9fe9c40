#pragma once
// The program's dealings with the desktop outside its own windows, as far as they are plain
// logic over files, processes and rectangles: naming the system, finding installed web
// browsers, opening addresses and files in other programs, the browser's "open in Quorvin"
// entry (a desktop file handling "quorvin:" addresses), the link on the user's search path,
// the preferred Japanese fonts and fitting a window to its screen. What needs the desktop
// itself (the default browser, the font list, the screens) comes in through small hooks; the
// desktop layer (src/notify/desktop/Desktop.h) supplies them.
#include "util/CommandLine.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace qv {

struct SystemDescription;

// --- the system's name

// The operating system's name (e.g. "Debian GNU/Linux 12 (bookworm)") and the processor
// width ("x64" on a 64-bit processor, otherwise "x86"), as the start lines and the debug log
// header show them.
void DescribeOperatingSystem(SystemDescription& sys);

// --- web browsers

// Browser codes of the options dialog: "IE" (the desktop's default browser), "FF" firefox,
// "OP" opera, "GC" google-chrome (or chromium). The program file found on the search path
// `searchPath` (PATH's form, ":" separated; empty: the process's PATH); empty when none is
// installed, and always empty for "IE" (an empty BROWSER setting means the default browser).
QString BrowserProgram(const QString& code, const QString& searchPath = QString());

// --- launching

// An address another program may be asked to show: http or https with a host, nothing else
// (no file:, javascript:, custom schemes, no option-like text).
bool IsWebAddress(const QString& address);

// How the desktop is asked to do things (the desktop layer fills them; tests record them).
struct LaunchHooks {
    // Starts a program with its arguments, detached, never through a shell. Default:
    // QProcess::startDetached.
    std::function<bool(const QString& program, const QStringList& arguments,
                       const QString& workingFolder)>
        startProgram;
    // Hands an address or a local file to the desktop (its default browser, the file's
    // application). Without it nothing can be opened that way.
    std::function<bool(const QUrl& url)> openWithDesktop;
};
LaunchHooks DefaultLaunchHooks(); // startProgram only

enum class LaunchFailure {
    None,
    NotFound,      // "ファイルが見つかりません。"
    PathNotFound,  // "パスが見つかりません。"
    AccessDenied,  // "アクセスは拒否されました。"
    BadExecutable, // "不正な形式の実行ファイルです。"
    NoAssociation, // "このファイルを開くアプリケーションが設定されていません。"
    NotWebAddress, // refused: not an http(s) address ("ファイルを開けません。")
    Other,         // "ファイルを開けません。"
};
QString LaunchFailureText(LaunchFailure failure);

struct LaunchOutcome {
    bool ok = false;
    LaunchFailure failure = LaunchFailure::Other;
    QString message; // what to show the user; empty when nothing is to be shown
};

// The title of the error box of LaunchApplication.
inline const QString kLaunchErrorTitle =
    QStringLiteral("LaunchApplication_by_File アプリケーション起動不可");
// The warning when the BROWSER program could not be started.
inline const QString kExternalBrowserWarning = QStringLiteral(
    "外部ブラウザを起動できませんでした。パスが間違っているなどの可能性が考えられるのでもう一度確認して下さい。");

// What to set when the desktop has no default browser (BROWSER setting empty).
inline const QString kDefaultBrowserHint = QStringLiteral(
    "既定のブラウザが見つかりません。環境設定の「外部ブラウザ」に使用するブラウザ"
    "(例: /usr/bin/firefox)を設定するか、デスクトップの既定のブラウザ"
    "(xdg-settings set default-web-browser …、または環境変数 BROWSER)を設定して下さい。");
// The warning and the hint.
QString DefaultBrowserMissingText();

// Starts `file`: an executable program with `arguments` (each one argument, no shell) in
// `workingFolder` (empty: the user's home); any other existing file, or a web address, is
// handed to the desktop. The message is the failure text when it fails.
LaunchOutcome LaunchApplication(const QString& file, const QStringList& arguments,
                                const QString& workingFolder, const LaunchHooks& hooks);

// Opens a web address in the external browser: the BROWSER setting's program with the address
// as its one argument, or the desktop's default browser when the setting is empty (when that
// fails, the message is DefaultBrowserMissingText()).
// Anything but an http(s) address is refused.
LaunchOutcome OpenInExternalBrowser(const QString& address, const QString& browserSetting,
                                    const LaunchHooks& hooks);

// Opens a file with its application (the CSV error log, reports); errors carry no message.
LaunchOutcome OpenFileWithApplication(const QString& file, const LaunchHooks& hooks);

// --- the browser's "open in Quorvin" entry

inline const QString kContextMenuText = QStringLiteral("クオルヴィンで開く");
inline const QString kContextMenuFileName = QStringLiteral("quorvin-open-url.desktop");
inline const QString kContextMenuMarker = QStringLiteral("X-ByQuorvin");

// The options dialog's texts about the entry.
QString ContextMenuAddedMessage(); // "…に「クオルヴィンで開く」を追加しました。"
QString ContextMenuRemovedMessage(); // "…から「クオルヴィンで開く」を削除しました。"
QString ContextMenuCheckTip(bool installed);

// One argument of a desktop file's Exec line: quoted, with ", `, $ and \ escaped, "%" doubled,
// then the string escapes of the file format applied. Empty for text that an Exec line
// cannot carry (control characters).
QString DesktopExecArgument(const QString& argument);
// The desktop file of the entry for `executable` (UTF-8).
QByteArray ContextMenuDesktopFile(const QString& executable);

// Registers the desktop file as the handler of "quorvin:" addresses (the default runs
// "xdg-mime default FILE x-scheme-handler/quorvin" when xdg-mime is installed). Returns true
// when the handler is registered.
using HandlerRegistration = std::function<bool(const QString& desktopFileName)>;
HandlerRegistration DefaultHandlerRegistration();

class ContextMenuEntry {
public:
    enum class Result {
        Installed,        // written now and read back
        AlreadyInstalled, // nothing changed
        Removed,          // every entry with the marker is gone
        NotInstalled,     // nothing to remove
        ForeignFile,      // a file of the same name that is not ours: left alone
        Failed,           // writing or removing failed (nothing reported as done)
    };
    // `applicationsFolder`: empty for $XDG_DATA_HOME/applications. `registration`: empty for
    // DefaultHandlerRegistration().
    ContextMenuEntry(QString executable, QString applicationsFolder = QString(),
                     HandlerRegistration registration = {});

    QString FilePath() const;
    // Our file exists, carries the marker and starts this program.
    bool IsInstalled() const;
    Result Install();
    // Removes every desktop file of the folder that carries the marker (also ones written
    // under other names); files without it are never touched.
    Result Remove();
    // Whether the last Install registered the handler with the desktop.
    bool HandlerRegistered() const { return m_registered; }

private:
    QStringList MarkedFiles() const;
    QString m_executable;
    QString m_folder;
    HandlerRegistration m_registration;
    bool m_registered = false;
};

// --- the user's search path

class SearchPathLink {
public:
    enum class Result {
        Added,          // the link was made and resolves to the program
        AlreadyPresent, // nothing changed
        Removed,
        NotPresent,
        ForeignFile, // a file of that name that is not our link: left alone
        Failed,
    };
    // `binFolder`: empty for ~/.local/bin. The link is named like the program file.
    explicit SearchPathLink(QString program, QString binFolder = QString());

    QString LinkPath() const;
    // The link exists and resolves to the program.
    bool Contains() const;
    Result Add();
    // Removes the link only when it is ours.
    Result Remove();
    // Whether the folder is on `searchPath` (":" separated; empty: the process's PATH), so
    // that a new shell finds the program by name.
    bool FolderOnSearchPath(const QString& searchPath = QString()) const;

private:
    bool IsOurLink(const QString& path) const;
    QString m_program;
    QString m_folder;
};

// --- fonts

struct PreferredFonts {
    QString interfaceFont; // empty: the system's font
    QString fixedFont;     // empty: the system's fixed-pitch font
};
// "Noto Sans CJK JP" and "Noto Sans Mono CJK JP" when among the installed families.
PreferredFonts ChoosePreferredFonts(const QStringList& installedFamilies);

// --- screens

struct FittedWindow {
    QRect rect;
    bool maximise = false; // the window covers its whole screen area
};
// Places `window` inside the usable area of the screen that holds most of it (the nearest
// screen when it is on none; `screens` are the screens' available areas, the first the
// primary): width and height are cut to the area's, the window is moved left and up until it
// ends inside the area but never beyond the area's left or top edge. Maximise when it then
// covers the area exactly. With no screens the window is returned unchanged.
FittedWindow FitWindowRect(const QRect& window, const QList<QRect>& screens);

} // namespace qv
