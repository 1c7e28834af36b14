/*
 * Builds and runs the statements for user-defined books and their values; a UserBookTable supplies
 * the table and column names, so the same code serves both.
 */
#include "refbooks/user_book_store.h"

#include "platform/sqlite_db.h"

QString UserBookListSql(const UserBookTable& book)
{
    // With the owner column IDSPR the statement gains " WHERE [IDSPR] = ?" and needs one bound
    // value; without an owner column it has no placeholder.
    const QString where =
        book.ownerColumn.isEmpty() ? QString() : QStringLiteral(" WHERE [%1] = ?").arg(book.ownerColumn);
    return QStringLiteral("SELECT [KOD], [%1] FROM [%2]%3 ORDER BY [KOD]").arg(book.column, book.table, where);
}

qint64 AddUserBookEntry(SqliteDb& db, const UserBookTable& book, const QVariant& owner, const QString& text)
{
    // The owner argument is ignored for a table without an owner column.
    if (book.ownerColumn.isEmpty())
        db.exec(QStringLiteral("INSERT INTO [%1] ([%2]) VALUES (?)").arg(book.table, book.column), {text});
    else
        db.exec(QStringLiteral("INSERT INTO [%1] ([%2], [%3]) VALUES (?, ?)")
                    .arg(book.table, book.ownerColumn, book.column),
                {owner, text});
    return db.lastInsertId();
}

void ReplaceUserBookEntry(SqliteDb& db, const UserBookTable& book, qint64 key, const QString& text)
{
    db.exec(QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE [KOD] = ?").arg(book.table, book.column), {text, key});
}

void DeleteUserBookEntry(SqliteDb& db, const UserBookTable& book, qint64 key)
{
    db.exec(QStringLiteral("DELETE FROM [%1] WHERE [KOD] = ?").arg(book.table), {key});
}
