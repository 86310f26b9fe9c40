#pragma once
// Command-line bid mode ("/bid"): one bid on one auction, built from the command line, without
// any dialog; the caller learns the outcome from the exit status and standard output.
#include <QString>
#include <functional>

namespace qv {

struct AppContext;
class BidEngine;

// The outcome codes of a run. They are signed and reach the caller on standard output; the exit
// status (8 bits on Linux) is CommandLineBidExitStatus of the code.
enum CommandLineBidCode : int {
    kCmdBidSuccess = 0,
    kCmdBidFailed = -100,         // the engine failed with any other state code
    kCmdBidLoginFailed = -101,    // state code 7
    kCmdBidBelowCurrent = -102,   // state code 8
    kCmdBidCannotWin = -103,      // state code 9
    kCmdBidAuctionEnded = -104,   // the item's remaining time is negative
    kCmdBidBadTime = -500,        // "/time" not numeric
    kCmdBidBadPrice = -511,       // "/price" not numeric
    kCmdBidBadQuantity = -512,    // "/quant" not numeric
    kCmdBidItemUnknown = -513,    // the item could not be identified
    kCmdBidNoAccount = -1000,     // no login ID for the item's site
    kCmdBidNoPassword = -1001,    // no password for the item's site
    kCmdBidNoAuction = -1002,     // neither "/url" nor "/id"
    kCmdBidTooEarly = -2000,      // the bid moment is 300 seconds or more away
};

// The highest "/price" accepted, in yen: anything above is refused as not a price (-511), so
// that a stray digit can never turn into an unintended bid.
constexpr qint64 kCommandLineMaxBidYen = 2147483647;

// Exit statuses beyond the codes' own (CommandLineBidExitStatus): a code outside the table, and
// a run that could not start at all (a second instance refused, the browser engine failing);
// the latter writes nothing to standard output.
constexpr int kCmdBidExitUnknownCode = 99;
constexpr int kCmdBidExitNotStarted = 70;

struct CommandLineBidDeps {
    // The engine of a site ("YAHOO", "RAKUTEN"); null for any other.
    std::function<BidEngine*(const QString& site)> engineFor;
    // Lets events run for about this many milliseconds (the wait before the bid moment).
    // Empty: WaitMs.
    std::function<void(int ms)> waitMs;
};

// The whole run on the context's command line (ctx.startup.commandLine), with the settings and
// accounts already loaded. Writes the engine's reason and the code's debug-log line and returns
// the code; nothing is saved.
int RunCommandLineBid(AppContext& ctx, const CommandLineBidDeps& deps);

// The debug-log line written for a code ("不明なエラー" for a code not in the table).
QString CommandLineBidLogLine(int code);

// The exit status of a code: 0 only for success, a distinct status for every other code of the
// table (0 -> 0, -100..-104 -> 10..14, -500 -> 20, -511..-513 -> 21..23, -1000..-1002 ->
// 30..32, -2000 -> 40), kCmdBidExitUnknownCode for any other code.
int CommandLineBidExitStatus(int code);

// Writes the code to standard output (one line, the signed number) and ends the process at
// once with CommandLineBidExitStatus(code): no settings, task list or console log is written.
[[noreturn]] void EndCommandLineBid(int code);

} // namespace qv
