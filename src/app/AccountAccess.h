#pragma once
// The account functions of tasks/Accounts.h on the program's context: its data folder, login
// settings, account lists and console.
#include "tasks/Accounts.h"

namespace qv {

struct AppContext;

AccountCheck CheckAccountEntry(const AppContext& ctx, const QString& site, const QString& id,
                               const QString& password);
QString AccountFileName(const AppContext& ctx, const QString& site); // full path
// Loads the site's list into ctx.accounts from `file` (empty: the data folder's
// "MultiAccount.INI"), as LoadAccountList of tasks/Accounts.h.
bool LoadAccountList(AppContext& ctx, const QString& site, const QString& file,
                     UnopenedPasswords* unopened = nullptr);
// Writes the list to `file` (empty: the data folder's "MultiAccount.INI").
bool SaveAccountList(AppContext& ctx, const QString& file, const AccountList& list);
bool ResealAccountFile(AppContext& ctx, const QString& path, SecretBox& box);
LoginAccount LookUpAccount(const AppContext& ctx, const QString& site, const QString& accountId);

} // namespace qv
