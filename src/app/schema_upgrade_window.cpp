/*
 * Runs the schema upgrade behind a modal progress window that lives on the stack, so it goes away
 * on return and also when UpgradeSchema throws. A database that needs no upgrade goes through the
 * same call without a window.
 */
#include "app/schema_upgrade_window.h"

#include "data/schema_upgrade.h"

#include <QCoreApplication>
#include <QProgressDialog>

void UpgradeSchemaShowingProgress(SqliteDb& db, const QString& programVersion, QWidget* parent)
{
    if (!SchemaUpgradeNeeded(db, programVersion)) {
        UpgradeSchema(db, programVersion);
        return;
    }
    QProgressDialog window(parent);
    window.setObjectName(QStringLiteral("SchemaUpgradeDialog"));
    window.setWindowTitle(QStringLiteral("Обновление базы данных"));
    window.setLabelText(QStringLiteral("База данных обновляется для новой версии программы.\n"
                                       "Другие рабочие места могут продолжать работу."));
    window.setCancelButton(nullptr);  // the upgrade goes on at the next start where it stopped, but not half-stamped
    window.setWindowModality(Qt::ApplicationModal);
    // At 100 percent the dialog would otherwise reset and hide itself while UpgradeSchema may
    // still be working.
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.setMinimumDuration(0);
    window.setRange(0, 100);
    window.setValue(0);
    window.show();
    // Control stays in this function until the upgrade ends, so events are pumped by hand to paint
    // the window; user input is left waiting.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    UpgradeSchema(db, programVersion, [&](int percent) {
        if (percent != window.value())
            window.setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}
