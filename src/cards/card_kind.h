#pragma once
// What differs between the two document cards: tables, codes, tab names, restriction columns, help keys.

#include "data/register_info.h"

#include <QString>
#include <QStringList>

// The sections of a card, in page order.
enum class CardSectionId {
    Main,       // "Основные"
    Senders,    // "Отправитель и Получатель" (correspondence only)
    Approvals,  // "Согласования"
    Executions, // "Исполнения"
    Params,     // "Польз. параметры"
    Files,      // "Файлы"
    Other,      // "Прочее"
    Access,     // "Права доступа"
    Links,      // "Связанные документы"
    Reminders,  // "Напоминания"
    Journal,    // "Журнал изменений"
};

struct CardSectionInfo {
    CardSectionId id;
    QString tabName;      // objectName of the tab page, stored in SETING_TAB_*.TAB_NAME
    QString caption;
    QString helpKey;      // hint of the section's help button; empty when none
    QString excelButton;  // objectName of its "MS Excel" button; empty when none
    QString hideTab;      // restriction column that hides the tab; empty when none
    QString hideToolbar;  // restriction column that hides the section's toolbar; empty when none
};

struct CardKind {
    QString windowName;        // objectName: "TDOC", "TForm2"
    QString designCaption;     // "Внутрений документ №", "Редактирование"
    const RegisterInfo* info;  // the register: InternalDocumentCard's internal, CorrespondenceCard's correspondence
    QString settingsTable;     // SETING_TAB_DOC, SETING_TAB_LTR
    QString regRestriction;    // IS_REG_DOC, IS_REG_LTR
    QString paramRestriction;  // IS_DOC_PARAM, IS_LTR_PARAM
    QString mainHelpKey;       // picture on "Основные": Doc, Ltr
    QString cardHelpKey;       // top toolbar: DocAll, LtrAll
    QList<CardSectionInfo> sections;

    const CardSectionInfo* section(CardSectionId id) const;
    static const CardKind& doc();
    static const CardKind& ltr();
};

// The two captions of tabs that are never hidden by settings.
bool IsFixedCardTab(const QString& caption);
