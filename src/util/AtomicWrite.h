#pragma once
// Replacing a file so that a crash or a full disk never leaves it half written: the new
// content goes to a temporary file beside it, is flushed to disk, and only then renamed over
// the old one.
#include <QByteArray>
#include <QString>

namespace qv {

enum class FileAccess {
    Default,   // a new file gets the usual rights (umask); a replaced one keeps its rights
    OwnerOnly, // 0600 whatever the file had before: for files that hold secrets
};

// Returns false (and leaves any existing file untouched) when anything fails. The parent
// folder must exist. `error` receives a readable reason when given.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error = nullptr,
                         FileAccess access = FileAccess::Default);

// Takes the group's and others' rights away from an existing file (a file written by an
// older version); true when it is private now. A missing file is left missing (false).
bool MakeFilePrivate(const QString& path);

// Creates `folder` (and its missing parents) and makes it 0700, also when it already existed
// with wider rights. False when it cannot be created or its rights cannot be set.
bool MakePrivateFolder(const QString& folder);

} // namespace qv
