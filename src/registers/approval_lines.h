#pragma once
// Approval and execution lines of documents: the two line tables (DOPTAB1 for internal documents, SpisokSOG for
// correspondence), their columns, the state words and the reads shared by the cards, the state dialog and the
// main window's approval and execution tabs.

#include "data/register_info.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVariantList>

class SqliteDb;

// The columns of one line table.
struct LineTableInfo {
    Register reg;         // DOPTAB1 internal documents, SpisokSOG correspondence
    QString table;
    QString owner;        // the document's string key
    QString person, org, position, department;
    QString planned;      // planned date text
    QString actual;       // actual date text
    QString state;        // state code
    QString comment;
    QString notice;       // notice date text
    QString docTable;     // DOC_V, LTR
    QString docKey;       // NOM, Nomer
    QString docDate;      // DATADOC, Data
    QString numberAlias;  // NUMDDOC, NUMLTR
    QString dateAlias;    // DATEDOC, DATELTR
    QString journalTag;   // journal rows of a line set done: SOGDOC, SOG

    static const LineTableInfo& doc();
    static const LineTableInfo& ltr();
    static const LineTableInfo& of(Register reg);
};

// The state codes and their words.
QString LineStateWord(const QString& code, bool executions);  // empty for an unknown code
// A CASE expression giving the state word of column; unknown codes give the code itself (keepUnknown) or NULL.
QString LineStateWordSql(const QString& column, bool executions, bool keepUnknown);
// The owning document's Код, number and date (", d.[Код] AS [KOD], ..."), and the join that gives the alias d of
// the line's (alias l) document: the first document by Код with the line's string key, so a line is listed once
// when documents share a key, and with empty columns when its document is gone.
QString LineDocumentColumnsSql(const LineTableInfo& info);
QString LineDocumentJoinSql(const LineTableInfo& info);

// The columns compared to tell whether a line still holds what was loaded.
QStringList LineCompareColumns(const LineTableInfo& info);
// The line's compared values as stored now; empty when the line is gone.
QVariantList ReadLineValues(SqliteDb& db, const LineTableInfo& info, qint64 key);

// A time of day as stored in TIME_SOG / TIME_FACT ("1899-12-30 HH:mm:ss"), NULL for an invalid time.
QVariant LineTimeValue(const QTime& time);
// The time of a stored value; invalid when there is none or it cannot be read.
QTime LineTime(const QVariant& stored);
