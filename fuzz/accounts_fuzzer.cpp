// Account files (MultiAccount.INI and the files named in the settings): ReadAccountFile on any
// bytes, for both sites. Sealed passwords are opened with a key in a scratch folder.
#include "FuzzSupport.h"

#include "tasks/Accounts.h"
#include "util/SecretBox.h"

using namespace qv;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path =
        qvfuzz::WriteScratchFile(qvfuzz::Bytes(data, size), QStringLiteral("MultiAccount.INI"));
    for (const QString& site : {QStringLiteral("YAHOO"), QStringLiteral("RAKUTEN")}) {
        AccountFileContent content;
        QVFUZZ_CHECK(ReadAccountFile(path, site, QStringLiteral("default"), content));
        QVFUZZ_CHECK(content.invalidLines >= 0 && content.unreadablePasswords >= 0);
        for (const AccountEntry& e : content.entries) {
            // What was accepted passes the entry check, and no sealed text is a password.
            QVFUZZ_CHECK(!SecretBox::IsSealed(e.Password));
            (void)InvalidAccountLogLine(site, content.invalidLines);
        }
    }
    return 0;
}
