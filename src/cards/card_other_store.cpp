/*
 * Reads and writes a document's parameter rows in a table whose name, owner column and value
 * column come from the kind's info, so the same SQL serves internal documents and correspondence.
 * Adding, replacing and removing each open a transaction on the main database and commit the row
 * change together with its journal row. The document key picks the rows through the owner column,
 * while the document code goes only into the journal. Replacing also takes the values as the
 * caller read them, so that somebody else's change is not overwritten.
 */
#include "cards/card_other_store.h"

#include "cards/card_kind.h"
#include "core/session.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"

// Both arguments are kept as references, so the session and the kind must outlive the store.
CardOtherStore::CardOtherStore(Session& session, const CardKind& kind) : session_(session), kind_(kind) {}

QString CardOtherStore::table() const
{
    return kind_.info->otherTable;
}

QString CardOtherStore::owner() const
{
    return kind_.info->otherOwnerColumn;
}

QString CardOtherStore::valueColumn() const
{
    return kind_.info->otherValueColumn;
}

SqlRows CardOtherStore::rows(const QString& documentKey)
{
    // Table and column names cannot be bound as SQL parameters, so arg() puts them in from the
    // kind's info; the document key is bound to the question mark.
    return session_.mainDb().select(
        QStringLiteral("SELECT * FROM [%1] WHERE [%2] = ? ORDER BY [Код]").arg(table(), owner()), {documentKey});
}

qint64 CardOtherStore::add(qint64 documentCode, const QString& documentKey, const QString& number,
                           const QString& value, const QString& description)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // Done inside the transaction and ahead of the insert, so that no row is added for a document
    // that is gone.
    RequireDocument(db, kind_.info->reg, documentKey);
    // The bound list must follow the column order value, OPISAN, owner, although arg() receives
    // the names as table, value column, owner.
    db.exec(QStringLiteral("INSERT INTO [%1] ([%2], [OPISAN], [%3]) VALUES (?, ?, ?)").arg(table(), valueColumn(), owner()),
            {value, description, documentKey});
    // Taken before the journal is written: SQLite keeps one last rowid per connection, and a
    // journal insert on it would replace the number this method returns.
    const qint64 added = db.lastInsertId();
    if (kind_.info->isInternal())
        WriteJournal(session_, QStringLiteral("Добавление параметра в прочее для внутреннего документа"),
                     QStringLiteral("Добавление параметра в прочее для внутреннего документа ") + number
                         + QStringLiteral(" ; Значение ") + value,
                     QString::number(documentCode), kind_.info->cardJournalTag);
    else
        WriteJournal(session_, QStringLiteral("Добавление параметра в прочее для корреспонденции"),
                     QStringLiteral("Добавлен параметр в прочее для корреспонденции ") + number
                         + QStringLiteral(" ; Значение ") + value,
                     QString::number(documentCode), kind_.info->cardJournalTag);
    transaction.commit();
    return added;
}

RowUpdate CardOtherStore::replace(qint64 documentCode, const QString& documentKey, const QString& number,
                                  qint64 rowKey, const QVariant& readValue, const QString& value,
                                  const QVariant& readDescription, const QString& description)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // Read ahead of the update, since afterwards the old value is no longer in the row. Only the
    // journal text for internal documents uses it.
    const QString before = db.scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ? AND [%3] = ?")
                                         .arg(valueColumn(), table(), owner()),
                                     {rowKey, documentKey})
                               .toString();
    // The owner must still be this document; the value and the description are written when changed here and
    // only when nobody else changed them since the row was read.
    QList<ColumnWrite> writes{{owner(), documentKey, documentKey}};
    // The comparison is on text, so a null that was read equals an empty field and is not written:
    // null against "" adds nothing, "5" against "7" adds a write. The write itself carries the
    // variant as read, not its text.
    if (value != readValue.toString())
        writes.append({valueColumn(), readValue, value});
    if (description != readDescription.toString())
        writes.append({QStringLiteral("OPISAN"), readDescription, description});
    const RowUpdate update = UpdateChangedColumns(db, table(), QStringLiteral("Код"), rowKey, writes);
    // Leaves before the journal and the commit; the caller learns from the outcome why nothing was
    // written.
    if (update.outcome != RowUpdate::Outcome::Written)
        return update;
    if (kind_.info->isInternal())
        WriteJournal(session_, QStringLiteral("Изменение параметра в прочее для внутреннего документа"),
                     QStringLiteral("Изменение параметра в прочее для внутреннего документа ") + number
                         + QStringLiteral(" ; Значение ") + value + QStringLiteral(" ; Предыдущее значение ") + before,
                     QString::number(documentCode), kind_.info->cardJournalTag);
    else
        WriteJournal(session_, QStringLiteral("Изменение параметра в прочее для корреспонденции"),
                     QStringLiteral("Изменен параметр в прочее для корреспонденции ") + number
                         + QStringLiteral(" ; Значение ") + value,
                     QString::number(documentCode), kind_.info->cardJournalTag);
    transaction.commit();
    return update;
}

void CardOtherStore::remove(qint64 documentCode, const QString& documentKey, const QString& number, qint64 rowKey)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // The value has to be fetched before the row is deleted, because the journal text quotes it.
    const QString value = db.scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ? AND [%3] = ?")
                                        .arg(valueColumn(), table(), owner()),
                                    {rowKey, documentKey})
                              .toString();
    const QString& what = kind_.info->genitive;
    WriteJournal(session_, QStringLiteral("Удаление параметра в прочее для ") + what,
                 QStringLiteral("Удаление параметра в прочее для ") + what + QLatin1Char(' ') + number
                     + QStringLiteral(" ; Значение ") + value,
                 QString::number(documentCode), kind_.info->cardJournalTag);
    // The owner condition keeps a row key that belongs to another document from deleting that
    // document's row.
    db.exec(QStringLiteral("DELETE FROM [%1] WHERE [Код] = ? AND [%2] = ?").arg(table(), owner()), {rowKey, documentKey});
    transaction.commit();
}
