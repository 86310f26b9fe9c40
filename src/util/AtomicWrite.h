#pragma once
// Replacing a file so that a crash or a full disk never leaves it half written: the new
// content goes to a temporary file beside it, is flushed to disk, and only then renamed over
// the old one.
#include <QByteArray>
#include <QString>

namespace qv {

// Returns false (and leaves any existing file untouched) when anything fails. The parent
// folder must exist. `error` receives a readable reason when given.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);

} // namespace qv
