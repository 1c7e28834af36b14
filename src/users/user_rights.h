#pragma once
// The user's role and restrictions applied to the controls of the windows, as a table of effects.
//
// Each effect names a condition (a step), a window (objectName of a window created at start-up), a control
// inside it (objectName of a widget, an action, a tab page or a tree) and what happens to it. The steps are
// applied in their order; within a step the effects in table order. A window or control that does not exist
// (yet) is skipped. A window's own code adds its rows to the table in user_rights.cpp under the step that
// acts on it.

#include <QList>
#include <QString>

class Program;
class QWidget;
struct CurrentUserRecord;

enum class RightStep {
    Always,          // before everything: the folder trees allow dragging
    RoleGuest,       // role "Гость"
    RoleUser,        // role "Пользователь"
    IS_PRINT,
    IS_REPORT,
    IS_SPR,
    IS_FOLDER,
    LtrEdit,         // IS_LTR = "Редактирование"
    LtrView,         // IS_LTR = "Только просмотр"
    LtrNone,         // IS_LTR = "Нет доступа"
    DocNone,         // IS_DOC = "Нет доступа"
    LtrDocNone,      // both
    DocEdit,         // IS_DOC = "Редактирование"
    DocView,         // IS_DOC = "Только просмотр"
    IS_FOLDER_DOC,
    IS_DOC_DEL,
    IS_LTR_DEL,
    IS_LTR_SOG,
    LTR_ISP,
    IS_DOC_SOG,
    DOC_ISP,
    IS_MAIN_PARAM,   // read after the access levels above, which may set it
    IS_MAIN_SH,
    VIES_SOG,
    VIES_ISP,
    DOC_VIEW_SOG,
    DOC_VIEW_ISP,
    SogBoth,         // VIES_SOG and DOC_VIEW_SOG
    IspBoth,         // VIES_ISP and DOC_VIEW_ISP
    SPRFIZ,
    ORG,
    DOLJN,
    VIDCON,
    TYPEDOC,
    POD,
    STATUSDOC,
    TYPEACTION,
    EDIT_SET_NUM,
    checkGroupLtr,
    checkGroupDoc,
    checkFINDFILE,
    checkNAPPAGE,
    checkSOGPAGE,
    ISPPAGE,
    // Read only by the cards when they open.
    VIEW_SENDER,
    VIEW_OTHER,
    DOC_VIEW_OTHER,
    VIEW_FILES,
    DOC_VIEW_FILES,
    VIEW_NAP,
    DOC_VIEW_NAP,
    VIEW_LINK,
    DOC_VIEW_LINK,
    IS_LTR_FILES,
    IS_DOC_FILES,
    EDIT_SENDER,
    EDIT_OTHER,
    DOC_EDIT_OTHER,
    EDIT_NAP,
    DOC_EDIT_NAP,
    checkLtrLinks,
    checkDocLinks,
    IS_REG_LTR,
    IS_REG_DOC,
};

enum class RightAction {
    Disable,         // a widget or an action; a tab page is disabled, not hidden
    Hide,            // a widget, an action, or a tab page (its tab is hidden)
    BringForward,    // a tab page becomes the current page of its tab widget
    AllowDrag,       // an item view
    ForbidDrag,
    SetRestriction,  // CurrentUser's column named by control becomes "1" for the session (no window)
};

struct RightEffect {
    RightStep step;
    QString window;
    QString control;
    RightAction action;
};

// Whether the step's condition holds for the user.
bool RightStepHolds(RightStep step, const CurrentUserRecord& user);
// Every effect, for every window.
const QList<RightEffect>& RightEffects();

// Fills CurrentUser from the USERS row with that key and applies the effects. Throws DatabaseError.
void ApplyUserRights(Program& program, qint64 userKey);
// Applies the effects for the CurrentUser as it stands.
void ApplyRightEffects(Program& program);
// Applies the effects whose window is the given window's objectName to it (a card when it opens).
void ApplyRightEffectsTo(Program& program, QWidget* window);
