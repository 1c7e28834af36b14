/*
 * Sets up the process around the Qt application: its time zone and locale, Qt's own texts, the
 * handling of escaped errors, and the ways the program ends. The two Pin functions change
 * environment variables and have to run before the application object exists, while
 * InitApplication needs that object. A requested end goes through EndSession and the event loop;
 * an end through exit() goes through cleanUpAtExit, which finds the program by the pointer that
 * ExitCleanup registers.
 */
#include "app/application.h"

#include "app/main_window.h"
#include "core/program.h"
#include "platform/errors.h"
#include "platform/exit_handler.h"
#include "platform/file_database.h"
#include "platform/log.h"
#include "platform/session_signals.h"
#include "users/user_store.h"
#include "platform_ui/window_finish.h"

#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {
// The handler lives in a function-local static, so it is constructed on first use and does not
// depend on the order in which global objects are set up.
std::function<void(const QString&)>& errorHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}
}  // namespace

TessarinApplication::TessarinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TessarinApplication::notify(QObject* receiver, QEvent* event)
{
    // Exceptions must not travel through Qt's event loop, so they stop here. The event then counts
    // as not handled and the loop goes on with the next one.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(describeError(e));
    } catch (...) {
        reportError(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

void TessarinApplication::setErrorHandler(std::function<void(const QString&)> handler)
{
    errorHandler() = std::move(handler);
}

void TessarinApplication::reportError(const QString& text)
{
    // An empty function counts as no handler, so setting one brings the message box back.
    if (errorHandler())
        errorHandler()(text);
    else
        QMessageBox::critical(nullptr, QApplication::applicationName(), text);
}

void PinLocalTimeZone()
{
    // A TZ that is already set wins. The leading colon tells the C library that a file name
    // follows.
    if (!std::getenv("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        setenv("TZ", ":/etc/localtime", 0);
}

void PinProgramLocale()
{
    // LC_ALL would override every category: it becomes what the categories not pinned here fall back to.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        // Copied, because the pointer from getenv need not stay valid once the variable is
        // removed.
        const QByteArray value(all);
        unsetenv("LC_ALL");
        // LC_ALL was hiding these variables; left in place they would come into force again. With
        // LC_ALL=de_DE.UTF-8 and LC_CTYPE=C, both are removed and LANG=de_DE.UTF-8 then decides
        // the character set, as LC_ALL did before.
        for (const char* other : {"LC_CTYPE", "LC_COLLATE", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                  "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            unsetenv(other);
        setenv("LANG", value.constData(), 1);
    }
    // Has to follow the removal of LC_ALL, which would otherwise outrank these four.
    for (const char* category : {"LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MESSAGES"})
        setenv(category, "ru_RU.UTF-8", 1);
}

// The texts of Qt's own windows that its Russian translation lacks.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No translation file is loaded here, so the base class would report itself empty and Qt would
    // not treat the installation as a change of language.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        // A null string means "not known here" and lets Qt ask the next translator. A source text
        // missing from the table gives the same null result.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const QHash<QByteArray, QString> texts{{"Folder", QStringLiteral("Папка")},
                                                      {"Drive", QStringLiteral("Диск")},
                                                      {"Shortcut", QStringLiteral("Ярлык")},
                                                      {"Alias", QStringLiteral("Ярлык")},
                                                      {"Unknown", QStringLiteral("Неизвестный")}};
        return texts.value(QByteArray(source));
    }
};

void InitApplication()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // Standard buttons, context menus and choosers in Russian; without the translations Qt's English stays.
    auto* qtTexts = new QTranslator(qApp);
    if (qtTexts->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // Qt asks the translator installed last first, so these texts are tried before those of
    // qtbase.
    QCoreApplication::installTranslator(new MissingQtTexts(qApp));
    SetUpIconThemes();
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessarin"));
}

void InstallSessionEnd(Program& program)
{
    SessionEndSignals& ends = SessionEndSignals::instance();
    // With qApp as context the connection ends with the application object. The program is
    // captured by reference and must still exist when a signal arrives.
    QObject::connect(&ends, &SessionEndSignals::endRequested, qApp, [&program] { EndSession(program); });
    ends.install();
}

void EndSession(Program& program)
{
    // The cast gives null for a missing main window, so before it is shown only the exit below
    // takes place.
    if (auto* main = qobject_cast<MainWindow*>(program.windows().main()); main && main->isVisible())
        main->EndSession();
    QCoreApplication::exit(0);  // also ends a modal window's loop, the login window's among them
}

namespace {

// Null while no ExitCleanup lives. Taking the pointer by exchange lets the clean-up below run once
// at most.
std::atomic<Program*> programAtExit{nullptr};

// Runs inside exit(), before the exit handlers of the libraries (see SetExitHandler).
void cleanUpAtExit(int status)
{
    // The bound first: nothing below may hold the end of the process up for longer.
    std::thread([status] {
        // The thread is detached, so nothing waits for it: if the process ends sooner, it simply
        // goes with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(ExitCleanup::kExitBoundMs));
        static const char cut[] = "Tessarin: the end of the program took too long and was cut off\n";
        // A direct write and _exit use neither stdio's buffers nor the exit handlers, either of
        // which may be what is stuck. The closing zero byte is left out of the length.
        const ssize_t written = ::write(STDERR_FILENO, cut, sizeof cut - 1);
        (void)written;
        ::_exit(status);
    }).detach();
    if (Program* program = programAtExit.exchange(nullptr)) {
        try {
            // Clearing the token needs the database open, so it comes before the closing. An empty
            // key means there is no user whose token could be cleared.
            if (!program->CurrentUser.UserKey.isEmpty() && program->mainDbOpen())
                ClearSessionToken(program->mainDb(), program->CurrentUser.UserKey.toLongLong());
        } catch (const std::exception& e) {
            logCaught("Clearing the session token at the end", e);
        }
        // A separate try, so that a token that could not be cleared does not keep the database
        // from being closed.
        try {
            program->closeMainDb();  // stops the threads that read or write it first
        } catch (const std::exception& e) {
            logCaught("Closing the main database at the end", e);
        }
        program->fileDb().close();
    }
    // Runs even when no program is registered. The engine gets half of the bound, 5000 of 10000
    // ms, which leaves time before the cut-off.
    FileDatabase::shutdownEngine(ExitCleanup::kExitBoundMs / 2);
}

}  // namespace

ExitCleanup::ExitCleanup(Program& program)
{
    // The pointer is set before the handler, so the handler cannot run without finding the
    // program.
    programAtExit = &program;
    SetExitHandler(cleanUpAtExit);
}

ExitCleanup::~ExitCleanup()
{
    // The handler stays installed, but from here on it skips the program and just shuts the engine
    // down.
    programAtExit = nullptr;
}
