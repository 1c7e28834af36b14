/*
 * Edits a report template as a rich-text document and keeps the page layout beside it, because the
 * two together make up a template. The constructor builds the field tree, the editor and two tool
 * bars. Actions that need values first show a modal form, then pass the answers to a method that
 * makes the edit, so the edits can also be called without a dialog. Edits work at the editor's
 * text cursor and do nothing to tables when it stands outside one. currentTemplate() joins
 * document and layout for both saving and preview, and saving succeeds only after openFile() has
 * set path_.
 */
#include "platform_ui/report_designer.h"

#include "platform/errors.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/report_preview.h"
#include "platform_ui/window_finish.h"

#include <QAction>
#include <QBoxLayout>
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QUuid>

namespace {

// Data roles on the tree items. A dataset row carries only kDatasetRole, a field row carries both,
// so an empty kFieldRole is how the code below tells a dataset row from a field.
constexpr int kDatasetRole = Qt::UserRole + 1;
constexpr int kFieldRole = Qt::UserRole + 2;

// Dragging a field carries its placeholder as text.
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Only the first item counts. Returning null for a dataset row means the view starts no drag
    // at all; for a field, the text ends up in DesignEdit::insertFromMimeData() like any other
    // dropped text.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty() || items.first()->data(0, kFieldRole).toString().isEmpty())
            return nullptr;
        auto* mime = new QMimeData;
        mime->setText(ReportPlaceholder(items.first()->data(0, kDatasetRole).toString(),
                                        items.first()->data(0, kFieldRole).toString()));
        return mime;
    }
};

// The editor's document: nothing is loaded from outside; dropped text goes in as plain text.
class DesignEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    // Data without text, such as a bare picture, is refused here; pictures get into the document
    // through InsertImage(), which stores them as resources. Pasting takes the same two overrides
    // as dropping. insertText() replaces a selection and uses the character format at the cursor,
    // so formatting from the source is lost.
    bool canInsertFromMimeData(const QMimeData* source) const override { return source->hasText(); }
    void insertFromMimeData(const QMimeData* source) override { textCursor().insertText(source->text()); }
};

// A small form asked modally: its fields, "OK" and "Отмена".
class FormDialog : public QDialog {
public:
    // The buttons are laid out below an empty form, so rows added later by add() still appear
    // above them. Callers keep the dialog on the stack and must read the field values before it
    // goes, since the fields are destroyed with it.
    FormDialog(const QString& name, const QString& title, QWidget* parent) : QDialog(parent)
    {
        setObjectName(name);
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        form = new QFormLayout;
        layout->addLayout(form);
        auto* buttons = new QDialogButtonBox(this);
        auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("btnOk"));
        auto* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    // Names the field, ties its caption to it and appends the row. The pointer comes back with its
    // own type, so that a caller can set the field up and read its value after the dialog closes.
    // Rows appear in the order of the calls.
    template <class W>
    W* add(const char* name, const QString& label, W* field)
    {
        field->setObjectName(QString::fromLatin1(name));
        auto* caption = new QLabel(label, this);
        caption->setBuddy(field);
        form->addRow(caption, field);
        return field;
    }
    // The range has to be set before the value: a spin box clamps its value to the range in force,
    // and the default range ends at 99, so a start value of 200 would be cut down.
    QSpinBox* spin(const char* name, const QString& label, int min, int max, int value)
    {
        auto* s = add(name, label, new QSpinBox(this));
        s->setRange(min, max);
        s->setValue(value);
        return s;
    }
    // Setting the value last also rounds it to the one decimal set just before: 100.0 / 3 is
    // shown, and read back, as 33.3.
    QDoubleSpinBox* number(const char* name, const QString& label, double min, double max, double value)
    {
        auto* s = add(name, label, new QDoubleSpinBox(this));
        s->setRange(min, max);
        s->setDecimals(1);
        s->setValue(value);
        return s;
    }
    QFormLayout* form = nullptr;
};

}  // namespace

ReportDesigner::ReportDesigner(Dialogs& dialogs, QList<ReportDataset> datasets, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), data_(std::move(datasets))
{
    setObjectName(QStringLiteral("TReportDesigner"));
    setWindowTitle(QStringLiteral("Дизайнер шаблона"));
    resize(1200, 700);
    // A default template supplies the starting layout. It is assigned directly because
    // setPageLayout() also changes the editor, which does not exist yet; wrapping at the page's
    // width therefore starts with the first setPageLayout() call, normally from openFile().
    pageLayout_ = ReportTemplate().pageLayout();

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("designerBar"));
    auto* tables = new QToolBar(this);
    tables->setObjectName(QStringLiteral("tableBar"));
    layout->addWidget(bar);
    layout->addWidget(tables);

    auto* splitter = new QSplitter(this);
    treeFields = new FieldTree(splitter);
    treeFields->setObjectName(QStringLiteral("treeFields"));
    treeFields->setHeaderLabel(QStringLiteral("Данные"));
    treeFields->setDragEnabled(true);
    // One top row for each dataset and one child for each field. The child repeats the dataset's
    // name, so a drag or a double click needs no look at the parent row.
    for (const ReportDataset& d : data_) {
        auto* top = new QTreeWidgetItem(treeFields, {d.name});
        top->setData(0, kDatasetRole, d.name);
        for (const ReportField& f : d.fields) {
            auto* item = new QTreeWidgetItem(top, {f.alias});
            item->setData(0, kDatasetRole, d.name);
            item->setData(0, kFieldRole, f.alias);
        }
    }
    treeFields->expandAll();
    editor = new DesignEdit(splitter);
    editor->setObjectName(QStringLiteral("editor"));
    // The document is a child of the editor and is destroyed with it. setDocument() itself does
    // not pass ownership, so the parent given here is what keeps it from leaking.
    editor->setDocument(new ReportDocument(editor));
    editor->setAcceptRichText(false);
    splitter->addWidget(treeFields);
    splitter->addWidget(editor);
    // Index 1 is the editor: it takes the extra width when the window grows, while the tree keeps
    // its own. The order of the two addWidget() calls decides the index.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 900});
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a dialog are auto-default, so Enter typed in the size box could otherwise
    // press one of them and save or close the window.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    comboFont = new QFontComboBox(this);
    comboFont->setObjectName(QStringLiteral("comboFont"));
    comboSize = new QComboBox(this);
    comboSize->setObjectName(QStringLiteral("comboSize"));
    comboSize->setEditable(true);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36})
        comboSize->addItem(QString::number(size));
    comboSize->setCurrentText(QStringLiteral("12"));
    bar->addWidget(comboFont);
    bar->addWidget(comboSize);

    // Makes a checkable action and puts it on the first bar. The returned pointer is needed twice:
    // for the click that changes the format, and for showing the state of the text under the
    // cursor.
    const auto toggle = [this, bar](const char* name, const QString& caption, const QString& tip) {
        QAction* a = addAction(name, caption, tip);
        a->setCheckable(true);
        bar->addAction(a);
        return a;
    };
    QAction* bold = toggle("actBold", QStringLiteral("Ж"), QStringLiteral("Полужирный"));
    QAction* italic = toggle("actItalic", QStringLiteral("К"), QStringLiteral("Курсив"));
    QAction* underline = toggle("actUnderline", QStringLiteral("Ч"), QStringLiteral("Подчёркнутый"));
    QAction* colour = addAction("actColor", QStringLiteral("Цвет"), QStringLiteral("Цвет текста"));
    bar->addAction(colour);
    bar->addSeparator();
    const auto align = [this, bar](const char* name, const QString& caption, Qt::Alignment a) {
        QAction* act = addAction(name, caption);
        bar->addAction(act);
        connect(act, &QAction::triggered, this, [this, a] { editor->setAlignment(a); });
    };
    // AlignAbsolute makes left and right mean the physical sides. Without it Qt mirrors them in
    // right-to-left paragraphs, and the action would do the opposite of its caption there.
    align("actAlignLeft", QStringLiteral("По левому краю"), Qt::AlignLeft | Qt::AlignAbsolute);
    align("actAlignCenter", QStringLiteral("По центру"), Qt::AlignHCenter);
    align("actAlignRight", QStringLiteral("По правому краю"), Qt::AlignRight | Qt::AlignAbsolute);
    align("actAlignJustify", QStringLiteral("По ширине"), Qt::AlignJustify);
    QAction* indentMore = addAction("actIndentMore", QStringLiteral("Отступ +"));
    QAction* indentLess = addAction("actIndentLess", QStringLiteral("Отступ −"));
    bar->addAction(indentMore);
    bar->addAction(indentLess);
    bar->addSeparator();
    QAction* image = addAction("actImage", QStringLiteral("Рисунок"));
    QAction* pageBreak = addAction("actPageBreak", QStringLiteral("Разрыв страницы"));
    QAction* page = addAction("actPageSetup", QStringLiteral("Параметры страницы"));
    QAction* preview = addAction("actPreview", QStringLiteral("Просмотр"));
    bar->addAction(image);
    bar->addAction(pageBreak);
    bar->addAction(page);
    bar->addAction(preview);

    QAction* table = addAction("actInsertTable", QStringLiteral("Вставить таблицу"));
    QAction* addRow = addAction("actAddRow", QStringLiteral("Добавить строку"));
    QAction* removeRow = addAction("actRemoveRow", QStringLiteral("Удалить строку"));
    QAction* addColumn = addAction("actAddColumn", QStringLiteral("Добавить столбец"));
    QAction* removeColumn = addAction("actRemoveColumn", QStringLiteral("Удалить столбец"));
    QAction* merge = addAction("actMergeCells", QStringLiteral("Объединить ячейки"));
    QAction* borders = addAction("actBorders", QStringLiteral("Границы"));
    QAction* width = addAction("actColumnWidth", QStringLiteral("Ширина столбца"));
    for (QAction* a : {table, addRow, removeRow, addColumn, removeColumn, merge, borders, width})
        tables->addAction(a);

    // textActivated comes only from a choice by the user, not from setCurrentFont() or
    // setCurrentText(). That keeps the cursor handler below, which calls both, from writing
    // formats back into the text.
    connect(comboFont, &QFontComboBox::textActivated, this, [this](const QString& family) {
        QTextCharFormat f;
        f.setFontFamilies({family});
        mergeFormat(f);
    });
    connect(comboSize, &QComboBox::textActivated, this, [this](const QString& text) {
        const double size = text.toDouble();
        if (size <= 0 || size > 400)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        mergeFormat(f);
    });
    // These three react to triggered, which setChecked() does not emit, so updating the buttons
    // from the cursor's format does not change the text. Each format holds one property only;
    // merging it leaves the others as they are.
    connect(bold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(f);
    });
    connect(italic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        mergeFormat(f);
    });
    connect(underline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        mergeFormat(f);
    });
    // Keeps the bar in step with the text under the cursor. A format may lack a family or a point
    // size; the combo boxes then keep what they last showed. The action pointers are captured by
    // copy because they are locals of the constructor.
    connect(editor, &QTextEdit::currentCharFormatChanged, this, [=, this](const QTextCharFormat& f) {
        bold->setChecked(f.fontWeight() >= QFont::Bold);
        italic->setChecked(f.fontItalic());
        underline->setChecked(f.fontUnderline());
        if (!f.fontFamilies().toStringList().isEmpty())
            comboFont->setCurrentFont(QFont(f.fontFamilies().toStringList().first()));
        if (f.fontPointSize() > 0)
            comboSize->setCurrentText(QString::number(f.fontPointSize()));
    });
    connect(colour, &QAction::triggered, this, &ReportDesigner::askColour);
    // Moves the indent by one level and stops at zero: at indent 0 a step of -1 gives qMax(0, -1)
    // = 0, so the action has no effect there. The other block properties survive because the
    // format is read, changed and written back.
    const auto indent = [this](int step) {
        QTextCursor c = editor->textCursor();
        QTextBlockFormat f = c.blockFormat();
        f.setIndent(qMax(0, f.indent() + step));
        c.setBlockFormat(f);
    };
    connect(indentMore, &QAction::triggered, this, [indent] { indent(1); });
    connect(indentLess, &QAction::triggered, this, [indent] { indent(-1); });
    connect(image, &QAction::triggered, this, &ReportDesigner::askImage);
    connect(pageBreak, &QAction::triggered, this, &ReportDesigner::InsertPageBreak);
    connect(page, &QAction::triggered, this, &ReportDesigner::askPageSetup);
    connect(preview, &QAction::triggered, this, &ReportDesigner::showPreview);
    connect(table, &QAction::triggered, this, &ReportDesigner::askTable);
    connect(addRow, &QAction::triggered, this, &ReportDesigner::AddRow);
    connect(removeRow, &QAction::triggered, this, &ReportDesigner::RemoveRow);
    connect(addColumn, &QAction::triggered, this, &ReportDesigner::AddColumn);
    connect(removeColumn, &QAction::triggered, this, &ReportDesigner::RemoveColumn);
    connect(merge, &QAction::triggered, this, &ReportDesigner::MergeCells);
    connect(borders, &QAction::triggered, this, &ReportDesigner::askBorders);
    connect(width, &QAction::triggered, this, &ReportDesigner::askColumnWidth);
    connect(treeFields, &QTreeWidget::itemDoubleClicked, this, &ReportDesigner::fieldActivated);
    connect(btnSave, &QPushButton::clicked, this, &ReportDesigner::saveTemplate);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    FinishWindow(this);
}

// Only creates the action, owned by this window; the caller puts it on a bar. It hides
// QWidget::addAction() inside this class, so a call with these arguments does not attach the
// action to the window itself. With no tip, the caption serves as one.
QAction* ReportDesigner::addAction(const char* name, const QString& caption, const QString& tip)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(tip.isEmpty() ? caption : tip);
    return a;
}

void ReportDesigner::openFile(const QString& path)
{
    // Loading comes before anything is touched: if it throws, the document, path_ and the title
    // stay as they were, and a later save still goes to the earlier file.
    const ReportTemplate t = ReportTemplate::loadFile(path);
    QTextDocument* doc = editor->document();
    t.fill(*doc);
    setPageLayout(t.pageLayout());
    // Filling the document counts as an edit, so the flag is cleared afterwards; clearing it
    // earlier would leave a freshly opened template marked as changed.
    doc->setModified(false);
    path_ = path;
    setWindowTitle(QStringLiteral("Дизайнер шаблона - ") + QFileInfo(path).fileName());
}

// Stores the layout and makes the editor wrap where the page would. The printable width comes in
// points, 72 to the inch, and is turned into pixels at 96 to the inch: 450 points give 450 * 96 /
// 72 = 600 pixels. The margins are already taken off by paintRect(). Pictures and tables in the
// document are not changed.
void ReportDesigner::setPageLayout(const QPageLayout& layout)
{
    pageLayout_ = layout;
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    editor->setLineWrapMode(QTextEdit::FixedPixelWidth);
    editor->setLineWrapColumnOrWidth(qRound(paint.width() * 96.0 / 72.0));
}

// Takes the text from the document and the page from pageLayout_, unsaved edits included. A layout
// change must go through setPageLayout(), or the editor's wrapping and the template would
// disagree.
ReportTemplate ReportDesigner::currentTemplate() const
{
    return ReportTemplate::fromDocument(*editor->document(), pageLayout_);
}

// Every failure, a missing path included, is thrown and ends in the one handler, so the caller
// gets false and the user one message. No exception leaves this slot.
bool ReportDesigner::saveTemplate()
{
    try {
        if (path_.isEmpty())
            throw FileError(QStringLiteral("Не открыт файл шаблона"));
        const ReportTemplate saved = currentTemplate();
        saved.checkLimits();  // a template that could not be opened again is not saved
        saved.saveFile(path_);
        // Reached only when checkLimits() and saveFile() have both returned, so a failed save
        // leaves the document marked as changed.
        editor->document()->setModified(false);
        return true;
    } catch (const std::exception& e) {
        dialogs_.showError(this, e);
        return false;
    }
}

// Shared by the font, size, style and colour actions. Without a selection the word under the
// cursor is changed through a copy of the cursor, so the user sees no selection appear. The second
// merge also sets the format for text typed next, which matters when there is no word at the
// cursor.
void ReportDesigner::mergeFormat(const QTextCharFormat& format)
{
    QTextCursor c = editor->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    c.mergeCharFormat(format);
    editor->mergeCurrentCharFormat(format);
}

void ReportDesigner::askColour()
{
    // The dialog opens on the colour at the cursor. Without DontUseNativeDialog the platform's own
    // colour dialog may appear instead of the Qt one. An invalid colour is treated like a cancel.
    QColorDialog dialog(editor->textColor(), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialogs_.execModal(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
        return;
    QTextCharFormat f;
    f.setForeground(dialog.selectedColor());
    mergeFormat(f);
}

// Double-clicking a dataset row inserts nothing, since it has no field name; the tree still
// expands or collapses it.
void ReportDesigner::fieldActivated(QTreeWidgetItem* item)
{
    const QString field = item->data(0, kFieldRole).toString();
    if (!field.isEmpty())
        InsertField(item->data(0, kDatasetRole).toString(), field);
}

// The placeholder goes in as ordinary text with the format at the cursor and replaces a selection.
// A drag from the tree builds the same text with the same function, so both ways give equal
// results.
void ReportDesigner::InsertField(const QString& dataset, const QString& field)
{
    editor->textCursor().insertText(ReportPlaceholder(dataset, field));
}

// Null when the cursor is outside a table, and each caller tests for it. In a nested table this is
// the innermost one.
QTextTable* ReportDesigner::currentTable() const
{
    return editor->textCursor().currentTable();
}

// The ranges here are what bounds a table made by hand: 1 to 500 rows and 1 to 50 columns,
// starting at 2 by 3.
void ReportDesigner::askTable()
{
    FormDialog d(QStringLiteral("TableDialog"), QStringLiteral("Вставить таблицу"), this);
    QSpinBox* rows = d.spin("spinRows", QStringLiteral("Строк:"), 1, 500, 2);
    QSpinBox* columns = d.spin("spinColumns", QStringLiteral("Столбцов:"), 1, 50, 3);
    if (dialogs_.execModal(d) == QDialog::Accepted)
        InsertTable(rows->value(), columns->value());
}

// Both counts must be at least 1: Qt creates no table for zero, and the cell lookup at the end
// needs one. The spin boxes in askTable() see to that; other callers must do it themselves.
void ReportDesigner::InsertTable(int rows, int columns)
{
    QTextTableFormat f;
    f.setBorder(1);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setBorderCollapse(true);
    f.setCellSpacing(0);
    f.setCellPadding(3);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Equal shares of the table's width, which is itself the full text width: 4 columns get 25%
    // each. SetColumnWidth() and RemoveColumn() later work on this list.
    QList<QTextLength> widths;
    for (int i = 0; i < columns; ++i)
        widths << QTextLength(QTextLength::PercentageLength, 100.0 / columns);
    f.setColumnWidthConstraints(widths);
    QTextCursor cursor = editor->textCursor();
    QTextTable* table = cursor.insertTable(rows, columns, f);
    // Inserting leaves the cursor behind the table. Moving it into the first cell lets typing
    // start there and makes the table actions apply to the new table at once.
    editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
}

// Inserts below the cursor's row. In the last row the index equals the number of rows, and
// insertRows() then appends: row 1 of a two-row table gives insertRows(2, 1).
void ReportDesigner::AddRow()
{
    if (QTextTable* t = currentTable())
        t->insertRows(t->cellAt(editor->textCursor()).row() + 1, 1);
}

// Removing the only row makes Qt delete the whole table, so the pointer must not be used after
// this call.
void ReportDesigner::RemoveRow()
{
    if (QTextTable* t = currentTable())
        t->removeRows(t->cellAt(editor->textCursor()).row(), 1);
}

void ReportDesigner::AddColumn()
{
    QTextTable* t = currentTable();
    if (!t)
        return;
    // The new column goes to the right of the cursor's. The format is read after the insertion,
    // and t->columns() already counts the new column.
    t->insertColumns(t->cellAt(editor->textCursor()).column() + 1, 1);
    QTextTableFormat f = t->format();
    // All widths are shared out again, so widths set by hand are lost: a table at 60% and 40%
    // becomes three columns of about 33.3% each.
    QList<QTextLength> widths;
    for (int i = 0; i < t->columns(); ++i)
        widths << QTextLength(QTextLength::PercentageLength, 100.0 / t->columns());
    f.setColumnWidthConstraints(widths);
    t->setFormat(f);
}

void ReportDesigner::RemoveColumn()
{
    QTextTable* t = currentTable();
    // The last column stays. Qt deletes a table whose columns are all removed, and the calls on t
    // further down would then use a destroyed object.
    if (!t || t->columns() <= 1)
        return;
    // The column index and the widths are taken before the removal, while they still match each
    // other; afterwards the cursor stands elsewhere.
    const int column = t->cellAt(editor->textCursor()).column();
    QTextTableFormat f = t->format();
    QList<QTextLength> widths = f.columnWidthConstraints();
    t->removeColumns(column, 1);
    // The remaining widths are kept, not scaled up: removing the middle of 50, 30 and 20% leaves
    // 50 and 20%. The list may be shorter than the number of columns, hence the test.
    if (column < widths.size())
        widths.removeAt(column);
    // Read again, so that what removeColumns() changed in the format is not overwritten with the
    // copy from before.
    f = t->format();
    f.setColumnWidthConstraints(widths);
    t->setFormat(f);
}

// Works on the cells covered by the selection; with no selection across cells Qt leaves the table
// as it is.
void ReportDesigner::MergeCells()
{
    if (QTextTable* t = currentTable())
        t->mergeCells(editor->textCursor());
}

void ReportDesigner::askBorders()
{
    // Outside a table no form is shown. SetBorders() looks the table up again because it can also
    // be called on its own.
    QTextTable* t = currentTable();
    if (!t)
        return;
    FormDialog d(QStringLiteral("BordersDialog"), QStringLiteral("Границы"), this);
    QDoubleSpinBox* width = d.number("spinBorder", QStringLiteral("Толщина линий, пикс.:"), 0, 10, t->format().border());
    if (dialogs_.execModal(d) == QDialog::Accepted)
        SetBorders(width->value());
}

void ReportDesigner::SetBorders(double width)
{
    QTextTable* t = currentTable();
    if (!t)
        return;
    QTextTableFormat f = t->format();
    f.setBorder(width);
    // A width of 0 also switches the style to none; any greater width brings solid lines back, so
    // borders removed earlier can be restored with the same form.
    f.setBorderStyle(width > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    f.setBorderCollapse(true);
    t->setFormat(f);
}

void ReportDesigner::askColumnWidth()
{
    QTextTable* t = currentTable();
    if (!t)
        return;
    FormDialog d(QStringLiteral("ColumnWidthDialog"), QStringLiteral("Ширина столбца"), this);
    // The form starts at an equal share, 25.0 for 4 columns, and not at the column's present
    // width.
    QDoubleSpinBox* percent = d.number("spinWidth", QStringLiteral("Ширина, % таблицы:"), 1, 100, 100.0 / t->columns());
    if (dialogs_.execModal(d) == QDialog::Accepted)
        SetColumnWidth(percent->value());
}

void ReportDesigner::SetColumnWidth(double percent)
{
    QTextTable* t = currentTable();
    if (!t)
        return;
    const int column = t->cellAt(editor->textCursor()).column();
    QTextTableFormat f = t->format();
    QList<QTextLength> widths = f.columnWidthConstraints();
    // The list may hold fewer entries than there are columns. Padding it with default lengths,
    // which Qt treats as variable, makes the index below valid: 3 columns with one stored width
    // get two variable ones. Only the cursor's column is changed; the others keep their
    // constraints, whatever the sum.
    while (widths.size() < t->columns())
        widths << QTextLength();
    widths[column] = QTextLength(QTextLength::PercentageLength, percent);
    f.setColumnWidthConstraints(widths);
    t->setFormat(f);
}

// The filter lists both letter cases because matching may be case-sensitive. An empty path means
// that nothing was chosen.
void ReportDesigner::askImage()
{
    const QString path = dialogs_.openFileName(this, QStringLiteral("Рисунок"), QString(),
                                               QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.bmp *.gif *.PNG *.JPG "
                                                              "*.JPEG *.BMP *.GIF)"));
    if (!path.isEmpty())
        InsertImage(path);
}

void ReportDesigner::InsertImage(const QString& path)
{
    const QImage image(path);
    if (image.isNull()) {
        dialogs_.message(this, QStringLiteral("FileError: Не удалось прочитать рисунок ") + path);
        return;
    }
    // A fresh name for each insertion, so that a second picture cannot replace the resource of an
    // earlier one, even when both come from the same file.
    const QString name = QStringLiteral("img-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The picture is encoded again as PNG whatever its source format, and the bytes go into the
    // document as a resource. The text refers to it only by name, so the source file is not needed
    // afterwards.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    editor->document()->addResource(QTextDocument::ImageResource, QUrl(name), png);
    QTextImageFormat f;
    f.setName(name);
    // At most the page's width.
    const double pageWidth = pageLayout_.paintRect(QPageLayout::Point).width() * 96.0 / 72.0;
    // A wide picture is scaled down in proportion and a small one keeps its size. With a page 600
    // pixels wide, 1600 by 800 becomes 600 by 800 * 600 / 1600 = 300. The size is fixed now: a
    // later change of the page does not alter it.
    f.setWidth(qMin<double>(image.width(), pageWidth));
    f.setHeight(image.height() * f.width() / qMax(1, image.width()));
    editor->textCursor().insertImage(f);
}

// Splits the paragraph at the cursor; what followed the cursor starts the new page. The break is a
// property of the new paragraph, not a character, and the paragraph otherwise keeps the format of
// the one it was split from.
void ReportDesigner::InsertPageBreak()
{
    QTextCursor c = editor->textCursor();
    QTextBlockFormat f = c.blockFormat();
    c.insertBlock();
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.setBlockFormat(f);
    editor->setTextCursor(c);
}

void ReportDesigner::askPageSetup()
{
    FormDialog d(QStringLiteral("PageSetupDialog"), QStringLiteral("Параметры страницы"), this);
    auto* size = d.add("comboPageSize", QStringLiteral("Формат:"), new QComboBox(&d));
    size->addItem(QStringLiteral("A4"), int(QPageSize::A4));
    size->addItem(QStringLiteral("A5"), int(QPageSize::A5));
    size->addItem(QStringLiteral("Letter"), int(QPageSize::Letter));
    // findData() gives -1 for a size not in the list, and qMax() turns that into the first entry,
    // A4.
    size->setCurrentIndex(qMax(0, size->findData(int(pageLayout_.pageSize().id()))));
    auto* orientation = d.add("comboOrientation", QStringLiteral("Ориентация:"), new QComboBox(&d));
    orientation->addItem(QStringLiteral("Книжная"), int(QPageLayout::Portrait));
    orientation->addItem(QStringLiteral("Альбомная"), int(QPageLayout::Landscape));
    // The indexes 0 and 1 depend on the order of the two addItem() calls above.
    orientation->setCurrentIndex(pageLayout_.orientation() == QPageLayout::Landscape ? 1 : 0);
    const QMarginsF m = pageLayout_.margins(QPageLayout::Millimeter);
    QDoubleSpinBox* left = d.number("spinLeft", QStringLiteral("Левое поле, мм:"), 0, 100, m.left());
    QDoubleSpinBox* top = d.number("spinTop", QStringLiteral("Верхнее поле, мм:"), 0, 100, m.top());
    QDoubleSpinBox* right = d.number("spinRight", QStringLiteral("Правое поле, мм:"), 0, 100, m.right());
    QDoubleSpinBox* bottom = d.number("spinBottom", QStringLiteral("Нижнее поле, мм:"), 0, 100, m.bottom());
    if (dialogs_.execModal(d) != QDialog::Accepted)
        return;
    const QPageLayout layout(QPageSize(QPageSize::PageSizeId(size->currentData().toInt())),
                             QPageLayout::Orientation(orientation->currentData().toInt()),
                             QMarginsF(left->value(), top->value(), right->value(), bottom->value()),
                             QPageLayout::Millimeter);
    // The text needs at least 20 mm of width. A4 upright is 210 mm wide, so side margins of 100 mm
    // each leave 10 mm and are refused. The layout in use then stays as it was.
    if (!layout.isValid() || layout.paintRect(QPageLayout::Millimeter).width() < 20) {
        dialogs_.message(this, QStringLiteral("Поля не оставляют места для текста"));
        return;
    }
    setPageLayout(layout);
}

void ReportDesigner::showPreview()
{
    try {
        // Built from the editor's present state, so neither an open file nor a save is needed. A
        // null result means the user cancelled, which is not reported. The document is owned here
        // and has to outlive the modal preview, which only borrows it.
        std::unique_ptr<ReportDocument> report = BuildReportWithProgress(this, currentTemplate(), data_);
        if (report)
            ShowReportPreview(dialogs_, this, *report);
    } catch (const std::exception& e) {
        dialogs_.showError(this, e);
    }
}
