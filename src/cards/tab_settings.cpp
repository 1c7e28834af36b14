/*
 * Lists the tabs of a card with a check for hiding each, and stores the checked ones for the
 * current user. FormShow builds the rows from the live tab widget, not from the stored settings,
 * so Card and Kind must be set before the dialog is shown. SaveClick reads the checks back from
 * the grid and passes the names to TabSettingsStore; the card's own tabs are not touched here.
 */
#include "cards/tab_settings.h"

#include "cards/card_kind.h"
#include "cards/tab_settings_store.h"
#include "core/program.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TabSettingsDialog::TabSettingsDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TSettingTab"));
    setWindowTitle(QStringLiteral("Настройка интерфейса"));
    auto* layout = new QVBoxLayout(this);
    gridTabs = new Grid(this);
    gridTabs->setObjectName(QStringLiteral("gridTabs"));
    gridTabs->setKeyField(QStringLiteral("TAB_NAME"));
    gridTabs->setFilterRowVisible(false);
    gridTabs->addColumn(QStringLiteral("gridTabsTAB_CAPTION"), QStringLiteral("TAB_CAPTION"),
                        QStringLiteral("Наименование вкладки"), GridColumn::Kind::Text, 250);
    gridTabs->addColumn(QStringLiteral("gridTabsVIS"), QStringLiteral("VIS"), QStringLiteral("Скрыть"),
                        GridColumn::Kind::Check, 70)
        ->setEditable(true);
    layout->addWidget(gridTabs, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSave->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TabSettingsDialog::SaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 360);
}

void TabSettingsDialog::showEvent(QShowEvent* event)
{
    if (parentWidget() && parentWidget()->isVisible())
        move(parentWidget()->geometry().center() - rect().center());
    FormShow();
    QDialog::showEvent(event);
}

void TabSettingsDialog::FormShow()
{
    QList<QVariantList> rows;
    // Card is a QPointer, so it reads as null once the tab widget is destroyed, and the grid is
    // then empty.
    if (Card) {
        for (int i = 0; i < Card->count(); ++i) {
            const QString caption = Card->tabText(i);
            if (IsFixedCardTab(caption))
                continue;
            // The values follow the order of the field names given to setRows below. SORT keeps
            // the real tab index, so skipping a fixed tab 1 gives 0, 2, 3. VIS is inverted: 1
            // means hidden.
            rows.append({program_.CurrentUser.UserKey.toLongLong(), Card->widget(i)->objectName(), caption, i,
                         Card->isTabVisible(i) ? 0 : 1});
        }
    }
    gridTabs->setRows({QStringLiteral("USER_ID"), QStringLiteral("TAB_NAME"), QStringLiteral("TAB_CAPTION"),
                       QStringLiteral("SORT"), QStringLiteral("VIS")},
                      rows);
}

void TabSettingsDialog::SaveClick()
{
    QStringList hidden;
    for (int row = 0; row < gridTabs->rowCount(); ++row)
        if (gridTabs->value(row, QStringLiteral("VIS")).toInt() != 0)
            hidden << gridTabs->value(row, QStringLiteral("TAB_NAME")).toString();
    try {
        TabSettingsStore(program_).saveHiddenTabs(Kind, program_.CurrentUser.UserKey.toLongLong(), hidden);
    } catch (const std::exception& e) {
        // On failure the dialog stays open with the checks intact, so the user can try again.
        program_.dialogs().showError(this, e);
        return;
    }
    accept();
}
