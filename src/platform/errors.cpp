/*
 * Formats a caught exception for display, telling the program's own errors from others by
 * dynamic_cast.
 */
#include "platform/errors.h"

QString errorClassName(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return QString::fromLatin1(app->className());
    return QStringLiteral("Exception");
}

QString errorMessage(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->message();
    // what() is taken as bytes in the system's 8-bit encoding; an AppError keeps its QString
    // instead.
    return QString::fromLocal8Bit(e.what());
}

QString errorText(const std::exception& e, const QString& text)
{
    return errorClassName(e) + QStringLiteral(": ") + text;
}

QString describeError(const std::exception& e)
{
    return errorText(e, errorMessage(e));
}
