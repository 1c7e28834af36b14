/*
 * Sends a reminder as HTML mail from the current user's own account, one SMTP session per
 * recipient. sendNotice checks the lists, the account and its password, asks for confirmation,
 * copies the recipients out of both grids, then calls SendReminderMail for each. That function
 * reads the account again for every mail and sends on a worker thread while a local event loop
 * keeps the window painting. A failed mail is shown and the run goes on; the reminder is marked
 * sent when at least one mail was accepted.
 */
#include "reminders/reminder_notice.h"
#include "platform/text_files.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/smtp_client.h"
#include "platform_ui/grid/grid.h"
#include "reminders/reminder_editor.h"
#include "reminders/reminder_store.h"
#include "users/mail_account.h"
#include "users/user_store.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStringDecoder>
#include <QThread>

#include <optional>

namespace {

// Returns the text instead of showing it, because one of its callers runs on the worker thread,
// where no dialog may be opened.
QString failureText(const std::exception& e, const QString& to)
{
    return errorText(e, QStringLiteral("При отправке на ") + to + QStringLiteral(" обнаружена ошибка: ") +
                            errorMessage(e));
}

// The account of the current user's USERS row; nothing when there is no row.
struct MailAccount {
    QString server;
    int port = 0;
    QString login;
    QString storedPassword;
    bool tls = false;
    MailAccountDetails details() const { return MailDetails(server, port, login, tls); }
};

const QString kEnterAgain = QStringLiteral(
    "Пароль почты сохранён для другой учётной записи (сервер, порт, SSL или логин изменились) или прежней версией "
    "программы; он не отправлен. Введите пароль почты заново.");

std::optional<MailAccount> readAccount(Program& program)
{
    const SqlRows rows = ReadMailAccountRow(program.mainDb(), program.CurrentUser.UserKey.toLongLong());
    if (rows.isEmpty())
        return std::nullopt;
    MailAccount a;
    a.server = rows.value(0, 0).toString().trimmed();
    a.port = rows.value(0, 1).toInt();
    a.login = rows.value(0, 2).toString().trimmed();
    // Not trimmed, unlike server and login: this exact value is later handed to
    // ReplaceMailPassword as the stored one.
    a.storedPassword = rows.value(0, 3).toString();
    a.tls = rows.value(0, 4).toInt() != 0;
    return a;
}

}  // namespace

// Turns plain text into an HTML fragment: "a<b", a line end and "c" become "a&lt;b<br>", CRLF and
// "c".
QString ReminderMailBody(const QString& description)
{
    QString text = description;
    // CRLF is folded before lone CR; in the other order each CRLF would end up as two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\n': out += QLatin1String("<br>\r\n"); break;
        default: out += c;
        }
    }
    // Runs after the escaping, so that the ampersand of a character reference is not itself turned
    // into &amp;.
    out = cp1251CharRefs(out);
    return out;
}

// Answers true only when the send threw nothing. A missing account row answers false without a
// message; other failures are shown first.
bool SendReminderMail(Program& program, QWidget* parent, const QString& subject, const QString& to,
                      const QString& body)
{
    QString failure;
    try {
        const std::optional<MailAccount> account = readAccount(program);
        if (!account)
            return false;
        // The password goes only to the account it was sealed with.
        const std::optional<QString> password = MailPasswordFor(program, account->storedPassword, account->details());
        // Caught at the end of this function and shown like a send failure. It can still happen
        // after sendNotice's own check, since the row is read anew for each mail.
        if (!password)
            throw SettingsError(kEnterAgain);
        const SmtpSettings settings =
            MailSessionSettings(program, account->server, account->port, account->login, *password, account->tls);
        const SmtpClient client(settings);
        const QString from = account->login;
        const QDateTime sentAt = program.now();
        // One session at a time, off this thread, so that the window repaints meanwhile.
        QEventLoop loop;
        // The lambda uses this function's locals by reference, which holds because the function
        // waits for the thread before leaving the block.
        QThread* worker = QThread::create([&] {
            // An exception leaving the thread function would end the program, so it is turned into
            // text here. failure needs no lock: this thread reads it only after wait().
            try {
                client.send(from, to, subject, body, sentAt);
            } catch (const std::exception& e) {
                failure = failureText(e, to);
            }
        });
        // Connected before start so that finished cannot be missed. The signal comes from the
        // worker, so quit is queued and takes effect even if the send ends before exec begins.
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // finished is emitted shortly before the thread really ends, and deleting a QThread that
        // still runs is fatal.
        worker->wait();
        delete worker;
    } catch (const std::exception& e) {
        failure = failureText(e, to);
    }
    if (!failure.isEmpty()) {
        program.dialogs().message(parent, failure);
        return false;
    }
    return true;
}

bool ReminderEditor::enterMailPasswordAgain(const MailAccountDetails& account, const QString& stored)
{
    const QString prompt =
        QStringLiteral("Пароль почты сохранён для другой учётной записи (сервер, порт, SSL или логин изменились)\n"
                       "или прежней версией программы; он не отправлен. Введите пароль почты заново.\n\n"
                       "Пароль для %1 на сервере %2, порт %3, %4:")
                          .arg(account.login, account.server, QString::number(account.port),
                               account.tls ? QStringLiteral("TLS") : QStringLiteral("STARTTLS, если сервер его предлагает"));
    QString typed;
    // Cancelling and an empty entry both give up without a message, and the stored password stays
    // as it was.
    if (!InputValue(program_, QStringLiteral("Пароль почты"), prompt, typed, true) || typed.isEmpty())
        return false;
    const qint64 user = program_.CurrentUser.UserKey.toLongLong();
    bool replaced = false;
    if (!written([&] {
            // Passes the value read earlier along with the new one; a false answer is reported
            // below as a change made in another session.
            replaced = ReplaceMailPassword(program_.mainDb(), user, stored,
                                          ProtectMailPassword(program_, user, typed, account));
        }))
        return false;
    if (!replaced)
        program_.dialogs().message(this, QStringLiteral("Настройки почты изменились в другом сеансе: повторите отправку."));
    return replaced;
}

void ReminderEditor::sendNotice()
{
    // Events are processed during a run, so this slot can be entered again before the first run
    // ends.
    if (mailing_)
        return;
    const int contacts = contactGrid->totalRowCount();
    const int users = userGrid->totalRowCount();
    if (contacts == 0 && users == 0) {
        program_.dialogs().message(this, QStringLiteral("В списке нет контактных лиц и пользователей!"));
        return;
    }
    std::optional<MailAccount> account;
    // A read error has been shown by written; a missing row ends the call silently.
    if (!written([&] { account = readAccount(program_); }) || !account)
        return;
    if (account->server.isEmpty() || account->login.isEmpty() || account->storedPassword.isEmpty()) {
        program_.dialogs().message(
            this, QStringLiteral("Для текущего пользователя не указаны настройки почты для отправки сообщений!"));
        return;
    }
    // A password sealed for another account (or by an earlier version, or for another user) is not sent: the user
    // enters it again for the account the row names now, before the question.
    if (!MailPasswordFor(program_, account->storedPassword, account->details())
        && !enterMailPasswordAgain(account->details(), account->storedPassword))
        return;
    if (AskQuestion(program_, QStringLiteral("Отправить сообщение по указанному списку контактных лиц и пользователей?"),
                    QuestionYesCancel) != 1)
        return;

    // The recipients as listed now, walked from the first row.
    struct Recipient {
        bool send;
        QString address;
    };
    // Unmarked rows and rows without an address are kept too, so the progress bar counts every
    // row: 3 contacts and 2 users give a maximum of 5.
    QList<Recipient> recipients;
    for (Grid* grid : {contactGrid, userGrid})
        for (int row = 0; row < grid->totalRowCount(); ++row)
            recipients << Recipient{grid->value(row, QStringLiteral("SEND_CHECK")).toInt() != 0,
                                    grid->value(row, QStringLiteral("MAIL")).toString().trimmed()};
    const QString subject = eventType->text();
    const QString body = ReminderMailBody(memoComment->toPlainText());

    setMailing(true);
    progressBar->setValue(0);
    progressBar->setMaximum(int(recipients.size()));
    int accepted = 0;
    for (const Recipient& r : recipients) {
        QApplication::processEvents();
        // Only a marked row with an address starts a session. A failure shows its message and the
        // loop moves on to the next recipient.
        if (r.send && !r.address.isEmpty() && SendReminderMail(program_, this, subject, r.address, body))
            ++accepted;
        progressBar->setValue(progressBar->value() + 1);
    }
    progressBar->setValue(0);
    setMailing(false);

    // Also reached when no row was marked or had an address, so nothing was tried.
    if (accepted == 0) {
        program_.dialogs().message(this, QStringLiteral("Уведомление не отправлено: ни одно сообщение не принято."));
        return;
    }
    program_.dialogs().message(this, QStringLiteral("Рассылка завершена!"));
    // One accepted mail is enough: with 5 rows and 1 acceptance the reminder is still marked with
    // today's date.
    written([this] {
        MarkReminderSent(program_.mainDb(), ReminderKey, program_.today());
    });
}
