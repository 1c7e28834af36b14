#pragma once
// The logged-in fixture with persons, users and reminders made to order, and readers of the reminder tables.

#include "fixtures/logged_in.h"
#include "reminders/reminder_editor.h"
#include "reminders/reminder_store.h"

struct ReminderSession : LoggedInSession {
    // A person, optionally linked to a program user and with a main address.
    qint64 addPerson(const QString& name, qint64 user = 0, const QString& mail = QString())
    {
        db().exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME], [USER_ID], [MAIN_MAIL]) VALUES (?, ?, ?)"),
                  {name, user, mail});
        return db().lastInsertId();
    }
    // A saved reminder: its event date (ISO, empty for none), kind, document key, closed flag and listed users.
    qint64 addReminder(const QString& start, int kind = 0, const QString& docKey = QStringLiteral("0"),
                       bool closed = false, const QList<qint64>& users = {}, const QString& comment = QString())
    {
        db().exec(QStringLiteral("INSERT INTO [NAP_USER] ([KOD_DOC], [IS_DOC], [DATE_START], [DAY_COUNT], "
                                 "[DATE_NAP], [CHECK_CLOSE], [COMMENT]) VALUES (?, ?, ?, 1, ?, ?, ?)"),
                  {docKey, kind, start.isEmpty() ? QVariant() : QVariant(start), QVariant(), closed ? 1 : 0,
                   comment});
        const qint64 key = db().lastInsertId();
        for (qint64 u : users)
            AddReminderUser(db(), key, u);
        return key;
    }
    void addNoticeDate(qint64 reminder, const QString& day)
    {
        db().exec(QStringLiteral("INSERT INTO [DATES_NAP] ([NAP_KOD], [NAP_DATE]) VALUES (?, ?)"), {reminder, day});
    }
    // Rows of the reminder in NAP_USER, ACTION_LIST, NAP_ACCESS and DATES_NAP.
    QList<int> rowsOf(qint64 reminder)
    {
        QList<int> out;
        out << db().scalar(QStringLiteral("SELECT COUNT(*) FROM [NAP_USER] WHERE [KOD] = ?"), {reminder}).toInt();
        for (const char* t : {"ACTION_LIST", "NAP_ACCESS", "DATES_NAP"})
            out << db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE [NAP_KOD] = ?").arg(QLatin1String(t)),
                               {reminder})
                       .toInt();
        return out;
    }
    ReminderEditor& editor() { return *program().windows().find<ReminderEditor>(); }
    qint64 lastReminder() { return db().scalar(QStringLiteral("SELECT MAX([KOD]) FROM [NAP_USER]")).toLongLong(); }
};
