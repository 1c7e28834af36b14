#pragma once
// The reminder's e-mail notice: one message per included contact and user, through the current user's account.

#include <QString>

class Program;
class QWidget;

// The description as the HTML body: "&", "<" and ">" escaped, each line break kept as "<br>" and CR LF, and every
// character code page 1251 lacks as a numeric reference.
QString ReminderMailBody(const QString& description);

// Sends one message with the current user's account, off the user-interface thread (the caller's window keeps
// repainting). A failure is shown as the error's class name followed by "При отправке на " … ; answers whether
// the server accepted the message.
bool SendReminderMail(Program& program, QWidget* parent, const QString& subject, const QString& to,
                      const QString& body);
