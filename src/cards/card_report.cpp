/*
 * Builds the printed form of a card from two halves that meet only by name: an HTML template with
 * placeholders, and datasets filled from the card's document row and its section grids. Lists of
 * pairs map database columns to the Russian field names used in the placeholders, one set of lists
 * for each register. Showing the report checks the print right, builds both halves for the card's
 * own register and hands the result to the preview. A dataset name or alias changed in one half
 * must be changed in the other as well.
 */
#include "cards/card_report.h"

#include "cards/document_card.h"
#include "core/program.h"
#include "platform/errors.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/report_preview.h"

#include <QStringList>

namespace {

// Used in two ways. In the column lists it joins a database column to its report field; in the
// label lists the first member holds the printed label and the second the report field. The text
// is UTF-8 and goes through s() to become a QString.
struct Pair {
    const char* column;
    const char* alias;
};

// The order here is the order of the dataset's fields and of the values in its row. NOMER_DOC, for
// example, is field 0, and the template prints it through the alias "Номер".
const QList<Pair> kLtrDocument = {
    {"NOMER_DOC", "Номер"}, {"Data", "Дата"}, {"TIP", "Тип"}, {"STATUS_NAME", "Статус"}, {"PAPKA_LTR", "Папка"},
    {"Opis", "Описание"}, {"dop8", "Резолюция"}, {"otmetka_ispol", "Отметка исполнения"},
    {"komm_ispol", "Комментарий"}, {"SUMM_DOC", "Цена"}, {"DOP7", "Дата исполнения"},
    {"NUM_OTP", "Номер отправителя"}, {"DATE_OTP", "Дата отправителя"}, {"POL_NOMER", "Номер получателя"},
    {"POL_DATE", "Дата получателя"}};
// Each alias used in kDocLabels has to appear here with exactly the same spelling, since the
// placeholder finds its field by that name.
const QList<Pair> kDocDocument = {
    {"NOMER_DOC", "НомерДокумент"}, {"DNOM", "ДополнительныйНомер"}, {"DATADOC", "ДатаДокумента"},
    {"NAMEDOC", "Наименование"}, {"TIPDOC", "Тип"}, {"PAPK", "Папка"}, {"INI", "Инициатор"},
    {"ISP", "Исполнитель"}, {"SODDOC", "Содержание"}, {"STATUS_NAME", "Статус"}, {"primechanie", "Примечание"},
    {"svodka_edit", "Сведения"}, {"istok_public", "ИсточникОфициальногоОпубликования"},
    {"date_public", "ДатаОфициальногоОпубликования"}, {"komm_ispol", "Комментарий"},
    {"otmetka_ispol", "ОтметкаИсполнения"}, {"DATAI", "ДатаИсполнения"}, {"DATE_MOVE", "ДатаВведенияДействие"}};
// This list and kDocLines read different columns but give the same eight aliases in the same
// order. The template relies on it and uses the aliases of this list for both registers, so the
// spelling "Коментарий" can only be changed in both lists and nowhere else alone.
const QList<Pair> kLtrLines = {{"ORG_SOG", "Организация"}, {"FIO_SOG", "ФИО"},       {"DOP4", "Подразделение"},
                               {"DOLG_SOG", "Должность"},  {"DATA_SOG", "Дата"},     {"DATA_FACT", "ФактДата"},
                               {"SOG_CHEK", "Статус"},     {"COMENT", "Коментарий"}};
const QList<Pair> kDocLines = {{"dop2", "Организация"}, {"dop1", "ФИО"},     {"DOP15", "Подразделение"},
                               {"dop3", "Должность"},   {"dop11", "Дата"},   {"dop9", "ФактДата"},
                               {"dop4", "Статус"},      {"dop6", "Коментарий"}};
// VALUE_PARAM_STR is the name of the report field only; listDataset() takes its content from the
// grid column VALUE_PARAM.
const QList<Pair> kParams = {{"NAME_PARAM", "Параметр"}, {"VALUE_PARAM_STR", "Значение"}};
// As with the approval lines, the two lists of this section differ in the column and share their
// aliases, because the template names them once for both registers.
const QList<Pair> kLtrOther = {{"PARAM", "Значение"}, {"OPISAN", "Описание"}};
const QList<Pair> kDocOther = {{"VALUES", "Значение"}, {"OPISAN", "Описание"}};
// The template prints the role before the position; the order here need not follow, as
// placeholders go by name.
const QList<Pair> kSenders = {
    {"ORG_AG", "Организация"}, {"NEME_AG", "ФИО"}, {"DOLG_AG", "Должность"}, {"ROL_AG", "Роль"}};

// Label and field of the text block; an empty label is the extra empty line.
const QList<Pair> kLtrLabels = {
    {"Номер: ", "Номер"}, {"Дата: ", "Дата"}, {"Тип: ", "Тип"}, {"Статус: ", "Статус"}, {"Папка: ", "Папка"},
    {"Описание: ", "Описание"}, {"Резолюция: ", "Резолюция"}, {"Комментарий: ", "Комментарий"},
    {"Цена: ", "Цена"}, {"Дата исполнения: ", "Дата исполнения"}, {"Номер отправителя: ", "Номер отправителя"},
    {"Дата отправителя: ", "Дата отправителя"}, {"Номер получателя: ", "Номер получателя"},
    {"Дата получателя: ", "Дата получателя"}};
const QList<Pair> kDocLabels = {
    {"Номер документ: ", "НомерДокумент"}, {"Дополнительный номер: ", "ДополнительныйНомер"},
    {"Дата: ", "ДатаДокумента"}, {"Наименование: ", "Наименование"}, {"Тип: ", "Тип"}, {"Папки: ", "Папка"},
    {"Инициатор: ", "Инициатор"}, {"Исполнитель: ", "Исполнитель"}, {"Содержание:  ", "Содержание"},
    {"Статус: ", "Статус"}, {"Примечание: ", "Примечание"}, {"Сведения: ", "Сведения"},
    {"Источник официального опубликования: ", "ИсточникОфициальногоОпубликования"},
    {"Дата официального опубликования: ", "ДатаОфициальногоОпубликования"}, {"Комментарий: ", "Комментарий"},
    {"Отметка исполнения: ", "ОтметкаИсполнения"}, {"Дата исполнения / Экспертиза: ", "ДатаИсполнения"},
    {"", ""}, {"Дата введения в действие: ", "ДатаВведенияДействие"}};

// What the report reads of a register's card.
struct ReportColumns {
    const char* numberAlias;  // the number in the title
    // The lists are referenced, not copied, so they have to be objects that live as long as the
    // program, as the constants above do.
    const QList<Pair>& document;
    const QList<Pair>& labels;
    const QList<Pair>& lines;
    const QList<Pair>& other;
};

// Any register other than Internal gets the correspondence columns.
const ReportColumns& reportColumns(Register reg)
{
    static const ReportColumns doc{"НомерДокумент", kDocDocument, kDocLabels, kDocLines, kDocOther};
    static const ReportColumns ltr{"Номер", kLtrDocument, kLtrLabels, kLtrLines, kLtrOther};
    return reg == Register::Internal ? doc : ltr;
}

QString s(const char* text) { return QString::fromUtf8(text); }

QString paragraph(const QString& html) { return QStringLiteral("<p style=\"margin:0\">") + html + QStringLiteral("</p>\n"); }

// Writes a caption, a heading row and a single row of placeholders; the datasets used here are
// marked as repeating, so the rows come from the data. Headers and fields are paired by position
// and must have the same length and order. Caption and headers enter the HTML unescaped, so pass
// only fixed text without markup characters.
QString table(const QString& caption, const QString& dataset, const QStringList& headers, const QStringList& fields)
{
    QString html = QStringLiteral("<p style=\"margin-top:12px; margin-bottom:4px; font-weight:bold\">") + caption
                   + QStringLiteral("</p>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\" "
                                    "style=\"border-collapse:collapse; border-style:solid; border-color:#000000; "
                                    "font-size:10pt\">\n"
                                    "<tr>");
    for (const QString& h : headers)
        html += QStringLiteral("<td><b>") + h + QStringLiteral("</b></td>");
    html += QStringLiteral("</tr>\n<tr>");
    for (const QString& f : fields)
        html += QStringLiteral("<td>") + ReportPlaceholder(dataset, f) + QStringLiteral("</td>");
    return html + QStringLiteral("</tr>\n</table>\n");
}

QStringList aliases(const QList<Pair>& pairs)
{
    QStringList out;
    for (const Pair& p : pairs)
        out << s(p.alias);
    return out;
}

// A repeating dataset of a section's list as the card last read it.
ReportDataset listDataset(const QString& name, const QList<Pair>& pairs, const Grid* grid)
{
    ReportDataset d;
    d.name = name;
    d.repeating = true;
    for (const Pair& p : pairs)
        d.addField(s(p.column), s(p.alias));
    // Without a grid the dataset still goes out with its name and fields but no rows, so the
    // template's placeholders have a dataset to refer to.
    if (!grid)
        return d;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QVariantList values;
        // Values are added in the order in which addField() was called, which is what ties each
        // one to its field.
        for (const Pair& p : pairs) {
            const QString column = s(p.column);
            values << grid->value(r, column == QLatin1String("VALUE_PARAM_STR") ? QStringLiteral("VALUE_PARAM")
                                                                               : column);
        }
        d.rows << values;
    }
    return d;
}

// Gives null both when the card has no such section and when the section has no grid;
// listDataset() accepts either.
const Grid* sectionGrid(const DocumentCard& card, CardSectionId id)
{
    CardSection* section = card.section(id);
    return section ? section->grid() : nullptr;
}

}  // namespace

ReportTemplate CardReportTemplate(Register reg)
{
    const ReportColumns& columns = reportColumns(reg);
    const QString doc = QStringLiteral("Документ");
    QString html = QStringLiteral("<html><body style=\"font-family:'Times New Roman'; font-size:12pt\">\n");
    html += QStringLiteral("<p align=\"center\" style=\"margin-top:0; margin-bottom:12px; font-size:14pt; "
                           "font-weight:bold\">Карточка документа №")
            + ReportPlaceholder(doc, s(columns.numberAlias))
            + QStringLiteral("</p>\n");
    const QString empty = paragraph(QStringLiteral("&nbsp;"));
    for (const Pair& p : columns.labels) {
        // An empty label adds one blank paragraph and no field. Since each labelled line already
        // ends with a blank one, the {"", ""} entry in kDocLabels leaves two blank paragraphs
        // before "Дата введения в действие".
        if (*p.column == 0) {
            html += empty;
            continue;
        }
        // The label is escaped because it is plain text; the placeholder is added after that, so
        // escaping cannot alter it.
        html += paragraph(s(p.column).toHtmlEscaped() + ReportPlaceholder(doc, s(p.alias))) + empty;
    }
    // The headings are for the reader and may differ from the field names, as "Факт. дата" does
    // from "ФактДата"; what has to agree is their order with the aliases.
    html += table(QStringLiteral("Согласования"), QStringLiteral("Согласование"),
                  {QStringLiteral("Организация"), QStringLiteral("ФИО"), QStringLiteral("Подразделение"),
                   QStringLiteral("Должность"), QStringLiteral("Дата"), QStringLiteral("Факт. дата"),
                   QStringLiteral("Статус"), QStringLiteral("Коментарий")},
                  aliases(kLtrLines));
    html += table(QStringLiteral("Пользовательские параметры"), QStringLiteral("Пользовательские параметры"),
                  {QStringLiteral("Параметр"), QStringLiteral("Значение")}, aliases(kParams));
    html += table(QStringLiteral("Прочее"), QStringLiteral("Прочее"),
                  {QStringLiteral("Значение"), QStringLiteral("Описание")}, aliases(kLtrOther));
    // CardReportData() adds the dataset "Отправители" under the same condition. The two tests must
    // stay alike, or the template would name a dataset that is not supplied.
    if (reg == Register::Correspondence) {
        html += table(QStringLiteral("Отправитель и получатель"), QStringLiteral("Отправители"),
                      {QStringLiteral("Организация"), QStringLiteral("ФИО"), QStringLiteral("Роль"),
                       QStringLiteral("Должность")},
                      {QStringLiteral("Организация"), QStringLiteral("ФИО"), QStringLiteral("Роль"),
                       QStringLiteral("Должность")});
        html += QStringLiteral("<p style=\"margin-top:24px\">Подпись</p>\n");
    }
    html += QStringLiteral("</body></html>\n");

    ReportTemplate t;
    t.pageSize = QPageSize::A4;
    t.orientation = QPageLayout::Portrait;
    // QMarginsF takes left, top, right, bottom, so the left margin is the wider one.
    t.margins = QMarginsF(20, 15, 15, 15);
    t.body = html;
    return t;
}

// Takes the document and the lists from what the card already holds; only the correspondence
// status is queried from the database here.
QList<ReportDataset> CardReportData(Program& program, const DocumentCard& card)
{
    const Register reg = card.kind().info->reg;
    const ReportColumns& columns = reportColumns(reg);
    const CardDocument& document = card.document();
    ReportDataset main;
    main.name = QStringLiteral("Документ");
    QVariantList values;
    for (const Pair& p : columns.document) {
        const QString column = s(p.column);
        // The last argument is true for SUMM_DOC alone, a column that only the correspondence list
        // has.
        main.addField(column, s(p.alias), column == QLatin1String("SUMM_DOC"));
        values << document.value(column);
    }
    // With no document row the dataset keeps its fields and gets no row; the values collected
    // above are dropped.
    if (!document.row.isEmpty()) {
        // The name is looked up by the row's ID_STATUS and replaces the one collected in the loop.
        // The index fits values because fields and values were added side by side: STATUS_NAME is
        // fourth in kLtrDocument, so values[3] is replaced. Taking it out of that list would leave
        // this step without a valid index.
        if (reg == Register::Correspondence) {
            // The status as stored with the row last read.
            const int status = main.fieldIndex(QStringLiteral("STATUS_NAME"));
            values[status] = program.mainDb().scalar(
                QStringLiteral("SELECT [STATUS_NAME] FROM [SPR_STATUS] WHERE [KOD] = ?"),
                {document.value(QStringLiteral("ID_STATUS"))});
        }
        main.rows << values;
    }
    QList<ReportDataset> data{main};
    data << listDataset(QStringLiteral("Согласование"), columns.lines,
                        sectionGrid(card, CardSectionId::Approvals));
    data << listDataset(QStringLiteral("Пользовательские параметры"), kParams,
                        sectionGrid(card, CardSectionId::Params));
    data << listDataset(QStringLiteral("Прочее"), columns.other,
                        sectionGrid(card, CardSectionId::Other));
    if (reg == Register::Correspondence)
        data << listDataset(QStringLiteral("Отправители"), kSenders, sectionGrid(card, CardSectionId::Senders));
    return data;
}

std::unique_ptr<ReportDocument> BuildCardReport(Program& program, const DocumentCard& card)
{
    // Template and data both follow the register of the card's kind, so their field names belong
    // together. The print right is not checked here but in ShowCardReport().
    return BuildReport(CardReportTemplate(card.kind().info->reg), CardReportData(program, card));
}

void ShowCardReport(Program& program, DocumentCard& card)
{
    // The flag works as a ban: when IS_PRINT is on, the user may not print and the call ends
    // without a message.
    if (program.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    // Covers building as well as showing, so a failed status query also ends in an error dialog
    // over the card instead of leaving this function. The report is owned here and lives until the
    // preview call returns.
    try {
        std::unique_ptr<ReportDocument> report = BuildCardReport(program, card);
        ShowReportPreview(program.dialogs(), &card, *report);
    } catch (const std::exception& e) {
        program.dialogs().showError(&card, e);
    }
}
