#pragma once
// What the reference-book tests share: one installation per test program with its books emptied before each
// test, a program whose windows exist and whose administrator is logged in, and a user's hands on grids.

#include "app/startup.h"
#include "core/program.h"
#include "fixtures/support.h"
#include "platform_ui/grid/grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <memory>

namespace refbook_test {

// Types the text key by key (Cyrillic too), as a user does.
inline void typeText(QWidget* target, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->lineEdit())
        target = combo->lineEdit();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// Empties the field and types the text into it.
inline void retype(QWidget* target, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(target))
        combo->setEditText(QString());
    else if (auto* line = qobject_cast<QLineEdit*>(target))
        line->clear();
    typeText(target, text);
}

inline QPoint rowPoint(Grid* grid, int row)
{
    return grid->rowRect(row).center();
}

inline void clickRow(Grid* grid, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, modifiers, rowPoint(grid, row));
}

inline void doubleClickRow(Grid* grid, int row)
{
    const QPoint at = rowPoint(grid, row);
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void keyDown(Grid* grid)
{
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_Down);
}

// The shown row whose field has that text; -1 when none.
inline int rowWith(Grid* grid, const QString& field, const QString& value)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->value(r, field).toString() == value)
            return r;
    return -1;
}

inline QStringList column(Grid* grid, const QString& field)
{
    QStringList values;
    for (int r = 0; r < grid->rowCount(); ++r)
        values << grid->value(r, field).toString();
    return values;
}

// Answers the next question dialog with the button (btnYes, btnCancel) and records its text.
inline void answerQuestion(ScriptedDialogs& dialogs, const QString& button, QString* text = nullptr)
{
    dialogs.onModal([button, text](QDialog& d) {
        if (text)
            *text = d.findChild<QLabel*>(QStringLiteral("lblText"))->text();
        clickButton(d, button);
    });
}

// Answers the next input dialog: the value typed and "Да", or "Отмена" when value is null. Records the
// dialog's caption and its field's text as shown.
struct InputSeen {
    QString caption;
    QString shown;
};
inline void answerInput(ScriptedDialogs& dialogs, const QString& value, InputSeen* seen = nullptr)
{
    dialogs.onModal([value, seen](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edtValue"));
        if (seen) {
            seen->caption = d.windowTitle();
            seen->shown = edit->text();
        }
        if (value.isNull()) {
            clickButton(d, QStringLiteral("btnCancel"));
            return;
        }
        edit->setText(value);
        clickButton(d, QStringLiteral("btnYes"));
    });
}

// One installation for the test program; every test gets a fresh program over it with empty books.
class Books {
public:
    Books() : inst_(std::make_unique<TestInstallation>()) {}

    // A new program with the windows created and the administrator as the current user.
    std::unique_ptr<TestProgram> program()
    {
        auto p = std::make_unique<TestProgram>(inst_->folder());
        (*p)->openMainDb(inst_->file(QStringLiteral("LtrBase.BKP")));
        SqliteDb& db = (*p)->mainDb();
        for (const char* table : {"AGENT", "AG_CONT", "AG_OTHE", "ORGS", "DOLGNOST", "VID_CONTACT", "SPR_STATUS",
                                  "TYPENAP", "JurnalEdit", "DOPTAB2", "DOPTAB2_TYPEDOC", "DOPTAB1"})
            db.exec(QStringLiteral("DELETE FROM [%1]").arg(QString::fromLatin1(table)));
        db.exec(QStringLiteral("DELETE FROM [USERS] WHERE [Код] <> 1"));
        CreateWindows(**p);
        CurrentUserRecord& u = (*p)->CurrentUser;
        u.UserKey = QStringLiteral("1");
        u.UserName = inst_->adminName;
        u.Role = QStringLiteral("Администратор");
        return p;
    }

private:
    std::unique_ptr<TestInstallation> inst_;
};

// The journal rows written so far: title | text | key | tag | user.
inline QStringList journal(SqliteDb& db)
{
    QStringList rows;
    const SqlRows r = db.select(QStringLiteral(
        "SELECT [TYPE_DO], [VALUE_SPR], [KOD_OBJECT], [TYPE_OBJECT], [USER_ADD] FROM [JurnalEdit] ORDER BY [KOD]"));
    for (const QVariantList& row : r.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << v.toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

}  // namespace refbook_test
