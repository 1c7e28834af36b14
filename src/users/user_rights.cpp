/*
 * Turns the current user's role, register access words and restriction flags into disabled or
 * hidden controls. A table pairs each step, which is a condition on the user, with a window, a
 * control and an action; RightStepHolds() decides whether a step applies. Login fills the current
 * user and then runs all steps over the main window and the windows that can be found by name,
 * while a window opened later gets its own rows through ApplyRightEffectsTo(). Steps run in the
 * order of the RightStep values, not of the table, because some of them set restrictions that
 * other steps test. Apart from dragging in the trees, the effects only take things away.
 */
#include "users/user_rights.h"

#include "core/program.h"
#include "users/current_user.h"

#include <QAbstractItemView>
#include <QAction>
#include <QStackedWidget>
#include <QTabWidget>

#include <initializer_list>
#include <string_view>

namespace {

const QString kAdd = QStringLiteral("Добавление");
// Access words of a register as they stand in IS_LTR and IS_DOC; they are compared exactly, so
// another spelling would match no step and lift the limits.
const QString kEdit = QStringLiteral("Редактирование");
const QString kView = QStringLiteral("Только просмотр");
const QString kNone = QStringLiteral("Нет доступа");

using Names = std::initializer_list<const char*>;

// Appends one row per control, in the order given. That order counts within a step, since its rows
// are carried out from first to last.
void add(QList<RightEffect>& table, RightStep step, const char* window, Names controls, RightAction action)
{
    for (const char* control : controls)
        table.append({step, QString::fromUtf8(window), QString::fromUtf8(control), action});
}

// Control names must equal the object names set in the windows: a name that is not found is passed
// over silently, and its right then has no effect. The same name can occur in several windows for
// different controls, so the window is part of each row.
QList<RightEffect> buildTable()
{
    using S = RightStep;
    using A = RightAction;
    QList<RightEffect> t;

    // Main window.
    add(t, S::Always, "TForm1", {"dxDBTreeView1", "dxDBTreeView2"}, A::AllowDrag);
    add(t, S::RoleGuest, "TForm1",
        {"RzToolButton7", "RzToolButton14", "addDoc", "delToPapk", "delDoc", "RzToolButton19", "RzToolButton25",
         "RzToolButton28", "RzToolButton1", "RzToolButton3", "addLtr", "delLtrPapk", "delLtr", "RzToolButton4",
         "RzToolButton5", "RzToolButton6", "RzToolButton22", "cxGroupBox1"},
        A::Disable);
    add(t, S::RoleGuest, "TForm1", {"N27", "N28"}, A::Disable);
    add(t, S::RoleGuest, "TForm1", {"cxGroupBox2"}, A::Hide);
    // Hidden for "Гость" above and for "Пользователь" here, which leaves the box to
    // administrators.
    add(t, S::RoleUser, "TForm1", {"cxGroupBox2"}, A::Hide);
    add(t, S::IS_PRINT, "TForm1",
        {"RzToolButton34", "RzToolButton15", "RzToolButton36", "RzToolButton17", "N25", "N26", "btnExportSog",
         "RzToolButton72"},
        A::Disable);
    // The executions tab's "Экспорт" and "Печатать несколько карточек" of both registers.
    add(t, S::IS_PRINT, "TForm1", {"RzToolButton24", "RzToolButton57", "BtnPrint"}, A::Disable);
    // Disabling the page blocks its contents but does not hide its tab; in the main window only
    // LtrDocNone hides this one.
    add(t, S::IS_REPORT, "TForm1", {"cxTabSheet3"}, A::Disable);
    add(t, S::IS_FOLDER, "TForm1", {"RzToolButton4", "RzToolButton5", "RzToolButton6", "RzToolButton54"},
        A::Disable);
    // Takes back the dragging that the Always step allowed for this tree, which works because
    // Always is the first step to run.
    add(t, S::IS_FOLDER, "TForm1", {"dxDBTreeView2"}, A::ForbidDrag);
    // "Редактирование" and "Только просмотр" both lose these five controls; "Только просмотр"
    // loses five more below.
    for (S step : {S::LtrEdit, S::LtrView})
        add(t, step, "TForm1", {"RzToolButton1", "addLtr", "addLtrGroup", "RzToolButton30", "btnCopyLtr"},
            A::Disable);
    // Acts on the user instead of a control: the name in the control column becomes a restriction.
    // IS_LTR = "Редактирование" thus turns on IS_MAIN_PARAM, whose step then disables
    // toolBarParams in TForm3.
    add(t, S::LtrEdit, "", {"IS_MAIN_PARAM"}, A::SetRestriction);
    add(t, S::LtrView, "TForm1", {"RzToolButton3", "VIDSCHECK", "delLtr", "delLtrPapk", "N28"}, A::Disable);
    // IS_MAIN_PARAM has a step of its own that reacts to this; IS_LTR_PARAM has none here and is
    // only recorded with the user's restrictions.
    add(t, S::LtrView, "", {"IS_MAIN_PARAM", "IS_LTR_PARAM"}, A::SetRestriction);
    // Closing one register hides its two pages and brings the other register's two to the front,
    // so that no hidden page stays current. DocNone does the same the other way round.
    add(t, S::LtrNone, "TForm1", {"cxTabSheet1", "cxTabSheet8"}, A::Hide);
    add(t, S::LtrNone, "TForm1", {"cxTabSheet7", "cxTabSheet9"}, A::BringForward);
    add(t, S::DocNone, "TForm1", {"cxTabSheet7", "cxTabSheet9"}, A::Hide);
    add(t, S::DocNone, "TForm1", {"cxTabSheet1", "cxTabSheet8"}, A::BringForward);
    // With both registers closed, LtrNone, DocNone and this step all hold: the four pages above
    // are hidden together with these two, and cxTabSheet4 is the page to land on.
    add(t, S::LtrDocNone, "TForm1", {"cxTabSheet2", "cxTabSheet3"}, A::Hide);
    add(t, S::LtrDocNone, "TForm1", {"cxTabSheet4"}, A::BringForward);
    for (S step : {S::DocEdit, S::DocView})
        add(t, step, "TForm1", {"RzToolButton7", "addDoc", "addGroupDoc", "RzToolButton27", "btnCopyDoc"},
            A::Disable);
    // Either register can switch on IS_MAIN_PARAM by itself; setting it twice gives the same
    // result.
    add(t, S::DocEdit, "", {"IS_MAIN_PARAM"}, A::SetRestriction);
    add(t, S::DocView, "TForm1", {"RzToolButton14", "delDoc", "delToPapk", "N27"}, A::Disable);
    add(t, S::DocView, "", {"IS_MAIN_PARAM", "IS_DOC_PARAM"}, A::SetRestriction);
    add(t, S::IS_FOLDER_DOC, "TForm1", {"RzToolButton19", "RzToolButton25", "RzToolButton28", "RzToolButton53"},
        A::Disable);
    add(t, S::IS_FOLDER_DOC, "TForm1", {"dxDBTreeView1"}, A::ForbidDrag);
    // Repeats controls that DocView and RoleGuest disable as well. Overlaps do no harm, since
    // disabling a control twice changes nothing and no step enables it again.
    add(t, S::IS_DOC_DEL, "TForm1", {"RzToolButton14", "delToPapk", "delDoc"}, A::Disable);
    add(t, S::IS_LTR_DEL, "TForm1", {"RzToolButton3", "delLtrPapk", "delLtr"}, A::Disable);
    add(t, S::IS_LTR_SOG, "TForm1", {"RzToolButton22"}, A::Disable);
    add(t, S::LTR_ISP, "TForm1", {"RzToolButton21"}, A::Disable);
    add(t, S::IS_DOC_SOG, "TForm1", {"RzToolButton22"}, A::Hide);
    add(t, S::DOC_ISP, "TForm1", {"RzToolButton21"}, A::Hide);
    // One of a pair: VIES_SOG hides cxTabSheet8 and turns to cxTabSheet9, DOC_VIEW_SOG does the
    // reverse. The ISP flags treat cxTabSheet27 and cxTabSheet28 alike.
    add(t, S::VIES_SOG, "TForm1", {"cxTabSheet8"}, A::Hide);
    add(t, S::VIES_SOG, "TForm1", {"cxTabSheet9"}, A::BringForward);
    add(t, S::VIES_ISP, "TForm1", {"cxTabSheet27"}, A::Hide);
    add(t, S::VIES_ISP, "TForm1", {"cxTabSheet28"}, A::BringForward);
    add(t, S::DOC_VIEW_SOG, "TForm1", {"cxTabSheet9"}, A::Hide);
    add(t, S::DOC_VIEW_SOG, "TForm1", {"cxTabSheet8"}, A::BringForward);
    add(t, S::DOC_VIEW_ISP, "TForm1", {"cxTabSheet28"}, A::Hide);
    add(t, S::DOC_VIEW_ISP, "TForm1", {"cxTabSheet27"}, A::BringForward);
    // Holds when VIES_SOG and DOC_VIEW_SOG are both on. Each has then hidden one page of the pair,
    // so neither is left to turn to and cxTabSheet2 is hidden too.
    add(t, S::SogBoth, "TForm1", {"cxTabSheet2"}, A::Hide);
    add(t, S::IspBoth, "TForm1", {"cxTabSheet26"}, A::Hide);
    add(t, S::EDIT_SET_NUM, "TForm1", {"cxButton29"}, A::Disable);
    add(t, S::checkGroupLtr, "TForm1", {"addLtrGroup"}, A::Hide);
    add(t, S::checkGroupDoc, "TForm1", {"addGroupDoc"}, A::Hide);
    add(t, S::checkFINDFILE, "TForm1", {"cxTabSheet25"}, A::Hide);
    add(t, S::checkNAPPAGE, "TForm1", {"cxTabSheet10"}, A::Hide);
    add(t, S::checkSOGPAGE, "TForm1", {"cxTabSheet2"}, A::Hide);
    add(t, S::ISPPAGE, "TForm1", {"cxTabSheet26"}, A::Hide);

    // The document cards, applied when a card opens. Tab pages, section tool bars
    // (tab name + "ToolBar") and buttons by their names in the cards.
    for (const char* card : {"TForm2", "TDOC"}) {
        // Compares the text, not the pointers, of the two names. TForm2 takes the correspondence
        // flags and TDOC those of the internal documents.
        const bool ltr = std::string_view(card) == "TForm2";
        add(t, S::IS_PRINT, card, {"btnFileExport", "btn_doc_card", "btnFilePrint"}, A::Disable);
        if (ltr) {
            add(t, S::IS_PRINT, card, {"RzToolButton28", "RzToolButton29", "RzToolButton61", "RzToolButton30",
                                       "RzToolButton31"}, A::Disable);
            add(t, S::RoleGuest, card, {"cxButton1", "cxButtonEdit3", "cxTabSheet2ToolBar",
                                        "cxTabSheet4ToolBar", "cxTabSheet5ToolBar", "btnFileAdd", "btnFileReplace",
                                        "btnFileDelete"}, A::Disable);
            add(t, S::LtrView, card, {"cxButton1", "cxTabSheet4ToolBar", "cxTabSheet6ToolBar", "cxTabSheet5ToolBar",
                                      "cxTabSheet3ToolBar", "cxTabSheet7ToolBar", "cxTabSheet8ToolBar",
                                      "cxTabSheet2ToolBar"}, A::Disable);
            // The same flag also acts in the main window, where it hides cxTabSheet8; in this card
            // the page is cxTabSheet4.
            add(t, S::VIES_SOG, card, {"cxTabSheet4"}, A::Hide);
            add(t, S::VIES_ISP, card, {"cxTabSheet15"}, A::Hide);
            add(t, S::VIEW_SENDER, card, {"cxTabSheet2"}, A::Hide);
            add(t, S::VIEW_OTHER, card, {"cxTabSheet5"}, A::Hide);
            add(t, S::VIEW_FILES, card, {"cxTabSheet6"}, A::Hide);
            add(t, S::VIEW_NAP, card, {"cxTabSheet8"}, A::Hide);
            add(t, S::VIEW_LINK, card, {"cxTabSheet7"}, A::Hide);
            // The flags above hide a whole section page, while these leave the page and hide only
            // its tool bar. VIEW_NAP hides cxTabSheet8, for example, and EDIT_NAP just
            // cxTabSheet8ToolBar.
            add(t, S::IS_LTR_FILES, card, {"cxTabSheet6ToolBar"}, A::Hide);
            add(t, S::IS_LTR_SOG, card, {"cxTabSheet4ToolBar"}, A::Hide);
            add(t, S::LTR_ISP, card, {"cxTabSheet15ToolBar"}, A::Hide);
            add(t, S::EDIT_SENDER, card, {"cxTabSheet2ToolBar"}, A::Hide);
            add(t, S::EDIT_OTHER, card, {"cxTabSheet5ToolBar"}, A::Hide);
            add(t, S::EDIT_NAP, card, {"cxTabSheet8ToolBar"}, A::Hide);
            add(t, S::checkLtrLinks, card, {"cxTabSheet7ToolBar"}, A::Hide);
            add(t, S::IS_REG_LTR, card, {"panelRegistration"}, A::Disable);
        } else {
            add(t, S::IS_PRINT, card, {"RzToolButton21", "RzToolButton54", "RzToolButton20", "RzToolButton22"},
                A::Disable);
            add(t, S::RoleGuest, card, {"cxButton1", "cxButtonEdit3", "btnFileAdd", "btnFileReplace",
                                        "btnFileDelete", "cxTabSheet3ToolBar"}, A::Disable);
            add(t, S::DocView, card, {"cxButton1", "cxTabSheet4ToolBar", "cxTabSheet2ToolBar", "cxTabSheet3ToolBar",
                                      "cxTabSheet9ToolBar", "cxTabSheet11ToolBar", "cxTabSheet12ToolBar"},
                A::Disable);
            // Page numbers do not carry over between the cards: the files page is cxTabSheet2 here
            // and cxTabSheet6 in TForm2, so rows cannot be copied from one branch to the other
            // unchanged.
            add(t, S::DOC_VIEW_SOG, card, {"cxTabSheet4"}, A::Hide);
            add(t, S::DOC_VIEW_ISP, card, {"cxTabSheet18"}, A::Hide);
            add(t, S::DOC_VIEW_OTHER, card, {"cxTabSheet3"}, A::Hide);
            add(t, S::DOC_VIEW_FILES, card, {"cxTabSheet2"}, A::Hide);
            add(t, S::DOC_VIEW_NAP, card, {"cxTabSheet12"}, A::Hide);
            add(t, S::DOC_VIEW_LINK, card, {"cxTabSheet11"}, A::Hide);
            add(t, S::IS_DOC_FILES, card, {"cxTabSheet2ToolBar"}, A::Hide);
            add(t, S::IS_DOC_SOG, card, {"cxTabSheet4ToolBar"}, A::Hide);
            add(t, S::DOC_ISP, card, {"cxTabSheet18ToolBar"}, A::Hide);
            add(t, S::DOC_EDIT_OTHER, card, {"cxTabSheet3ToolBar"}, A::Hide);
            add(t, S::DOC_EDIT_NAP, card, {"cxTabSheet12ToolBar"}, A::Hide);
            add(t, S::checkDocLinks, card, {"cxTabSheet11ToolBar"}, A::Hide);
            add(t, S::IS_REG_DOC, card, {"panelRegistration"}, A::Disable);
        }
    }

    // HTML card viewer.
    add(t, S::IS_PRINT, "Tfm_doc_card", {"btnPrint", "btnSave"}, A::Disable);

    // Reference-book window. "Заменить" and "Удалить" of a tab sit in a group (panel...Change) and the persons'
    // adding buttons in panelAgentButtons: the editing pattern enables and shows the buttons themselves, so the
    // rights act on the groups and stay in force.
    add(t, S::IS_SPR, "TForm3",
        {"panelAgentChange", "btnContactNew", "panelContactChange", "btnOtherNew", "panelOtherChange",
         "btnContactKindNew", "panelContactKindChange", "btnPositionNew", "panelPositionChange", "panelTypeChange",
         "boxTypeAccess", "toolBarDepartments"},
        A::Disable);
    // Reached by the user's own IS_MAIN_PARAM flag or by the restriction that the register steps
    // set for editing and viewing.
    add(t, S::IS_MAIN_PARAM, "TForm3", {"toolBarParams"}, A::Disable);
    // These flags hide the editing panels of single tabs, while IS_SPR above disables controls
    // across the whole window.
    add(t, S::SPRFIZ, "TForm3", {"panelAgentButtons", "panelContactEdit", "panelOtherEdit"}, A::Hide);
    add(t, S::DOLJN, "TForm3", {"panelPositionEdit"}, A::Hide);
    add(t, S::VIDCON, "TForm3", {"panelContactKindEdit"}, A::Hide);
    add(t, S::TYPEDOC, "TForm3", {"panelTypeEdit"}, A::Hide);
    add(t, S::POD, "TForm3", {"panelDepartmentEdit"}, A::Hide);

    // Document templates window.
    add(t, S::IS_MAIN_SH, "TFormDocSH", {"btnShAdd", "btnShEdit", "btnShRename", "btnShDelete", "btnShCopy"},
        A::Disable);

    // The stand-alone statuses window and the event types window.
    add(t, S::STATUSDOC, "TSPR_STATUS", {"btnAdd", "btnReplace", "btnDelete"}, A::Hide);
    add(t, S::TYPEACTION, "TFormActionEdit", {"btnAdd", "btnReplace", "btnDelete"}, A::Hide);

    return t;
}

bool isOn(const CurrentUserRecord& u, const char* column)
{
    return u.isOn(QString::fromLatin1(column));
}

// QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
// grandparent. Any other parentage, or no parent at all, gives null and the widget is treated as a
// plain control.
QTabWidget* tabWidgetOf(QWidget* page)
{
    QWidget* stack = page->parentWidget();
    if (!qobject_cast<QStackedWidget*>(stack))
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// The main window is compared by its object name first, and other windows are looked up by name.
// The result may be null, which applyEffectTo() accepts.
QWidget* windowNamed(Program& p, const QString& name)
{
    if (p.windows().main() && p.windows().main()->objectName() == name)
        return p.windows().main();
    return p.windows().find<QWidget>(name);
}

void applyEffectTo(QWidget* window, const RightEffect& e);

void applyEffect(Program& p, const RightEffect& e)
{
    if (e.action == RightAction::SetRestriction) {
        // Stored under the name in upper case with the value "1", the same mark a checked flag has
        // in the database.
        p.CurrentUser.restrictions.insert(e.control.toUpper(), QStringLiteral("1"));
        return;
    }
    applyEffectTo(windowNamed(p, e.window), e);
}

// A null window or an unknown control ends the call quietly, so a row for a window that does not
// exist yet is harmless. findChild() searches all levels below the window.
void applyEffectTo(QWidget* window, const RightEffect& e)
{
    if (!window)
        return;
    QObject* target = window->findChild<QObject*>(e.control);
    if (!target)
        return;

    // Menu items and the like are QAction objects, not widgets, and need their own calls; the tab
    // and drag actions mean nothing for them.
    if (auto* action = qobject_cast<QAction*>(target)) {
        if (e.action == RightAction::Disable)
            action->setEnabled(false);
        else if (e.action == RightAction::Hide)
            action->setVisible(false);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget)
        return;
    QTabWidget* tabs = tabWidgetOf(widget);
    switch (e.action) {
    case RightAction::Disable:
        // Disabling a container disables what is inside it, and a child enabled later stays
        // unusable as long as the container is disabled.
        widget->setEnabled(false);
        break;
    case RightAction::Hide:
        // Hiding a page by itself would leave its tab in the bar, so the tab is made invisible
        // through the tab widget.
        if (tabs)
            tabs->setTabVisible(tabs->indexOf(widget), false);
        else
            widget->hide();
        break;
    case RightAction::BringForward:
        // Does nothing for a control that is not a tab page.
        if (tabs)
            tabs->setCurrentWidget(widget);
        break;
    case RightAction::AllowDrag:
    case RightAction::ForbidDrag:
        // One call serves both actions: the comparison gives true for AllowDrag and false for
        // ForbidDrag. Controls that are not item views are skipped.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            view->setDragEnabled(e.action == RightAction::AllowDrag);
        break;
    // Carried out by applyEffect() on the user's restrictions; there is nothing to do on a window.
    case RightAction::SetRestriction:
        break;
    }
}

}  // namespace

// Flags are restrictions, so a flag that is on makes its step hold and takes something away. Roles
// and access words are compared as whole texts: IS_LTR = "Только просмотр" makes LtrView hold, but
// neither LtrEdit nor LtrNone.
bool RightStepHolds(RightStep step, const CurrentUserRecord& u)
{
    using S = RightStep;
    const QString ltr = u.restriction(QStringLiteral("IS_LTR"));
    const QString doc = u.restriction(QStringLiteral("IS_DOC"));
    switch (step) {
    case S::Always: return true;
    case S::RoleGuest: return u.Role == QStringLiteral("Гость");
    case S::RoleUser: return u.Role == QStringLiteral("Пользователь");
    case S::IS_PRINT: return isOn(u, "IS_PRINT");
    case S::IS_REPORT: return isOn(u, "IS_REPORT");
    case S::IS_SPR: return isOn(u, "IS_SPR");
    case S::IS_FOLDER: return isOn(u, "IS_FOLDER");
    case S::LtrEdit: return ltr == kEdit;
    case S::LtrView: return ltr == kView;
    case S::LtrNone: return ltr == kNone;
    case S::DocNone: return doc == kNone;
    // Holds in addition to LtrNone and DocNone, not in place of them.
    case S::LtrDocNone: return ltr == kNone && doc == kNone;
    case S::DocEdit: return doc == kEdit;
    case S::DocView: return doc == kView;
    case S::IS_FOLDER_DOC: return isOn(u, "IS_FOLDER_DOC");
    case S::IS_DOC_DEL: return isOn(u, "IS_DOC_DEL");
    case S::IS_LTR_DEL: return isOn(u, "IS_LTR_DEL");
    case S::IS_LTR_SOG: return isOn(u, "IS_LTR_SOG");
    case S::LTR_ISP: return isOn(u, "LTR_ISP");
    case S::IS_DOC_SOG: return isOn(u, "IS_DOC_SOG");
    case S::DOC_ISP: return isOn(u, "DOC_ISP");
    case S::IS_MAIN_PARAM: return isOn(u, "IS_MAIN_PARAM");
    case S::IS_MAIN_SH: return isOn(u, "IS_MAIN_SH");
    case S::VIES_SOG: return isOn(u, "VIES_SOG");
    case S::VIES_ISP: return isOn(u, "VIES_ISP");
    case S::DOC_VIEW_SOG: return isOn(u, "DOC_VIEW_SOG");
    case S::DOC_VIEW_ISP: return isOn(u, "DOC_VIEW_ISP");
    case S::SogBoth: return isOn(u, "VIES_SOG") && isOn(u, "DOC_VIEW_SOG");
    case S::IspBoth: return isOn(u, "VIES_ISP") && isOn(u, "DOC_VIEW_ISP");
    case S::SPRFIZ: return isOn(u, "SPRFIZ");
    case S::ORG: return isOn(u, "ORG");
    case S::DOLJN: return isOn(u, "DOLJN");
    case S::VIDCON: return isOn(u, "VIDCON");
    case S::TYPEDOC: return isOn(u, "TYPEDOC");
    case S::POD: return isOn(u, "POD");
    case S::STATUSDOC: return isOn(u, "STATUSDOC");
    case S::TYPEACTION: return isOn(u, "TYPEACTION");
    case S::EDIT_SET_NUM: return isOn(u, "EDIT_SET_NUM");
    case S::checkGroupLtr: return isOn(u, "checkGroupLtr");
    case S::checkGroupDoc: return isOn(u, "checkGroupDoc");
    case S::checkFINDFILE: return isOn(u, "checkFINDFILE");
    case S::checkNAPPAGE: return isOn(u, "checkNAPPAGE");
    case S::checkSOGPAGE: return isOn(u, "checkSOGPAGE");
    case S::ISPPAGE: return isOn(u, "ISPPAGE");
    case S::VIEW_SENDER: return isOn(u, "VIEW_SENDER");
    case S::VIEW_OTHER: return isOn(u, "VIEW_OTHER");
    case S::DOC_VIEW_OTHER: return isOn(u, "DOC_VIEW_OTHER");
    case S::VIEW_FILES: return isOn(u, "VIEW_FILES");
    case S::DOC_VIEW_FILES: return isOn(u, "DOC_VIEW_FILES");
    case S::VIEW_NAP: return isOn(u, "VIEW_NAP");
    case S::DOC_VIEW_NAP: return isOn(u, "DOC_VIEW_NAP");
    case S::VIEW_LINK: return isOn(u, "VIEW_LINK");
    case S::DOC_VIEW_LINK: return isOn(u, "DOC_VIEW_LINK");
    case S::IS_LTR_FILES: return isOn(u, "IS_LTR_FILES");
    case S::IS_DOC_FILES: return isOn(u, "IS_DOC_FILES");
    case S::EDIT_SENDER: return isOn(u, "EDIT_SENDER");
    case S::EDIT_OTHER: return isOn(u, "EDIT_OTHER");
    case S::DOC_EDIT_OTHER: return isOn(u, "DOC_EDIT_OTHER");
    case S::EDIT_NAP: return isOn(u, "EDIT_NAP");
    case S::DOC_EDIT_NAP: return isOn(u, "DOC_EDIT_NAP");
    case S::checkLtrLinks: return isOn(u, "checkLtrLinks");
    case S::checkDocLinks: return isOn(u, "checkDocLinks");
    case S::IS_REG_LTR: return isOn(u, "IS_REG_LTR");
    case S::IS_REG_DOC: return isOn(u, "IS_REG_DOC");
    }
    // Reached by a step without a case above. A new step therefore needs its case here, or its
    // table rows are never carried out.
    return false;
}

const QList<RightEffect>& RightEffects()
{
    // Built at the first call and shared from then on, so the returned reference stays valid until
    // the program ends.
    static const QList<RightEffect> table = buildTable();
    return table;
}

void ApplyRightEffects(Program& p)
{
    const QList<RightEffect>& table = RightEffects();
    // Walks the enumeration by number, which makes the order of its values the order of the
    // effects. Always must stay first and IS_REG_DOC last: a value placed outside that range would
    // never be run.
    for (int s = int(RightStep::Always); s <= int(RightStep::IS_REG_DOC); ++s) {
        const auto step = RightStep(s);
        // The condition is read when its step comes: an earlier step may have set a restriction.
        if (!RightStepHolds(step, p.CurrentUser))
            continue;
        for (const RightEffect& e : table)
            if (e.step == step)
                applyEffect(p, e);
    }
}

// Works on the window passed in rather than looking it up, so a card can be treated as it opens.
// Only rows with the window's object name count. Restrictions derived from the access words are
// not set here, so ApplyRightEffects() must have run for this user before.
void ApplyRightEffectsTo(Program& p, QWidget* window)
{
    const QList<RightEffect>& table = RightEffects();
    for (int s = int(RightStep::Always); s <= int(RightStep::IS_REG_DOC); ++s) {
        const auto step = RightStep(s);
        if (!RightStepHolds(step, p.CurrentUser))
            continue;
        for (const RightEffect& e : table)
            if (e.step == step && e.window == window->objectName())
                applyEffectTo(window, e);
    }
}

// The user is filled in first because the steps read that record and add restrictions to it. The
// other way round, the rights would be worked out from whatever user it held before.
void ApplyUserRights(Program& p, qint64 userKey)
{
    FillCurrentUser(p, userKey);
    ApplyRightEffects(p);
}
