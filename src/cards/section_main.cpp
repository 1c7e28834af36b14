#include "cards/section_main.h"

#include "cards/params_editor.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"

#include "platform/date_text.h"
#include "platform_ui/date_field.h"
#include "platform_ui/elided_label.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

using C = FieldControl;
using K = FieldCompare;

const char* const kReg = "Регистрация документа";

// Correspondence card (LTR), in compare order.
const std::vector<MainField> kLtrFields = {
    {"Дата", C::TextDate, "Data", nullptr, "Изменена дата документа с \"", K::Text, nullptr, "editDate"},
    {"Номер", C::Text, "NOMER_DOC", nullptr, "Изменен номер документа с \"", K::Text, nullptr, "editNumber"},
    {"Тип", C::Type, "TIP", nullptr, "Изменен тип документа с \"", K::Text, nullptr, "cxComboBox1"},
    {"Описание", C::Memo, "Opis", "Opis1", "Изменено описание документа с \"", K::Text, "Описание", "memoOpis"},
    {"Папка", C::Folder, "PAPKA_LTR", nullptr, "Изменена папка документа с \"", K::Text, nullptr, "comboFolder"},
    {"Порядковый номер", C::Spin, "DOP5", nullptr, "Изменен порядковый номер документа с \"", K::Number, nullptr,
     "editDOP5"},
    {"Дата исполнения", C::Date, "DOP7", nullptr, "Изменена дата исполнения документа с \"", K::Text, nullptr,
     "editDOP7"},
    {"Дата отправителя", C::Date, "DATE_OTP", nullptr, "Изменена дата отправителя документа с \"", K::Text, nullptr,
     "editDATE_OTP"},
    {"Номер отправителя", C::Text, "NUM_OTP", nullptr, "Изменен номер отправителя документа с \"", K::Text, nullptr,
     "editNUM_OTP"},
    {"Комментарий", C::Memo, "komm_ispol", "komm_ispol1", "Изменен комментарий исполнения документа с \"", K::Text,
     "Комментарий", "memokomm_ispol"},
    {"Цена", C::Money, "SUMM_DOC", nullptr, "Изменена цена документа с \"", K::Text, nullptr, "editSUMM_DOC"},
    {"Статус", C::Status, "ID_STATUS", nullptr, "Изменен статус документа с \"", K::Key, nullptr, "DOC_STATUS"},
    {"Резолюция", C::Memo, "dop8", "Dop81", nullptr, K::None, "Резолюция", "memodop8"},
    {"", C::Execution, "otmetka_ispol", nullptr, nullptr, K::None, "Комментарий", "panelExecution"},
    {"Отметка об исполнении", C::CheckYesNo, "dop9", nullptr, nullptr, K::None, nullptr, "checkdop9"},
    {"Находится на контроле", C::CheckYesNo, "Kontrol", nullptr, nullptr, K::None, nullptr, "checkKontrol"},
    {"Номер получателя", C::Text, "POL_NOMER", nullptr, nullptr, K::None, nullptr, "editPOL_NOMER"},
    {"Дата получателя", C::Date, "POL_DATE", nullptr, nullptr, K::None, nullptr, "editPOL_DATE"},
    {"", C::Direction, "VIDS", "ISV", nullptr, K::None, nullptr, "panelDirection"},
    {"Документ зарегистрирован", C::CheckBit, "CHECK_REG", nullptr, nullptr, K::None, kReg, "checkReg"},
    {"Запретить изменения документа", C::CheckBit, "CHECK_REG_NOEDIT", nullptr, nullptr, K::None, kReg,
     "checkRegNoEdit"},
    {"Дата регистрации", C::Date, "REG_DATE", nullptr, nullptr, K::None, kReg, "editREG_DATE"},
    {"Примечание:", C::Memo, "REG_COMMENT", nullptr, nullptr, K::None, kReg, "memoREG_COMMENT"},
};

// Internal card (DOC_V), in compare order.
const std::vector<MainField> kDocFields = {
    {"Дата", C::TextDate, "DATADOC", nullptr, "Изменена дата документа с \"", K::Text, nullptr, "editDate"},
    {"Номер ", C::Text, "NOMER_DOC", nullptr, "Изменен номер документа с \"", K::Text, nullptr, "editNumber"},
    {"Доп. номер", C::Text, "DNOM", nullptr, "Изменен доп. номер документа с \"", K::Text, nullptr, "editDNOM"},
    {"Наименование", C::Memo, "NAMEDOC", "NAMEDOC1", "Изменен наименование документа с \"", K::Text, nullptr,
     "memoNAMEDOC"},
    {"Тип", C::Type, "TIPDOC", nullptr, "Изменен тип документа с \"", K::Text, nullptr, "cxComboBox1"},
    {"Инициатор/ Должностное лицо", C::Person, "INI", "INI_ID", "Изменен Инициатор/ Должностное лицо документа с \"",
     K::Text, nullptr, "cxButtonEdit1"},
    {"Исполнитель", C::Person, "ISP", "ISP_ID", "Изменен Исполнитель документа с \"", K::Text, nullptr,
     "cxButtonEdit2"},
    {"Содержание", C::Memo, "SODDOC", "SODDOC1", "Изменено Содержание документа с \"", K::Text, "Содержание",
     "memoSODDOC"},
    {"Дата получения исполнителем", C::Date, "DATAP", nullptr, "Изменена Дата получения исполнителем документа с \"",
     K::Text, nullptr, "editDATAP"},
    {"Дата исполнения / Экспертиза", C::Date, "DATAI", nullptr,
     "Изменена Дата исполнения / Экспертиза документа с \"", K::Text, nullptr, "editDATAI"},
    {"Папка", C::Folder, "PAPK", nullptr, "Изменена папка документа с \"", K::Text, nullptr, "comboFolder"},
    {"Порядковый номер", C::Spin, "DOP5", nullptr, "Изменен порядковый номер документа с \"", K::Number, nullptr,
     "editDOP5"},
    {"Источник официального опубликования", C::Text, "istok_public", nullptr,
     "Изменен Источник официального опубликования документа с \"", K::Text, "Публикация", "editistok_public"},
    {"Дата официального опубликования", C::Date, "date_public", nullptr,
     "Изменена Дата официального опубликования документа с \"", K::Text, "Публикация", "editdate_public"},
    {"Сведения", C::Memo, "svodka_edit", "svodka_edit1", "Изменены Сведения документа с \"", K::Text, "Сведения",
     "memosvodka_edit"},
    {"Примечание", C::Memo, "primechanie", "primechanie1", "Изменено примечание документа с \"", K::Text,
     "Примечание", "memoprimechanie"},
    {"Комментарий", C::Memo, "komm_ispol", "komm_ispol1", "Изменен комментарий исполнения документа с \"", K::Text,
     "Исполнение", "memokomm_ispol"},
    {"Статус", C::Status, "ID_STATUS", nullptr, "Изменен статус документа с \"", K::Key, nullptr, "DOC_STATUS"},
    {"Дата введения в действие", C::Date, "DATE_MOVE", nullptr, nullptr, K::None, nullptr, "editDATE_MOVE"},
    {"", C::Execution, "otmetka_ispol", nullptr, nullptr, K::None, "Исполнение", "panelExecution"},
    {"Недействующий / Отметка об исполнении", C::CheckValid, "ispoln_false", nullptr, nullptr, K::None, nullptr,
     "checkispoln_false"},
    {"Документ зарегистрирован", C::CheckBit, "CHECK_REG", nullptr, nullptr, K::None, kReg, "checkReg"},
    {"Запретить изменения документа", C::CheckBit, "CHECK_REG_NOEDIT", nullptr, nullptr, K::None, kReg,
     "checkRegNoEdit"},
    {"Дата регистрации", C::Date, "REG_DATE", nullptr, nullptr, K::None, kReg, "editREG_DATE"},
    {"Примечание:", C::Memo, "REG_COMMENT", nullptr, nullptr, K::None, kReg, "memoREG_COMMENT"},
};

const QStringList kDocPages{QStringLiteral("Содержание"), QStringLiteral("Сведения"), QStringLiteral("Примечание"),
                            QStringLiteral("Публикация"), QStringLiteral("Исполнение"),
                            QStringLiteral("Регистрация документа")};
const QStringList kLtrPages{QStringLiteral("Описание"), QStringLiteral("Комментарий"), QStringLiteral("Резолюция"),
                            QStringLiteral("Регистрация документа")};

const QString kExecution[3] = {QStringLiteral("Не выполнен"), QStringLiteral("Выполнен частично"),
                               QStringLiteral("Выполнен")};

// The correspondence card's labels that read their captions from the register grid.
const char* const kLtrListLabels[] = {"DOP5", "NOMER_DOC", "Data", "TIP", "PAPKA_LTR", "SUMM_DOC",
                                      "DOP7", "NUM_OTP", "DATE_OTP", "POL_NOMER", "POL_DATE"};

constexpr int kCompanionLength = 254;

QString col(const char* name)
{
    return QString::fromUtf8(name);
}

QWidget* innerPage(QTabWidget* pages, const QString& name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    new QVBoxLayout(page);
    pages->addTab(page, caption);
    return page;
}

// A line edit with a trailing chooser button.
QAction* addChooser(QLineEdit* edit, const QString& name)
{
    edit->setReadOnly(true);
    QAction* a = edit->addAction(StandardIcon(QStyle::SP_FileDialogContentsView),
                                 QLineEdit::TrailingPosition);
    a->setObjectName(name);
    a->setText(QStringLiteral("..."));
    return a;
}

// Radio buttons of which at most one is checked and none may be.
void makeLooseGroup(QObject* owner, const QList<QRadioButton*>& buttons)
{
    auto* group = new QButtonGroup(owner);
    group->setExclusive(false);
    for (QRadioButton* rb : buttons) {
        rb->setAutoExclusive(false);
        group->addButton(rb);
    }
    QObject::connect(group, &QButtonGroup::buttonToggled, owner, [buttons](QAbstractButton* b, bool on) {
        if (!on)
            return;
        for (QRadioButton* rb : buttons)
            if (rb != b)
                rb->setChecked(false);
    });
}

// The stored value or null where the field is empty and the column was null, so a save changes no null to "".
QVariant textOrNull(const QString& text, const QVariant& stored)
{
    if (text.isEmpty() && stored.isNull())
        return QVariant();
    return text;
}

}  // namespace

const std::vector<MainField>& MainFields(const CardKind& kind)
{
    return kind.internal ? kDocFields : kLtrFields;
}

QString MoneyText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    return QString::number(d, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QVariant MoneyValue(const QString& text, bool* ok)
{
    QString t = text;
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) {
        *ok = true;
        return QVariant();
    }
    const double d = t.toDouble(ok);
    if (!*ok || !std::isfinite(d)) {
        *ok = false;
        return QVariant();
    }
    return std::round(d * 100) / 100;
}

QString CardDateTimeText(const QVariant& value)
{
    QDateTime dt;
    if (value.metaType().id() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else if (value.metaType().id() == QMetaType::QDate)
        dt = value.toDate().startOfDay();
    const QString text = value.toString();
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!dt.isValid())
        return text;
    return ShortDateTimeText(dt);
}

MainSection::MainSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Main), parent), fields_(MainFields(kind))
{
    const bool internal = kind.internal;
    auto* top = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    paramsEditor = new CardParamsEditor(program, kind, this);
    top->addWidget(paramsEditor, 1);
    auto* picture = new QToolButton(this);
    picture->setObjectName(QStringLiteral("imgHelpMain"));
    picture->setIcon(StandardIcon(QStyle::SP_MessageBoxInformation));
    picture->setToolTip(kind.mainHelpKey);
    picture->setProperty("helpKey", kind.mainHelpKey);
    picture->setAutoRaise(true);
    connect(picture, &QToolButton::clicked, this, [this, picture] { ShowHelpFor(this->program(), picture); });
    top->addWidget(picture, 0, Qt::AlignTop);
    pageLayout()->addLayout(top);

    innerPages = new QTabWidget(this);
    innerPages->setObjectName(QStringLiteral("innerPages"));
    const QStringList& pages = internal ? kDocPages : kLtrPages;
    for (int i = 0; i < pages.size(); ++i) {
        QWidget* page = innerPage(innerPages, QStringLiteral("innerPage%1").arg(i + 1), pages.at(i));
        if (pages.at(i) == QString::fromUtf8(kReg)) {
            panelRegistration = new QWidget(page);
            panelRegistration->setObjectName(QStringLiteral("panelRegistration"));
            new QFormLayout(panelRegistration);
            page->layout()->addWidget(panelRegistration);
        } else {
            static_cast<QVBoxLayout*>(page->layout())->addLayout(new QFormLayout);
        }
    }
    pageLayout()->addWidget(innerPages, 1);

    int topCount = 0;
    for (const MainField& f : fields_)
        if (!f.page)
            ++topCount;
    int placed = 0;
    for (const MainField& f : fields_) {
        QFormLayout* form = nullptr;
        QWidget* owner = this;
        if (f.page) {
            const int index = pages.indexOf(QString::fromUtf8(f.page));
            QWidget* page = innerPages->widget(index);
            if (QString::fromUtf8(f.page) == QString::fromUtf8(kReg)) {
                owner = panelRegistration;
                form = static_cast<QFormLayout*>(panelRegistration->layout());
            } else {
                owner = page;
                form = static_cast<QFormLayout*>(page->layout()->itemAt(0)->layout());
            }
        } else {
            form = placed++ < (topCount + 1) / 2 ? left : right;
        }
        QWidget* control = makeControl(f, owner);
        controls_.push_back(control);
        const QString caption = QString::fromUtf8(f.label);
        const bool single = f.page && f.control == C::Memo && caption == QString::fromUtf8(f.page);
        if (caption.isEmpty() || single || f.control == C::CheckYesNo || f.control == C::CheckValid
            || f.control == C::CheckBit) {
            if (single)
                control->setAccessibleName(caption);
            form->addRow(control);
        } else {
            auto* label = new QLabel(caption, owner);
            label->setObjectName(QStringLiteral("label") + col(f.column));
            label->setBuddy(control);
            form->addRow(label, control);
        }
    }

    auto* footer = new QHBoxLayout;
    // Long names and times elide rather than widen the card; the whole text is the tool tip.
    labelUserAdd = new ElidedLabel(QStringLiteral("Добавлен пользователем :"), this);
    labelUserAdd->setObjectName(QStringLiteral("labelUserAdd"));
    labelUserEdit = new ElidedLabel(QStringLiteral("Изменен пользователем :"), this);
    labelUserEdit->setObjectName(QStringLiteral("labelUserEdit"));
    labelUserEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->addWidget(labelUserAdd, 1);
    footer->addWidget(labelUserEdit, 1);
    pageLayout()->addLayout(footer);
    paramsEditor->setNumberField(editNumber);  // the journal rows of the parameters name the number typed
}

QWidget* MainSection::makeControl(const MainField& f, QWidget* parent)
{
    const QString name = QString::fromUtf8(f.name);
    QWidget* w = nullptr;
    switch (f.control) {
    case C::Text: {
        auto* e = new QLineEdit(parent);
        if (name == QLatin1String("editNumber"))
            editNumber = e;
        w = e;
        break;
    }
    case C::Memo: {
        auto* m = new QPlainTextEdit(parent);
        m->setTabChangesFocus(true);
        if (!f.page)
            m->setMaximumHeight(60);
        w = m;
        break;
    }
    case C::TextDate:
    case C::Date: {
        auto* d = new DateField(parent);
        if (name == QLatin1String("editDate"))
            editDate = d;
        w = d;
        break;
    }
    case C::Spin: {
        auto* s = new QSpinBox(parent);
        s->setRange(INT_MIN, INT_MAX);
        w = s;
        break;
    }
    case C::Money: {
        auto* e = new QLineEdit(parent);
        e->setPlaceholderText(QStringLiteral("0,00"));
        w = e;
        break;
    }
    case C::Type: {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        cxComboBox1 = new QComboBox(row);
        cxComboBox1->setObjectName(name);
        cxComboBox1->setEditable(true);
        cxButtonEdit3 = new QToolButton(row);
        cxButtonEdit3->setObjectName(QStringLiteral("cxButtonEdit3"));
        cxButtonEdit3->setText(QStringLiteral("..."));
        layout->addWidget(cxComboBox1, 1);
        layout->addWidget(cxButtonEdit3);
        row->setFocusProxy(cxComboBox1);
        return row;
    }
    case C::Folder:
        comboFolder = new QComboBox(parent);
        w = comboFolder;
        break;
    case C::Status:
        DOC_STATUS = new QLineEdit(parent);
        DOC_STATUS->setProperty("key", 0);
        statusButton = addChooser(DOC_STATUS, QStringLiteral("DOC_STATUSButton"));
        w = DOC_STATUS;
        break;
    case C::Person: {
        auto* e = new QLineEdit(parent);
        e->setProperty("key", 0);
        QAction* a = addChooser(e, name + QStringLiteral("Button"));
        if (name == QLatin1String("cxButtonEdit1")) {
            cxButtonEdit1 = e;
            initiatorButton = a;
        } else {
            cxButtonEdit2 = e;
            executorButton = a;
        }
        // Room for a usual full name beside the chooser's button.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("Кузнецова Екатерина Сергеевна")) + 48);
        w = e;
        break;
    }
    case C::CheckYesNo:
    case C::CheckValid:
    case C::CheckBit:
        w = new QCheckBox(QString::fromUtf8(f.label), parent);
        break;
    case C::Execution: {
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        rbNotDone = new QRadioButton(kExecution[0], box);
        rbNotDone->setObjectName(QStringLiteral("rbNotDone"));
        rbPartDone = new QRadioButton(kExecution[1], box);
        rbPartDone->setObjectName(QStringLiteral("rbPartDone"));
        rbDone = new QRadioButton(kExecution[2], box);
        rbDone->setObjectName(QStringLiteral("rbDone"));
        for (QRadioButton* rb : {rbNotDone, rbPartDone, rbDone})
            layout->addWidget(rb);
        layout->addStretch(1);
        makeLooseGroup(this, {rbNotDone, rbPartDone, rbDone});
        w = box;
        break;
    }
    case C::Direction: {
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        rbIncoming = new QRadioButton(QStringLiteral("Входящий"), box);
        rbIncoming->setObjectName(QStringLiteral("rbIncoming"));
        rbOutgoing = new QRadioButton(QStringLiteral("Исходящий"), box);
        rbOutgoing->setObjectName(QStringLiteral("rbOutgoing"));
        layout->addWidget(rbIncoming);
        layout->addWidget(rbOutgoing);
        layout->addStretch(1);
        makeLooseGroup(this, {rbIncoming, rbOutgoing});
        w = box;
        break;
    }
    }
    w->setObjectName(name);
    return w;
}

QWidget* MainSection::control(const QString& column) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (col(fields_[i].column).compare(column, Qt::CaseInsensitive) == 0)
            return controls_[i];
    return nullptr;
}

QLabel* MainSection::fieldLabel(const QString& column) const
{
    return findChild<QLabel*>(QStringLiteral("label") + column);
}

void MainSection::fillLists(int typeKind)
{
    comboFolder->clear();
    const SqlRows folders =
        program().mainDb().select(QStringLiteral("SELECT [PAPKA] FROM [%1] ORDER BY [Код]").arg(kind().reg->folderTable));
    for (const QVariantList& row : folders.rows)
        comboFolder->addItem(row.at(0).toString());
    const QSignalBlocker blocker(cxComboBox1);
    FillTypeCombo(program(), typeKind, cxComboBox1);
}

void MainSection::loadField(const MainField& f, QWidget* w, const CardDocument& document)
{
    const QString column = col(f.column);
    const QVariant value = document.value(column);
    switch (f.control) {
    case C::Text: static_cast<QLineEdit*>(w)->setText(value.toString()); break;
    case C::Memo: static_cast<QPlainTextEdit*>(w)->setPlainText(value.toString()); break;
    case C::TextDate: static_cast<DateField*>(w)->setText(value.toString()); break;
    case C::Date:
        if (value.metaType().id() == QMetaType::QDate)
            static_cast<DateField*>(w)->setDate(value.toDate());
        else
            static_cast<DateField*>(w)->setText(value.toString());
        break;
    case C::Spin: static_cast<QSpinBox*>(w)->setValue(int(value.toLongLong())); break;
    case C::Money: static_cast<QLineEdit*>(w)->setText(MoneyText(value)); break;
    case C::Type: {
        // The stored type is shown without offering a number.
        const QSignalBlocker blocker(cxComboBox1);
        cxComboBox1->setEditText(value.toString());
        break;
    }
    case C::Folder: break;  // positionFolder
    case C::Status: setStatus(value.toLongLong(), document.text(QStringLiteral("STATUS_NAME"))); break;
    case C::Person:
        setPerson(static_cast<QLineEdit*>(w), document.value(col(f.extra)).toLongLong(), value.toString());
        break;
    case C::CheckYesNo: static_cast<QCheckBox*>(w)->setChecked(value.toString() == QStringLiteral("Да")); break;
    case C::CheckValid:
        static_cast<QCheckBox*>(w)->setChecked(value.toString() == QStringLiteral("недействующий"));
        break;
    case C::CheckBit: static_cast<QCheckBox*>(w)->setChecked(value.toLongLong() != 0); break;
    case C::Execution:
        rbNotDone->setChecked(value.toString() == kExecution[0]);
        rbPartDone->setChecked(value.toString() == kExecution[1]);
        rbDone->setChecked(value.toString() == kExecution[2]);
        break;
    case C::Direction:
        rbIncoming->setChecked(value.toString() == QLatin1String("1"));
        rbOutgoing->setChecked(value.toString() == QLatin1String("2"));
        break;
    }
}

void MainSection::load(const CardDocument& document)
{
    for (size_t i = 0; i < fields_.size(); ++i)
        loadField(fields_[i], controls_[i], document);

    const QString added = document.text(QStringLiteral("USER_ADD"));
    if (!added.isEmpty())
        labelUserAdd->setText(QStringLiteral("Добавлен пользователем : ") + added + QLatin1Char(' ')
                              + CardDateTimeText(document.value(QStringLiteral("USER_ADD_DATE"))));
    else
        labelUserAdd->setText(QStringLiteral("Добавлен пользователем :"));
    const QString edited = document.text(QStringLiteral("USER_EDIT"));
    if (!edited.isEmpty())
        labelUserEdit->setText(QStringLiteral("Изменен пользователем : ") + edited + QLatin1Char(' ')
                               + CardDateTimeText(document.value(QStringLiteral("USER_EDIT_DATE"))));
    else
        labelUserEdit->setText(QStringLiteral("Изменен пользователем :"));
}

void MainSection::positionFolder(const CardDocument& document)
{
    const QString folder = document.text(kind().reg->folderColumn);
    const SqlRows rows = program().mainDb().select(
        QStringLiteral("SELECT [PAPKA] FROM [%1] WHERE [PAPKA] = ? ORDER BY [Код] LIMIT 1").arg(kind().reg->folderTable),
        {folder});
    const QString name = rows.isEmpty() ? folder : rows.value(0, 0).toString();
    const int index = comboFolder->findText(name);
    if (index >= 0) {
        comboFolder->setCurrentIndex(index);
    } else {
        // A folder no longer in the list stays shown as stored.
        comboFolder->addItem(name);
        comboFolder->setCurrentIndex(comboFolder->count() - 1);
    }
}

void MainSection::copyLabelCaptions(const Grid* registerGrid)
{
    if (!registerGrid)
        return;
    for (const char* c : kLtrListLabels) {
        const QString column = QString::fromLatin1(c);
        QLabel* label = fieldLabel(column);
        if (!label)
            continue;
        for (const GridColumn* gc : registerGrid->columns()) {
            if (gc->field().compare(column, Qt::CaseInsensitive) == 0 && !gc->caption().isEmpty()) {
                label->setText(gc->caption());
                break;
            }
        }
    }
}

void MainSection::clearExecutionMarks()
{
    for (QRadioButton* rb : {rbNotDone, rbPartDone, rbDone})
        rb->setChecked(false);
}

void MainSection::setRegistrationEnabled(bool enabled)
{
    panelRegistration->setEnabled(enabled);
}

qint64 MainSection::statusKey() const
{
    return DOC_STATUS->property("key").toLongLong();
}

void MainSection::setStatus(qint64 key, const QString& name)
{
    DOC_STATUS->setProperty("key", key);
    DOC_STATUS->setText(name);
}

qint64 MainSection::personKey(QLineEdit* field) const
{
    return field->property("key").toLongLong();
}

void MainSection::setPerson(QLineEdit* field, qint64 key, const QString& text)
{
    field->setProperty("key", key);
    field->setText(text);
    field->setCursorPosition(0);  // the name first: a long text is cut at its end, not at its start
    field->setToolTip(text);
}

QString MainSection::storedText(const MainField& f, const CardDocument& stored) const
{
    const QVariant value = stored.value(col(f.column));
    switch (f.control) {
    case C::Date:
        return value.metaType().id() == QMetaType::QDate ? DateText(value.toDate()) : value.toString();
    case C::Money: return MoneyText(value);
    case C::Status: return stored.text(QStringLiteral("STATUS_NAME"));
    default: return value.toString();
    }
}

QString MainSection::shownText(const MainField& f, QWidget* w) const
{
    switch (f.control) {
    case C::Text:
    case C::Person:
    case C::Status: return static_cast<QLineEdit*>(w)->text();
    case C::Money: {
        bool ok = false;
        const QVariant v = MoneyValue(static_cast<QLineEdit*>(w)->text(), &ok);
        return ok ? MoneyText(v) : static_cast<QLineEdit*>(w)->text();
    }
    case C::Memo: return static_cast<QPlainTextEdit*>(w)->toPlainText();
    case C::TextDate:
    case C::Date: return static_cast<DateField*>(w)->text();
    case C::Spin: return QString::number(static_cast<QSpinBox*>(w)->value());
    case C::Type: return cxComboBox1->currentText();
    case C::Folder: return comboFolder->currentText();
    default: return QString();
    }
}

bool MainSection::differs(const MainField& f, QWidget* w, const CardDocument& stored) const
{
    switch (f.compare) {
    case K::None: return false;
    case K::Text: return storedText(f, stored) != shownText(f, w);
    case K::Number: return stored.value(col(f.column)).toLongLong() != static_cast<QSpinBox*>(w)->value();
    case K::Key: return stored.value(col(f.column)).toLongLong() != statusKey();
    }
    return false;
}

QString MainSection::invalidField() const
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].control != C::Money)
            continue;
        bool ok = false;
        MoneyValue(static_cast<QLineEdit*>(controls_[i])->text(), &ok);
        if (!ok)
            return QString::fromUtf8(fields_[i].label);
    }
    return QString();
}

QString MainSection::stateOf(const MainField& f, QWidget* w) const
{
    switch (f.control) {
    case C::Status: return shownText(f, w) + QLatin1Char('\x1f') + QString::number(statusKey());
    case C::Person:
        return shownText(f, w) + QLatin1Char('\x1f') + QString::number(personKey(static_cast<QLineEdit*>(w)));
    case C::CheckYesNo:
    case C::CheckValid:
    case C::CheckBit: return static_cast<QCheckBox*>(w)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case C::Execution:
        return rbNotDone->isChecked() ? kExecution[0]
               : rbPartDone->isChecked() ? kExecution[1]
               : rbDone->isChecked()     ? kExecution[2]
                                         : QString();
    case C::Direction:
        return rbIncoming->isChecked() ? QStringLiteral("1") : rbOutgoing->isChecked() ? QStringLiteral("2") : QString();
    default: return shownText(f, w);
    }
}

void MainSection::rememberRead(const CardDocument& document)
{
    read_ = document;
    readState_.assign(fields_.size(), QString());
    for (size_t i = 0; i < fields_.size(); ++i)
        readState_[i] = stateOf(fields_[i], controls_[i]);
}

std::vector<bool> MainSection::changedFields() const
{
    std::vector<bool> changed(fields_.size(), false);
    for (size_t i = 0; i < fields_.size() && i < readState_.size(); ++i)
        changed[i] = stateOf(fields_[i], controls_[i]) != readState_[i];
    return changed;
}

void MainSection::rememberSaved(const std::vector<bool>& changed, const CardDocument& document)
{
    if (read_.row.isEmpty() || document.row.isEmpty()) {
        rememberRead(document);
        return;
    }
    for (size_t i = 0; i < fields_.size() && i < changed.size(); ++i) {
        if (!changed[i])
            continue;
        for (const auto& [column, value] : fieldValues(fields_[i], controls_[i], read_)) {
            const int to = read_.row.indexOf(column);
            const int from = document.row.indexOf(column);
            if (to >= 0 && from >= 0)
                read_.row.rows[0][to] = document.row.value(0, from);
        }
        if (fields_[i].control == C::Status) {
            const int to = read_.row.indexOf(QStringLiteral("STATUS_NAME"));
            const int from = document.row.indexOf(QStringLiteral("STATUS_NAME"));
            if (to >= 0 && from >= 0)
                read_.row.rows[0][to] = document.row.value(0, from);
        }
        readState_[i] = stateOf(fields_[i], controls_[i]);
    }
}

int MainSection::fieldOfColumn(const QString& column) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (col(fields_[i].column).compare(column, Qt::CaseInsensitive) == 0
            || (fields_[i].extra && col(fields_[i].extra).compare(column, Qt::CaseInsensitive) == 0))
            return int(i);
    return -1;
}

QString MainSection::labelOfColumn(const QString& column) const
{
    const int i = fieldOfColumn(column);
    if (i < 0)
        return column;
    const MainField& f = fields_[size_t(i)];
    switch (f.control) {
    case C::Execution: return QStringLiteral("Отметка об исполнении");
    case C::Direction: return QStringLiteral("Входящий / Исходящий");
    default: return QString::fromUtf8(f.label).trimmed();
    }
}

QString MainSection::changeTextOfColumn(const QString& column) const
{
    const int i = fieldOfColumn(column);
    return i < 0 || !fields_[size_t(i)].changeText ? QString() : QString::fromUtf8(fields_[size_t(i)].changeText);
}

QString MainSection::changeText(const CardDocument& stored, const std::vector<bool>& changed) const
{
    QString text;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const MainField& f = fields_[i];
        if (!f.changeText || i >= changed.size() || !changed[i] || !differs(f, controls_[i], stored))
            continue;
        text += QString::fromUtf8(f.changeText) + storedText(f, stored) + QStringLiteral("\" на \"")
                + shownText(f, controls_[i]) + QStringLiteral("\" ; ");
    }
    return text;
}

QList<QPair<QString, QVariant>> MainSection::fieldValues(const MainField& f, QWidget* w,
                                                         const CardDocument& stored) const
{
    QList<QPair<QString, QVariant>> out;
    auto set = [&](const QString& column, const QVariant& value) { out.append({column, value}); };
    auto setText = [&](const QString& column, const QString& text, const char* companion) {
        set(column, textOrNull(text, stored.value(column)));
        if (companion)
            set(col(companion), textOrNull(text.left(kCompanionLength), stored.value(col(companion))));
    };
    const QString column = col(f.column);
    switch (f.control) {
    case C::Text:
    case C::Memo:
    case C::TextDate:
    case C::Type:
    case C::Folder:
        setText(column, shownText(f, w), f.control == C::Memo ? f.extra : nullptr);
        break;
    case C::Date: {
        const QDate d = static_cast<DateField*>(w)->date();
        set(column, d.isValid() ? QVariant(isoDate(d)) : QVariant());
        break;
    }
    case C::Spin: set(column, static_cast<QSpinBox*>(w)->value()); break;
    case C::Money: {
        bool ok = false;
        set(column, MoneyValue(static_cast<QLineEdit*>(w)->text(), &ok));
        break;
    }
    case C::Status: {
        const qint64 key = statusKey();
        set(column, key == 0 && stored.value(column).isNull() ? QVariant() : QVariant(key));
        break;
    }
    case C::Person: {
        auto* e = static_cast<QLineEdit*>(w);
        setText(column, e->text(), nullptr);
        set(col(f.extra), personKey(e));
        break;
    }
    case C::CheckYesNo:
        set(column, static_cast<QCheckBox*>(w)->isChecked() ? QStringLiteral("Да") : QStringLiteral("Нет"));
        break;
    case C::CheckValid:
        set(column, static_cast<QCheckBox*>(w)->isChecked() ? QStringLiteral("недействующий")
                                                            : QStringLiteral("действующий"));
        break;
    case C::CheckBit: set(column, static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0); break;
    case C::Execution:
        for (int k = 0; k < 3; ++k)
            if (QRadioButton* rb = (k == 0 ? rbNotDone : k == 1 ? rbPartDone : rbDone); rb->isChecked())
                set(column, kExecution[k]);
        break;
    case C::Direction:
        if (rbIncoming->isChecked() || rbOutgoing->isChecked()) {
            const QString v = rbIncoming->isChecked() ? QStringLiteral("1") : QStringLiteral("2");
            set(column, v);
            set(col(f.extra), v);
        }
        break;
    }
    return out;
}

RowUpdate MainSection::writeRow(SqliteDb& db, const CardDocument& stored, const std::vector<bool>& changed,
                                const QString& userName, const QDateTime& now) const
{
    QList<ColumnWrite> writes;
    for (size_t i = 0; i < fields_.size() && i < changed.size(); ++i) {
        if (!changed[i])
            continue;
        const MainField& f = fields_[i];
        for (const auto& [column, value] : fieldValues(f, controls_[i], stored)) {
            const bool companion = f.control == C::Memo && f.extra && column == col(f.extra);
            writes.append({column, read_.value(column), value, !companion});
        }
    }
    QList<QPair<QString, QVariant>> always;
    // The companion of a long text nobody changed here follows the text as stored.
    for (size_t i = 0; i < fields_.size() && i < changed.size(); ++i) {
        const MainField& f = fields_[i];
        if (changed[i] || f.control != C::Memo || !f.extra)
            continue;
        const QVariant companion = textOrNull(stored.text(col(f.column)).left(kCompanionLength), stored.value(col(f.extra)));
        if (!SameStoredValue(companion, stored.value(col(f.extra))))
            always.append({col(f.extra), companion});
    }
    if (stored.text(QStringLiteral("USER_ADD")).isEmpty()) {
        always.append({QStringLiteral("USER_ADD"), userName});
        always.append({QStringLiteral("USER_ADD_DATE"), isoDateTime(now)});
    }
    always.append({QStringLiteral("USER_EDIT"), userName});
    always.append({QStringLiteral("USER_EDIT_DATE"), isoDateTime(now)});
    return UpdateChangedColumns(db, kind().reg->table, QStringLiteral("Код"), stored.code, writes, always);
}
