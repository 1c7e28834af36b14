/*
 * Builds the datasets a print template is filled with, and reads and writes the template rows of
 * DOC_SH. PrepareTemplateData works alone, from the session's main database and an .ini file of
 * field names. The store methods share the optional register: filterCondition adds SQL text and
 * withFilter the value bound to it, so a statement takes both or neither. System reads open
 * PRINT.BD for one select, while inserts, updates and deletes go to the main database.
 */
#include "cards/doc_template_store.h"

#include "core/session.h"
#include "platform/errors.h"
#include "platform/text_files.h"

#include <QHash>

// Values are matched to fields by position, so a row must be filled in the order in which the
// fields were added. For key 0 or a key not found, the datasets still carry their fields, which
// lets a template be designed without a document.
QList<ReportDataset> PrepareTemplateData(Session& session, qint64 code, Register reg)
{
    SqliteDb& db = session.mainDb();
    const RegisterInfo& info = RegisterInfo::of(reg);
    const QString& table = info.table;
    const QString iniPath = session.programFile(table + QStringLiteral(".ini"));
    const SettingsFile names = SettingsFile::load(iniPath);
    if (!names.exists())
        throw FileError(QStringLiteral("Не найден файл %1").arg(iniPath));

    ReportDataset main;
    main.name = QStringLiteral("ОСНОВНЫЕ");
    for (const QString& column : db.columnNames(table)) {
        const QString alias = names.value(column);
        // The last argument is true for a declaration such as NUMERIC(15,2) and false for one such
        // as TEXT.
        main.addField(column, alias.isEmpty() ? column : alias,
                      db.columnDeclaration(table, column).startsWith(QLatin1String("NUMERIC")));
    }
    ReportDataset params;
    params.name = QStringLiteral("ПОЛЬЗОВАТЕЛЬСКИЕ");
    const SqlRows defined = db.select(
        QStringLiteral("SELECT [KOD], [NAME_PARAM] FROM [USER_PARAMS] WHERE [IS_DOC] = ? ORDER BY [KOD]"),
        {info.paramCode});
    // A parameter with KOD 7 becomes the column "val7", shown under its NAME_PARAM.
    for (const QVariantList& p : defined.rows)
        params.addField(QStringLiteral("val") + p.at(0).toString(), p.at(1).toString());
    params.addField(QStringLiteral("Код"), QStringLiteral("Код"));

    if (code != 0) {
        const SqlRows row = db.select(QStringLiteral("SELECT * FROM %1 WHERE [Код] = ?").arg(sqlName(table)), {code});
        if (!row.isEmpty()) {
            QVariantList values;
            for (const ReportField& f : main.fields)
                values << row.value(0, f.column);
            main.rows << values;

            QHash<qint64, QVariant> stored;
            SqlQuery q = db.query(QStringLiteral("SELECT [IDPARAM], [VALUE_PARAM] FROM %1 WHERE [IDDOC] = ? "
                                                 "ORDER BY [KOD]")
                                      .arg(sqlName(info.paramTable)),
                                  {code});
            // When a parameter has several stored rows, the one with the lowest KOD wins: of rows
            // 3 and 9 for the same IDPARAM, the value of row 3 is kept.
            while (q.next())
                if (!stored.contains(q.integer(0)))
                    stored.insert(q.integer(0), q.value(1));
            QVariantList paramValues;
            // Walks the definitions, not the stored values, so the row stays aligned with the
            // fields. A parameter without a value gives an empty QVariant, and the key goes last,
            // as its field does.
            for (const QVariantList& p : defined.rows)
                paramValues << stored.value(p.at(0).toLongLong());
            paramValues << code;
            params.rows << paramValues;
        }
    }
    return {main, params};
}

// The text begins with AND, so the statement must already have a WHERE; this is why templates()
// starts from "WHERE 1 = 1".
QString DocTemplateStore::filterCondition() const
{
    return filter_ ? QStringLiteral(" AND [IS_DOC] = ?") : QString();
}

// The register code is appended last, so the filter must also hold the last placeholder of the
// statement.
QVariantList DocTemplateStore::withFilter(QVariantList params) const
{
    if (filter_)
        params << RegisterInfo::of(*filter_).paramCode;
    return params;
}

std::unique_ptr<SqliteDb> DocTemplateStore::openSystemTemplates()
{
    return SqliteDb::open(session_.DbFolder + QStringLiteral("PRINT.BD"), session_.Install.dbPassword,
                          SqliteDb::Mode::ReadOnly);
}

SqlRows DocTemplateStore::templates(bool system)
{
    const QString sql = QStringLiteral("SELECT [KOD], [NAME_SH], [IS_DOC] FROM [DOC_SH] WHERE 1 = 1")
                        + filterCondition() + QStringLiteral(" ORDER BY [KOD]");
    if (system)
        return openSystemTemplates()->select(sql, withFilter({}));
    return session_.mainDb().select(sql, withFilter({}));
}

QByteArray DocTemplateStore::templateBytes(qint64 code, bool system, const QString& name)
{
    const QString sql = QStringLiteral("SELECT [PRINT_SH] FROM [DOC_SH] WHERE [KOD] = ?") + filterCondition();
    const SqlRows found =
        system ? openSystemTemplates()->select(sql, withFilter({code})) : session_.mainDb().select(sql, withFilter({code}));
    if (found.isEmpty())
        throw DatabaseError(QStringLiteral("Шаблон \"%1\" не найден").arg(name));
    return found.value(0, 0).toByteArray();
}

QString DocTemplateStore::storedName(qint64 code, const QString& shownName)
{
    const SqlRows stored = session_.mainDb().select(
        QStringLiteral("SELECT [NAME_SH] FROM [DOC_SH] WHERE [KOD] = ?") + filterCondition(), withFilter({code}));
    if (stored.isEmpty())
        throw DatabaseError(QStringLiteral("Шаблон \"%1\" не найден").arg(shownName));
    return stored.value(0, 0).toString();
}

qint64 DocTemplateStore::insert(const QString& name, Register reg, const QByteArray& bytes)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction t(db);
    db.exec(QStringLiteral("INSERT INTO [DOC_SH] ([NAME_SH], [PRINT_SH], [IS_DOC]) VALUES (?, ?, ?)"),
            {name, bytes, RegisterInfo::of(reg).paramCode});
    // Read on the same connection before anything else is inserted, otherwise the key would be
    // that of another row.
    const qint64 key = db.lastInsertId();
    t.commit();
    return key;
}

void DocTemplateStore::setBytes(qint64 code, const QByteArray& bytes)
{
    session_.mainDb().exec(QStringLiteral("UPDATE [DOC_SH] SET [PRINT_SH] = ? WHERE [KOD] = ?"), {bytes, code});
}

void DocTemplateStore::rename(qint64 code, const QString& name)
{
    session_.mainDb().exec(QStringLiteral("UPDATE [DOC_SH] SET [NAME_SH] = ? WHERE [KOD] = ?"), {name, code});
}

// With a filter set, a template of the other register matches no row and stays.
void DocTemplateStore::remove(qint64 code)
{
    session_.mainDb().exec(QStringLiteral("DELETE FROM [DOC_SH] WHERE [KOD] = ?") + filterCondition(),
                           withFilter({code}));
}
