#pragma once
// The per-site defaults that new tasks start from, as the settings keep them.
#include "util/Currency.h"

#include <QString>

namespace qv {

// Per-site defaults for new tasks (settings section "TASK DEFAULT " + SiteId).
struct TaskDefaults {
    qint32 Quantity = 1;
    bool AllQuantity = true;
    Currency BidPrice = 0;
    qint32 BidTime = 15;
    bool Alarm = true;
    bool Mail = false;
    bool WatchOnly = false;
    QString Account;
    bool operator==(const TaskDefaults&) const = default;
};

} // namespace qv
