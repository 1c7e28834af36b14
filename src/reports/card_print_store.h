#pragma once
// The print marks of a register (CHECK_FOR_PRINT, shared by every user) and what a printed card reads beside its
// document row.

#include "data/register_info.h"
#include "platform/sqlite_db.h"

#include <QString>
#include <QVariant>

#include <memory>

class GridRowSource;
class Program;
struct SqlPart;

class CardPrintStore {
public:
    CardPrintStore(Program& program, Register reg);

    // Clears every mark of the register.
    void clearMarks();
    // The rows of the main list's statement with the columns the print list shows; null without a statement.
    std::unique_ptr<GridRowSource> listSource(const SqlPart& mainList);
    void setMark(qint64 code, bool marked);
    // The marked documents (whole rows) the filter lets through, in key order; correspondence of one page only.
    SqlRows markedRows(const QString& vids, const SqlPart& openToUser);
    // After printing: the correspondence marks of the printed rows.
    void clearCorrespondenceMark(qint64 code);

    // The "Прочее" rows of an internal document and the senders and recipients of a letter.
    SqlRows otherRows(const QVariant& documentKey);
    SqlRows senderRows(const QVariant& letterKey);

private:
    QString table() const;

    Program& program_;
    const Register reg_;
};
