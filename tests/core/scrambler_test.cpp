#include "util/Scrambler.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace qv;

TEST(Scrambler, DefaultConfigIsAPermutationOfPrintableAscii) {
    const ScramblerConfig& config = DefaultScramblerConfig();
    ASSERT_EQ(config.alphabet.size(), 94);
    QSet<QChar> seen;
    for (QChar c : config.alphabet) {
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F) << int(c.unicode());
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 94);
    for (int offset : config.offsets) {
        EXPECT_GE(offset, 0);
        EXPECT_LT(offset, 100);
    }
    for (const QString& key :
         {config.yahooPasswordKey, config.rakutenPasswordKey, config.mailPasswordKey}) {
        EXPECT_FALSE(key.isEmpty());
        EXPECT_TRUE(CanScramble(key, key, config)) << key.toStdString();
    }
    EXPECT_NE(config.yahooPasswordKey, config.rakutenPasswordKey);
}

TEST(Scrambler, RoundTripsEveryAlphabetText) {
    const ScramblerConfig& config = DefaultScramblerConfig();
    QString all;
    for (QChar c : config.alphabet) {
        if (!config.removedChars.contains(c)) all += c;
    }
    // Longer than the offset table so that positions wrap around it.
    const QStringList texts = {QString(), QStringLiteral("a"), QStringLiteral("Passw0rd!"),
                               all,       all + all,           QString(61, u'~')};
    for (const QString& key :
         {config.yahooPasswordKey, config.rakutenPasswordKey, config.mailPasswordKey}) {
        for (const QString& text : texts) {
            ASSERT_TRUE(CanScramble(text, key, config));
            const QString scrambled = ScrambleText(text, key, config);
            EXPECT_EQ(scrambled.size(), text.size());
            if (text.size() > 3) {
                EXPECT_NE(scrambled, text);
            }
            EXPECT_FALSE(scrambled.contains(u'"'));
            EXPECT_EQ(UnscrambleText(scrambled, key, config), text) << text.toStdString();
        }
    }
}

TEST(Scrambler, KeyAndPositionChangeTheOutput) {
    const ScramblerConfig& config = DefaultScramblerConfig();
    const QString text = QStringLiteral("aaaaaaaa");
    const QString a = ScrambleText(text, config.yahooPasswordKey, config);
    const QString b = ScrambleText(text, config.rakutenPasswordKey, config);
    EXPECT_NE(a, b);
    // The same character at different positions does not give one repeated output character.
    EXPECT_GT(QSet<QChar>(a.begin(), a.end()).size(), 1);
    // Unscrambling with the wrong key does not give the text back.
    EXPECT_NE(UnscrambleText(a, config.rakutenPasswordKey, config), text);
}

TEST(Scrambler, ExplicitArgumentsFollowTheRule) {
    // A tiny alphabet makes the arithmetic visible: index + key sum + offset, modulo length.
    const QString alphabet = QStringLiteral("ABCDE");
    ScrambleOffsets offsets{};
    offsets[0] = 0;
    offsets[1] = 1;
    offsets[2] = 7;
    // Key "B" adds 1; removing "E" leaves a four-letter alphabet.
    EXPECT_EQ(
        ScrambleText(QStringLiteral("AAA"), QStringLiteral("B"), QString(), alphabet, offsets),
        "BCD");
    EXPECT_EQ(ScrambleText(QStringLiteral("AAA"), QStringLiteral("B"), QStringLiteral("E"),
                           alphabet, offsets),
              "BCA");
    EXPECT_EQ(UnscrambleText(QStringLiteral("BCA"), QStringLiteral("B"), QStringLiteral("E"),
                             alphabet, offsets),
              "AAA");
    // Key "BC" adds 1 + 2.
    EXPECT_EQ(ScrambleText(QStringLiteral("C"), QStringLiteral("BC"), QString(), alphabet, offsets),
              "A");
}

TEST(Scrambler, UnrepresentableTextIsDetectable) {
    const ScramblerConfig& config = DefaultScramblerConfig();
    const QString key = config.mailPasswordKey;
    for (const QString& text : {QStringLiteral("pass word"), QStringLiteral("パスワード"),
                                QStringLiteral("quo\"te"), QStringLiteral("tab\t")}) {
        EXPECT_FALSE(CanScramble(text, key, config)) << text.toStdString();
        EXPECT_EQ(ScrambleText(text, key, config), QString()) << text.toStdString();
    }
    // A damaged stored value (character outside the alphabet) reads as empty, not as garbage.
    EXPECT_EQ(UnscrambleText(QStringLiteral("ab cd"), key, config), QString());

    // An empty key leaves any text alone.
    EXPECT_TRUE(CanScramble(QStringLiteral("パス"), QString(), config));
    EXPECT_EQ(ScrambleText(QStringLiteral("パス"), QString(), config), QStringLiteral("パス"));
    EXPECT_EQ(UnscrambleText(QStringLiteral("パス"), QString(), config), QStringLiteral("パス"));
}
