#pragma once
// The approval and execution lines of a document (DOPTAB1 / SpisokSOG; TIP 1 executions, else approvals), and the
// state of one line as its state dialog writes it. A line is written only when it still holds what was loaded and
// the user may act for its person; every write journals in its transaction.

#include "data/register_info.h"
#include "platform/sqlite_db.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

class Session;
struct CardKind;
struct LineTableInfo;

class CardLinesStore {
public:
    CardLinesStore(Session& session, const CardKind& kind, bool executions);

    const LineTableInfo& lines() const;

    // The document's lines with their time texts and state word (TIME_SOG_TEXT, TIME_FACT_TEXT, STATE_WORD).
    SqlRows rows(const QString& documentKey);
    // The contacts of the persons listed in those rows.
    SqlRows contacts(const SqlRows& rows);
    // Whether the internal document is locked by its registration (CHECK_REG_NOEDIT).
    bool registrationLocked(qint64 documentCode);

    // A line as entered.
    struct Line {
        QString person;
        QVariant personKey;
        QString org;
        QString position;
        QString department;
        QString planned;  // the planned date text
        QTime time;
        QString state;    // "0", "1", "2"
        QString comment;
        QString notice;
        // The journal row's values: person, organization, department, position, date, state.
        QStringList journalValues;
    };
    enum class Outcome { Written, Gone, Changed, Refused };

    // Adds a line (kDocumentGone when the document is gone). A line born approved or refused counts as acting for
    // its person: Refused when the user may not. added takes the new line's Код.
    Outcome add(qint64 documentCode, const QString& documentKey, const QString& number, const Line& line,
                qint64* added);
    // Writes the columns of a line of the document that differ from loaded (its compared values as loaded), each
    // when nobody changed it since, and when the user may act for its stored person; a done line ("1") takes the
    // planned date and time as its actual ones. Changed names the first column changed elsewhere.
    Outcome replace(qint64 documentCode, const QString& documentKey, const QString& number, qint64 lineKey,
                    const QVariantList& loaded, const Line& line, QString* changedColumn = nullptr);
    // The journal title of a changed line of this section.
    QString changeTitle() const;
    // Whether the user may set the line's state: Gone, Refused (its person is another user's), else Written.
    Outcome stateAccess(qint64 lineKey);
    // Deletes a line of the document with its journal row; nothing when it is gone.
    void remove(qint64 documentCode, const QString& documentKey, const QString& number, qint64 lineKey);

private:
    void journal(int action, qint64 documentCode, const QString& number, const QStringList& values);

    Session& session_;
    const CardKind& kind_;
    const bool executions_;
};

// The state of one line of the register's line table (lineKind 0 approval, 1 execution).
class LineStateStore {
public:
    LineStateStore(Session& session, Register reg, int lineKind);

    struct State {
        QVariantList loaded;  // the compared values as read; empty when the line is gone
        bool found = false;   // the state columns were read
        QString planned;
        QString state;
        QString comment;
        QTime time;  // TIME_FACT
    };
    State read(qint64 lineKey);

    enum class Outcome { Saved, Gone, Changed, Refused };
    // Writes the state, the actual date, the comment and TIME_FACT when the line still holds loaded and the user
    // may act for its person; a line set done ("1") is journaled first.
    Outcome save(qint64 lineKey, const QVariantList& loaded, const QString& state, const QString& actualDate,
                 const QString& comment, const QTime& time);

private:
    QString stem() const;

    Session& session_;
    const Register reg_;
    const int lineKind_;
};
