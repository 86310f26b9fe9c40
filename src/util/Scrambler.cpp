/*
 * Shifts each character of a text within an alphabet, and shifts it back. Both directions first
 * take the removed characters out of the alphabet, then add or subtract the same two amounts, the
 * key's index sum and the offset for the character's position, and wrap round at the alphabet's
 * end. They must stay mirror images of each other, or a value written by one can't be read by the
 * other. The forms that take a config pass its fields on to the full ones.
 */
#include "util/Scrambler.h"

#include "util/Text.h"

namespace qv {

namespace {

// C++'s % keeps the sign of the value, and unscrambling subtracts, so a negative remainder is
// raised by one modulus: -2 in an alphabet of 10 gives 8. The modulus must not be zero, which is
// why callers return early when no letters are left.
qsizetype PositiveMod(qint64 value, qsizetype modulus) {
    const qint64 r = value % modulus;
    return qsizetype(r < 0 ? r + modulus : r);
}

// Key characters outside the alphabet count as 0, which keeps the two directions symmetric.
qint64 KeySum(const QString& key, const QString& alphabet) {
    qint64 sum = 0;
    for (QChar c : key) {
        const qsizetype at = alphabet.indexOf(c);
        if (at >= 0) sum += at;
    }
    return sum;
}

} // namespace

const ScramblerConfig& DefaultScramblerConfig() {
    static const ScramblerConfig config{
        QStringLiteral(
            R"qv(EDiby`TSFK]BmqQO!;#I&w2@>'^"_vR7f{1CdaA-kWNh[\|Y94e3JV~XsP}MZ=5p:<tlrn.x)8Uczjo/0$u(gG+6?%*LH,)qv"),
        {46, 83, 78, 34, 33, 78, 33, 52, 93, 80, 53, 91, 23, 61, 15,
         60, 55, 31, 6,  38, 39, 95, 50, 21, 21, 36, 59, 52, 57, 77},
        QStringLiteral("Kestrel-Dawn7"),
        QStringLiteral("Marigold_Tide3"),
        QStringLiteral("Quillon.Ember5"),
        QStringLiteral("\""),
    };
    return config;
}

QString ScrambleText(const QString& text, const QString& key, const QString& removedChars,
                     const QString& alphabet, const ScrambleOffsets& offsets) {
    if (key.isEmpty()) return text;
    const QString letters = RemoveChars(alphabet, removedChars);
    if (letters.isEmpty()) return QString();
    const qint64 keySum = KeySum(key, letters);
    QString out;
    out.reserve(text.size());
    for (qsizetype j = 0; j < text.size(); ++j) {
        const qsizetype a = letters.indexOf(text.at(j));
        if (a < 0) return QString();
        // With 10 letters, index 8, key sum 5 and offset 4 make 17, so letter 7 is written;
        // UnscrambleText then gets 7 - 5 - 4 = -2 and is back at 8.
        out +=
            letters.at(PositiveMod(a + keySum + offsets[j % kScrambleOffsetCount], letters.size()));
    }
    return out;
}

QString UnscrambleText(const QString& text, const QString& key, const QString& removedChars,
                       const QString& alphabet, const ScrambleOffsets& offsets) {
    if (key.isEmpty()) return text;
    const QString letters = RemoveChars(alphabet, removedChars);
    if (letters.isEmpty()) return QString();
    const qint64 keySum = KeySum(key, letters);
    QString out;
    out.reserve(text.size());
    for (qsizetype j = 0; j < text.size(); ++j) {
        const qsizetype p = letters.indexOf(text.at(j));
        if (p < 0) return QString();
        out +=
            letters.at(PositiveMod(p - keySum - offsets[j % kScrambleOffsetCount], letters.size()));
    }
    return out;
}

QString ScrambleText(const QString& text, const QString& key, const ScramblerConfig& config) {
    return ScrambleText(text, key, config.removedChars, config.alphabet, config.offsets);
}

QString UnscrambleText(const QString& text, const QString& key, const ScramblerConfig& config) {
    return UnscrambleText(text, key, config.removedChars, config.alphabet, config.offsets);
}

bool CanScramble(const QString& text, const QString& key, const ScramblerConfig& config) {
    if (key.isEmpty()) return true;
    const QString letters = RemoveChars(config.alphabet, config.removedChars);
    for (QChar c : text) {
        if (!letters.contains(c)) return false;
    }
    return true;
}

} // namespace qv
