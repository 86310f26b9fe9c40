#include "store/Registry.h"

#include "TestEnv.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace qv;

TEST(Registry, ValuesByRootKeyAndNameIgnoringCase) {
    qvtest::TempDir dir;
    Registry reg(dir.file("sub/reg.json"));
    const QString key = "Software\\Lumenvale\\Quorvin";
    EXPECT_FALSE(reg.KeyExists(RegistryRoot::CurrentUser, key));
    EXPECT_FALSE(reg.ReadDword(RegistryRoot::CurrentUser, key, "A").has_value());

    // The largest 32-bit unsigned value shows that a number passes through the file without
    // turning negative or being cut off.
    ASSERT_TRUE(reg.WriteDword(RegistryRoot::CurrentUser, key, "A", 4294967295u));
    ASSERT_TRUE(reg.WriteString(RegistryRoot::CurrentUser, key, "Path", "/opt/クオービン"));
    ASSERT_TRUE(reg.WriteString(RegistryRoot::LocalMachine, key, "A", "machine"));

    // Case and a trailing backslash make no difference to which key is found.
    EXPECT_EQ(reg.ReadDword(RegistryRoot::CurrentUser, "software\\LUMENVALE\\quorvin\\", "a"),
              4294967295u);
    EXPECT_EQ(reg.ReadString(RegistryRoot::CurrentUser, key, "PATH"), "/opt/クオービン");
    // Roots are separate, and a value of the other type does not read.
    EXPECT_EQ(reg.ReadString(RegistryRoot::LocalMachine, key, "A"), "machine");
    EXPECT_FALSE(reg.ReadString(RegistryRoot::CurrentUser, key, "A").has_value());
    EXPECT_FALSE(reg.ReadDword(RegistryRoot::LocalMachine, key, "A").has_value());

    // Overwriting keeps the order of first writing; a second store on the same file sees it.
    ASSERT_TRUE(reg.WriteDword(RegistryRoot::CurrentUser, key, "a", 7));
    Registry again(dir.file("sub/reg.json"));
    EXPECT_EQ(again.ReadDword(RegistryRoot::CurrentUser, key, "A"), 7u);
    // The overwrite was spelled "a", yet the first spelling "A" stays, ahead of "Path".
    EXPECT_EQ(again.ValueNames(RegistryRoot::CurrentUser, key), (QStringList{"A", "Path"}));

    EXPECT_TRUE(again.DeleteValue(RegistryRoot::CurrentUser, key, "path"));
    EXPECT_FALSE(again.DeleteValue(RegistryRoot::CurrentUser, key, "path"));
    // The deletion went through the other object, so this one must not answer from an older copy
    // in memory.
    EXPECT_EQ(reg.ValueNames(RegistryRoot::CurrentUser, key), (QStringList{"A"}));
    EXPECT_TRUE(reg.ValueNames(RegistryRoot::CurrentUser, "Software\\Missing").isEmpty());
}

TEST(Registry, DefaultStoreLivesInTheConfigFolderAndBadFilesReadAsEmpty) {
    EXPECT_EQ(Registry::DefaultPath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  "/Quorvin/Registry.json");
    EXPECT_TRUE(Registry::DefaultPath().startsWith(qgetenv("XDG_CONFIG_HOME")));

    qvtest::TempDir dir;
    qvtest::WriteAll(dir.file("bad.json"), "{not json");
    Registry reg(dir.file("bad.json"));
    EXPECT_FALSE(reg.KeyExists(RegistryRoot::CurrentUser, "Software"));
    // Writing replaces the unreadable file with a good one.
    ASSERT_TRUE(reg.WriteDword(RegistryRoot::CurrentUser, "Software\\X", "v", 1));
    EXPECT_EQ(reg.ReadDword(RegistryRoot::CurrentUser, "Software\\X", "v"), 1u);

    // A store whose folder cannot be created reports the failure.
    qvtest::WriteAll(dir.file("file"), "x");
    // Here "file" is a regular file, so no folder of that name can be made and the write has to
    // return false.
    Registry blocked(dir.file("file/reg.json"));
    EXPECT_FALSE(blocked.WriteDword(RegistryRoot::CurrentUser, "Software\\X", "v", 1));
}
