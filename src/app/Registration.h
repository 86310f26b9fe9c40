#pragma once
// Tasks born from an item: looking an item up by address or key, registering it from the task
// dialog or from an import, and refreshing the item facts of existing tasks.
#include "sites/ItemInfo.h"
#include "app/ItemReaderDepsFactory.h"
#include "tasks/BidTask.h"

#include <QString>

namespace qv {

struct AppContext;

// Reads the item of an address (recognised first) or of a key into slot 0 and redraws the
// preview; false when neither gives an auction key.
bool ResolveItem(AppContext& ctx, const QString& address, const QString& auctionKey);

// The task dialog's fields as the dialog holds them.
struct TaskDialogFields {
    bool holdPressed = false;
    QString quantity = QStringLiteral("1");
    QString bidPrice;
    QString bidTime = QStringLiteral("15");
    // 0 "希望の個数がそろわなければ落札しない", 1 "一部の個数でも落札する".
    int quantityOption = 0;
    // Index of the chosen account entry (0 "既定のアカウント") and its text.
    int accountIndex = 0;
    QString accountText;
    bool alarm = true;
    bool mail = false;
    bool watchOnly = false;
    // "グループ": the bid group's name ("" none) and its wanted count (tasks/TaskGroup.h).
    QString group;
    QString groupWant = QStringLiteral("1");
};

// Appends a task built from slot 1 and the dialog's fields; returns its index after sorting.
// The first task ever registered this way shows the first-registration hint
// (NoteFirstRegistration).
int RegisterTaskFromDialog(AppContext& ctx, const TaskDialogFields& fields);
// While FLAG MEMORANDUM is false: sets it and shows the hint (ctx.showFirstRegistrationHint).
void NoteFirstRegistration(AppContext& ctx);
// Appends a task built from the slot (an import's slot 3), with the per-site defaults when
// useDefaults is set; returns its index after sorting.
int RegisterTaskFromItem(AppContext& ctx, int slot, bool useDefaults);
// The task RegisterTaskFromItem would append for the item, not yet in the list (batch
// registrations append many and sort once).
BidTask NewTaskFromItem(const AppContext& ctx, const ItemInfo& item, bool useDefaults);

// Refreshes one task, or every task for index -1, with progress lines in the splash window
// (splash) or on the status line. True when every item asked for could be read.
bool RefreshTask(AppContext& ctx, int index, bool splash);

} // namespace qv
