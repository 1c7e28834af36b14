#pragma once
// Register numbering: the one-row table AutoNumber holds, per register letter ("d" internal documents,
// "v" incoming, "i" outgoing), a switch, a prefix, the last counter value used and a repeat switch.
// Without a row every switch reads off, every prefix empty and every counter 0. Errors are DatabaseError.

#include <QDate>
#include <QString>

class SqliteDb;

// 0, 1, 2 for "d", "v", "i"; -1 for any other letter.
int RegisterIndex(const QString& letter);

bool IsAutoNumberOn(SqliteDb& db, const QString& letter);
// The prefix followed by the counter plus one; the counter is not changed. Empty for another letter.
QString NextNumber(SqliteDb& db, const QString& letter);
// With the letter's repeat switch on: whether a document of that register dated in the current year carries
// the number (the database's text equality, letter case ignored). No when the switch is off.
bool NumberExists(SqliteDb& db, const QString& letter, const QString& number, const QDate& today);
// The statement NumberExists runs for a register index: bound the number's `forms` (NoCaseForms), the number,
// [ISV for 1 and 2,] first and last ISO day.
QString NumberExistsSql(int registerIndex, int forms = 1);
// Raises the counter and reads it back in one immediate transaction: the value consumed, so two workstations
// never get the same one. 0 for another letter or without a row.
qint64 IncrementCounter(SqliteDb& db, const QString& letter);
// The number text of a prefix and a counter value.
QString RegisterNumberText(const QString& prefix, qint64 counter);

// The settings of one register as the settings window edits them.
struct RegisterNumbering {
    bool on = false;
    QString prefix;
    qint64 counter = 0;
    bool noRepeat = false;
};

// The three registers in the order d, v, i.
struct NumberingSettings {
    RegisterNumbering reg[3];
};

NumberingSettings ReadNumberingSettings(SqliteDb& db);
// Writes switches, prefixes and repeat switches, and a counter only where counterChanged is set, so that a
// number taken meanwhile is not rewound. Inserts the row when there is none. One transaction.
void WriteNumberingSettings(SqliteDb& db, const NumberingSettings& settings, const bool counterChanged[3]);
