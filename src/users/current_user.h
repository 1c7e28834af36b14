#pragma once
// Filling the program-wide record of the logged-in user.

#include <QStringList>

class Session;

// The restriction columns of USERS that CurrentUser holds, in their order.
const QStringList& RestrictionColumns();

// Fills CurrentUser from the USERS row with that key: role, key, name, department and every restriction
// column (a NULL or missing column gives the empty text). Throws DatabaseError, also when the row is gone.
void FillCurrentUser(Session& session, qint64 userKey);
