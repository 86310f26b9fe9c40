#pragma once
// The task list as a comma-separated file for spreadsheets (Shift_JIS, CR LF).
#include "tasks/BidTask.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

// With `groups` the bid-group columns "グループ" and "目標数" follow at the end (after the
// extended ones): written only when a task of the list has a group, so that the file of a list
// without groups is the one earlier versions wrote, and the import finds them by their header.
QStringList TaskCsvHeader(bool extended, bool groups = false);
QStringList TaskCsvRow(int index, const BidTask& task, bool extended, bool groups = false);
inline const QString kCsvGroupHeader = QStringLiteral("グループ");
inline const QString kCsvGroupWantHeader = QStringLiteral("目標数");
// One value as written: line breaks as spaces, quotes doubled, then quoted when it holds a
// quote or a comma.
QString QuoteCsvValue(const QString& value);
// The whole file as bytes (header and one line per task).
QByteArray TaskCsvBytes(const std::vector<BidTask>& tasks, bool extended);
// Writes the file (replacing it); does nothing and returns true for an empty list.
bool TaskList_Export(const std::vector<BidTask>& tasks, const QString& fileName, bool extended,
                     QString* error = nullptr);

} // namespace qv
