// tessarin-newbase FOLDER [--admin NAME] [--fb-server HOST [--fb-admin NAME] [--fb-user NAME]]: creates a new
// installation in FOLDER. The administrator's password is read as one line from standard input, or asked for
// without echo when standard input is a terminal; with a server, the password of the server's administrator
// follows as the next line (or is asked for the same way).

#include "data/new_installation.h"
#include "platform/errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Returns one line of std::cin without its line ending. End of input and a blank line both give an
// empty string, which main rejects as a missing password. Successive calls share the std::cin
// buffer, so two piped lines are handed out in order.
QString readLine()
{
    std::string line;
    std::getline(std::cin, line);
    // Input with CRLF endings leaves the carriage return behind, because getline strips only the
    // newline: "abc\r" becomes "abc". Without this the password would silently gain a character.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The bytes are decoded in the locale's encoding, so the same piped bytes can give a different
    // password under another locale.
    QString text = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    // Must come after the conversion, since it zeroes the bytes the QString is built from.
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

QString readPassword(const QString& prompt)
{
    // Piped or redirected input gets no prompt and no change of terminal settings.
    if (!isatty(STDIN_FILENO))
        return readLine();
    // The prompt goes to stderr so that it does not mix with the list of created files on stdout.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the newline while ECHO is off, so output after Enter starts on a
        // fresh line.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH discards input typed but not yet read, so keys pressed before the prompt do
        // not become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QString password = readLine();
    // Restored only if tcgetattr succeeded; otherwise saved is just zeros and not real settings.
    if (haveTerminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return password;
}

}  // namespace

// Exit codes: 0 on success, 1 when creation throws, 2 when main rejects the arguments or a
// password. Every such check comes before CreateInstallation is called.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarin-newbase"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Создаёт новую установку Tessarin: основную базу данных, базу "
                                                    "файлов, PRINT.BD и файлы настроек. Пароль администратора "
                                                    "читается из стандартного ввода."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Папка программы"));
    const QCommandLineOption admin(QStringLiteral("admin"), QStringLiteral("Имя администратора"),
                                   QStringLiteral("NAME"), QStringLiteral("Администратор"));
    parser.addOption(admin);
    const QCommandLineOption fbServer(QStringLiteral("fb-server"),
                                      QStringLiteral("Сервер Firebird для базы файлов (по умолчанию встроенный движок)"),
                                      QStringLiteral("HOST"));
    parser.addOption(fbServer);
    const QCommandLineOption fbAdmin(QStringLiteral("fb-admin"),
                                     QStringLiteral("Администратор сервера Firebird, который создаёт базу файлов и "
                                                    "пользователя установки (по умолчанию SYSDBA); его пароль "
                                                    "читается следующей строкой стандартного ввода"),
                                     QStringLiteral("NAME"), QStringLiteral("SYSDBA"));
    parser.addOption(fbAdmin);
    const QCommandLineOption fbUser(QStringLiteral("fb-user"),
                                    QStringLiteral("Пользователь сервера Firebird, с которым работают рабочие места "
                                                   "(по умолчанию TESSARIN_ и 8 случайных знаков); создаётся"),
                                    QStringLiteral("NAME"));
    parser.addOption(fbUser);
    // Prints the help or an error and ends the process itself for --help or an unknown option, so
    // the code below sees only parsed options.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        err << QStringLiteral("Укажите одну папку установки.\n") << parser.helpText();
        return 2;
    }

    NewInstallationOptions options;
    options.folder = args.first();
    options.adminName = parser.value(admin);
    options.fbServer = parser.value(fbServer);
    // Trimming serves the test only: a name of spaces is refused, but " Anna " is passed on with
    // its spaces.
    if (options.adminName.trimmed().isEmpty()) {
        err << QStringLiteral("Ошибка: пустое имя администратора.\n");
        return 2;
    }
    options.adminPassword = readPassword(QStringLiteral("Пароль администратора: "));
    if (options.adminPassword.isEmpty()) {
        err << QStringLiteral("Ошибка: пустой пароль не допускается.\n");
        return 2;
    }
    // Without --fb-server the other two server options are ignored and no second line is read.
    if (!options.fbServer.isEmpty()) {
        options.fbAdminUser = parser.value(fbAdmin);
        options.fbUser = parser.value(fbUser);
        options.fbAdminPassword = readPassword(
            QStringLiteral("Пароль администратора сервера Firebird (%1): ").arg(options.fbAdminUser));
        if (options.fbAdminPassword.isEmpty()) {
            err << QStringLiteral("Ошибка: не указан пароль администратора сервера Firebird.\n");
            return 2;
        }
    }

    try {
        // The listing is printed after this returns, so an exception leaves stdout without a
        // partial list.
        const QStringList files = CreateInstallation(options);
        out << QStringLiteral("Создана установка в папке %1, администратор \"%2\":\n").arg(options.folder, options.adminName);
        for (const QString& f : files)
            out << QStringLiteral("  ") << f << QLatin1Char('\n');
    } catch (const std::exception& e) {
        err << QStringLiteral("Ошибка: ") << describeError(e) << QLatin1Char('\n');
        return 1;
    }
    return 0;
}
