#pragma once
// The style's standard icons, one instance each for the whole program. Every icon the style makes is new, and
// the pixmaps painted from an icon are cached per instance: icons made anew for each window opened would fill
// the pixmap cache with copies of the same picture. A copy of the shared instance paints from one cached pixmap.

#include <QIcon>
#include <QStyle>

QIcon StandardIcon(QStyle::StandardPixmap which);
