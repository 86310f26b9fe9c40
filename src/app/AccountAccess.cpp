/*
 * Each function here forwards to the overload of the same name that works without the context,
 * handing it the data folder, settings, account lists or console taken from AppContext. The
 * differing argument types select that overload, so the calls do not recurse.
 */
#include "app/AccountAccess.h"

#include "app/AppContext.h"

namespace qv {

namespace {

// Loading and saving both resolve an empty name here, so they meet at the same file.
// ResealAccountFile passes its path on unchanged.
QString AccountFileOrDefault(const AppContext& ctx, const QString& file) {
    return file.isEmpty() ? ctx.startup.dataFolder + QStringLiteral("/MultiAccount.INI") : file;
}

} // namespace

AccountCheck CheckAccountEntry(const AppContext& ctx, const QString& site, const QString& id,
                               const QString& password) {
    return CheckAccountEntry(site, id, password, DefaultAccountId(ctx.settings, site));
}

QString AccountFileName(const AppContext& ctx, const QString& site) {
    return AccountFileName(ctx.startup.dataFolder, site);
}

bool LoadAccountList(AppContext& ctx, const QString& site, const QString& file,
                     UnopenedPasswords* unopened) {
    return LoadAccountList(ctx.accounts, ctx.console, site, AccountFileOrDefault(ctx, file),
                           DefaultAccountId(ctx.settings, site), unopened);
}

bool SaveAccountList(AppContext& ctx, const QString& file, const AccountList& list) {
    return SaveAccountList(ctx.console, AccountFileOrDefault(ctx, file), list);
}

bool ResealAccountFile(AppContext& ctx, const QString& path, SecretBox& box) {
    return ResealAccountFile(ctx.console, path, box);
}

LoginAccount LookUpAccount(const AppContext& ctx, const QString& site, const QString& accountId) {
    return LookUpAccount(ctx.settings, ctx.accounts, site, accountId);
}

} // namespace qv
