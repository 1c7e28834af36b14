/*
 * Moves the cells of a sheet into register columns through a per-register list of targets; the
 * caller's source list runs parallel to it by index, so the two must keep the same order and
 * length. checkRows goes over the rows first without writing and returns the cells that do not
 * parse, and their row numbers can be handed to importRows as skip. importRows parses dates and
 * numbers with the same helpers, builds one INSERT per row and commits once after the last row.
 * Both take the identifier from source.at(0), so the Identifier target has to stay first in each
 * list.
 */
#include "reports/excel_import_store.h"

#include "core/program.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "registers/register_sql.h"

#include <QHash>
#include <QTime>
#include <QRandomGenerator>

namespace {

// Shared by both target lists, so the identifier column carries the same heading in either
// register.
const QString kIdCaption = QStringLiteral("*Идентификатор");

// Carries a failed parse from the cell switch in importRows to the catch around it, where the row
// and caption are known. The text given to it never reaches the user, because the catch builds its
// own message.
class TypedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A date written dd.mm.yyyy (a date cell reads so, with its time after a blank when it has one).
QDate cellDate(const QString& text)
{
    // Splits the cell at the first blank: "07.03.2026 10:15:00" gives the day "07.03.2026" and the
    // time "10:15:00". The time is checked and then dropped. A tail that is not H:mm:ss, such as
    // "10:15", makes the whole cell no date, so stray words after a date are not lost unnoticed.
    const QString t = text.trimmed();
    const QString day = t.section(QLatin1Char(' '), 0, 0);
    const QString time = t.section(QLatin1Char(' '), 1);
    if (!time.isEmpty() && !QTime::fromString(time, QStringLiteral("H:mm:ss")).isValid())
        return QDate();
    QDate d = QDate::fromString(day, QStringLiteral("dd.MM.yyyy"));
    // Second try for days and months without a leading zero: "7.3.2026" is read as 7 March 2026.
    // An impossible day such as "31.02.2026" fails both patterns, and the invalid QDate returned
    // is what callers test for.
    if (!d.isValid())
        d = QDate::fromString(day, QStringLiteral("d.M.yyyy"));
    return d;
}

// Accepts whole numbers within the qint64 range. "12,5" and "12.0" are refused, and so is an empty
// cell, which is why callers deal with blanks before calling.
bool cellNumber(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

bool cellMoney(QString text, double* value)
{
    text.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

// The fields of each register in the order they are written.
const QList<ExcelImportTarget>& internalTargetList()
{
    using K = ExcelImportTarget;
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid. The position of an entry is its index in the caller's source list: inserting
    // one in the middle shifts the meaning of the indexes after it.
    static const QList<ExcelImportTarget> list = {
        {kIdCaption, QStringLiteral("IDEXCEL"), {}, K::Identifier},
        {QStringLiteral("п/п"), QStringLiteral("DOP5"), {}, K::Number},
        {QStringLiteral("Номер документа"), QStringLiteral("NOMER_DOC"), {}, K::Text},
        {QStringLiteral("Дата документа (дд.мм.гггг)"), QStringLiteral("DATADOC"), {}, K::DateText},
        {QStringLiteral("Доп. номер"), QStringLiteral("DNOM"), {}, K::Text},
        {QStringLiteral("Наименование"), QStringLiteral("NAMEDOC"), QStringLiteral("NAMEDOC1"), K::Text},
        {QStringLiteral("Тип документа"), QStringLiteral("TIPDOC"), {}, K::Type},
        {QStringLiteral("Статус"), QStringLiteral("ID_STATUS"), {}, K::Status},
        {QStringLiteral("Исполнитель"), QStringLiteral("ISP"), {}, K::Executor},
        {QStringLiteral("Инициатор"), QStringLiteral("INI"), {}, K::Initiator},
        {QStringLiteral("Содержание"), QStringLiteral("SODDOC"), QStringLiteral("SODDOC1"), K::Text},
        {QStringLiteral("Дата получения исполнителем (дд.мм.гггг)"), QStringLiteral("DATAP"), {}, K::Date},
        {QStringLiteral("Дата исполнения / Экспертиза (дд.мм.гггг)"), QStringLiteral("DATAI"), {}, K::Date},
        {QStringLiteral("Примечание"), QStringLiteral("primechanie"), QStringLiteral("primechanie1"), K::Text},
        {QStringLiteral("Сведения"), QStringLiteral("svodka_edit"), QStringLiteral("svodka_edit1"), K::Text},
        {QStringLiteral("Источник опубликования"), QStringLiteral("istok_public"), {}, K::Text},
        {QStringLiteral("Дата публикации (дд.мм.гггг)"), QStringLiteral("date_public"), {}, K::Date},
        {QStringLiteral("Дата введения в действие (дд.мм.гггг)"), QStringLiteral("DATE_MOVE"), {}, K::Date},
    };
    return list;
}

const QList<ExcelImportTarget>& ltrTargetList()
{
    using K = ExcelImportTarget;
    // Sender and Recipient occur in this list alone; besides their text columns they lead to rows
    // in SpisokAG. The document date goes to "Data" here, not to "DATADOC" as in the internal
    // register.
    static const QList<ExcelImportTarget> list = {
        {kIdCaption, QStringLiteral("IDEXCEL"), {}, K::Identifier},
        {QStringLiteral("п/п"), QStringLiteral("DOP5"), {}, K::Number},
        {QStringLiteral("Номер документа"), QStringLiteral("NOMER_DOC"), {}, K::Text},
        {QStringLiteral("Дата документа (дд.мм.гггг)"), QStringLiteral("Data"), {}, K::DateText},
        {QStringLiteral("Тип документа"), QStringLiteral("TIP"), {}, K::Type},
        {QStringLiteral("Статус"), QStringLiteral("ID_STATUS"), {}, K::Status},
        {QStringLiteral("Описание"), QStringLiteral("Opis"), QStringLiteral("Opis1"), K::Text},
        {QStringLiteral("Резолюция"), QStringLiteral("Dop8"), QStringLiteral("Dop81"), K::Text},
        {QStringLiteral("Дата отправителя (дд.мм.гггг)"), QStringLiteral("DATE_OTP"), {}, K::Date},
        {QStringLiteral("Номер отправителя"), QStringLiteral("NUM_OTP"), {}, K::Text},
        {QStringLiteral("Дата получателя (дд.мм.гггг)"), QStringLiteral("POL_DATE"), {}, K::Date},
        {QStringLiteral("Номер получателя"), QStringLiteral("POL_NOMER"), {}, K::Text},
        {QStringLiteral("Сумма"), QStringLiteral("SUMM_DOC"), {}, K::Money},
        {QStringLiteral("Отправитель (ФИО)"), QStringLiteral("CON_o"), QStringLiteral("CON_o1"), K::Sender},
        {QStringLiteral("Получатель (ФИО)"), QStringLiteral("CON_p"), QStringLiteral("CON_p1"), K::Recipient},
        {QStringLiteral("Комментарий"), QStringLiteral("komm_ispol"), QStringLiteral("komm_ispol1"), K::Text},
        {QStringLiteral("Дата исполнения (дд.мм.гггг)"), QStringLiteral("DOP7"), {}, K::Date},
    };
    return list;
}

}  // namespace

ExcelImportStore::ExcelImportStore(Program& program, Register reg) : program_(program), reg_(reg) {}

const QList<ExcelImportTarget>& ExcelImportStore::targets(Register reg)
{
    return reg == Register::Internal ? internalTargetList() : ltrTargetList();
}

namespace {

// Whether a cell is what a column of that kind takes; knownType answers for a document type.
bool takes(ExcelImportTarget::Kind kind, const QString& cell, const std::function<bool(const QString&)>& knownType)
{
    // A blank cell is acceptable for any kind. importRows follows the same rule by leaving blank
    // dates, numbers, sums, persons and statuses out of the INSERT.
    if (cell.trimmed().isEmpty())
        return true;
    switch (kind) {
    case ExcelImportTarget::Number: {
        qint64 n = 0;
        return cellNumber(cell, &n);
    }
    case ExcelImportTarget::Date:
    case ExcelImportTarget::DateText: return cellDate(cell).isValid();
    case ExcelImportTarget::Money: {
        double v = 0;
        return cellMoney(cell, &v);
    }
    case ExcelImportTarget::Type: return knownType(cell);
    // Text, persons and statuses take any wording, as an unknown person or status is added during
    // the load.
    default: return true;
    }
}

}  // namespace

QList<ExcelImportStore::Problem> ExcelImportStore::checkRows(const WorkbookSheet& sheet, const QList<int>& source,
                                                             const QString& vids) const
{
    const QList<ExcelImportTarget>& fields = targets(reg_);
    const RegisterInfo& reg = RegisterInfo::of(reg_);
    SqliteDb& db = program_.mainDb();
    // The types usable in the register (for correspondence, on its page), as the type chooser offers them.
    const int typeKind = reg_ == Register::Internal ? 0 : (vids == QStringLiteral("2") ? 2 : 1);
    // Answers already given, keyed by the lower-case name and holding misses as well as hits. A
    // sheet of 1000 rows with three different types asks the database three times.
    QHash<QString, bool> types;
    const auto knownType = [&](const QString& name) {
        const QString key = name.toLower();
        auto it = types.constFind(key);
        if (it == types.constEnd())
            it = types.insert(key, db.scalar(QStringLiteral("SELECT 1 FROM [Vid_ltr] WHERE lower([VID]) = lower(?) AND "
                                                            "([TYPEDOC] IS NULL OR [TYPEDOC] = '' OR [TYPEDOC] = -1 OR "
                                                            "[TYPEDOC] = ?) LIMIT 1"),
                                             {name, typeKind})
                                       .isValid());
        return *it;
    };
    QList<Problem> problems;
    QSet<QString> seen;  // identifiers met above: a repeat is left out as known
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const QStringList& row = sheet.rows.at(r);
        // QStringList::value gives an empty string for an index outside the row, so a short row,
        // or a source of -1 for the identifier, reads as an empty identifier and not as an
        // out-of-range access.
        const QString id = row.value(source.at(0)).trimmed();
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        // A document already in the register will not be written again, so its cells are not worth
        // reporting.
        if (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [IDEXCEL] = ? LIMIT 1").arg(sqlName(reg.table)), {id}).isValid())
            continue;
        for (int i = 0; i < fields.size(); ++i) {
            // A target without a sheet column has nothing to check; importRows leaves it out by
            // the same test.
            if (source.at(i) < 0)
                continue;
            const QString cell = row.value(source.at(i));
            if (!takes(fields.at(i).kind, cell, knownType))
                problems << Problem{r, fields.at(i).caption, cell};
        }
    }
    return problems;
}

ExcelImportStore::Result ExcelImportStore::importRows(const WorkbookSheet& sheet, const QList<int>& source,
                                                     const QString& folder, const QString& vids,
                                                     const Progress& progress, const QSet<int>& skip)
{
    const QList<ExcelImportTarget>& fields = targets(reg_);
    const RegisterInfo& reg = RegisterInfo::of(reg_);
    const QString table = sqlName(reg.table);
    const int idColumn = source.at(0);
    Result result;
    SqliteDb& db = program_.mainDb();
    // Keys found or added during this call, by lower-case name. They must not outlive it: if the
    // transaction is dropped, keys of newly added persons and statuses no longer refer to
    // anything.
    QHash<QString, qint64> persons, statuses;
    const auto person = [&](const QString& name) {
        auto it = persons.constFind(name.toLower());
        if (it != persons.constEnd())
            return *it;
        // The comparison ignores case, and of several persons with one name the lowest key wins,
        // so repeated loads settle on the same person.
        QVariant key = db.scalar(QStringLiteral("SELECT [Код] FROM [AGENT] WHERE [AG_NAME] = ? COLLATE RU_NOCASE ORDER BY [Код] LIMIT 1"),
                                 {name});
        if (!key.isValid()) {
            db.exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME]) VALUES (?)"), {name});
            key = db.lastInsertId();
        }
        persons.insert(name.toLower(), key.toLongLong());
        return key.toLongLong();
    };
    const int statusType = reg.storedCode;
    const auto status = [&](const QString& name) {
        auto it = statuses.constFind(name.toLower());
        if (it != statuses.constEnd())
            return *it;
        // Statuses are looked up within the type of this register, and those marked deleted are
        // passed over. A name that exists only as a deleted status therefore gets a new row.
        QVariant key = db.scalar(QStringLiteral("SELECT [KOD] FROM [SPR_STATUS] WHERE [IS_DEL] <> 1 AND "
                                                "[STATUS_TYPE] = ? AND [STATUS_NAME] = ? COLLATE RU_NOCASE ORDER BY [KOD] LIMIT 1"),
                                 {statusType, name});
        if (!key.isValid()) {
            db.exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([STATUS_TYPE], [STATUS_NAME], [IS_DEL]) VALUES (?, ?, 0)"),
                    {statusType, name});
            key = db.lastInsertId();
        }
        statuses.insert(name.toLower(), key.toLongLong());
        return key.toLongLong();
    };

    // Opened before the first lookup that may insert, so added persons and statuses share the fate
    // of the documents. Any exception below leaves the function before commit.
    SqlTransaction transaction(db);
    for (int r = 0; r < sheet.rows.size(); ++r) {
        // Asked at rows 0, 50, 100 and so on, before the skip test, so skipped rows still move the
        // progress. An empty function means no reports and no way to stop.
        if (r % 50 == 0) {
            if (progress && !progress(r))
                throw AppError(QStringLiteral("Загрузка прервана: ничего не загружено."));
        }
        // Tested before the identifier, so a row that is both skipped and without an identifier
        // counts as skipped.
        if (skip.contains(r)) {
            ++result.skipped;
            continue;
        }
        const QStringList& row = sheet.rows.at(r);
        const QString id = row.value(idColumn).trimmed();
        if (id.isEmpty()) {
            ++result.withoutId;
            continue;
        }
        // Also catches a repeat within the sheet, since the earlier row is already inserted in
        // this transaction. Such rows enter no counter: of 10 rows with 1 skipped, 1 without
        // identifier and 3 known, imported is 5.
        if (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [IDEXCEL] = ? LIMIT 1").arg(table), {id}).isValid())
            continue;

        QStringList columns;
        QVariantList values;
        // Adds name and value together, which keeps the two lists equal in length and order for
        // the placeholders built later.
        const auto set = [&](const QString& column, const QVariant& value) {
            columns << sqlName(column);
            values << value;
        };
        if (reg_ == Register::Correspondence) {
            set(QStringLiteral("VIDS"), vids);
            set(QStringLiteral("ISV"), vids);
        }
        set(reg.folderColumn, folder);
        // The last argument is a random number from 0 to 9999 as text. The key is kept in a
        // variable because the SpisokAG rows written after the document refer to it.
        const QString key = NewDocumentKey(db, reg.table, reg.keyColumn, program_.now(),
                                           QString::number(QRandomGenerator::global()->bounded(10000)));
        set(reg.keyColumn, key);
        // Collected while the fields are read and written once the document row is in.
        QList<std::pair<QString, QString>> senders;  // role, name
        for (int i = 0; i < fields.size(); ++i) {
            if (source.at(i) < 0)
                continue;
            const ExcelImportTarget& t = fields.at(i);
            const QString cell = row.value(source.at(i));
            try {
                switch (t.kind) {
                // Written after the loop from the trimmed id; setting it here too would name
                // IDEXCEL twice in the INSERT.
                case ExcelImportTarget::Identifier: break;
                case ExcelImportTarget::DateText: {
                    if (cell.trimmed().isEmpty())
                        break;
                    const QDate d = cellDate(cell);
                    if (!d.isValid())
                        throw TypedValueError("date");
                    set(t.column, d.toString(QStringLiteral("dd.MM.yyyy")));
                    break;
                }
                case ExcelImportTarget::Type:
                case ExcelImportTarget::Text:
                case ExcelImportTarget::Sender:
                case ExcelImportTarget::Recipient:
                    set(t.column, cell);
                    // The full text goes to the main column and its first 254 characters to the
                    // companion. Unlike dates and numbers, an empty text is written as an empty
                    // string.
                    if (!t.companion.isEmpty())
                        set(t.companion, cell.left(254));
                    if ((t.kind == ExcelImportTarget::Sender || t.kind == ExcelImportTarget::Recipient)
                        && !cell.trimmed().isEmpty())
                        senders << std::pair{t.kind == ExcelImportTarget::Sender ? QStringLiteral("Отправитель")
                                                                      : QStringLiteral("Получатель"),
                                             cell};
                    break;
                case ExcelImportTarget::Number: {
                    if (cell.trimmed().isEmpty())
                        break;
                    qint64 n = 0;
                    if (!cellNumber(cell, &n))
                        throw TypedValueError("number");
                    set(t.column, n);
                    break;
                }
                // Bound as a QDate, whereas DateText above binds a string in the fixed form, so
                // "7.3.2026" is stored there as "07.03.2026".
                case ExcelImportTarget::Date: {
                    if (cell.trimmed().isEmpty())
                        break;
                    const QDate d = cellDate(cell);
                    if (!d.isValid())
                        throw TypedValueError("date");
                    set(t.column, d);
                    break;
                }
                case ExcelImportTarget::Money: {
                    if (cell.trimmed().isEmpty())
                        break;
                    double v = 0;
                    if (!cellMoney(cell, &v))
                        throw TypedValueError("money");
                    set(t.column, v);
                    break;
                }
                case ExcelImportTarget::Initiator:
                case ExcelImportTarget::Executor: {
                    if (cell.trimmed().isEmpty())
                        break;
                    const qint64 p = person(cell);
                    // Name and key are stored side by side, in INI and INI_ID or in ISP and
                    // ISP_ID. These column names are fixed here and do not come from the target's
                    // column.
                    const bool ini = t.kind == ExcelImportTarget::Initiator;
                    set(ini ? QStringLiteral("INI") : QStringLiteral("ISP"), cell);
                    set(ini ? QStringLiteral("INI_ID") : QStringLiteral("ISP_ID"), p);
                    break;
                }
                case ExcelImportTarget::Status:
                    if (!cell.trimmed().isEmpty())
                        set(t.column, status(cell));
                    break;
                }
            } catch (const TypedValueError&) {
                // checkRows names such rows before the load; one that comes here ends it, nothing written.
                const bool date = t.kind == ExcelImportTarget::Date || t.kind == ExcelImportTarget::DateText;
                // The row number goes in first; the three texts are then replaced in a single
                // pass, so a cell containing "%4" is quoted as it stands. Row index 0 is reported
                // as row 2.
                throw WorkbookError(QStringLiteral("Строка %1, поле «%2»: значение «%3» не является %4.")
                                        .arg(r + 2)
                                        .arg(t.caption, cell, date ? QStringLiteral("датой") : QStringLiteral("числом")));
            }
        }
        set(QStringLiteral("IDEXCEL"), id);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        try {
            db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")),
                                                                          marks.join(QStringLiteral(", "))),
                    values);
            // person may add to AGENT here, so a failure of that insert is also reported with the
            // sheet row.
            for (const auto& [role, name] : senders)
                db.exec(QStringLiteral("INSERT INTO [SpisokAG] ([NEME_AG], [AGENT_ID], [Nom_Ltr], [ROL_AG]) "
                                       "VALUES (?, ?, ?, ?)"),
                        {name, person(name), key, role});
        } catch (const DatabaseError& e) {
            throw DatabaseError(QStringLiteral("Строка %1: %2").arg(r + 2).arg(e.message()));
        }
        ++result.imported;
    }
    // Reached only when the loop has run through the whole sheet; until then nothing of the load
    // is permanent.
    transaction.commit();
    return result;
}

