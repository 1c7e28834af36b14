#include "cards/section_other.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "data/row_update.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/refbook_widgets.h"
#include "users/user_rights.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

OtherSection::OtherSection(Program& program, const CardKind& kind, QWidget* parent)
    : PatternSection(program, kind, *kind.section(CardSectionId::Other), parent)
{
    addPatternButtons(QStringLiteral("Other"));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("gridOther"));
    grid_->addColumn(QStringLiteral("gridOtherValue"), valueColumn(), QStringLiteral("Значение"));
    grid_->addColumn(QStringLiteral("gridOtherOPISAN"), QStringLiteral("OPISAN"), QStringLiteral("Описание"));
    addHint(QStringLiteral("lblOtherHint"));
    QWidget* panel = addEntryPanel();
    auto* form = static_cast<QFormLayout*>(panel->layout());
    editValue = new QLineEdit(panel);
    editValue->setObjectName(QStringLiteral("editOtherValue"));
    editDescription = new QLineEdit(panel);
    editDescription->setObjectName(QStringLiteral("editOtherDescription"));
    for (auto [caption, editor] : {std::pair{QStringLiteral("Значение"), editValue},
                                   std::pair{QStringLiteral("Описание"), editDescription}}) {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(editor);
        form->addRow(label, editor);
    }
    makePattern();
    pattern->addEditor(editValue);
    pattern->addEditor(editDescription);
    // The correspondence card also fills the editors on a key release.
    if (!kind.internal)
        onKeyboardMove(grid_, [this] { loadRow(false); });
    pattern->viewing();
}

QString OtherSection::table() const { return kind().internal ? QStringLiteral("DOC_P") : QStringLiteral("OTHES"); }
QString OtherSection::owner() const { return kind().internal ? QStringLiteral("NOMP") : QStringLiteral("LTR_KOD"); }
QString OtherSection::valueColumn() const
{
    return kind().internal ? QStringLiteral("VALUES") : QStringLiteral("PARAM");
}

void OtherSection::load(const CardDocument& document)
{
    document_ = document;
    loadGrid(grid_,
             QStringLiteral("SELECT * FROM [%1] WHERE [%2] = ? ORDER BY [Код]").arg(table(), owner()),
             {document.stringKey});
}

void OtherSection::showRow(int r)
{
    readValue_ = grid_->value(r, valueColumn());
    readDescription_ = grid_->value(r, QStringLiteral("OPISAN"));
    editValue->setText(readValue_.toString());
    editDescription->setText(readDescription_.toString());
}

bool OtherSection::mayEdit()
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.code == 0 || RightStepHolds(RightStep::RoleGuest, user)
        || RightStepHolds(kind().internal ? RightStep::DocView : RightStep::LtrView, user))
        return false;
    if (!info().hideToolbar.isEmpty() && user.isOn(info().hideToolbar))
        return false;
    return !hooks.registrationLockTest || hooks.registrationLockTest();
}

QString OtherSection::number() const
{
    return hooks.numberField ? hooks.numberField->text() : document_.text(QStringLiteral("NOMER_DOC"));
}

void OtherSection::NewClick()
{
    if (!mayEdit())
        return;
    pattern->startAdding();
}

void OtherSection::CancelClick()
{
    pattern->viewing();
}

void OtherSection::SaveClick()
{
    if (!pattern->isAdding() || !mayEdit())
        return;
    qint64 added = 0;
    if (!WriteShown(program(), this, [&] {
            SqliteDb& db = program().mainDb();
            SqlTransaction transaction(db);
            RequireDocument(db, kind().internal, document_.stringKey);
            db.exec(QStringLiteral("INSERT INTO [%1] ([%2], [OPISAN], [%3]) VALUES (?, ?, ?)")
                        .arg(table(), valueColumn(), owner()),
                    {editValue->text(), editDescription->text(), document_.stringKey});
            added = db.lastInsertId();
            if (kind().internal)
                WriteJournal(program(), QStringLiteral("Добавление параметра в прочее для внутреннего документа"),
                             QStringLiteral("Добавление параметра в прочее для внутреннего документа ") + number()
                                 + QStringLiteral(" ; Значение ") + editValue->text(),
                             QString::number(document_.code), kind().journalTag);
            else
                WriteJournal(program(), QStringLiteral("Добавление параметра в прочее для корреспонденции"),
                             QStringLiteral("Добавлен параметр в прочее для корреспонденции ") + number()
                                 + QStringLiteral(" ; Значение ") + editValue->text(),
                             QString::number(document_.code), kind().journalTag);
            transaction.commit();
        }))
        return;
    pattern->viewing();
    reload(added);
    if (kind().internal)
        emit resetRequested();
}

void OtherSection::ReplaceClick()
{
    const QVariant key = pattern->loadedKey();
    if (!key.isValid() || !mayEdit())
        return;
    RowUpdate update;
    if (!WriteShown(program(), this, [&] {
            SqliteDb& db = program().mainDb();
            SqlTransaction transaction(db);
            const QString before = db.scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ? AND [%3] = ?")
                                                 .arg(valueColumn(), table(), owner()),
                                             {key, document_.stringKey})
                                       .toString();
            // The owner must still be this document; the value and the description are written when changed here
            // and only when nobody else changed them since the row was read.
            QList<ColumnWrite> writes{{owner(), document_.stringKey, document_.stringKey}};
            if (editValue->text() != readValue_.toString())
                writes.append({valueColumn(), readValue_, editValue->text()});
            if (editDescription->text() != readDescription_.toString())
                writes.append({QStringLiteral("OPISAN"), readDescription_, editDescription->text()});
            update = UpdateChangedColumns(db, table(), QStringLiteral("Код"), key, writes);
            if (update.outcome != RowUpdate::Outcome::Written)
                return;
            if (kind().internal)
                WriteJournal(program(), QStringLiteral("Изменение параметра в прочее для внутреннего документа"),
                             QStringLiteral("Изменение параметра в прочее для внутреннего документа ") + number()
                                 + QStringLiteral(" ; Значение ") + editValue->text()
                                 + QStringLiteral(" ; Предыдущее значение ") + before,
                             QString::number(document_.code), kind().journalTag);
            else
                WriteJournal(program(), QStringLiteral("Изменение параметра в прочее для корреспонденции"),
                             QStringLiteral("Изменен параметр в прочее для корреспонденции ") + number()
                                 + QStringLiteral(" ; Значение ") + editValue->text(),
                             QString::number(document_.code), kind().journalTag);
            transaction.commit();
        }))
        return;
    if (update.outcome == RowUpdate::Outcome::Written) {
        reload(key);
        emit resetRequested();
        return;
    }
    const bool gone = update.outcome == RowUpdate::Outcome::Gone || update.changedColumn == owner();
    if (gone) {
        program().dialogs().message(this, QStringLiteral("Строка удалена другим пользователем."));
        pattern->viewing();
        reload(QVariant());
        return;
    }
    JournalMark mark;
    WriteShown(program(), this, [&] {
        mark = LastJournalMark(program(), QString::number(document_.code), kind().journalTag,
                               {QStringLiteral("Изменение параметра в прочее для внутреннего документа"),
                                QStringLiteral("Изменение параметра в прочее для корреспонденции")});
    });
    const QString what = update.changedColumn == valueColumn() ? QStringLiteral("Значение") : QStringLiteral("Описание");
    if (AskQuestion(program(),
                    ChangedByOtherText(QStringLiteral("Поле \"%1\"").arg(what), mark)
                        + QStringLiteral("\nОбновить строку? Ваши изменения будут потеряны."),
                    QuestionYesCancel)
        != 1)
        return;
    pattern->viewing();
    reload(key);
    loadRow(true);
}

void OtherSection::DeleteClick()
{
    const QVariant key = pattern->loadedKey();
    if (!key.isValid() || !mayEdit())
        return;
    const QString question = kind().internal ? QStringLiteral("Удалить значение из списка?")
                                             : QStringLiteral("Удалить значение?");
    if (AskQuestion(program(), question, QuestionYesNoCancel) != 1)
        return;
    try {
        SqliteDb& db = program().mainDb();
        SqlTransaction transaction(db);
        const QString value = db.scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ? AND [%3] = ?")
                                            .arg(valueColumn(), table(), owner()),
                                        {key, document_.stringKey})
                                  .toString();
        const QString what = kind().internal ? QStringLiteral("внутреннего документа") : QStringLiteral("корреспонденции");
        WriteJournal(program(), QStringLiteral("Удаление параметра в прочее для ") + what,
                     QStringLiteral("Удаление параметра в прочее для ") + what + QLatin1Char(' ') + number()
                         + QStringLiteral(" ; Значение ") + value,
                     QString::number(document_.code), kind().journalTag);
        db.exec(QStringLiteral("DELETE FROM [%1] WHERE [Код] = ? AND [%2] = ?").arg(table(), owner()),
                {key, document_.stringKey});
        transaction.commit();
    } catch (const std::exception& e) {
        // Deletion errors stay silent; the transaction has left everything as it was.
        logCaught("Deleting a value of the other section", e);
    }
    reload(QVariant());
    emit resetRequested();
}

void OtherSection::reload(const QVariant& focusKey)
{
    if (!WriteShown(program(), this, [&] {
            load(document_);
        }))
        return;
    if (focusKey.isValid())
        grid_->setCurrentKey(focusKey);
}
