/*
 * Reads and writes the approval and execution lines of documents, which share a table and are told
 * apart by TIP; LineTableInfo supplies the register's table and column names. CardLinesStore
 * lists, adds, edits and deletes whole lines, while LineStateStore changes only a line's state,
 * actual date and time, and comment. An edit hands back the values loaded earlier, which are
 * compared with the stored ones inside the transaction. When the line is gone, was changed or may
 * not be edited, the method returns that outcome before its commit, so nothing is kept.
 */
#include "cards/card_lines_store.h"

#include "cards/card_kind.h"
#include "core/session.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "data/row_update.h"
#include "refbooks/persons.h"
#include "registers/approval_lines.h"

namespace {

// These values index the last dimension of kJournal, so their order must match its entries.
enum Action { Added, Changed, Deleted };

// Journal title and the text's start, by card, section and action.
struct JournalText {
    const char* title;
    const char* text;
};

// Indexed by internal (0 or 1), executions (0 or 1) and action: kJournal[1][0][Deleted] is the
// deletion of an approval of an internal document. Each text ends in a space because the document
// number is appended directly to it.
const JournalText kJournal[2][2][3] = {
    // Correspondence.
    {{{"Добавление согласования для корреспонденции", "Добавлено согласование для корреспонденции "},
      {"Изменение согласования для корреспонденции", "Изменено согласование для корреспонденции "},
      {"Удаление согласования для корреспонденции", "Удалено согласование для корреспонденции "}},
     {{"Добавление исполнение для корреспонденции", "Добавлено исполнение для корреспонденции "},
      {"Изменение исполнения для корреспонденции", "Изменено исполнение для корреспонденции "},
      {"Удаление исполнения для корреспонденции", "Удалено исполнения для корреспонденции "}}},
    // Internal documents.
    {{{"Добавление согласования для внутреннего документа", "Добавлено согласование для внутреннего документа. "},
      {"Изменение согласования для внутреннего документа", "Изменено согласование для внутреннего документа. "},
      {"Удаление согласования для внутреннего документа", "Удалено согласование для внутреннего документа. "}},
     {{"Добавление исполнения для внутреннего документа", "Добавлено исполнение для внутреннего документа. "},
      {"Изменение исполнения для внутреннего документа", "Изменено исполнение для внутреннего документа. "},
      {"Удаление исполнения для внутреннего документа", "Удалено исполнение для внутреннего документа. "}}},
};

// An empty result gives an empty text, and only the first row counts.
QString columnText(const SqlRows& rows, const QString& column)
{
    return rows.isEmpty() ? QString() : rows.value(0, column).toString();
}

}  // namespace

CardLinesStore::CardLinesStore(Session& session, const CardKind& kind, bool executions)
    : session_(session), kind_(kind), executions_(executions)
{
}

const LineTableInfo& CardLinesStore::lines() const
{
    return LineTableInfo::of(kind_.info->reg);
}

// TIP 1 marks an execution; NULL and 0 both count as approvals, so lines without the mark are
// still listed. substr counts from 1, so the five characters from position 12 of "YYYY-MM-DD
// 14:30:00" are "14:30".
SqlRows CardLinesStore::rows(const QString& documentKey)
{
    const LineTableInfo& l = lines();
    return session_.mainDb().select(
        QStringLiteral("SELECT l.*, substr(l.[TIME_SOG], 12, 5) AS [TIME_SOG_TEXT], "
                       "substr(l.[TIME_FACT], 12, 5) AS [TIME_FACT_TEXT], %1 AS [STATE_WORD] FROM [%2] l "
                       "WHERE l.[%3] = ? AND %4 ORDER BY l.[Код]")
            .arg(LineStateWordSql(QStringLiteral("l.[%1]").arg(l.state), executions_, true), l.table, l.owner,
                 executions_ ? QStringLiteral("l.[TIP] = 1") : QStringLiteral("(l.[TIP] IS NULL OR l.[TIP] = 0)")),
        {documentKey});
}

SqlRows CardLinesStore::contacts(const SqlRows& rows)
{
    return ListedPersonContacts(session_.mainDb(), rows);
}

// A NULL flag converts to 0 and so counts as not locked.
bool CardLinesStore::registrationLocked(qint64 documentCode)
{
    return session_.mainDb()
               .scalar(QStringLiteral("SELECT [CHECK_REG_NOEDIT] FROM [DOC_V] WHERE [Код] = ?"), {documentCode})
               .toLongLong()
           != 0;
}

// v must hold person, organization, department, position, date and state in this order. A shorter
// list is allowed, because value gives an empty text past the end. The callers run this before
// their commit, so the entry is kept only together with the change it describes.
void CardLinesStore::journal(int action, qint64 documentCode, const QString& number, const QStringList& v)
{
    const JournalText& t = kJournal[kind_.info->isInternal() ? 1 : 0][executions_ ? 1 : 0][action];
    const QString text = QString::fromUtf8(t.text) + number + QStringLiteral(" ; ФИО ") + v.value(0)
                         + QStringLiteral(" ; Организация ") + v.value(1) + QStringLiteral(" ; Подразделение ")
                         + v.value(2) + QStringLiteral(" ; Должность ") + v.value(3) + QStringLiteral(" ; Дата ")
                         + v.value(4)
                         + (kind_.info->isInternal() ? QStringLiteral(" ; Статус ") : QStringLiteral(" ; Состояние "))
                         + v.value(5);
    WriteJournal(session_, QString::fromUtf8(t.title), text, QString::number(documentCode), kind_.info->cardJournalTag);
}

// Needs a non-null added, which is set once the line is inserted; the key counts only when the
// outcome is Written.
CardLinesStore::Outcome CardLinesStore::add(qint64 documentCode, const QString& documentKey, const QString& number,
                                            const Line& line, qint64* added)
{
    const LineTableInfo& l = lines();
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    // A line born approved or refused counts as acting for its person.
    if (line.state != QLatin1String("0") && !MayActForPerson(session_, line.personKey))
        return Outcome::Refused;
    // Only state "1" fills the actual date and time, copied from the planned ones; with another
    // state both are stored as NULL.
    const bool done = line.state == QLatin1String("1");
    const QVariant time = LineTimeValue(line.time);
    db.exec(QStringLiteral("INSERT INTO [%1] ([%2], [AGENT_ID], [%3], [%4], [%5], [%6], [TIME_SOG], [%7], "
                           "[%8], [TIME_FACT], [%9], [%10], [%11], [TIP]) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(l.table, l.person, l.org, l.position, l.department, l.planned, l.state, l.actual, l.comment,
                     l.notice, l.owner),
            {line.person, line.personKey, line.org, line.position, line.department, line.planned, time, line.state,
             done ? QVariant(line.planned) : QVariant(), done ? time : QVariant(), line.comment, line.notice,
             documentKey, executions_ ? 1 : 0});
    *added = db.lastInsertId();
    // Comes after the new line's key has been read, since the journal's insert changes the last
    // id.
    journal(Added, documentCode, number, line.journalValues);
    transaction.commit();
    return Outcome::Written;
}

// loaded must hold the values read earlier, in the order of LineCompareColumns. Gone covers both a
// deleted line and one that belongs to another document. changedColumn may be null and is set only
// with the outcome Changed.
CardLinesStore::Outcome CardLinesStore::replace(qint64 documentCode, const QString& documentKey,
                                                const QString& number, qint64 lineKey, const QVariantList& loaded,
                                                const Line& line, QString* changedColumn)
{
    const LineTableInfo& l = lines();
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // The code relies on positions in this list: 0 is the owner's key, 3 the key of the line's
    // person.
    const QVariantList stored = ReadLineValues(db, l, lineKey);
    if (stored.isEmpty() || stored.value(0).toString() != documentKey)
        return Outcome::Gone;
    // The right is checked for the person stored in the line, not for line.personKey, so naming
    // another person in the edit does not change who may make it.
    if (!MayActForPerson(session_, stored.value(3)))
        return Outcome::Refused;
    // The columns the panel changed since it loaded the line, each written only when nobody else changed it
    // meanwhile; the owner is checked too.
    const QStringList compared = LineCompareColumns(l);
    // Looks a loaded value up by column name; a column missing from compared gives an invalid
    // QVariant.
    const auto asLoaded = [&](const QString& column) { return loaded.value(compared.indexOf(column)); };
    const bool done = line.state == QLatin1String("1");
    const QVariant time = LineTimeValue(line.time);
    QList<QPair<QString, QVariant>> values{{l.person, line.person},         {QStringLiteral("AGENT_ID"), line.personKey},
                                           {l.org, line.org},               {l.position, line.position},
                                           {l.planned, line.planned},       {l.department, line.department},
                                           {QStringLiteral("TIME_SOG"), time}, {l.state, line.state},
                                           {l.comment, line.comment},       {l.notice, line.notice}};
    // As in add, a done line takes its actual date and time from the planned ones; in other states
    // these two columns are not written.
    if (done)
        values << QPair<QString, QVariant>{l.actual, line.planned} << QPair<QString, QVariant>{QStringLiteral("TIME_FACT"), time};
    // The owner goes in even though its value stays the same, which makes UpdateChangedColumns
    // compare it. If only the comment was edited, writes holds the owner and the comment, so
    // another user's change to the position is neither refused nor overwritten.
    QList<ColumnWrite> writes{{l.owner, asLoaded(l.owner), documentKey}};
    for (const auto& [column, value] : values)
        if (!SameStoredValue(value, asLoaded(column)))
            writes.append({column, asLoaded(column), value});
    const RowUpdate update = UpdateChangedColumns(db, l.table, QStringLiteral("Код"), lineKey, writes);
    // A different owner means the line has moved to another document, which for this card is the
    // same as deleted.
    if (update.outcome == RowUpdate::Outcome::Gone || update.changedColumn == l.owner)
        return Outcome::Gone;
    if (update.outcome == RowUpdate::Outcome::Changed) {
        if (changedColumn)
            *changedColumn = update.changedColumn;
        return Outcome::Changed;
    }
    journal(Changed, documentCode, number, line.journalValues);
    transaction.commit();
    return Outcome::Written;
}

// Taken from the same table entry that replace writes to the journal, so the two titles agree.
QString CardLinesStore::changeTitle() const
{
    return QString::fromUtf8(kJournal[kind_.info->isInternal() ? 1 : 0][executions_ ? 1 : 0][Changed].title);
}

// Written means here only that a change is allowed; nothing is stored. The answer can be out of
// date by the time of saving, so LineStateStore::save checks the right again in its own
// transaction.
CardLinesStore::Outcome CardLinesStore::stateAccess(qint64 lineKey)
{
    const QVariantList stored = ReadLineValues(session_.mainDb(), lines(), lineKey);
    if (stored.isEmpty())
        return Outcome::Gone;
    return MayActForPerson(session_, stored.value(3)) ? Outcome::Written : Outcome::Refused;
}

void CardLinesStore::remove(qint64 documentCode, const QString& documentKey, const QString& number, qint64 lineKey)
{
    const LineTableInfo& l = lines();
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // The first six columns are selected in the order journal expects its values.
    const SqlRows stored = db.select(QStringLiteral("SELECT [%1], [%2], [%3], [%4], [%5], [%6] FROM [%7] "
                                                    "WHERE [Код] = ? AND [%8] = ?")
                                         .arg(l.person, l.org, l.department, l.position, l.planned, l.state, l.table,
                                              l.owner),
                                     {lineKey, documentKey});
    // A line already deleted, or one of another document, is passed over without an error or a
    // journal row.
    if (!stored.isEmpty()) {
        QStringList values;
        for (const QVariant& v : stored.rows.first())
            values << v.toString();
        journal(Deleted, documentCode, number, values);
        db.exec(QStringLiteral("DELETE FROM [%1] WHERE [Код] = ?").arg(l.table), {lineKey});
    }
    transaction.commit();
}

LineStateStore::LineStateStore(Session& session, Register reg, int lineKind)
    : session_(session), reg_(reg), lineKind_(lineKind)
{
}

// The stem takes its ending in save: "е" gives "Исполнение", "я" gives "Исполнения".
QString LineStateStore::stem() const
{
    return lineKind_ == 1 ? QStringLiteral("Исполнени") : QStringLiteral("Согласовани");
}

// loaded keeps the full set of compared values for a later save, while the second query fetches
// the fields to show. found turns true only after both, so a line deleted between the two reads is
// still reported as missing.
LineStateStore::State LineStateStore::read(qint64 lineKey)
{
    const LineTableInfo& info = LineTableInfo::of(reg_);
    SqliteDb& db = session_.mainDb();
    State state;
    state.loaded = ReadLineValues(db, info, lineKey);
    if (state.loaded.isEmpty())
        return state;
    const SqlRows rows = db.select(QStringLiteral("SELECT l.[%1] AS [%1], l.[%2] AS [%2], l.[%3] AS [%3], "
                                                  "l.[TIME_FACT] AS [TIME_FACT] FROM [%4] l "
                                                  "WHERE l.[Код] = ?")
                                       .arg(info.planned, info.state, info.comment, info.table),
                                   {lineKey});
    if (rows.isEmpty())
        return state;
    state.found = true;
    state.planned = rows.value(0, 0).toString();
    state.state = rows.value(0, 1).toString();
    state.comment = rows.value(0, 2).toString();
    state.time = LineTime(rows.value(0, 3));
    return state;
}

// Stricter than CardLinesStore::replace: the whole list is compared, so a change made since the
// read in any compared column gives Changed, even if this method would not write that column. An
// empty loaded list is answered with Gone.
LineStateStore::Outcome LineStateStore::save(qint64 lineKey, const QVariantList& loaded, const QString& state,
                                             const QString& actualDate, const QString& comment, const QTime& time)
{
    const LineTableInfo& info = LineTableInfo::of(reg_);
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    const QVariantList stored = ReadLineValues(db, info, lineKey);
    if (stored.isEmpty() || loaded.isEmpty())
        return Outcome::Gone;
    if (stored != loaded)
        return Outcome::Changed;
    // The join brings in the document's number for the journal text. The column fragment directly
    // follows l.*, so it has to supply its own leading comma.
    const SqlRows line = db.select(QStringLiteral("SELECT l.* %1 FROM [%2] l%3 WHERE l.[Код] = ?")
                                       .arg(LineDocumentColumnsSql(info), info.table, LineDocumentJoinSql(info)),
                                   {lineKey});
    if (!MayActForPerson(session_, line.value(0, QStringLiteral("AGENT_ID"))))
        return Outcome::Refused;
    // Only a save with state "1" is journaled; other states are stored without an entry.
    if (state == QLatin1String("1")) {
        const bool internal = reg_ == Register::Internal;
        const QString where = RegisterInfo::of(reg_).genitive;
        const QString text = QLatin1Char(' ') + stem() + QStringLiteral("е для ") + where
                             + (internal ? QStringLiteral(". ") : QStringLiteral(" "))
                             + columnText(line, info.numberAlias) + QStringLiteral(" ; ФИО ")
                             + columnText(line, info.person) + QStringLiteral(" ; Организация ")
                             + columnText(line, info.org) + QStringLiteral(" ; Подразделение ")
                             + columnText(line, info.department) + QStringLiteral(" ; Должность ")
                             + columnText(line, info.position) + QStringLiteral(" ; Дата ")
                             + columnText(line, internal ? info.planned : info.actual)
                             + (internal ? QStringLiteral(" ; Статус 1") : QStringLiteral(" ; Состояние 1"));
        // The entry is filed under the line's own Код and info.journalTag, whereas
        // CardLinesStore::journal files under the document's code and the card's tag.
        WriteJournal(session_, stem() + QStringLiteral("я для ") + where, text, QString::number(lineKey),
                     info.journalTag);
    }
    // The actual date and time are written as given whatever the state, unlike in CardLinesStore,
    // where they follow the planned ones.
    db.exec(QStringLiteral("UPDATE [%1] SET [%2] = ?, [%3] = ?, [%4] = ?, [TIME_FACT] = ? WHERE [Код] = ?")
                .arg(info.table, info.state, info.actual, info.comment),
            {state, actualDate, comment, LineTimeValue(time), lineKey});
    transaction.commit();
    return Outcome::Saved;
}
