#pragma once
// The version string of this program, stamped into the main database by the schema upgrade.

#include <QString>

inline const QString kProgramVersion = QStringLiteral("90_2024.170920201532");
