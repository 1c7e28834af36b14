#include "app/application.h"

#include "platform/errors.h"

#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <cstdlib>

namespace {
std::function<void(const QString&)>& errorHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}
}  // namespace

TessarinApplication::TessarinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TessarinApplication::notify(QObject* receiver, QEvent* event)
{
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
    if (errorHandler())
        errorHandler()(text);
    else
        QMessageBox::critical(nullptr, QApplication::applicationName(), text);
}

void PinLocalTimeZone()
{
    if (!std::getenv("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        setenv("TZ", ":/etc/localtime", 0);
}

void InitApplication()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessarin"));
}
