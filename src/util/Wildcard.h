#pragma once
#include <QString>

namespace qv {

// Wildcard match of the whole text against a pattern, compared exactly (case-sensitive):
// "?" any one character, "*" any run, "#" one digit 0-9, "[abc]" / "[a-z]" one character of
// the list, "[!abc]" one character not in it. An unclosed "[" matches itself.
bool LikeMatch(const QString& text, const QString& pattern);

} // namespace qv
