#pragma once
// Reversible scrambling of stored passwords (settings file). This keeps passwords from being
// readable at a glance; it is not encryption.
#include <QString>
#include <array>

namespace qv {

constexpr int kScrambleOffsetCount = 30;
using ScrambleOffsets = std::array<int, kScrambleOffsetCount>;

// The program's own scrambler values. They are part of every settings file ever written:
// changing any of them makes existing stored passwords unreadable, so they must never change
// once files exist.
struct ScramblerConfig {
    // The 94 printable ASCII characters other than the space, in the program's own order.
    QString alphabet;
    // Added to each character's index by its position (j mod 30); small, below 100.
    ScrambleOffsets offsets{};
    // Key words of the three protected values.
    QString yahooPasswordKey;
    QString rakutenPasswordKey;
    QString mailPasswordKey;
    // Characters taken out of the alphabet before use. The double quote is removed so that a
    // scrambled value never begins and ends with quotes, which the INI reader would strip.
    QString removedChars;
};

// The one place where the scrambler values live.
const ScramblerConfig& DefaultScramblerConfig();

// Empty key: the text comes back unchanged. Otherwise each character is shifted within the
// alphabet (minus removedChars) by the sum of the key characters' indexes and the offset of its
// position. A character outside that alphabet (space, Japanese, a removed character) makes the
// result empty: check CanScramble first so that such a value is never silently lost.
QString ScrambleText(const QString& text, const QString& key, const QString& removedChars,
                     const QString& alphabet, const ScrambleOffsets& offsets);
// The inverse of ScrambleText with the same arguments; empty for a character outside the
// alphabet (a damaged stored value).
QString UnscrambleText(const QString& text, const QString& key, const QString& removedChars,
                       const QString& alphabet, const ScrambleOffsets& offsets);

// Convenience forms using the alphabet, offsets and removed characters of config.
QString ScrambleText(const QString& text, const QString& key, const ScramblerConfig& config);
QString UnscrambleText(const QString& text, const QString& key, const ScramblerConfig& config);

// True when ScrambleText can represent text with this key (always for an empty key or text).
bool CanScramble(const QString& text, const QString& key, const ScramblerConfig& config);

} // namespace qv
