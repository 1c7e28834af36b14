/*
 * Replaces a user's hidden tabs by deleting the old rows and inserting one per name, committing
 * only after the last insert. An empty list leaves just the deletion, so no tab stays recorded as
 * hidden.
 */
#include "cards/tab_settings_store.h"

#include "core/session.h"

void TabSettingsStore::saveHiddenTabs(int registerCode, qint64 userKey, const QStringList& tabNames)
{
    const QString table = registerCode == 1 ? QStringLiteral("[SETING_TAB_DOC]") : QStringLiteral("[SETING_TAB_LTR]");
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    db.exec(QStringLiteral("DELETE FROM %1 WHERE [DOC_IS] = ? AND [USER_ID] = ?").arg(table), {registerCode, userKey});
    for (const QString& tab : tabNames)
        db.exec(QStringLiteral("INSERT INTO %1 ([USER_ID], [TAB_NAME], [DOC_IS]) VALUES (?, ?, ?)").arg(table),
                {userKey, tab, registerCode});
    transaction.commit();
}
