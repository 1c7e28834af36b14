/*
 * Picks a number for one new document: a named type is looked up and its own counter may serve,
 * while an empty name goes to the register's counter.
 */
#include "reports/group_creation_store.h"

#include "cards/numbering.h"
#include "refbooks/document_types.h"
#include "platform/sqlite_db.h"

#include <algorithm>

GroupDocumentNumber TakeGroupDocumentNumber(SqliteDb& db, int typeKind, const QString& typeName)
{
    GroupDocumentNumber taken;
    if (!typeName.isEmpty()) {
        // A type with [TYPEDOC] NULL or -1 fits any kind; of several with the same name the lowest
        // key wins.
        const SqlRows type = db.select(QStringLiteral("SELECT [Код], [VID], [AUTONUM] FROM [Vid_ltr] WHERE [VID] = ? COLLATE RU_NOCASE AND "
                                                      "([TYPEDOC] IS NULL OR [TYPEDOC] = -1 OR [TYPEDOC] = ?) "
                                                      "ORDER BY [Код] LIMIT 1"),
                                       {typeName, typeKind});
        if (type.isEmpty())
            return taken;
        taken.typeKey = type.value(0, 0).toLongLong();
        taken.typeName = type.value(0, 1).toString();
        if (type.value(0, 2).toInt() == 1)
            taken.number = TakeDocTypeNumber(db, taken.typeKey).number;
        return taken;
    }
    static const char* const letters[] = {"d", "v", "i"};
    // Kinds 0, 1, 2 give d, v, i; clamp keeps other values inside the array, so 5 gives i.
    const QString letter = QString::fromLatin1(letters[std::clamp(typeKind, 0, 2)]);
    if (!IsAutoNumberOn(db, letter))
        return taken;
    const qint64 value = IncrementCounter(db, letter);
    taken.number = RegisterNumberText(ReadNumberingSettings(db).reg[RegisterIndex(letter)].prefix, value);
    return taken;
}
