/*
 * Keeps the people on a letter in SpisokAG and repeats them, flattened into text, in columns of
 * the letter's LTR row. Adding, replacing and removing follow one path inside a transaction:
 * change the SpisokAG row, write the journal, then let UpdateSenderSummary rebuild the summary
 * from what is stored at that moment. The summary step therefore has to come after the row change
 * and before the commit; leaving earlier drops everything together. A letter goes by two keys
 * here, the text key for SpisokAG and the numeric code for LTR and the journal.
 */
#include "cards/card_senders_store.h"

#include "core/session.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "refbooks/persons.h"

namespace {

const QString kRecipient = QStringLiteral("Получатель");
const QString kSender = QStringLiteral("Отправитель");

// The parts of a summary, in the order they are read from a row, and the columns they fill.
const char* const kParts[] = {"NEME_AG", "ORG_AG", "INN", "ADRESS_FACT", "ADRESS_UR", "ADRESS_POCHT",
                              "INDEX_FACT", "INDEX_UR", "INDEX_LTR"};
// Indexed by part, like kHasCompanion, and in the column order of the query in
// UpdateSenderSummary, where part i is column i + 1 because the role comes first. A new part needs
// the same position in all of them, and kPartCount has to grow with it.
const char* const kSuffixes[] = {"", "", "_inn", "_fact", "_ur", "_pocht", "_INDEX_FACT", "_INDEX_UR", "_INDEX_LTR"};
constexpr int kPartCount = 9;
// The parts that have a 255-character companion (column name + "1").
constexpr bool kHasCompanion[] = {true, true, false, true, true, true, false, false, false};

// Part 0, the person's name, has its own prefix; the others hang a suffix on the organization
// prefix. Side 'p' gives CON_p for part 0 and ORG_p_inn for part 2; side 'o' gives plain ORG_o for
// part 1, whose suffix is empty.
QString summaryColumn(int part, char side)
{
    if (part == 0)
        return QStringLiteral("CON_") + QLatin1Char(side);
    return QStringLiteral("ORG_") + QLatin1Char(side) + QString::fromLatin1(kSuffixes[part]);
}

// The LEFT JOIN keeps entries whose organization has no row in ORGS; their joined columns come
// back NULL. ORG_AG is the name stored with the entry, ORGN the one ORGS holds now.
const char* const kListSql =
    "SELECT s.*, o.[INN] AS [INN], o.[ADRESS_FACT] AS [ADRESS_FACT], o.[ADRESS_UR] AS [ADRESS_UR], "
    "o.[ADRESS_POCHT] AS [ADRESS_POCHT], o.[INDEX_FACT] AS [INDEX_FACT], o.[INDEX_UR] AS [INDEX_UR], "
    "o.[INDEX_LTR] AS [INDEX_LTR], "
    "o.[NAME_ORG] AS [ORGN] FROM [SpisokAG] s LEFT JOIN [ORGS] o ON o.[Код] = s.[ORG_AG_ID] "
    "WHERE s.[Nom_Ltr] = ? ORDER BY s.[Код]";

}  // namespace

// Opens no transaction of its own: the callers here run it inside theirs. With no SpisokAG rows
// left the accumulators stay empty, which is how removing the last entry clears the columns.
void UpdateSenderSummary(SqliteDb& db, qint64 ltrCode, const QString& ltrNomer)
{
    QString recipients[kPartCount];
    QString senders[kPartCount];
    SqlQuery q = db.query(QStringLiteral("SELECT s.[ROL_AG] AS [ROL_AG], s.[NEME_AG] AS [NEME_AG], "
                                         "s.[ORG_AG] AS [ORG_AG], o.[INN] AS [INN], o.[ADRESS_FACT] AS [ADRESS_FACT], "
                                         "o.[ADRESS_UR] AS [ADRESS_UR], o.[ADRESS_POCHT] AS [ADRESS_POCHT], "
                                         "o.[INDEX_FACT] AS [INDEX_FACT], o.[INDEX_UR] AS [INDEX_UR], "
                                         "o.[INDEX_LTR] AS [INDEX_LTR] FROM [SpisokAG] s LEFT JOIN [ORGS] o "
                                         "ON o.[Код] = s.[ORG_AG_ID] WHERE s.[Nom_Ltr] = ? ORDER BY s.[Код]"),
                          {ltrNomer});
    while (q.next()) {
        const QString role = q.text(0);
        // The role is matched exactly, letter case included; a row with any other role adds to
        // neither side.
        QString* into = role == kRecipient ? recipients : role == kSender ? senders : nullptr;
        if (!into)
            continue;
        for (int i = 0; i < kPartCount; ++i) {
            const QString v = q.text(i + 1);
            // Recipients A and B give "A B ", with the trailing space. Empty values leave no gap,
            // so the first INN in the text may belong to the second recipient.
            if (!v.isEmpty())
                into[i] += v + QLatin1Char(' ');
        }
    }
    QStringList columns;
    QVariantList values;
    // Each side yields nine columns and five companions, 14 in all. Names and values are paired by
    // position later, so both lists must grow in step.
    for (const char side : {'p', 'o'}) {
        const QString* acc = side == 'p' ? recipients : senders;
        for (int i = 0; i < kPartCount; ++i) {
            columns << sqlName(summaryColumn(i, side));
            values << acc[i];
            if (kHasCompanion[i]) {
                columns << sqlName(summaryColumn(i, side) + QLatin1Char('1'));
                values << acc[i].left(254);
            }
        }
    }
    // Written only when a summary changed: rewriting the same values would still rewrite the list index on ORG_o1.
    QStringList sets;
    QStringList differs;
    for (const QString& c : columns) {
        sets << c + QStringLiteral(" = ?");
        // IS NOT compares NULL like a value, where <> would give NULL and pass over a column not
        // yet filled. COLLATE BINARY makes a change of letter case alone count, whatever collation
        // the column has.
        differs << c + QStringLiteral(" IS NOT ? COLLATE BINARY");
    }
    // Binds follow the placeholders in the statement's text: 28 values for SET, the code, then the
    // same 28 for the comparison, 57 in all.
    QVariantList binds = values;
    binds << ltrCode;
    binds += values;
    db.exec(QStringLiteral("UPDATE [LTR] SET %1 WHERE [Код] = ? AND (%2)")
                .arg(sets.join(QStringLiteral(", ")), differs.join(QStringLiteral(" OR "))),
            binds);
}

// Nothing is put between verb and role, so the verb brings its own trailing space, as in "Изменен
// ".
QString SenderJournalText(const QString& verb, const QString& number, const QString& role, const QString& name,
                          const QString& organization, const QString& department, const QString& position)
{
    return verb + role + QStringLiteral(" для корреспонденции ") + number + QStringLiteral(" ; ФИО ") + name
           + QStringLiteral(" ; Организация ") + organization + QStringLiteral(" ; Подразделение ") + department
           + QStringLiteral(" ; Должность ") + position;
}

CardSendersStore::CardSendersStore(Session& session) : session_(session) {}

SqlRows CardSendersStore::rows(const QString& letterKey)
{
    return session_.mainDb().select(QString::fromUtf8(kListSql), {letterKey});
}

SqlRows CardSendersStore::contacts(const SqlRows& rows)
{
    return ListedPersonContacts(session_.mainDb(), rows);
}

SqlRows CardSendersStore::participants(const QString& letterKey)
{
    return session_.mainDb().select(
        QStringLiteral("SELECT [AGENT_ID], [ROL_AG] FROM [SpisokAG] WHERE [Nom_Ltr] = ? ORDER BY [Код]"), {letterKey});
}

qint64 CardSendersStore::add(qint64 letterCode, const QString& letterKey, const Entry& entry,
                             const QString& journalText)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, Register::Correspondence, letterKey);
    db.exec(QStringLiteral("INSERT INTO [SpisokAG] ([NEME_AG], [AGENT_ID], [ORG_AG], [ORG_AG_ID], [DOLG_AG], "
                           "[DOP1], [ROL_AG], [Nom_Ltr]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {entry.name, entry.personKey, entry.organization, entry.organizationKey, entry.position, entry.department,
             entry.role, letterKey});
    // Taken before the journal is written: the id follows the connection's latest insert, so a
    // later one would replace it.
    const qint64 added = db.lastInsertId();
    WriteJournal(session_, QStringLiteral("Добавление отправителя или получателя для корреспонденции"), journalText,
                 QString::number(letterCode), QStringLiteral("LTR"));
    UpdateSenderSummary(db, letterCode, letterKey);
    transaction.commit();
    return added;
}

// replace pairs this list with its values by index, so both must keep the same order.
const QStringList& CardSendersStore::entryColumns()
{
    static const QStringList columns{QStringLiteral("NEME_AG"), QStringLiteral("AGENT_ID"), QStringLiteral("ORG_AG"),
                                     QStringLiteral("ORG_AG_ID"), QStringLiteral("DOLG_AG"), QStringLiteral("DOP1"),
                                     QStringLiteral("ROL_AG")};
    return columns;
}

void CardSendersStore::journal(const QString& title, const QString& verb, qint64 letterCode, const QString& number,
                               const SqlRows& row)
{
    auto t = [&](const char* column) { return row.value(0, QString::fromLatin1(column)).toString(); };
    WriteJournal(session_, title,
                 SenderJournalText(verb, number, t("ROL_AG"), t("NEME_AG"), t("ORG_AG"), t("DOP1"), t("DOLG_AG")),
                 QString::number(letterCode), QStringLiteral("LTR"));
}

RowUpdate CardSendersStore::replace(qint64 letterCode, const QString& letterKey, const QString& number,
                                    qint64 rowKey, const QHash<QString, QVariant>& read, const Entry& entry)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, Register::Correspondence, letterKey);
    const QVariantList values{entry.name,     entry.personKey,  entry.organization, entry.organizationKey,
                              entry.position, entry.department, entry.role};
    // The row must still be this letter's; a column is written when changed here, and only when nobody else
    // changed it since it was read.
    QList<ColumnWrite> writes{{QStringLiteral("Nom_Ltr"), letterKey, letterKey}};
    for (int i = 0; i < entryColumns().size(); ++i) {
        const QString& column = entryColumns().at(i);
        const QVariant was = read.value(column);
        // Keys are compared as numbers and the rest as text, so a stored NULL equals key 0 or an
        // empty field and is not taken for a change. The write still carries the value as it was
        // read, not the converted one.
        const bool key = values.at(i).typeId() == QMetaType::LongLong;
        const bool changed = key ? was.toLongLong() != values.at(i).toLongLong() : was.toString() != values.at(i).toString();
        if (changed)
            writes.append({column, was, values.at(i)});
    }
    const RowUpdate update = UpdateChangedColumns(db, QStringLiteral("SpisokAG"), QStringLiteral("Код"), rowKey, writes);
    if (update.outcome != RowUpdate::Outcome::Written)
        return update;
    // Read back after the write because the row may hold a colleague's change to another column:
    // if they changed the position and this user the department, the journal shows both.
    journal(QStringLiteral("Изменение отправителя или получателя для корреспонденции"), QStringLiteral("Изменен "),
            letterCode, number, db.select(QStringLiteral("SELECT * FROM [SpisokAG] WHERE [Код] = ?"), {rowKey}));
    UpdateSenderSummary(db, letterCode, letterKey);
    transaction.commit();
    return update;
}

void CardSendersStore::remove(qint64 letterCode, const QString& letterKey, const QString& number, qint64 rowKey)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // Read before the DELETE, since the journal text needs the row's contents. The letter key in
    // the condition keeps a row of another letter from being deleted by its key alone.
    const SqlRows row = db.select(QStringLiteral("SELECT * FROM [SpisokAG] WHERE [Код] = ? AND [Nom_Ltr] = ?"),
                                  {rowKey, letterKey});
    if (row.isEmpty())
        return;
    journal(QStringLiteral("Удаление отправителя или получателя для корреспонденции"), QStringLiteral("Удален "),
            letterCode, number, row);
    db.exec(QStringLiteral("DELETE FROM [SpisokAG] WHERE [Код] = ?"), {rowKey});
    UpdateSenderSummary(db, letterCode, letterKey);
    transaction.commit();
}
