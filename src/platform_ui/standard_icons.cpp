/*
 * Makes an icon on its first request, keeps it, and answers later requests with copies.
 */
#include "platform_ui/standard_icons.h"

#include <QApplication>
#include <QHash>

QIcon StandardIcon(QStyle::StandardPixmap which)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(int(which));
    if (it == icons.end())
        it = icons.insert(int(which), QApplication::style()->standardIcon(which));
    return it.value();
}
