/*
 * Loads one USERS row into the session's CurrentUser record. The column list drives the copy: each
 * name in it is read from the row as text and filed in the restrictions map under its upper-case
 * form. Mail keys already in the record survive a refill for the same user and are dropped when
 * the user key changes.
 */
#include "users/current_user.h"

#include "core/session.h"

const QStringList& RestrictionColumns()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QStringList columns = {
        QStringLiteral("IS_PRINT"),       QStringLiteral("IS_ACCESS"),      QStringLiteral("IS_REPORT"),
        QStringLiteral("IS_SPR"),         QStringLiteral("IS_FOLDER"),      QStringLiteral("IS_FOLDER_DOC"),
        QStringLiteral("IS_DOC_DEL"),     QStringLiteral("IS_LTR_DEL"),     QStringLiteral("IS_LTR_SOG"),
        QStringLiteral("IS_DOC_SOG"),     QStringLiteral("IS_LTR"),         QStringLiteral("IS_DOC"),
        QStringLiteral("IS_LTR_FILES"),   QStringLiteral("IS_DOC_FILES"),   QStringLiteral("IS_LTR_PARAM"),
        QStringLiteral("IS_DOC_PARAM"),   QStringLiteral("IS_MAIN_PARAM"),  QStringLiteral("IS_MAIN_SH"),
        QStringLiteral("IS_REG_DOC"),     QStringLiteral("IS_REG_LTR"),     QStringLiteral("VIES_SOG"),
        QStringLiteral("VIEW_SENDER"),    QStringLiteral("viewLtrParam"),   QStringLiteral("VIEW_OTHER"),
        QStringLiteral("VIEW_FILES"),     QStringLiteral("VIEW_NAP"),       QStringLiteral("EDIT_SENDER"),
        QStringLiteral("EDIT_OTHER"),     QStringLiteral("EDIT_NAP"),       QStringLiteral("DOC_VIEW_SOG"),
        QStringLiteral("viewDocParam"),   QStringLiteral("DOC_VIEW_OTHER"), QStringLiteral("DOC_VIEW_FILES"),
        QStringLiteral("DOC_VIEW_NAP"),   QStringLiteral("DOC_EDIT_OTHER"), QStringLiteral("DOC_EDIT_NAP"),
        QStringLiteral("SPRFIZ"),         QStringLiteral("ORG"),            QStringLiteral("DOLJN"),
        QStringLiteral("VIDCON"),         QStringLiteral("TYPEDOC"),        QStringLiteral("POD"),
        QStringLiteral("STATUSDOC"),      QStringLiteral("TYPEACTION"),     QStringLiteral("EDIT_SET_NUM"),
        QStringLiteral("checkGroupLtr"),  QStringLiteral("checkGroupDoc"),  QStringLiteral("checkNAPPAGE"),
        QStringLiteral("checkFINDFILE"),  QStringLiteral("checkSOGPAGE"),   QStringLiteral("checkLtrLinks"),
        QStringLiteral("checkDocLinks"),  QStringLiteral("VIEW_LINK"),      QStringLiteral("DOC_VIEW_LINK"),
        QStringLiteral("DOC_VIEW_ISP"),   QStringLiteral("VIES_ISP"),       QStringLiteral("DOC_ISP"),
        QStringLiteral("LTR_ISP"),        QStringLiteral("ISPPAGE"),
    };
    return columns;
}

void FillCurrentUser(Session& p, qint64 userKey)
{
    // The row is read before the record is touched: an unknown key throws and leaves the previous
    // contents as they were.
    const SqlRows rows = p.mainDb().select(QStringLiteral("SELECT * FROM [USERS] WHERE [Код] = ?"), {userKey});
    if (rows.isEmpty())
        throw DatabaseError(QStringLiteral("Пользователь не найден"));

    auto text = [&rows](const QString& column) {
        return rows.indexOf(column) < 0 ? QString() : rows.value(0, column).toString();
    };
    CurrentUserRecord& user = p.CurrentUser;
    // Must run before UserKey is overwritten below. A record of user "5" refilled for 7 loses its
    // mail keys; refilled for 5 it keeps them.
    if (user.UserKey != QString::number(userKey)) {
        // Zeros go over the bytes first, since clear() alone only lets go of the buffer.
        user.MailSecretKey.fill('\0');
        user.MailSecretKey.clear();
        user.MailPublicKey.clear();
    }
    user.Role = text(QStringLiteral("PRAVA_US"));
    user.UserKey = QString::number(userKey);
    user.UserName = text(QStringLiteral("NAME_US"));
    user.Group = text(QStringLiteral("GRUP_USERS"));
    user.restrictions.clear();
    // The column is read under its own spelling but stored in upper case: viewLtrParam is found in
    // the map as VIEWLTRPARAM.
    for (const QString& column : RestrictionColumns())
        user.restrictions.insert(column.toUpper(), text(column));
}
