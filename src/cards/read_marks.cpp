/*
 * Records that a user has opened a document, then rebuilds the document row's three lists from the
 * access rows. WriteReadMarks holds the transaction, writeMarks does the work in it, and AddReader
 * keeps the list of readers free of repeats.
 */
#include "cards/read_marks.h"

#include "cards/card_kind.h"
#include "platform/sqlite_db.h"

#include <QStringList>

namespace {

// Has no transaction of its own and relies on the caller's. The user's rows are marked before the
// list is read, so that this user no longer lands among the unread.
void writeMarks(SqliteDb& db, const CardKind& kind, qint64 code, const QString& stringKey, const QString& userKey)
{
    // Every row of the user (a user listed twice would otherwise stay unread through the other row).
    db.exec(QStringLiteral("UPDATE [DOPTAB2] SET [DOPT5] = '1' WHERE [DOPT3] = ? AND [DOPT4] = ? AND [DOPT1] = ? "
                           "AND IFNULL([DOPT5], '') <> '1'"),
            {kind.info->accessCode, stringKey, userKey});

    const SqlRows list = db.select(QStringLiteral("SELECT [DOPT1], [DOPT5], [DOPT6], [DOPT7] FROM [DOPTAB2] "
                                                  "WHERE [DOPT3] = ? AND [DOPT4] = ? ORDER BY [Код]"),
                                   {kind.info->accessCode, stringKey});
    QString unread;
    QString groups;
    for (int i = 0; i < list.size(); ++i) {
        // A filled DOPT6 makes the row a department, listed whatever its mark. User "5" marked,
        // user "7" unmarked and a department "D2" give unread "7," and groups "D2,".
        if (list.value(i, 2).toString().isEmpty()) {
            if (list.value(i, 1).toString() != QLatin1String("1"))
                unread += list.value(i, 0).toString() + QLatin1Char(',');
        } else {
            groups += list.value(i, 3).toString() + QLatin1Char(',');
        }
    }

    const QString table = sqlName(kind.info->table);
    // Read within the same transaction as the write, so a reader added by another close is kept.
    const QString readers =
        db.scalar(QStringLiteral("SELECT [READ_CHEK_GROUP] FROM %1 WHERE [Код] = ?").arg(table), {code}).toString();
    db.exec(QStringLiteral("UPDATE %1 SET [READ_CHEK] = ?, [ACCESS_IS_GROUP] = ?, [READ_CHEK_GROUP] = ? "
                           "WHERE [Код] = ?")
                .arg(table),
            {unread, groups, AddReader(readers, userKey), code});
}

}  // namespace

QString AddReader(const QString& readers, const QString& userKey)
{
    // Whole items are compared: "1" is not found in "12,", and the result is "12,1,". A substring
    // search would take it for present.
    if (readers.split(QLatin1Char(',')).contains(userKey))
        return readers;
    return readers + userKey + QLatin1Char(',');
}

void WriteReadMarks(SqliteDb& db, const CardKind& kind, qint64 code, const QString& stringKey, const QString& userKey)
{
    // The write lock is taken before the rows are read, so no other close can come in between.
    SqlTransaction transaction(db);
    writeMarks(db, kind, code, stringKey, userKey);
    transaction.commit();
}
