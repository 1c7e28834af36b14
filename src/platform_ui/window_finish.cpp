/*
 * Finishes built windows: puts theme icons on captioned tool buttons, ties labels to the inputs
 * they caption and names buttons and help widgets for screen readers. FinishWindow walks the
 * widgets and layouts that exist when it is called, so it belongs after the window is built.
 * Separately, ExposeCellInputs and ExposeHeaderInputs mark a view or its parent with a dynamic
 * property; a factory reads these marks when Qt asks for an accessible interface and answers with
 * one that lists the inputs in cells or headers. SetUpIconThemes prepares the theme lookup that
 * CommandIcon uses.
 */
#include "platform_ui/window_finish.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Becomes the tool tip and accessible name of widgets that carry a helpKey property and have none
// of their own.
const QString kHelp = QStringLiteral("Справка");

// Captions of the program's commands and the icon-theme names of their icons.
const QHash<QString, QString>& commandIcons()
{
    // Built on the first call and shared afterwards. Keys are compared whole, so a caption with an
    // "&" or trailing dots needs its own entry to get an icon.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("Создать"), QStringLiteral("document-new")},
        {QStringLiteral("Новый"), QStringLiteral("document-new")},
        {QStringLiteral("Добавить"), QStringLiteral("list-add")},
        {QStringLiteral("Просмотр"), QStringLiteral("document-open")},
        {QStringLiteral("Открыть"), QStringLiteral("document-open")},
        {QStringLiteral("Быстрый просмотр"), QStringLiteral("edit-find")},
        {QStringLiteral("Копировать"), QStringLiteral("edit-copy")},
        {QStringLiteral("Удалить"), QStringLiteral("edit-delete")},
        {QStringLiteral("Обновить"), QStringLiteral("view-refresh")},
        {QStringLiteral("Распознавание скана"), QStringLiteral("camera-photo")},
        {QStringLiteral("Выгрузки"), QStringLiteral("document-save-as")},
        {QStringLiteral("Выгрузка файлов документа"), QStringLiteral("document-save-as")},
        {QStringLiteral("Экспорт"), QStringLiteral("document-save-as")},
        {QStringLiteral("Экспорт/Импорт"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("MS Excel"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("Новая папка"), QStringLiteral("folder-new")},
        {QStringLiteral("Переименовать"), QStringLiteral("accessories-text-editor")},
        {QStringLiteral("Права"), QStringLiteral("system-users")},
        {QStringLiteral("Права доступа"), QStringLiteral("system-users")},
        {QStringLiteral("Сохранить"), QStringLiteral("document-save")},
        {QStringLiteral("Сохранить и закрыть"), QStringLiteral("document-save")},
        {QStringLiteral("Заменить"), QStringLiteral("document-properties")},
        {QStringLiteral("Изменить"), QStringLiteral("document-properties")},
        {QStringLiteral("Редактировать"), QStringLiteral("document-properties")},
        {QStringLiteral("Выбрать"), QStringLiteral("go-jump")},
        {QStringLiteral("Отмена"), QStringLiteral("process-stop")},
        {QStringLiteral("Согласовать"), QStringLiteral("mail-forward")},
        {QStringLiteral("Исполнить"), QStringLiteral("media-playback-start")},
        {QStringLiteral("Карточка документа"), QStringLiteral("document-print-preview")},
        {QStringLiteral("Печать"), QStringLiteral("document-print")},
        {QStringLiteral("Печатать несколько карточек"), QStringLiteral("document-print")},
        {QStringLiteral("Шаблоны документов"), QStringLiteral("x-office-document")},
        {QStringLiteral("Шаблоны документов и конвертов"), QStringLiteral("x-office-document")},
        {QStringLiteral("Шаблон списка"), QStringLiteral("x-office-document")},
        {QStringLiteral("Очистить"), QStringLiteral("edit-clear")},
        {QStringLiteral("Сформировать / Обновить"), QStringLiteral("view-refresh")},
        {QStringLiteral("Экспорт Excel"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("Экспорт HTML"), QStringLiteral("text-html")},
        {QStringLiteral("Удалить из списка"), QStringLiteral("list-remove")},
        {QStringLiteral("Удалить связь с документом"), QStringLiteral("list-remove")},
        {QStringLiteral("Удалить строку"), QStringLiteral("list-remove")},
        {QStringLiteral("Добавить пользователя"), QStringLiteral("list-add")},
        {QStringLiteral("Добавить подразделение"), QStringLiteral("list-add")},
        {QStringLiteral("Добавить все подразделения"), QStringLiteral("list-add")},
        {QStringLiteral("Добавить / Редактировать"), QStringLiteral("list-add")},
        {QStringLiteral("Изменить наименование"), QStringLiteral("accessories-text-editor")},
        {QStringLiteral("Открыть документ"), QStringLiteral("document-open")},
        {QStringLiteral("Открыть файл"), QStringLiteral("document-open")},
        {QStringLiteral("Загрузить данные"), QStringLiteral("go-down")},
        {QStringLiteral("Загрузить из файла"), QStringLiteral("go-down")},
        {QStringLiteral("Импортировать данные"), QStringLiteral("go-down")},
        {QStringLiteral("Загрузить по ИНН"), QStringLiteral("system-search")},
        {QStringLiteral("Отправить уведомление"), QStringLiteral("mail-message-new")},
        {QStringLiteral("Пользовательские параметры"), QStringLiteral("document-properties")},
        {QStringLiteral("Выделить все"), QStringLiteral("edit-select-all")},
        {QStringLiteral("Показать повторяющиеся коды"), QStringLiteral("edit-find")},
        {QStringLiteral("Настройка интерфейса"), QStringLiteral("preferences-system")},
        {QStringLiteral("Справка"), QStringLiteral("help-browser")},
        {QStringLiteral("О программе"), QStringLiteral("dialog-information")},
        {QStringLiteral("Выход"), QStringLiteral("system-log-out")},
    };
    return icons;
}

// The casts accept subclasses too, so a date edit counts through QAbstractSpinBox.
bool isInput(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

// The input a widget stands for: itself, its focus proxy, or the first input inside it (a composite editor).
QWidget* inputOf(QWidget* w)
{
    // A label never stands for an input, so of two captions in a row the first is not paired with
    // the second.
    if (!w || qobject_cast<QLabel*>(w))
        return nullptr;
    // Tested before the children are searched: an editable combo or a spin box holds a line edit,
    // and the label must go to the whole control, not to that inner part.
    if (isInput(w))
        return w;
    if (QWidget* proxy = w->focusProxy(); proxy && isInput(proxy))
        return proxy;
    // Reached by containers only; a row widget holding a combo and a button yields the combo.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (isInput(child))
            return child;
    }
    return nullptr;
}

QString captionText(const QLabel* label)
{
    QString text = label->text();
    // The mnemonic mark goes first, then the outer spaces, since a space after the colon would
    // hide it from endsWith.
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    // Strips repeated colons: "&Дата:: " becomes "Дата". The last trim removes a space that stood
    // before the colon.
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

void pair(QLabel* label, QWidget* next)
{
    // The layout walkers pass the result of a qobject_cast directly, so a null label is normal
    // here. Blank labels and those set to rich text caption nothing.
    if (!label || label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText)
        return;
    // A buddy set already wins; when it is a container (a row holding a combo and its button), its input is meant.
    QWidget* input = inputOf(label->buddy() ? label->buddy() : next);
    if (!input)
        return;
    // With the buddy set, the label's mnemonic moves the focus to the input itself, not to the
    // container around it.
    if (label->buddy() != input)
        label->setBuddy(input);
    // A name that is already there stays, so when two labels lead to one input the first one
    // visited names it.
    if (input->accessibleName().isEmpty())
        input->setAccessibleName(captionText(label));
}

// Pairs neighbours by the kind of layout, then descends into nested layouts. It does not enter the
// layouts of child widgets; FinishWindow calls it for those separately.
void pairInLayout(QLayout* layout)
{
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int r = 0; r < form->rowCount(); ++r) {
            QLayoutItem* l = form->itemAt(r, QFormLayout::LabelRole);
            QLayoutItem* f = form->itemAt(r, QFormLayout::FieldRole);
            // A row spanned by one widget has no label item and is passed over. A field that is
            // itself a layout passes a null widget, so that label is paired only if it already has
            // a buddy.
            if (l && f)
                pair(qobject_cast<QLabel*>(l->widget()), f->widget());
        }
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c + 1 < grid->columnCount(); ++c) {
                QLayoutItem* l = grid->itemAtPosition(r, c);
                QLayoutItem* f = grid->itemAtPosition(r, c + 1);
                // An item that spans columns is returned for each cell it covers. A label over
                // columns 0 and 1 meets itself at c = 0 and its input in column 2 at c = 1.
                if (l && f && l != f)
                    pair(qobject_cast<QLabel*>(l->widget()), f->widget());
            }
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        // A caption before its input, beside it or above it.
        for (int i = 0; i + 1 < box->count(); ++i)
            pair(qobject_cast<QLabel*>(box->itemAt(i)->widget()), box->itemAt(i + 1)->widget());
    }
    // The condition on layout lets a null argument pass through without effect. An item answers
    // layout() only when it is a nested layout, not when it is a widget that has one.
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            pairInLayout(inner);
}

// Dynamic property that marks a view for this treatment: set by ExposeCellInputs, read by the
// factory and by cellViewOf.
const char kCellInputs[] = "exposeCellInputs";

// The view as a form of its rows: each row's caption (the text of a cell without an input) before the inputs of
// the row, so that a reader finds both and knows which caption labels which input.
class CellCaptionAccessible;

// The child list is worked out from the model on each request, so indexes follow the present rows
// and hold only until the model or its cell widgets change. For a row with a caption, an empty
// cell and a combo it has two entries.
class CellInputsAccessible : public QAccessibleWidget {
public:
    explicit CellInputsAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::Form) {}
    ~CellInputsAccessible() override;

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<Child> all = children();
        // An index outside the list gives null, which can happen when rows went away after the
        // count was read.
        return index >= 0 && index < all.size() ? interfaceOf(all.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<Child> all = children();
        // Comparing pointers works because interfaceOf returns the same object for the same input
        // or caption while it lives; captions_ exists to keep that true.
        for (int i = 0; i < all.size(); ++i)
            if (interfaceOf(all.at(i)) == child)
                return i;
        return -1;
    }

    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    // The caption of a row: its first cell with a text and no input; null when none.
    QAccessibleInterface* captionOf(int row) const;
    // The first input of a row; null when none.
    QWidget* inputOf(int row) const;

private:
    // Either input is set or cell is valid, never both; interfaceOf decides by input.
    struct Child {
        QWidget* input = nullptr;  // or a caption cell:
        QModelIndex cell;
    };
    QList<Child> children() const;
    QAccessibleInterface* interfaceOf(const Child& c) const;

    // Interfaces made for caption cells, by the ids Qt registered them under. The persistent key
    // follows its cell when rows move and turns invalid when the cell is removed. Mutable because
    // the const queries fill it.
    mutable QHash<QPersistentModelIndex, QAccessible::Id> captions_;
};

// The text of a cell that captions its row's input.
class CellCaptionAccessible : public QAccessibleInterface {
public:
    CellCaptionAccessible(const CellInputsAccessible* form, const QModelIndex& cell) : form_(form), cell_(cell) {}

    bool isValid() const override { return form_ && cell_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return form_->window(); }
    QAccessibleInterface* parent() const override { return const_cast<CellInputsAccessible*>(form_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && cell_.isValid() ? cell_.data(Qt::DisplayRole).toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // visualRect is in viewport coordinates, so the viewport does the mapping; mapping through
        // the view would shift the rectangle by its frame and headers.
        QAbstractItemView* view = form_->view();
        const QRect r = view->visualRect(cell_);
        return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        st.readOnly = true;
        st.invisible = !form_->view()->isVisible();
        return st;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        // Points from the caption to the input of its row, the counterpart of the relation
        // CellComboAccessible gives back to the caption.
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> out;
        if (match & QAccessible::Labelled)
            if (QWidget* input = form_->inputOf(cell_.row()))
                if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(input))
                    out << qMakePair(a, QAccessible::Labelled);
        return out;
    }

private:
    // Not owned. The form deletes its captions in its destructor, so the pointer does not outlive
    // it.
    const CellInputsAccessible* form_;
    QPersistentModelIndex cell_;
};

// Deletes by id the captions still registered; without this they would stay in Qt's registry with
// a pointer to a form that is gone.
CellInputsAccessible::~CellInputsAccessible()
{
    for (QAccessible::Id id : std::as_const(captions_))
        QAccessible::deleteAccessibleInterface(id);
}

// Lists the cells row by row, left to right. Only rows directly under the view's root index are
// walked; those nested deeper in a tree give no entries.
QList<CellInputsAccessible::Child> CellInputsAccessible::children() const
{
    QList<Child> out;
    const QAbstractItemModel* model = view()->model();
    if (!model)
        return out;
    const QModelIndex root = view()->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r)
        for (int c = 0; c < model->columnCount(root); ++c) {
            const QModelIndex cell = model->index(r, c, root);
            // A widget wins over the cell's own text, so a cell with both is listed as an input
            // and never as a caption. Cells with neither are left out.
            if (QWidget* w = view()->indexWidget(cell))
                out << Child{w, {}};
            else if (!cell.data(Qt::DisplayRole).toString().isEmpty())
                out << Child{nullptr, cell};
        }
    return out;
}

// Returns the interface of a cell widget from Qt, or that of a caption from captions_, made on
// first request. Captions of removed cells are dropped on the way, so the hash does not grow with
// rows that come and go.
QAccessibleInterface* CellInputsAccessible::interfaceOf(const Child& c) const
{
    if (c.input)
        return QAccessible::queryAccessibleInterface(c.input);
    // A caption's interface lives as long as its cell; the form deletes what it made.
    for (auto it = captions_.begin(); it != captions_.end();) {
        if (it.key().isValid()) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        // erase returns the next entry, so the iterator is advanced by hand only for entries that
        // stay.
        it = captions_.erase(it);
    }
    const QPersistentModelIndex key(c.cell);
    auto found = captions_.constFind(key);
    // Registering hands the new object to Qt under an id, which is what deleteAccessibleInterface
    // needs later.
    if (found == captions_.constEnd())
        found = captions_.insert(key, QAccessible::registerAccessibleInterface(new CellCaptionAccessible(this, c.cell)));
    return QAccessible::accessibleInterface(*found);
}

QAccessibleInterface* CellInputsAccessible::captionOf(int row) const
{
    // children() already leaves out cells without text, so the first caption entry of the row is
    // the leftmost usable one.
    for (const Child& c : children())
        if (!c.input && c.cell.row() == row)
            return interfaceOf(c);
    return nullptr;
}

QWidget* CellInputsAccessible::inputOf(int row) const
{
    const QAbstractItemModel* model = view()->model();
    if (!model)
        return nullptr;
    for (int c = 0; c < model->columnCount(view()->rootIndex()); ++c)
        if (QWidget* w = view()->indexWidget(model->index(row, c, view()->rootIndex())))
            return ::inputOf(w);
    return nullptr;
}

// The view of cell inputs a widget sits in, and its row there; null when none.
QAbstractItemView* cellViewOf(QWidget* w, int* row)
{
    for (QWidget* at = w; at; at = at->parentWidget()) {
        // In a cell the widget is a child of the view's viewport; made for a cell, it may still be the view's.
        QWidget* holder = at->parentWidget();
        auto* view = qobject_cast<QAbstractItemView*>(holder);
        if (!view && holder) {
            // A grandparent counts only when the parent is its viewport; other children of a view,
            // such as its headers, also have the view above them.
            view = qobject_cast<QAbstractItemView*>(holder->parentWidget());
            if (view && view->viewport() != holder)
                view = nullptr;
        }
        // An unmarked view does not end the climb, since it may itself stand inside a marked one.
        if (!view || !view->property(kCellInputs).toBool())
            continue;
        // The centre is in the parent's coordinates, which are the ones indexAt expects when that
        // parent is the viewport. The hit is accepted only if the cell really holds this widget.
        const QModelIndex cell = view->indexAt(at->geometry().center());
        if (row)
            *row = cell.isValid() && view->indexWidget(cell) == at ? cell.row() : -1;
        if (row && *row < 0 && view->model()) {  // not laid out yet: look for it
            // The break leaves the inner loop only; the test of *row in the outer condition ends
            // the search.
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()) && *row < 0; ++r)
                for (int c = 0; c < view->model()->columnCount(view->rootIndex()); ++c)
                    if (view->indexWidget(view->model()->index(r, c, view->rootIndex())) == at) {
                        *row = r;
                        break;
                    }
        }
        return view;
    }
    return nullptr;
}

// A drop-down in a cell: named by its row's caption, its current text read as its value. (On this desktop Qt
// names a drop-down by its value, leaving the caption to a label relation that a cell has no widget for.)
class CellComboAccessible : public QAccessibleWidget {
public:
    explicit CellComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // A name set on the combo itself comes before the caption of its row.
            if (!combo()->accessibleName().isEmpty())
                return combo()->accessibleName();
            if (QAccessibleInterface* caption = captionInterface())
                return caption->text(QAccessible::Name);
            return QString();
        }
        case QAccessible::Value:
            // An editable combo reads what is typed, which need not be an item of its list.
            return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text() : combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        // The single child is the list shown in the popup.
        return index == 0 && combo()->view() ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> out = QAccessibleWidget::relations(match);
        // Added to the relations Qt already knows, so a real label with this combo as buddy is
        // still reported.
        if (match & QAccessible::Label)
            if (QAccessibleInterface* caption = captionInterface())
                out << qMakePair(caption, QAccessible::Label);
        return out;
    }
    QStringList actionNames() const override
    {
        // Both names open the popup in doAction; other actions go to the base class.
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // Goes from the combo to its view and row, then to the view's interface and the caption there.
    // It is looked up anew each time, so a moved row gets its present caption.
    QAccessibleInterface* captionInterface() const
    {
        int row = -1;
        QAbstractItemView* view = cellViewOf(combo(), &row);
        if (!view || row < 0)
            return nullptr;
        // The view may have an interface of another class, so the type is checked and a mismatch
        // means no caption.
        auto* form = dynamic_cast<CellInputsAccessible*>(QAccessible::queryAccessibleInterface(view));
        return form ? form->captionOf(row) : nullptr;
    }
};

// Dynamic property set on the parent of a view; its value is the view, stored as a QObject
// pointer.
const char kHeaderInputsOf[] = "exposeHeaderInputsOf";

// The widget around a view: its own children, then the inputs in the view's headers.
class HeaderInputsAccessible : public QAccessibleWidget {
public:
    explicit HeaderInputsAccessible(QWidget* holder) : QAccessibleWidget(holder) {}

    int childCount() const override { return QAccessibleWidget::childCount() + int(inputs().size()); }
    QAccessibleInterface* child(int index) const override
    {
        // The header inputs are numbered after the holder's own children: with 3 of its own and 2
        // inputs, index 4 is the second input. indexOfChild uses the same offset and must change
        // together with this.
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QWidget*> all = inputs();
        return index - own < all.size() ? QAccessible::queryAccessibleInterface(all.at(index - own)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child)
            return own;
        // An interface without an object gives a null widget here, which is not in the list, so
        // the answer is -1.
        const int at = int(inputs().indexOf(qobject_cast<QWidget*>(child->object())));
        return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
    }

private:
    QList<QWidget*> inputs() const
    {
        QList<QWidget*> out;
        auto* view = qobject_cast<QAbstractItemView*>(widget()->property(kHeaderInputsOf).value<QObject*>());
        if (!view)
            return out;
        // Direct children only: the view's own headers, and the controls placed on them, without
        // the line edits inside combos or spin boxes.
        for (QHeaderView* header : view->findChildren<QHeaderView*>(Qt::FindDirectChildrenOnly))
            for (QWidget* w : header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                    qobject_cast<QAbstractButton*>(w))
                    out << w;
        return out;
    }
};

// Chooses an interface by the marks on the object; null leaves it to Qt's other factories. Qt
// keeps the interface once made, so the marks, and a combo's place in its cell, must be there
// before the first request.
QAccessibleInterface* cellInputsFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view && view->property(kCellInputs).toBool())
        return new CellInputsAccessible(view);
    if (auto* combo = qobject_cast<QComboBox*>(object); combo && cellViewOf(combo, nullptr))
        return new CellComboAccessible(combo);
    auto* holder = qobject_cast<QWidget*>(object);
    // A view is not treated as a holder, even if it carries the property because another view lies
    // in it.
    if (holder && !view && holder->property(kHeaderInputsOf).isValid())
        return new HeaderInputsAccessible(holder);
    return nullptr;
}

void installCellInputsFactory()
{
    // The initializer of a static runs on the first call only, so the factory is installed once
    // however many views are exposed.
    static const bool installed = [] {
        QAccessible::installFactory(cellInputsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

void ExposeCellInputs(QAbstractItemView* view)
{
    installCellInputsFactory();
    view->setProperty(kCellInputs, true);
}

// The mark goes on the parent the view has at this moment, so the view must already be in its
// place; without a parent nothing is marked.
void ExposeHeaderInputs(QAbstractItemView* view)
{
    installCellInputsFactory();
    if (QWidget* holder = view->parentWidget())
        holder->setProperty(kHeaderInputsOf, QVariant::fromValue<QObject*>(view));
}

void SetUpIconThemes()
{
    // Without a desktop (a bare X session, offscreen) Qt looks only in its resources: add the system's folders.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(folder))
            paths << folder;
    // The folders are set before a theme is chosen, so that the theme can be found in them.
    QIcon::setThemeSearchPaths(paths);
    const QString desktop = QIcon::themeName();
    // hicolor is the base that other themes fall back on rather than a full set, so it is treated
    // like no theme. A desktop's real theme stays, with Tango as fallback.
    if (desktop.isEmpty() || desktop == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Tango"));
    QIcon::setFallbackThemeName(QStringLiteral("Tango"));
}

QIcon CommandIcon(const QString& caption)
{
    // An unknown caption gives an empty name and so a null icon, which FinishWindow takes as a
    // sign to leave the button alone.
    const QString name = commandIcons().value(caption);
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

void FinishWindow(QWidget* window)
{
    if (!window)
        return;
    for (QToolButton* b : window->findChildren<QToolButton*>()) {
        // A button known by its icon alone shows it.
        if (b->text().isEmpty() && !b->icon().isNull() && b->toolButtonStyle() == Qt::ToolButtonTextOnly)
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // An icon the window set itself is kept, together with the button's style.
        if (!b->icon().isNull() || b->text().isEmpty())
            continue;
        const QIcon icon = CommandIcon(b->text());
        // Also the case when the theme lacks the icon: the button stays with its caption instead
        // of reserving room for an empty picture.
        if (icon.isNull())
            continue;
        b->setIcon(icon);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren does not include the window, whose own layout needs pairing too.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (QLayout* layout = w->layout())
            pairInLayout(layout);
        // A button without a caption is known by its tool tip.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().isEmpty() && b->accessibleName().isEmpty()
                                                          && !b->toolTip().isEmpty() && b->property("helpKey").isNull())
            b->setAccessibleName(b->toolTip());
        const QString key = w->property("helpKey").toString();
        if (!key.isEmpty()) {
            // A tool tip equal to the key counts as not set; any other text is kept.
            if (w->toolTip().isEmpty() || w->toolTip() == key)
                w->setToolTip(kHelp);
            if (w->accessibleName().isEmpty())
                w->setAccessibleName(kHelp);
        }
    }
}
