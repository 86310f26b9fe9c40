#pragma once
// The task list as a comma-separated file for spreadsheets (Shift_JIS, CR LF).
#include "tasks/BidTask.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

QStringList TaskCsvHeader(bool extended);
QStringList TaskCsvRow(int index, const BidTask& task, bool extended);
// One value as written: line breaks as spaces, quotes doubled, then quoted when it holds a
// quote or a comma.
QString QuoteCsvValue(const QString& value);
// The whole file as bytes (header and one line per task).
QByteArray TaskCsvBytes(const std::vector<BidTask>& tasks, bool extended);
// Writes the file (replacing it); does nothing and returns true for an empty list.
bool TaskList_Export(const std::vector<BidTask>& tasks, const QString& fileName, bool extended,
                     QString* error = nullptr);

} // namespace qv
