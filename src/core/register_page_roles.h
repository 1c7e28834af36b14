#pragma once
// The entries of a register page's tool bar and of its list's context menu, in the order they are shown. The main
// window builds both from these tables once; the subsystems connect to the control of a role (RegisterAreas), so
// the order never depends on which of them is created first.

#include <iterator>

// Tool buttons above the register list, left to right (the help button follows after the stretch).
enum class RegisterBarRole {
    Create,
    View,
    QuickView,
    Refresh,
    Copy,
    Delete,
    Scan,
    PrintCards,
    Exports,
    ExcelExchange,
};
inline constexpr int kRegisterBarRoleCount = 10;

// Entries of the register list's context menu, top to bottom.
enum class RegisterMenuRole {
    View,
    ViewInTab,
    Create,
    CreateGroup,
    Copy,
    MoveToOtherPage,  // between incoming and outgoing
    MoveToDeleted,
    MoveToFolder,
    Delete,
    ExportFiles,
    Templates,
};
inline constexpr int kRegisterMenuRoleCount = 11;

// One entry per register: index 0 internal documents, 1 correspondence. An empty name: the register has none.
struct RegisterPageEntry {
    const char* name[2];
    const char* caption[2];  // UTF-8
};

// Indexed by RegisterBarRole.
inline constexpr RegisterPageEntry kRegisterBarEntries[] = {
    {{"RzToolButton7", "RzToolButton1"}, {"Создать", "Создать"}},
    {{"RzToolButton8", "RzToolButton2"}, {"Просмотр", "Просмотр"}},
    {{"RzToolButton35", "RzToolButton37"}, {"Быстрый просмотр", "Быстрый просмотр"}},
    {{"RzToolButton51", "RefreshLtr"}, {"Обновить", "Обновить"}},
    {{"RzToolButton27", "RzToolButton30"}, {"Копировать", "Копировать"}},
    {{"RzToolButton14", "RzToolButton3"}, {"Удалить", "Удалить"}},
    {{"RzToolButton31", "RzToolButton33"}, {"Распознавание скана", "Распознавание скана"}},
    {{"RzToolButton57", "BtnPrint"}, {"Печатать несколько карточек", "Печатать несколько карточек"}},
    {{"RzToolButton15", "RzToolButton17"}, {"Выгрузки", "Выгрузки"}},
    {{"RzToolButton34", "RzToolButton36"}, {"Экспорт/Импорт", "Экспорт/Импорт"}},
};
static_assert(std::size(kRegisterBarEntries) == kRegisterBarRoleCount);

// Indexed by RegisterMenuRole.
inline constexpr RegisterPageEntry kRegisterMenuEntries[] = {
    {{"editDocBtn", "editLtrBtn"}, {"Просмотр", "Просмотр"}},
    {{"editDocTab", "editLtrTab"}, {"На новой вкладке", "На новой вкладке"}},
    {{"addDoc", "addLtr"}, {"Создать", "Создать"}},
    {{"addGroupDoc", "addLtrGroup"}, {"Создать группу", "Создать группу"}},
    {{"btnCopyDoc", "btnCopyLtr"}, {"Копировать", "Копировать"}},
    {{"", "VIDSCHECK"}, {"", "Переместить в"}},
    {{"delToPapk", "delLtrPapk"}, {"Поместить в папку удаленные", "Поместить в папку удалённые"}},
    {{"N27", "N28"}, {"Поместить в другую папку", "Поместить в другую папку"}},
    {{"delDoc", "delLtr"}, {"Удалить", "Удалить"}},
    {{"N25", "N26"}, {"Выгрузка файлов документа", "Выгрузка файлов документа"}},
    {{"N20", "N19"}, {"Шаблоны документов", "Шаблоны конвертов"}},
};
static_assert(std::size(kRegisterMenuEntries) == kRegisterMenuRoleCount);

inline const RegisterPageEntry& RegisterBarEntry(RegisterBarRole role)
{
    return kRegisterBarEntries[static_cast<int>(role)];
}

inline const RegisterPageEntry& RegisterMenuEntry(RegisterMenuRole role)
{
    return kRegisterMenuEntries[static_cast<int>(role)];
}
