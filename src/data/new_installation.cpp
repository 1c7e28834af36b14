#include "data/new_installation.h"
// STUB: completed with the new-installation tool.
#include "platform/errors.h"
void CreateInstallation(const NewInstallationOptions&) { throw AppError(QStringLiteral("not built yet")); }
