/*
 * Fills the placeholders of a report template with data and lays the result out. BuildReport loads
 * the template's HTML into a working document, has FillReport fill it, and makes the final
 * document from the filled HTML. FillReport first repeats table rows that name a repeating
 * dataset, then replaces what is left in the whole text with first-row values. A Budget goes along
 * through these steps: it throws ReportError when a limit is passed and ReportCancelled when a
 * stop is asked for, which can leave a document half filled.
 */
#include "platform/report/report_engine.h"

#include "platform/date_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>
#include <functional>

namespace {

const QRegularExpression& placeholderPattern()
{
    // Group 1 is the dataset, group 2 the field: [Goods."Name"] gives Goods and Name. The dataset
    // part may hold dots itself, since only a dot followed by a quote ends it.
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]\"]+?)\\.\"([^\"\\[\\]]*)\"\\]"));
    return re;
}

QString number(qint64 n)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(n);
}

// The limits and the stop of one build.
struct Budget {
    // Both belong to the caller and must outlive the Budget; progress may be null, and then
    // nothing is reported and nothing can stop the build.
    const ReportLimits& limits;
    ReportProgress* progress;

    void checkStop() const
    {
        if (progress && progress->stop.load())
            throw ReportCancelled();
    }
    void step(int permille) const
    {
        checkStop();
        if (progress)
            progress->permille.store(permille);
    }
    // The document may grow by that many paragraphs or cells.
    void checkGrowth(const QTextDocument& document, qint64 more) const
    {
        // Each table cell holds at least one text block, so the block count covers paragraphs and
        // cells alike.
        const qint64 elements = document.blockCount() + more;
        if (elements > limits.elements)
            throw ReportError(QStringLiteral("Отчёт слишком велик: более %1 строк и ячеек, допустимо не более %2")
                                  .arg(number(elements), number(limits.elements)));
        if (document.characterCount() > limits.textChars)
            throw ReportError(QStringLiteral("Отчёт слишком велик: более %1 знаков текста, допустимо не более %2")
                                  .arg(number(document.characterCount()), number(limits.textChars)));
    }
};

const ReportDataset* findDataset(const QList<ReportDataset>& data, const QString& name)
{
    for (const ReportDataset& d : data)
        if (d.name == name)
            return &d;
    return nullptr;
}

// The value of a placeholder for the given row of its dataset (a repeated row) or for the first row; false when
// the placeholder names nothing known.
using Resolver = std::function<bool(const QString& dataset, const QString& field, QString& text)>;

// Replaces the placeholders between from and to.
void substitute(QTextDocument& document, int from, int to, const Resolver& resolve, const Budget& budget)
{
    // The end is kept as a cursor, not a number, because a cursor moves along when replacements
    // before it change the length.
    QTextCursor end(&document);
    end.setPosition(to);
    int pos = from;
    for (;;) {
        budget.checkStop();
        QTextCursor found = document.find(placeholderPattern(), pos);
        if (found.isNull() || found.selectionEnd() > end.position())
            return;
        // find() gives only the place, so the text is matched again to get the two names.
        const QRegularExpressionMatch m = placeholderPattern().match(found.selectedText());
        QString text;
        if (!m.hasMatch() || !resolve(m.captured(1), m.captured(2), text)) {
            // An unknown placeholder stays in the text. The search must go on behind it, or it
            // would be found again without end.
            pos = found.selectionEnd();
            continue;
        }
        QTextCursor first(&document);
        // A cursor reports the format of the character before it, so one step in gives the format
        // of the opening bracket, which the value takes over.
        first.setPosition(found.selectionStart() + 1);
        const QTextCharFormat format = first.charFormat();
        // The pair goes first, or it would become two breaks. A line separator keeps the value
        // inside its paragraph, where a newline would start a new one.
        text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        text.replace(QLatin1Char('\r'), QChar::LineSeparator);
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        found.insertText(text, format);
        // The search goes on behind the inserted value, so this pass does not look for
        // placeholders inside it.
        pos = found.position();
    }
}

QString valueOf(const ReportDataset& d, int row, int field)
{
    if (row < 0 || row >= d.rows.size())
        return QString();
    const QVariantList& values = d.rows.at(row);
    // A row may hold fewer values than there are fields; the missing ones read as empty.
    return field < values.size() ? ReportValueText(values.at(field), d.fields.at(field).money) : QString();
}

// The repeating dataset a table row names, or null.
const ReportDataset* rowDataset(QTextDocument& document, QTextTable* table, int row, const QList<ReportDataset>& data)
{
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        // For a place covered by a merged cell, cellAt() returns the covering cell. One that
        // begins in a row above belongs to that row and is not counted here.
        if (!cell.isValid() || cell.row() != row)
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(cell.firstPosition());
        cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
        const QString text = cursor.selection().toPlainText();
        auto it = placeholderPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const ReportDataset* d = findDataset(data, m.captured(1));
            // The leftmost placeholder with a repeating dataset and a known field decides. Other
            // datasets in the row do not make it repeat.
            if (d && d->repeating && d->fieldIndex(m.captured(2)) >= 0)
                return d;
        }
    }
    return nullptr;
}

// The tables of the document, inner ones before the table that holds them. Frames nest as deep as the text makes
// them: walked with a list of its own, not by recursion.
QList<QTextTable*> collectTables(QTextFrame* root)
{
    QList<QTextTable*> tables;
    QList<QTextFrame*> frames{root};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeLast();
        if (auto* table = qobject_cast<QTextTable*>(frame))
            tables << table;
        for (auto it = frame->begin(); !it.atEnd(); ++it)
            if (QTextFrame* child = it.currentFrame())
                frames << child;
    }
    // A table is listed before the tables within it, so reversing puts the inner ones first: A
    // holding B gives A, B and then B, A. Handled the other way round, an outer row would be
    // copied with unfilled inner tables whose copies are not on this list, or removed together
    // with a table still on it.
    std::reverse(tables.begin(), tables.end());
    return tables;
}

// Repeats each table row that names a repeating dataset once per row of it, filling each copy.
void expandRows(QTextDocument& document, QTextTable* table, const QList<ReportDataset>& data, const Budget& budget)
{
    // From the last row up, so that inserted or removed rows do not shift the ones still to come.
    for (int r = table->rows() - 1; r >= 0; --r) {
        budget.checkStop();
        const ReportDataset* d = rowDataset(document, table, r, data);
        if (!d)
            continue;
        const int n = int(d->rows.size());
        // Asked before anything is inserted: 1000 data rows in a table of 5 columns add 999 × 5 =
        // 4995 cells.
        budget.checkGrowth(document, qint64(n - 1) * table->columns());
        if (n == 0) {
            // A dataset without rows leaves no line in the table.
            table->removeRows(r, 1);
            continue;
        }
        // The row's cells as they were typed, kept before the first is filled.
        QList<QTextDocumentFragment> cells;
        QList<QTextTableCellFormat> formats;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor cursor(&document);
            cursor.setPosition(cell.firstPosition());
            cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
            cells << cursor.selection();
            formats << cell.format().toTableCellFormat();
        }
        if (n > 1)
            table->insertRows(r + 1, n - 1);
        for (int i = 0; i < n; ++i) {
            // The cells were counted beforehand, but the text grows with each filled row, so its
            // length is checked as the rows are filled.
            budget.checkGrowth(document, 0);
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r + i, c);
                if (cell.row() != r + i || cell.column() != c)
                    continue;  // covered by a merged cell
                // The original row serves as the first copy and is filled where it stands; the
                // others first get its saved cells.
                if (i > 0) {
                    cell.setFormat(formats.at(c));
                    QTextCursor cursor = cell.firstCursorPosition();
                    cursor.insertFragment(cells.at(c));
                }
                const ReportDataset* dataset = d;
                substitute(document, cell.firstPosition(), cell.lastPosition(),
                           [&data, dataset, i](const QString& name, const QString& field, QString& text) {
                               const ReportDataset* own = findDataset(data, name);
                               if (!own)
                                   return false;
                               const int f = own->fieldIndex(field);
                               if (f < 0)
                                   return false;
                               // With i = 2, fields of the repeated dataset show its third row,
                               // while fields of another dataset in the same row show that one's
                               // first.
                               text = valueOf(*own, own == dataset ? i : 0, f);
                               return true;
                           },
                           budget);
            }
        }
    }
}

}  // namespace

int ReportDataset::fieldIndex(const QString& field) const
{
    // All aliases are tried before any column, so an alias wins even when an earlier field has a
    // column of that name. If field 0 has the column SUM and field 1 the alias SUM, the answer is
    // 1.
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).alias == field)
            return i;
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).column == field)
            return i;
    return -1;
}

QString ReportValueText(const QVariant& value, bool money)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // These types are settled before the money format, so a date in a money field still reads as a
    // date. Binary data shows as nothing.
    switch (value.typeId()) {
    case QMetaType::QDate: return DateText(value.toDate());
    case QMetaType::QDateTime: return ShortDateTimeText(value.toDateTime());
    case QMetaType::QByteArray: return QString();
    default: break;
    }
    if (money) {
        bool ok = false;
        double amount = value.toDouble(&ok);
        // An amount may also come as text in Russian notation: "1234,5" fails the first
        // conversion, is read by the locale and comes out with two decimals. Text that is no
        // number falls through and is shown as it is.
        if (!ok)
            amount = QLocale(QLocale::Russian, QLocale::Russia).toDouble(value.toString(), &ok);
        if (ok)
            return QLocale(QLocale::Russian, QLocale::Russia).toString(amount, 'f', 2);
    }
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0,3. The no-break
    // spaces between groups of digits are taken out.
    if (value.typeId() == QMetaType::Double)
        return QLocale(QLocale::Russian, QLocale::Russia).toString(value.toDouble(), 'g', 15).remove(QChar(0xA0));
    return value.toString();
}

QString ReportPlaceholder(const QString& dataset, const QString& field)
{
    // Writes the form that placeholderPattern() reads, as long as the names hold no brackets or
    // quotes. Both names go into one arg() call, so a "%2" inside the first is not replaced.
    return QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
}

void FillReport(QTextDocument& document, const QList<ReportDataset>& data, const ReportLimits& limits,
                ReportProgress* progress)
{
    const Budget budget{limits, progress};
    // The rows must be repeated before the pass over the whole text, which would otherwise fill
    // their placeholders with the first row and leave nothing to repeat.
    for (QTextTable* table : collectTables(document.rootFrame()))
        expandRows(document, table, data, budget);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    substitute(document, 0, end.position(), [&data](const QString& name, const QString& field, QString& text) {
        const ReportDataset* d = findDataset(data, name);
        if (!d)
            return false;
        const int f = d->fieldIndex(field);
        if (f < 0)
            return false;
        text = valueOf(*d, 0, f);
        return true;
    }, budget);
    // The last pass may have added text after the checks made for the tables.
    budget.checkGrowth(document, 0);
}

std::unique_ptr<ReportDocument> BuildReport(const ReportTemplate& report, const QList<ReportDataset>& data,
                                            const ReportLimits& limits, ReportProgress* progress)
{
    const Budget budget{limits, progress};
    // The template is measured against the limits before any work is spent on it. Each step()
    // below also looks at the stop flag, so a build can end between any two stages.
    report.checkLimits(limits);
    budget.step(50);
    // Filled in a document that is not laid out: a laid-out one lays a table out again after each filled cell.
    // It loads no picture either (only a layout does).
    QTextDocument work;
    work.setHtml(report.body);
    budget.step(300);
    FillReport(work, data, limits, progress);
    budget.step(500);
    // Only this copy gets the filled body; the caller's template stays as it was and can be used
    // again.
    ReportTemplate filled = report;
    filled.body = work.toHtml();
    budget.step(600);
    std::unique_ptr<ReportDocument> document = filled.document();
    budget.step(800);
    // The number of pages is known only after the layout, so this limit comes last. When it
    // throws, the unique_ptr frees the document, and 1000 is reported only for a report within all
    // limits.
    const int pages = document->pageCount();  // the layout, whole
    if (pages > limits.pages)
        throw ReportError(QStringLiteral("Отчёт слишком велик: %1 страниц, допустимо не более %2")
                              .arg(number(pages), number(limits.pages)));
    budget.step(1000);
    return document;
}
