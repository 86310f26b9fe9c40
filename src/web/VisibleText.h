#pragma once
// The text of a page as a reader sees it, taken from its HTML without a browser: comments,
// scripts, styles, templates, hidden elements and attributes are left out, entities decoded.
// Table cells end with a tab, rows, paragraphs, list items, headings, line breaks and the
// other block elements with a line end, so that a heading and its value stand on one line.
// A browser's rendered text (ScriptedBrowser::VisibleText) says the same where a page needs
// no styles to hide things; this is the fallback and the reading of fetched pages.
#include <QString>

namespace qv {

QString VisibleTextOf(const QString& html);

// The rest of the first line of `text` that begins with `heading` (after the heading and the
// blanks, tabs and colons that follow it), trimmed; empty, with *found false, when no line
// begins so.
QString ValueAfterHeading(const QString& text, const QString& heading, bool* found = nullptr);

} // namespace qv
