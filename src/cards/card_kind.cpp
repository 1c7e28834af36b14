/*
 * Builds the two constant descriptions that tell the internal document card from the
 * correspondence card: register, object names, restriction columns, help keys and the ordered list
 * of tabs. doc and ltr each build theirs on first use and hand out a reference to that one object,
 * in which section finds a tab by its id.
 */
#include "cards/card_kind.h"

namespace {

// Each row fills CardSectionInfo in field order: id, tab name, caption, help key, Excel button,
// column hiding the tab, column hiding the toolbar. There is no Senders row, so
// section(CardSectionId::Senders) gives null for this kind.
CardKind makeDoc()
{
    using S = CardSectionId;
    CardKind k;
    k.windowName = QStringLiteral("TDOC");
    k.designCaption = QStringLiteral("Внутрений документ №");
    k.info = &RegisterInfo::doc();
    k.settingsTable = QStringLiteral("SETING_TAB_DOC");
    k.regRestriction = QStringLiteral("IS_REG_DOC");
    k.paramRestriction = QStringLiteral("IS_DOC_PARAM");
    k.mainHelpKey = QStringLiteral("Doc");
    k.cardHelpKey = QStringLiteral("DocAll");
    k.sections = {
        {S::Main, "cxTabSheet1", "Основные", {}, {}, {}, {}},
        {S::Approvals, "cxTabSheet4", "Согласования", "DocSog", "RzToolButton21", "DOC_VIEW_SOG", "IS_DOC_SOG"},
        {S::Executions, "cxTabSheet18", "Исполнения", "ispdoc", "RzToolButton54", "DOC_VIEW_ISP", "DOC_ISP"},
        {S::Params, "cxTabSheet13", "Польз. параметры", {}, {}, {}, {}},
        {S::Files, "cxTabSheet2", "Файлы", "DocFiles", {}, "DOC_VIEW_FILES", "IS_DOC_FILES"},
        {S::Other, "cxTabSheet3", "Прочее", "DocOthe", "RzToolButton20", "DOC_VIEW_OTHER", "DOC_EDIT_OTHER"},
        {S::Access, "cxTabSheet9", "Права доступа", "DocAccess", {}, {}, {}},
        {S::Links, "cxTabSheet11", "Связанные документы", {}, {}, "DOC_VIEW_LINK", "checkDocLinks"},
        {S::Reminders, "cxTabSheet12", "Напоминания", "DocNap", "RzToolButton22", "DOC_VIEW_NAP", "DOC_EDIT_NAP"},
        {S::Journal, "cxTabSheet15", "Журнал изменений", {}, {}, {}, {}},
    };
    return k;
}

// Tab names are not shared between the kinds: cxTabSheet2 is Files in makeDoc but Senders here. A
// tab name therefore has a meaning only together with its kind.
CardKind makeLtr()
{
    using S = CardSectionId;
    CardKind k;
    k.windowName = QStringLiteral("TForm2");
    k.designCaption = QStringLiteral("Редактирование");
    k.info = &RegisterInfo::ltr();
    k.settingsTable = QStringLiteral("SETING_TAB_LTR");
    k.regRestriction = QStringLiteral("IS_REG_LTR");
    k.paramRestriction = QStringLiteral("IS_LTR_PARAM");
    k.mainHelpKey = QStringLiteral("Ltr");
    k.cardHelpKey = QStringLiteral("LtrAll");
    k.sections = {
        {S::Main, "cxTabSheet1", "Основные", {}, {}, {}, {}},
        {S::Senders, "cxTabSheet2", "Отправитель и Получатель", "LtrSenders", "RzToolButton28", "VIEW_SENDER",
         "EDIT_SENDER"},
        {S::Approvals, "cxTabSheet4", "Согласования ", "LtrSog", "RzToolButton29", "VIES_SOG", "IS_LTR_SOG"},
        {S::Executions, "cxTabSheet15", "Исполнения", "ispltr", "RzToolButton61", "VIES_ISP", "LTR_ISP"},
        {S::Params, "cxTabSheet9", "Польз. параметры", {}, {}, {}, {}},
        {S::Files, "cxTabSheet6", "Файлы", "LtrFiles", {}, "VIEW_FILES", "IS_LTR_FILES"},
        {S::Other, "cxTabSheet5", "Прочее", "LtrOthe", "RzToolButton30", "VIEW_OTHER", "EDIT_OTHER"},
        {S::Access, "cxTabSheet3", "Права доступа", "LtrAccess", {}, {}, {}},
        {S::Links, "cxTabSheet7", "Связанные документы", {}, {}, "VIEW_LINK", "checkLtrLinks"},
        {S::Reminders, "cxTabSheet8", "Напоминания", "LtrNap", "RzToolButton31", "VIEW_NAP", "EDIT_NAP"},
        {S::Journal, "cxTabSheet14", "Журнал изменений", {}, {}, {}, {}},
    };
    return k;
}

}  // namespace

// The pointer leads into the sections list, so it holds only while this CardKind lives and its
// list is unchanged. Callers must expect null for a section the card does not have.
const CardSectionInfo* CardKind::section(CardSectionId id) const
{
    for (const CardSectionInfo& s : sections)
        if (s.id == id)
            return &s;
    return nullptr;
}

// A function-local static is initialized once, on the first call, even when several threads arrive
// together, and the reference stays good until the program ends.
const CardKind& CardKind::doc()
{
    static const CardKind k = makeDoc();
    return k;
}

const CardKind& CardKind::ltr()
{
    static const CardKind k = makeLtr();
    return k;
}

// The whole caption is compared, case included, with the texts given to Main and Params in both
// tables above, so renaming a tab there means changing it here too.
bool IsFixedCardTab(const QString& caption)
{
    return caption == QStringLiteral("Основные") || caption == QStringLiteral("Польз. параметры");
}
