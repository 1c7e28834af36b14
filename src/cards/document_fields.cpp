/*
 * Describes the main fields of the two document kinds as tables and turns what was entered in them
 * into column writes and journal text. MainFields picks the table, and the inputs must come in
 * that table's order, since a field and its input are paired by index alone. FieldChangeText
 * compares the inputs with the stored row, so that row has to be fetched before
 * UpdateDocumentFields writes over it. The update takes two rows: the one the card read, giving
 * the old value of each changed column, and the one stored now, deciding nulls, companions and the
 * author columns.
 */
#include "cards/document_fields.h"

#include "platform/date_text.h"

#include <cmath>

namespace {

using C = FieldControl;
using K = FieldCompare;

const char* const kReg = "Регистрация документа";

// Correspondence card (LTR), in compare order.
const std::vector<MainField> kLtrFields = {
    {"Дата", C::TextDate, "Data", nullptr, "Изменена дата документа с \"", K::Text, nullptr, "editDate"},
    {"Номер", C::Text, "NOMER_DOC", nullptr, "Изменен номер документа с \"", K::Text, nullptr, "editNumber"},
    {"Тип", C::Type, "TIP", nullptr, "Изменен тип документа с \"", K::Text, nullptr, "cxComboBox1"},
    {"Описание", C::Memo, "Opis", "Opis1", "Изменено описание документа с \"", K::Text, "Описание", "memoOpis"},
    {"Папка", C::Folder, "PAPKA_LTR", nullptr, "Изменена папка документа с \"", K::Text, nullptr, "comboFolder"},
    {"Порядковый номер", C::Spin, "DOP5", nullptr, "Изменен порядковый номер документа с \"", K::Number, nullptr,
     "editDOP5"},
    {"Дата исполнения", C::Date, "DOP7", nullptr, "Изменена дата исполнения документа с \"", K::Text, nullptr,
     "editDOP7"},
    {"Дата отправителя", C::Date, "DATE_OTP", nullptr, "Изменена дата отправителя документа с \"", K::Text, nullptr,
     "editDATE_OTP"},
    {"Номер отправителя", C::Text, "NUM_OTP", nullptr, "Изменен номер отправителя документа с \"", K::Text, nullptr,
     "editNUM_OTP"},
    {"Комментарий", C::Memo, "komm_ispol", "komm_ispol1", "Изменен комментарий исполнения документа с \"", K::Text,
     "Комментарий", "memokomm_ispol"},
    {"Цена", C::Money, "SUMM_DOC", nullptr, "Изменена цена документа с \"", K::Text, nullptr, "editSUMM_DOC"},
    {"Статус", C::Status, "ID_STATUS", nullptr, "Изменен статус документа с \"", K::Key, nullptr, "DOC_STATUS"},
    {"Резолюция", C::Memo, "dop8", "Dop81", nullptr, K::None, "Резолюция", "memodop8"},
    {"", C::Execution, "otmetka_ispol", nullptr, nullptr, K::None, "Комментарий", "panelExecution"},
    {"Отметка об исполнении", C::CheckYesNo, "dop9", nullptr, nullptr, K::None, nullptr, "checkdop9"},
    {"Находится на контроле", C::CheckYesNo, "Kontrol", nullptr, nullptr, K::None, nullptr, "checkKontrol"},
    {"Номер получателя", C::Text, "POL_NOMER", nullptr, nullptr, K::None, nullptr, "editPOL_NOMER"},
    {"Дата получателя", C::Date, "POL_DATE", nullptr, nullptr, K::None, nullptr, "editPOL_DATE"},
    {"", C::Direction, "VIDS", "ISV", nullptr, K::None, nullptr, "panelDirection"},
    {"Документ зарегистрирован", C::CheckBit, "CHECK_REG", nullptr, nullptr, K::None, kReg, "checkReg"},
    {"Запретить изменения документа", C::CheckBit, "CHECK_REG_NOEDIT", nullptr, nullptr, K::None, kReg,
     "checkRegNoEdit"},
    {"Дата регистрации", C::Date, "REG_DATE", nullptr, nullptr, K::None, kReg, "editREG_DATE"},
    {"Примечание:", C::Memo, "REG_COMMENT", nullptr, nullptr, K::None, kReg, "memoREG_COMMENT"},
};

// Internal card (DOC_V), in compare order.
const std::vector<MainField> kDocFields = {
    {"Дата", C::TextDate, "DATADOC", nullptr, "Изменена дата документа с \"", K::Text, nullptr, "editDate"},
    {"Номер ", C::Text, "NOMER_DOC", nullptr, "Изменен номер документа с \"", K::Text, nullptr, "editNumber"},
    {"Доп. номер", C::Text, "DNOM", nullptr, "Изменен доп. номер документа с \"", K::Text, nullptr, "editDNOM"},
    {"Наименование", C::Memo, "NAMEDOC", "NAMEDOC1", "Изменен наименование документа с \"", K::Text, nullptr,
     "memoNAMEDOC"},
    {"Тип", C::Type, "TIPDOC", nullptr, "Изменен тип документа с \"", K::Text, nullptr, "cxComboBox1"},
    {"Инициатор/ Должностное лицо", C::Person, "INI", "INI_ID", "Изменен Инициатор/ Должностное лицо документа с \"",
     K::Text, nullptr, "cxButtonEdit1"},
    {"Исполнитель", C::Person, "ISP", "ISP_ID", "Изменен Исполнитель документа с \"", K::Text, nullptr,
     "cxButtonEdit2"},
    {"Содержание", C::Memo, "SODDOC", "SODDOC1", "Изменено Содержание документа с \"", K::Text, "Содержание",
     "memoSODDOC"},
    {"Дата получения исполнителем", C::Date, "DATAP", nullptr, "Изменена Дата получения исполнителем документа с \"",
     K::Text, nullptr, "editDATAP"},
    {"Дата исполнения / Экспертиза", C::Date, "DATAI", nullptr,
     "Изменена Дата исполнения / Экспертиза документа с \"", K::Text, nullptr, "editDATAI"},
    {"Папка", C::Folder, "PAPK", nullptr, "Изменена папка документа с \"", K::Text, nullptr, "comboFolder"},
    {"Порядковый номер", C::Spin, "DOP5", nullptr, "Изменен порядковый номер документа с \"", K::Number, nullptr,
     "editDOP5"},
    {"Источник официального опубликования", C::Text, "istok_public", nullptr,
     "Изменен Источник официального опубликования документа с \"", K::Text, "Публикация", "editistok_public"},
    {"Дата официального опубликования", C::Date, "date_public", nullptr,
     "Изменена Дата официального опубликования документа с \"", K::Text, "Публикация", "editdate_public"},
    {"Сведения", C::Memo, "svodka_edit", "svodka_edit1", "Изменены Сведения документа с \"", K::Text, "Сведения",
     "memosvodka_edit"},
    {"Примечание", C::Memo, "primechanie", "primechanie1", "Изменено примечание документа с \"", K::Text,
     "Примечание", "memoprimechanie"},
    {"Комментарий", C::Memo, "komm_ispol", "komm_ispol1", "Изменен комментарий исполнения документа с \"", K::Text,
     "Исполнение", "memokomm_ispol"},
    {"Статус", C::Status, "ID_STATUS", nullptr, "Изменен статус документа с \"", K::Key, nullptr, "DOC_STATUS"},
    {"Дата введения в действие", C::Date, "DATE_MOVE", nullptr, nullptr, K::None, nullptr, "editDATE_MOVE"},
    {"", C::Execution, "otmetka_ispol", nullptr, nullptr, K::None, "Исполнение", "panelExecution"},
    {"Недействующий / Отметка об исполнении", C::CheckValid, "ispoln_false", nullptr, nullptr, K::None, nullptr,
     "checkispoln_false"},
    {"Документ зарегистрирован", C::CheckBit, "CHECK_REG", nullptr, nullptr, K::None, kReg, "checkReg"},
    {"Запретить изменения документа", C::CheckBit, "CHECK_REG_NOEDIT", nullptr, nullptr, K::None, kReg,
     "checkRegNoEdit"},
    {"Дата регистрации", C::Date, "REG_DATE", nullptr, nullptr, K::None, kReg, "editREG_DATE"},
    {"Примечание:", C::Memo, "REG_COMMENT", nullptr, nullptr, K::None, kReg, "memoREG_COMMENT"},
};

// Length in QString characters of the shortened copy kept beside a long text: a text of 300 leaves
// its first 254 in the companion. FieldWrites and the companion step of UpdateDocumentFields must
// cut at the same length, or each save of an untouched text would find its companion different and
// write it again.
constexpr int kCompanionLength = 254;

QString col(const char* name)
{
    return QString::fromUtf8(name);
}

// Reads the first row only. With no row the result is a null variant, which the callers then see
// as an empty text or as 0.
QVariant rowValue(const SqlRows& row, const QString& column)
{
    return row.isEmpty() ? QVariant() : row.value(0, column);
}

// The stored value or null where the field is empty and the column was null, so a save changes no null to "".
QVariant textOrNull(const QString& text, const QVariant& stored)
{
    // Both conditions count: clearing a column that held "abc" stores "", while an empty field
    // over a null column stays null.
    if (text.isEmpty() && stored.isNull())
        return QVariant();
    return text;
}

// Compares with the row as stored now, not with what the card read. For K::Text the input text
// must have the form StoredFieldText gives, for example "12,50" for a stored amount of 12.5, or an
// equal value counts as a difference.
bool differs(const MainField& f, const FieldInput& in, const SqlRows& stored)
{
    switch (f.compare) {
    case K::None: return false;
    case K::Text: return StoredFieldText(f, stored) != in.text;
    case K::Number: return rowValue(stored, col(f.column)).toLongLong() != in.value.toLongLong();
    // A null status converts to 0, so "no status" in the row equals key 0 in the input and gives
    // no journal entry.
    case K::Key: return rowValue(stored, col(f.column)).toLongLong() != in.key;
    }
    return false;
}

}  // namespace

// The result refers to a table that lives as long as the program. Its order is also the order of
// the entries in the journal text.
const std::vector<MainField>& MainFields(const CardKind& kind)
{
    return kind.info->isInternal() ? kDocFields : kLtrFields;
}

// The index must be 0, 1 or 2; it goes straight into the array.
const QString& ExecutionCaption(int index)
{
    static const QString captions[3] = {QStringLiteral("Не выполнен"), QStringLiteral("Выполнен частично"),
                                        QStringLiteral("Выполнен")};
    return captions[index];
}

// Two decimals, a comma and no thousands separators: 1234.5 becomes "1234,50". Null gives an empty
// text.
QString MoneyText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    bool ok = false;
    const double d = value.toDouble(&ok);
    // A stored text that does not parse, such as "12,5" with its comma, is shown as it stands and
    // not as zero.
    if (!ok)
        return value.toString();
    return QString::number(d, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The way back from MoneyText, with looser input: "1 234,5" becomes 1234.5. An empty text is valid
// and means null, so the caller must tell it from a refusal by ok, which may not be a null
// pointer.
QVariant MoneyValue(const QString& text, bool* ok)
{
    QString t = text;
    // Removes the non-breaking space too, which often separates thousands in pasted amounts.
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) {
        *ok = true;
        return QVariant();
    }
    const double d = t.toDouble(ok);
    if (!*ok || !std::isfinite(d)) {
        *ok = false;
        return QVariant();
    }
    // Rounds to hundredths: 12.346 becomes 1234.6, then 1235, then 12.35.
    return std::round(d * 100) / 100;
}

// Gives the new column values of one field: one pair, two where a second column goes along, or
// none where nothing is chosen. It does not look at the changed flag; the caller filters by it.
// The stored row serves only to keep nulls null.
QList<QPair<QString, QVariant>> FieldWrites(const MainField& f, const FieldInput& in, const SqlRows& stored)
{
    QList<QPair<QString, QVariant>> out;
    auto set = [&](const QString& column, const QVariant& value) { out.append({column, value}); };
    // The text and its companion are each checked against their own stored null, so one may stay
    // null while the other becomes "".
    auto setText = [&](const QString& column, const QString& text, const char* companion) {
        set(column, textOrNull(text, rowValue(stored, column)));
        if (companion)
            set(col(companion), textOrNull(text.left(kCompanionLength), rowValue(stored, col(companion))));
    };
    const QString column = col(f.column);
    switch (f.control) {
    case C::Text:
    case C::Memo:
    case C::TextDate:
    case C::Type:
    case C::Folder:
        // Only a memo hands on its second column as a companion; in other controls that column has
        // a different meaning, such as the person's key.
        setText(column, in.text, f.control == C::Memo ? f.extra : nullptr);
        break;
    case C::Date: {
        // A cleared date is written as null whatever was stored, unlike a cleared text.
        const QDate d = in.value.toDate();
        set(column, d.isValid() ? QVariant(isoDate(d)) : QVariant());
        break;
    }
    case C::Spin: set(column, in.value.toInt()); break;
    // Written as it comes, so the input value must already be a number or null and not the typed
    // text.
    case C::Money: set(column, in.value); break;
    // Key 0 over a null column stays null, but key 0 over a stored status 5 is written as 0.
    case C::Status:
        set(column, in.key == 0 && rowValue(stored, column).isNull() ? QVariant() : QVariant(in.key));
        break;
    // Name and key are written together so that they keep naming the same person. The second
    // column is used without a null check, so each Person row of the tables must name one.
    case C::Person:
        setText(column, in.text, nullptr);
        set(col(f.extra), in.key);
        break;
    case C::CheckYesNo: set(column, in.value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет")); break;
    // A ticked box means the document is no longer in force, the reverse of what the control's
    // name suggests.
    case C::CheckValid:
        set(column, in.value.toBool() ? QStringLiteral("недействующий") : QStringLiteral("действующий"));
        break;
    case C::CheckBit: set(column, in.value.toBool() ? 1 : 0); break;
    // An empty text means no choice was made; no pair is returned and the column keeps its value.
    case C::Execution:
        if (!in.text.isEmpty())
            set(column, in.text);
        break;
    // Both columns receive the same text, so a Direction row must name the second one as well.
    case C::Direction:
        if (!in.text.isEmpty()) {
            set(column, in.text);
            set(col(f.extra), in.text);
        }
        break;
    }
    return out;
}

// The stored value in the form the journal shows. The K::Text comparison uses it too, so a change
// of format here also changes which fields count as edited.
QString StoredFieldText(const MainField& f, const SqlRows& stored)
{
    const QVariant value = rowValue(stored, col(f.column));
    switch (f.control) {
    case C::Date:
        // Only a real date value is formatted; a date held as text is shown unchanged, since it
        // might not convert.
        return value.metaType().id() == QMetaType::QDate ? DateText(value.toDate()) : value.toString();
    case C::Money: return MoneyText(value);
    // Shows the status by name while the comparison goes by key, so the stored row must also carry
    // STATUS_NAME.
    case C::Status: return rowValue(stored, QStringLiteral("STATUS_NAME")).toString();
    default: return value.toString();
    }
}

// Builds one entry per changed field, for example: Изменен номер документа с "12" на "15" ; The
// opening quote before the old value comes from the table's text, the other quotes from here. The
// result is empty when nothing differs.
QString FieldChangeText(const std::vector<MainField>& fields, const std::vector<FieldInput>& inputs,
                        const SqlRows& stored)
{
    QString text;
    for (size_t i = 0; i < fields.size() && i < inputs.size(); ++i) {
        const MainField& f = fields[i];
        // The changed flag alone is not enough: a number edited and then typed back as stored
        // leaves no entry. Fields without a change text are saved but not journalled.
        if (!f.changeText || !inputs[i].changed || !differs(f, inputs[i], stored))
            continue;
        text += QString::fromUtf8(f.changeText) + StoredFieldText(f, stored) + QStringLiteral("\" на \"")
                + inputs[i].text + QStringLiteral("\" ; ");
    }
    return text;
}

// Collects two lists for UpdateChangedColumns: the edited columns, each with the value the card
// read, and columns written without such an old value. The caller must pass read and stored in the
// right order, as both have the same type.
RowUpdate UpdateDocumentFields(SqliteDb& db, const QString& table, qint64 code, const std::vector<MainField>& fields,
                               const std::vector<FieldInput>& inputs, const SqlRows& read, const SqlRows& stored,
                               const QString& userName, const QDateTime& now)
{
    QList<ColumnWrite> writes;
    for (size_t i = 0; i < fields.size() && i < inputs.size(); ++i) {
        if (!inputs[i].changed)
            continue;
        const MainField& f = fields[i];
        for (const auto& [column, value] : FieldWrites(f, inputs[i], stored)) {
            // Marks the shortened copy apart from its text, as it is derived and not entered by
            // the user. A person's key column is not a companion in this sense.
            const bool companion = f.control == C::Memo && f.extra && column == col(f.extra);
            // The old value comes from the row the card read, because the stored row may already
            // hold another user's change.
            writes.append({column, rowValue(read, column), value, !companion});
        }
    }
    QList<QPair<QString, QVariant>> always;
    // The companion of a long text nobody changed here follows the text as stored.
    for (size_t i = 0; i < fields.size() && i < inputs.size(); ++i) {
        const MainField& f = fields[i];
        if (inputs[i].changed || f.control != C::Memo || !f.extra)
            continue;
        // Cut from the stored text and not from the card's input, which may be older when another
        // user has edited the text meanwhile.
        const QVariant companion = textOrNull(rowValue(stored, col(f.column)).toString().left(kCompanionLength),
                                              rowValue(stored, col(f.extra)));
        // Adds the companion only when it is out of step, so a matching one causes no write.
        if (!SameStoredValue(companion, rowValue(stored, col(f.extra))))
            always.append({col(f.extra), companion});
    }
    // The author columns are filled only while USER_ADD is null or empty; later saves leave the
    // first author and time alone.
    if (rowValue(stored, QStringLiteral("USER_ADD")).toString().isEmpty()) {
        always.append({QStringLiteral("USER_ADD"), userName});
        always.append({QStringLiteral("USER_ADD_DATE"), isoDateTime(now)});
    }
    // Added on every call, even when no field changed, with the same moment as USER_ADD_DATE on a
    // first save.
    always.append({QStringLiteral("USER_EDIT"), userName});
    always.append({QStringLiteral("USER_EDIT_DATE"), isoDateTime(now)});
    return UpdateChangedColumns(db, table, QStringLiteral("Код"), code, writes, always);
}
