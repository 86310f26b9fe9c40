/*
 * Pins how INI text is read, changed and written, first with IniFile alone and then through
 * SettingsStore. Parse takes the text, Value looks up a key in it, SetValue changes or adds one
 * line, and Serialize gives Shift_JIS bytes that Load and Save exchange with a file. SettingsStore
 * works on SYSTEM.INI in the data folder or on a file named in the call. Outside a session a write
 * reaches the file at once; between BeginSession and EndSession writes are held back and saved
 * together.
 */
#include "store/IniFile.h"
#include "store/SettingsStore.h"
#include "store/Startup.h"
#include "util/Codec.h"

#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Shared by the reading and the writing test, so a line changed here also changes the expected
// bytes of the latter. [Option] and [OPTION] are the same name under the rules, which makes the
// second one a repeated section.
const char* const kSample = "; settings\r\n"
                            "top=level\r\n"
                            "[Option]\r\n"
                            "Retry = 1 \r\n"
                            "QUOTED=\"  spaced  \"\r\n"
                            "TWICE=\"\"inner\"\"\r\n"
                            "HALF=\"open\r\n"
                            "EQ=a=b\r\n"
                            "Dup=first\r\n"
                            "DUP=second\r\n"
                            "\r\n"
                            "[ Form Main ]\r\n"
                            "LEFT=100\r\n"
                            "[OPTION]\r\n"
                            "LATER=hidden\r\n";

} // namespace

TEST(IniFile, ReadsUnderTheProfileRules) {
    IniFile ini;
    ini.Parse(QString::fromLatin1(kSample));
    struct Case {
        const char* section;
        const char* key;
        // nullopt means that the key was not found, which is different from a key with an empty
        // value.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"OPTION", "retry", QStringLiteral("1")},           // names ignore case, value trimmed
        {"option", "QUOTED", QStringLiteral("  spaced  ")}, // one pair of quotes removed
        {"OPTION", "TWICE", QStringLiteral("\"inner\"")},   // only one pair
        {"OPTION", "HALF", QStringLiteral("\"open")},       // unmatched quote stays
        {"OPTION", "EQ", QStringLiteral("a=b")},
        {"OPTION", "DUP", QStringLiteral("first")},   // first key wins
        {"OPTION", "LATER", std::nullopt},            // a repeated section is not searched
        {"FORM MAIN", "left", QStringLiteral("100")}, // header name trimmed
        {"OPTION", "missing", std::nullopt},
        {"NOSECTION", "Retry", std::nullopt},
        {"", "top", std::nullopt}, // keys before any section are not found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.Value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
                  c.expected);
    }
    // With a third argument a missing key gives that default instead of nullopt.
    EXPECT_EQ(ini.Value("OPTION", "missing", "dflt"), "dflt");
}

TEST(IniFile, ValueEndsAtNulAndIsCappedAt1023Characters) {
    IniFile ini;
    QString text = QStringLiteral("[S]\r\nNUL=abc");
    text += QChar(0);
    text += QStringLiteral("def\r\nLONG=") + QString(1500, u'x') + QStringLiteral("\r\n");
    ini.Parse(text);
    EXPECT_EQ(ini.Value("S", "NUL"), QStringLiteral("abc"));
    // The 1500 characters in the file are cut to 1023 when the value is read.
    EXPECT_EQ(ini.Value("S", "LONG")->size(), 1023);
}

TEST(IniFile, WritingKeepsEveryOtherLine) {
    IniFile ini;
    ini.Parse(QString::fromLatin1(kSample));
    // The whole line is rewritten, so "Retry = 1 " becomes "RETRY=0": the caller's spelling and no
    // spaces, but the same place.
    ini.SetValue("option", "RETRY", "0");    // replaced in place
    // It has to go into the first [Option] section: a key added to the later [OPTION] would not be
    // found when read.
    ini.SetValue("OPTION", "NEWKEY", "new"); // added before the blank separator
    ini.SetValue("FORM MAIN", "TOP", "7");   // added at the end of the section
    ini.SetValue("Fresh", "K", "v");         // new section at the end
    EXPECT_TRUE(ini.IsDirty());
    const QByteArray expected = "; settings\r\n"
                                "top=level\r\n"
                                "[Option]\r\n"
                                "RETRY=0\r\n"
                                "QUOTED=\"  spaced  \"\r\n"
                                "TWICE=\"\"inner\"\"\r\n"
                                "HALF=\"open\r\n"
                                "EQ=a=b\r\n"
                                "Dup=first\r\n"
                                "DUP=second\r\n"
                                "NEWKEY=new\r\n"
                                "\r\n"
                                "[ Form Main ]\r\n"
                                "LEFT=100\r\n"
                                "TOP=7\r\n"
                                "[OPTION]\r\n"
                                "LATER=hidden\r\n"
                                "[Fresh]\r\n"
                                "K=v\r\n";
    EXPECT_EQ(ini.Serialize(), expected);
}

TEST(IniFile, WrittenValuesReadBackUnchanged) {
    // Outer spaces and quotes are the hard cases, because reading trims a value and removes one
    // pair of quotes. Written as it stands, "quoted" would come back without its quotes, so
    // writing has to allow for that.
    const QString values[] = {
        QStringLiteral("plain"),
        QStringLiteral("  leading"),
        QStringLiteral("trailing "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("\"x"),
        QStringLiteral("日本語の値　全角"),
        QString(),
        QStringLiteral("a\"b\"c"),
    };
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        IniFile ini;
        ini.SetValue("S", "K", v);
        IniFile again;
        // Passes through the Shift_JIS bytes a file would hold, so the Japanese value tests the
        // encoding as well.
        again.Parse(FromShiftJis(ini.Serialize()));
        EXPECT_EQ(again.Value("S", "K"), v);
    }
    // A line break cannot live in a line: it must not create a key of its own.
    IniFile ini;
    ini.SetValue("S", "K", "one\r\nINJECTED=1");
    IniFile again;
    again.Parse(FromShiftJis(ini.Serialize()));
    // CR and LF each become one space, hence two spaces here.
    EXPECT_EQ(again.Value("S", "K"), QStringLiteral("one  INJECTED=1"));
    EXPECT_FALSE(again.Value("S", "INJECTED").has_value());
}

TEST(IniFile, FileIsShiftJisWithCrLf) {
    qvtest::TempDir dir;
    const QString path = dir.file("a.ini");
    IniFile ini;
    // Loading a missing file reports false and leaves the object usable: the next lines fill and
    // save it.
    EXPECT_FALSE(ini.Load(path));
    ini.SetValue("S", "NAME", QStringLiteral("あ"));
    ASSERT_TRUE(ini.Save(path));
    // The bytes 82 A0 are the Shift_JIS form of the one character written.
    EXPECT_EQ(qvtest::ReadAll(path), QByteArray("[S]\r\nNAME=\x82\xa0\r\n"));
    IniFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Value("s", "name"), QStringLiteral("あ"));
}

TEST(SettingsStore, DefaultsCreationAndTheSettingsFile) {
    qvtest::TempDir dir;
    StartupState startup;
    startup.dataFolder = dir.path();
    SettingsStore store(startup);
    const QString settings = dir.file("SYSTEM.INI");

    // Reading gives the default and must not create the file; the first write does.
    EXPECT_EQ(store.Read("OPTION", "RETRY", "3"), "3"); // no file
    EXPECT_FALSE(QFile::exists(settings));
    EXPECT_TRUE(store.Write("OPTION", "RETRY", "5"));
    EXPECT_EQ(store.Read("option", "retry", "3"), "5");
    EXPECT_EQ(store.Read("OPTION", "OTHER", "d"), "d");

    const QString other = dir.file("other.ini");
    // The fourth argument names another file, and the two files do not see each other's keys.
    EXPECT_TRUE(store.Write("X", "Y", "z", other));
    EXPECT_EQ(store.Read("X", "Y", {}, other), "z");
    EXPECT_EQ(store.Read("X", "Y", "none"), "none"); // not in the settings file
}

TEST(SettingsStore, SessionWritesOnceAtTheEnd) {
    qvtest::TempDir dir;
    StartupState startup;
    startup.dataFolder = dir.path();
    const QString settings = dir.file("SYSTEM.INI");
    qvtest::WriteAll(settings, "[OPTION]\r\n; keep me\r\nRETRY=1\r\n");

    SettingsStore store(startup);
    store.BeginSession();
    // Both writes stay in memory, which is why the file below still shows RETRY=1.
    store.Write("OPTION", "RETRY", "2");
    store.Write("OPTION", "NEW", "x");
    EXPECT_EQ(store.Read("OPTION", "RETRY"), "2"); // the session sees its own writes
    // Another writer meanwhile is overwritten by the session's single save.
    EXPECT_EQ(qvtest::ReadAll(settings), QByteArray("[OPTION]\r\n; keep me\r\nRETRY=1\r\n"));
    // The single save writes the session's whole text: the comment line survives, RETRY changes in
    // place and NEW is added at the end.
    EXPECT_TRUE(store.EndSession());
    EXPECT_EQ(qvtest::ReadAll(settings),
              QByteArray("[OPTION]\r\n; keep me\r\nRETRY=2\r\nNEW=x\r\n"));
}
