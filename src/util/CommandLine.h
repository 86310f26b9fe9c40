#pragma once
// Readers for the program's command line. The line is cut into words at spaces, with double
// quotes grouping a word that contains spaces (the quotes stay part of the word).
#include <QString>
#include <QStringList>

namespace qv {

// Words of a command line: SplitTokens with space, double quotes and trim. Empty words (left
// by runs of spaces) are dropped, since a run of blanks separates two words and is no word.
QStringList SplitCommandLine(const QString& commandLine);

// The first word, unquoted, whose lower-case form matches the wildcard pattern (LikeMatch,
// e.g. "/bid" or "*.qvtask"); empty when none does.
QString OptionPresent(const QStringList& words, const QString& pattern);

// The words after the first word equal to name (without case), up to but not including the
// next word that begins with "/", joined by single spaces with their quotes kept. Empty when
// name is absent or the last word.
QString OptionValue(const QStringList& words, const QString& name);

// For the first word of the form name=value (name without case): the part after the first "="
// up to the next "=" (or the word's end), with one pair of surrounding double quotes removed.
// Empty when there is no such word. A value can therefore not contain "=".
QString AssignmentValue(const QStringList& words, const QString& name);

// The address scheme of the browser's "open in Quorvin" entry.
inline const QString kUrlScheme = QStringLiteral("quorvin");
// The address a "quorvin:" address carries ("quorvin:https://…" or "quorvin://https://…"
// give "https://…"); any other text is returned unchanged.
QString AddressFromSchemeUrl(const QString& text);

} // namespace qv
