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
const char* const kSuffixes[] = {"", "", "_inn", "_fact", "_ur", "_pocht", "_INDEX_FACT", "_INDEX_UR", "_INDEX_LTR"};
constexpr int kPartCount = 9;
// The parts that have a 255-character companion (column name + "1").
constexpr bool kHasCompanion[] = {true, true, false, true, true, true, false, false, false};

QString summaryColumn(int part, char side)
{
    if (part == 0)
        return QStringLiteral("CON_") + QLatin1Char(side);
    return QStringLiteral("ORG_") + QLatin1Char(side) + QString::fromLatin1(kSuffixes[part]);
}

const char* const kListSql =
    "SELECT s.*, o.[INN] AS [INN], o.[ADRESS_FACT] AS [ADRESS_FACT], o.[ADRESS_UR] AS [ADRESS_UR], "
    "o.[ADRESS_POCHT] AS [ADRESS_POCHT], o.[INDEX_FACT] AS [INDEX_FACT], o.[INDEX_UR] AS [INDEX_UR], "
    "o.[INDEX_LTR] AS [INDEX_LTR], "
    "o.[NAME_ORG] AS [ORGN] FROM [SpisokAG] s LEFT JOIN [ORGS] o ON o.[Код] = s.[ORG_AG_ID] "
    "WHERE s.[Nom_Ltr] = ? ORDER BY s.[Код]";

}  // namespace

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
        QString* into = role == kRecipient ? recipients : role == kSender ? senders : nullptr;
        if (!into)
            continue;
        for (int i = 0; i < kPartCount; ++i) {
            const QString v = q.text(i + 1);
            if (!v.isEmpty())
                into[i] += v + QLatin1Char(' ');
        }
    }
    QStringList columns;
    QVariantList values;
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
        differs << c + QStringLiteral(" IS NOT ? COLLATE BINARY");
    }
    QVariantList binds = values;
    binds << ltrCode;
    binds += values;
    db.exec(QStringLiteral("UPDATE [LTR] SET %1 WHERE [Код] = ? AND (%2)")
                .arg(sets.join(QStringLiteral(", ")), differs.join(QStringLiteral(" OR "))),
            binds);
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
    const qint64 added = db.lastInsertId();
    WriteJournal(session_, QStringLiteral("Добавление отправителя или получателя для корреспонденции"), journalText,
                 QString::number(letterCode), QStringLiteral("LTR"));
    UpdateSenderSummary(db, letterCode, letterKey);
    transaction.commit();
    return added;
}

void CardSendersStore::replace(qint64 letterCode, const QString& letterKey, qint64 rowKey, const Entry& entry,
                               const QString& journalText)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, Register::Correspondence, letterKey);
    db.exec(QStringLiteral("UPDATE [SpisokAG] SET [NEME_AG] = ?, [AGENT_ID] = ?, [ORG_AG] = ?, [ORG_AG_ID] = ?, "
                           "[DOLG_AG] = ?, [DOP1] = ?, [ROL_AG] = ? WHERE [Код] = ? AND [Nom_Ltr] = ?"),
            {entry.name, entry.personKey, entry.organization, entry.organizationKey, entry.position, entry.department,
             entry.role, rowKey, letterKey});
    WriteJournal(session_, QStringLiteral("Изменение отправителя или получателя для корреспонденции"), journalText,
                 QString::number(letterCode), QStringLiteral("LTR"));
    UpdateSenderSummary(db, letterCode, letterKey);
    transaction.commit();
}

void CardSendersStore::remove(qint64 letterCode, const QString& letterKey, qint64 rowKey, const QString& journalText)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    WriteJournal(session_, QStringLiteral("Удаление отправителя или получателя для корреспонденции"), journalText,
                 QString::number(letterCode), QStringLiteral("LTR"));
    db.exec(QStringLiteral("DELETE FROM [SpisokAG] WHERE [Код] = ? AND [Nom_Ltr] = ?"), {rowKey, letterKey});
    UpdateSenderSummary(db, letterCode, letterKey);
    transaction.commit();
}
