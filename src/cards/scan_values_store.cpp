/*
 * Reads a register's parameter definitions and writes recognized values into one document. The
 * register's info supplies the table names, so the same code serves each register, and apply
 * gathers the column changes into a single UPDATE.
 */
#include "cards/scan_values_store.h"

#include "core/session.h"
#include "refbooks/persons.h"

#include <QStringList>

SqlRows ScanValuesStore::parameters()
{
    return session_.mainDb().select(
        QStringLiteral("SELECT [KOD], [NAME_PARAM], [TYPE_PARAM], [IDSPR] FROM [USER_PARAMS] WHERE [IS_DOC] = ? "
                       "ORDER BY [POS], [KOD]"),
        {reg_.paramCode});
}

bool ScanValuesStore::apply(qint64 code, const QList<Field>& fields, const QList<Param>& params)
{
    const QString& table = reg_.table;
    const QString& paramTable = reg_.paramTable;
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // Checked first because an UPDATE of a missing row fails silently, which would leave parameter
    // values and newly added persons without their document.
    if (!db.scalar(QStringLiteral("SELECT [Код] FROM [%1] WHERE [Код] = ?").arg(table), {code}).isValid())
        return false;

    QStringList sets;
    QVariantList values;
    const auto set = [&](const QString& column, const QVariant& value) {
        sets << QStringLiteral("[%1] = ?").arg(column);
        values << value;
    };
    for (const Field& f : fields) {
        set(f.column, f.value);
        // Only the companion is cut to 254 characters; the person lookup below gets the full text.
        if (!f.companion.isEmpty())
            set(f.companion, f.text.left(254));
        if (f.column == QLatin1String("INI"))
            set(QStringLiteral("INI_ID"), FindOrAddAgent(session_, f.text));
        else if (f.column == QLatin1String("ISP"))
            set(QStringLiteral("ISP_ID"), FindOrAddAgent(session_, f.text));
    }
    // Plain inserts: values already stored for the same parameter are not replaced.
    for (const Param& p : params)
        db.exec(QStringLiteral("INSERT INTO [%1] ([IDPARAM], [IDDOC], [VALUE_PARAM]) VALUES (?, ?, ?)").arg(paramTable),
                {p.param, code, p.value});
    // Without fields the SET list would be empty and the statement invalid. The code is bound
    // last, for the WHERE.
    if (!sets.isEmpty())
        db.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [Код] = ?").arg(table, sets.join(QStringLiteral(", "))),
                values + QVariantList{code});
    transaction.commit();
    return true;
}
