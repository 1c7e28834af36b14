#pragma once
// The rows of a workbook sheet written as new documents of a register, in one transaction: a row whose
// identifier (IDEXCEL) the register knows already is skipped; persons and statuses named in the sheet are found
// by name or added. Values their columns do not take are found before anything is written (checkRows); a failure
// (or a stop) leaves the register as it was.

#include "data/register_info.h"
#include "platform/workbook.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class Program;

// One field a sheet column may feed.
struct ExcelImportTarget {
    // DateText: a date kept as "dd.MM.yyyy" text; Type: a document type of the register.
    enum Kind { Text, Identifier, Number, Date, DateText, Money, Type, Initiator, Executor, Status, Sender, Recipient };
    QString caption;
    QString column;     // the register's column; empty for the senders' rows alone
    QString companion;  // the 254-character copy, when the column is a long text
    Kind kind;
};

class ExcelImportStore {
public:
    ExcelImportStore(Program& program, Register reg);

    // The fields of each register in the order they are written; the first is the identifier.
    static const QList<ExcelImportTarget>& targets(Register reg);

    struct Result {
        int imported = 0;
        int withoutId = 0;  // rows left out for an empty identifier
        int skipped = 0;    // rows left out at the user's word for values their columns do not take
    };
    // A value its column does not take: a date that is none ("31.02.2026") or not written dd.mm.yyyy
    // ("2026-03-07"), a number or sum that is none, a document type the register does not know.
    struct Problem {
        int row = 0;  // index into sheet.rows; the sheet shows it as row + 2
        QString caption;
        QString value;
    };
    // The problems of the rows that would be written (a known identifier or an empty one is left out), in sheet
    // order; reads, writes nothing.
    QList<Problem> checkRows(const WorkbookSheet& sheet, const QList<int>& source, const QString& vids) const;
    // Told the row reached every 50 rows; false stops the load (AppError, nothing written).
    using Progress = std::function<bool(int row)>;
    // source: per target, the sheet column feeding it (-1 none). vids: the correspondence page ("1", "2").
    // Throws WorkbookError for a value of the internal register that is no date or number, DatabaseError with
    // the sheet row for a failed write.
    // Rows named in skip are left out; a value a column does not take in another row ends the load (WorkbookError,
    // nothing written).
    Result importRows(const WorkbookSheet& sheet, const QList<int>& source, const QString& folder, const QString& vids,
                      const Progress& progress, const QSet<int>& skip = {});

private:
    Program& program_;
    const Register reg_;
};
