#pragma once
// The user's trash: the freedesktop.org home trash, "Trash" in the user's data folder
// ($XDG_DATA_HOME, by default ~/.local/share), with its "files" and "info" folders.
#include <QDateTime>
#include <QString>

namespace qv {

QString HomeTrashFolder();

// Puts a copy of the file into the home trash, as a file manager would put the file itself:
// the copy in "files", and beside it in "info" a ".trashinfo" that names the file's path and
// `when`. The copy is written into an unnamed file inside the trash and gets its name only
// once complete, so a program killed halfway leaves nothing behind. (Where the file system
// has no unnamed files, the copy is a hidden named file in the trash, removed by the next
// call if its writer died.) An info entry left without its copy by an interrupted call is
// removed by the next call for that name.
// Returns false, having changed nothing, when the home trash cannot be used: no other place
// (a trash folder on the file's own volume, the temporary folder, the file's folder) is
// ever used instead.
bool CopyToTrash(const QString& path, const QDateTime& when);

// Tests only: behave as on a file system without unnamed files.
void UseNamedPartialTrashCopies(bool on);

} // namespace qv
