#pragma once
// Filling a report template with data. A placeholder [Dataset."Field"] names a dataset and one of its fields by
// alias or by column name; its value goes in as plain text in the placeholder's character format. A table row
// whose placeholders name a repeating dataset is repeated once per row of it (and left out when it has none);
// other placeholders take the dataset's first row, or nothing when it has no row. A placeholder that names no
// known dataset or field stays as typed.

#include "platform/report/report_template.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>

struct ReportField {
    QString column;
    QString alias;       // the name shown in the designer
    bool money = false;  // printed as an amount: "1 234,50"
};

struct ReportDataset {
    QString name;
    QList<ReportField> fields;
    QList<QVariantList> rows;  // values in the order of fields
    bool repeating = false;

    int fieldIndex(const QString& name) const;  // by alias, then by column; -1 when none
    void addField(const QString& column, const QString& alias, bool money = false)
    {
        fields.append({column, alias, money});
    }
};

// A value as a report prints it: dates "dd.MM.yyyy" (with the time when it is not midnight), amounts with two
// decimals and grouped thousands, bytes as nothing, line breaks kept.
QString ReportValueText(const QVariant& value, bool money = false);
// The placeholder text the designer inserts for a field.
QString ReportPlaceholder(const QString& dataset, const QString& field);

// A report being built on a worker thread: how far it got (0..1000) and the user's "Отмена", read between steps.
struct ReportProgress {
    std::atomic<int> permille{0};
    std::atomic<bool> stop{false};
};

// The build was stopped through its progress.
class ReportCancelled : public AppError {
public:
    ReportCancelled() : AppError(QStringLiteral("Построение отчёта отменено")) {}
    const char* className() const override { return "ReportCancelled"; }
};

// Fills the document in place. Throws ReportError when the filled rows pass the limits (paragraphs and cells,
// characters), ReportCancelled when progress asks to stop.
void FillReport(QTextDocument& document, const QList<ReportDataset>& data, const ReportLimits& limits = {},
                ReportProgress* progress = nullptr);
// The template's document filled with the data and laid out in pages. Throws ReportError for a template or a
// report past the limits (the pages included), ReportCancelled when stopped. Touches no widget: it may run on a
// worker thread; the document then belongs to that thread until it is moved.
std::unique_ptr<ReportDocument> BuildReport(const ReportTemplate& report, const QList<ReportDataset>& data,
                                            const ReportLimits& limits = {}, ReportProgress* progress = nullptr);
