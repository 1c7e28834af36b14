#include "platform/errors.h"

QString errorClassName(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return QString::fromLatin1(app->className());
    return QStringLiteral("Exception");
}

QString describeError(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return QString::fromLatin1(app->className()) + QLatin1Char(' ') + app->message();
    return errorClassName(e) + QLatin1Char(' ') + QString::fromLocal8Bit(e.what());
}
