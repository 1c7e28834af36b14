/*
 * Lets the user pick a document type of one kind and hands the choice back through public fields.
 * SelectType() sets the kind and runs the window modally; showing it clears the previous choice
 * and loads the list, and choosing a row fills the fields and closes it. When the number dialog is
 * on screen, choosing also takes the type's next number from the database. The edit button opens
 * the reference-book window on its types and reloads the list afterwards.
 */
#include "refbooks/type_chooser.h"

#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/document_types.h"
#include "refbooks/name_book_page.h"
#include "refbooks/refbook_widgets.h"
#include "refbooks/reference_books.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

TypeChooser::TypeChooser(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TSelectType"));
    setWindowTitle(QStringLiteral("Выбор типа документа"));
    resize(820, 420);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("toolBarSelectType"));
    btnChoose = toolBarButton(bar, QStringLiteral("btnChoose"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    btnEdit = toolBarButton(bar, QStringLiteral("btnEdit"), QStringLiteral("Добавить / Редактировать"),
                            BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btnHelp"), "TypeDocSpr");
    finishBar(bar);
    layout->addWidget(bar);

    gridTypes = new Grid(this);
    gridTypes->setObjectName(QStringLiteral("gridSelectTypes"));
    // ChooseClick() gets the type's key through this field, so the list statement has to return
    // it.
    gridTypes->setKeyField(QStringLiteral("Код"));
    gridTypes->setFilterRowVisible(false);
    gridTypes->addColumn(QStringLiteral("colName"), QStringLiteral("VID"), QStringLiteral("Тип"),
                         GridColumn::Kind::Text, 200);
    gridTypes->addColumn(QStringLiteral("colAutoNum"), QStringLiteral("AUTONUM"), QStringLiteral("Автонумерация"),
                         GridColumn::Kind::Check, 100);
    gridTypes->addColumn(QStringLiteral("colKind"), QStringLiteral("VID_TEXT"), QStringLiteral("Вид"),
                         GridColumn::Kind::Text, 150);
    gridTypes->addColumn(QStringLiteral("colPrefDo"), QStringLiteral("prefDo"), QStringLiteral("Префикс до"),
                         GridColumn::Kind::Text, 90);
    gridTypes->addColumn(QStringLiteral("colLastNumber"), QStringLiteral("lastNumber"),
                         QStringLiteral("Текущий номер"), GridColumn::Kind::Text, 100);
    gridTypes->addColumn(QStringLiteral("colPrefPo"), QStringLiteral("prefPo"), QStringLiteral("Префикс после"),
                         GridColumn::Kind::Text, 90);
    gridTypes->addColumn(QStringLiteral("colFolder"), QStringLiteral("PAPKA"), QStringLiteral("Папка по умолчанию"),
                         GridColumn::Kind::Text, 160);
    layout->addWidget(gridTypes, 1);

    connect(btnChoose, &QToolButton::clicked, this, &TypeChooser::ChooseClick);
    connect(btnEdit, &QToolButton::clicked, this, &TypeChooser::EditClick);
    // A double click takes the same path as the button, including the consumption of a number.
    onDoubleClick(gridTypes, [this] { ChooseClick(); });
}

void TypeChooser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TypeChooser::FormShow()
{
    // Key 0 is what marks "nothing chosen". The name, the number and the auto-number value are not
    // reset here: the name counts only with a key above 0, the number and auto-number only after a
    // choice made while NumberDialogShown was set.
    ChosenTypeKey = 0;
    ChosenFolder.clear();
    loadList();
}

void TypeChooser::loadList()
{
    // TypeKind is bound at each load, so it must be set before the window is shown: SelectType(1)
    // lists the types for incoming documents.
    loadNameList(program_, gridTypes, DocTypeListForKindSql(), {TypeKind});
}

void TypeChooser::ChooseClick()
{
    const int row = gridTypes->currentRow();
    if (row < 0) {
        program_.dialogs().message(this, QStringLiteral("Не выбран тип документа!"));
        return;
    }
    const qint64 key = gridTypes->key(row).toLongLong();
    if (NumberDialogShown) {
        try {
            // The member function fills all the result fields, but only after the database call
            // has succeeded. If that throws, ChosenTypeKey is still 0 from FormShow().
            TakeDocTypeNumber(key);
        } catch (const AppError& e) {
            // Nothing was consumed: the window stays open.
            program_.dialogs().showError(this, e);
            return;
        }
    } else {
        // Without the number dialog no number is taken; just the key and the name are copied from
        // the row.
        ChosenTypeKey = key;
        ChosenTypeName = gridTypes->value(row, QStringLiteral("VID")).toString();
    }
    // Comes last, since the caller reads the fields as soon as the modal run ends.
    accept();
}

void TypeChooser::EditClick()
{
    if (!program_.windows().find<ReferenceBooksWindow>())
        return;
    program_.windows().find<ReferenceBooksWindow>()->prepareTypes();
    program_.dialogs().execModal(*program_.windows().find<ReferenceBooksWindow>());
    // The types may have been changed in the other window, so the list is read again whatever way
    // that window was closed.
    loadList();
}

ChosenDocType TypeChooser::results() const
{
    return {ChosenTypeKey, ChosenTypeName, ChosenNumber, ChosenAutoNum, ChosenFolder};
}

qint64 TypeChooser::FindOrAddDocType(int typeKind, const QString& name)
{
    // The leading :: is needed: the member of the same name hides the free function, and the plain
    // name would look up the member instead.
    return ::FindOrAddDocType(program_, typeKind, name);
}

ChosenDocType TypeChooser::TakeDocTypeNumber(qint64 typeKey)
{
    const ChosenDocType taken = ::TakeDocTypeNumber(program_.mainDb(), typeKey);
    ChosenTypeKey = taken.key;
    ChosenTypeName = taken.name;
    ChosenNumber = taken.number;
    ChosenAutoNum = taken.autoNum;
    ChosenFolder = taken.folder;
    return taken;
}

// If the user cancels, the returned key is 0, while the name may still be that of an earlier
// choice.
ChosenDocType TypeChooser::SelectType(int typeKind)
{
    TypeKind = typeKind;
    program_.dialogs().execModal(*this);
    return results();
}
