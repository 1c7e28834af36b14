#include "cards/section_main.h"

#include "cards/params_editor.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"

#include "platform/date_text.h"
#include "platform_ui/elided_label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The correspondence card's labels that read their captions from the register grid, with their own captions.
struct LabelDef {
    const char* column;
    const char* caption;
};
const LabelDef kLtrLabels[] = {
    {"DOP5", "Порядковый номер"}, {"NOMER_DOC", "Номер"},          {"Data", "Дата"},
    {"TIP", "Тип"},               {"PAPKA_LTR", "Папка"},          {"SUMM_DOC", "Цена"},
    {"DOP7", "Дата исполнения"},  {"NUM_OTP", "Номер отправителя"}, {"DATE_OTP", "Дата отправителя"},
    {"POL_NOMER", "Номер получателя"}, {"POL_DATE", "Дата получателя"},
};

QWidget* innerPage(QTabWidget* pages, const QString& name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    new QVBoxLayout(page);
    pages->addTab(page, caption);
    return page;
}

}  // namespace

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
    : CardSection(program, kind, *kind.section(CardSectionId::Main), parent)
{
    auto* top = new QHBoxLayout;
    auto* fields = new QFormLayout;
    top->addLayout(fields, 1);
    auto* picture = new QToolButton(this);
    picture->setObjectName(QStringLiteral("imgHelpMain"));
    picture->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    picture->setToolTip(kind.mainHelpKey);
    picture->setProperty("helpKey", kind.mainHelpKey);
    picture->setAutoRaise(true);
    connect(picture, &QToolButton::clicked, this, [this, picture] { ShowHelpFor(this->program(), picture); });
    top->addWidget(picture, 0, Qt::AlignTop);
    pageLayout()->addLayout(top);

    editDate = new QLineEdit(this);
    editDate->setObjectName(QStringLiteral("editDate"));
    editNumber = new QLineEdit(this);
    editNumber->setObjectName(QStringLiteral("editNumber"));
    auto* typeRow = new QWidget(this);
    auto* typeLayout = new QHBoxLayout(typeRow);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    cxComboBox1 = new QComboBox(typeRow);
    cxComboBox1->setObjectName(QStringLiteral("cxComboBox1"));
    cxComboBox1->setEditable(true);
    cxButtonEdit3 = new QToolButton(typeRow);
    cxButtonEdit3->setObjectName(QStringLiteral("cxButtonEdit3"));
    cxButtonEdit3->setText(QStringLiteral("..."));
    typeLayout->addWidget(cxComboBox1, 1);
    typeLayout->addWidget(cxButtonEdit3);
    comboFolder = new QComboBox(this);
    comboFolder->setObjectName(QStringLiteral("comboFolder"));
    DOC_STATUS = new QLineEdit(this);
    DOC_STATUS->setObjectName(QStringLiteral("DOC_STATUS"));
    DOC_STATUS->setReadOnly(true);
    paramsEditor = new CardParamsEditor(program, kind, this);
    paramsEditor->setNumberField(editNumber);
    top->insertWidget(1, paramsEditor, 1);

    const bool internal = kind.internal;
    fields->addRow(addField(internal ? QStringLiteral("DATADOC") : QStringLiteral("Data"), QStringLiteral("Дата"), editDate),
                   editDate);
    fields->addRow(addField(QStringLiteral("NOMER_DOC"), internal ? QStringLiteral("Номер ") : QStringLiteral("Номер"),
                            editNumber),
                   editNumber);
    fields->addRow(addField(internal ? QStringLiteral("TIPDOC") : QStringLiteral("TIP"), QStringLiteral("Тип"), typeRow),
                   typeRow);
    fields->addRow(addField(internal ? QStringLiteral("PAPK") : QStringLiteral("PAPKA_LTR"), QStringLiteral("Папка"),
                            comboFolder),
                   comboFolder);
    fields->addRow(addField(QStringLiteral("ID_STATUS"), QStringLiteral("Статус"), DOC_STATUS), DOC_STATUS);
    if (!internal) {
        // The labels of the fields the save of "Основные" fills in.
        for (const LabelDef& d : kLtrLabels) {
            const QString column = QString::fromLatin1(d.column);
            if (fieldLabel(column))
                continue;
            auto* field = new QLineEdit(this);
            field->setObjectName(QStringLiteral("edit") + column);
            fields->addRow(addField(column, QString::fromUtf8(d.caption), field), field);
        }
    }

    innerPages = new QTabWidget(this);
    innerPages->setObjectName(QStringLiteral("innerPages"));
    const QStringList pages = internal
        ? QStringList{QStringLiteral("Содержание"), QStringLiteral("Сведения"), QStringLiteral("Примечание"),
                      QStringLiteral("Публикация"), QStringLiteral("Исполнение"), QStringLiteral("Регистрация документа")}
        : QStringList{QStringLiteral("Описание"), QStringLiteral("Комментарий"), QStringLiteral("Резолюция"),
                      QStringLiteral("Регистрация документа")};
    for (int i = 0; i < pages.size(); ++i)
        innerPage(innerPages, QStringLiteral("innerPage%1").arg(i + 1), pages.at(i));
    pageLayout()->addWidget(innerPages, 1);

    // Execution marks: none checked is allowed.
    QWidget* execution = innerPages->widget(internal ? 4 : 1);
    auto* marks = new QButtonGroup(this);
    marks->setExclusive(false);
    rbNotDone = new QRadioButton(QStringLiteral("Не выполнен"), execution);
    rbNotDone->setObjectName(QStringLiteral("rbNotDone"));
    rbPartDone = new QRadioButton(QStringLiteral("Выполнен частично"), execution);
    rbPartDone->setObjectName(QStringLiteral("rbPartDone"));
    rbDone = new QRadioButton(QStringLiteral("Выполнен"), execution);
    rbDone->setObjectName(QStringLiteral("rbDone"));
    for (QRadioButton* rb : {rbNotDone, rbPartDone, rbDone}) {
        rb->setAutoExclusive(false);
        marks->addButton(rb);
        execution->layout()->addWidget(rb);
    }
    connect(marks, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* b, bool on) {
        if (!on)
            return;
        for (QRadioButton* rb : {rbNotDone, rbPartDone, rbDone})
            if (rb != b)
                rb->setChecked(false);
    });

    panelRegistration = new QWidget(innerPages->widget(pages.size() - 1));
    panelRegistration->setObjectName(QStringLiteral("panelRegistration"));
    auto* reg = new QVBoxLayout(panelRegistration);
    auto* regCheck = new QCheckBox(QStringLiteral("Документ зарегистрирован"), panelRegistration);
    regCheck->setObjectName(QStringLiteral("checkReg"));
    auto* noEdit = new QCheckBox(QStringLiteral("Запретить изменения документа"), panelRegistration);
    noEdit->setObjectName(QStringLiteral("checkRegNoEdit"));
    reg->addWidget(regCheck);
    reg->addWidget(noEdit);
    innerPages->widget(pages.size() - 1)->layout()->addWidget(panelRegistration);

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
}

QLabel* MainSection::addField(const QString& column, const QString& caption, QWidget* field)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("label") + column);
    label->setBuddy(field);
    return label;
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
    FillTypeCombo(program(), typeKind, cxComboBox1);
}

void MainSection::load(const CardDocument& document)
{
    const bool internal = kind().internal;
    editNumber->setText(document.text(QStringLiteral("NOMER_DOC")));
    editDate->setText(document.text(internal ? QStringLiteral("DATADOC") : QStringLiteral("Data")));
    cxComboBox1->setCurrentText(document.text(internal ? QStringLiteral("TIPDOC") : QStringLiteral("TIP")));
    DOC_STATUS->setText(document.text(QStringLiteral("STATUS_NAME")));
    if (!internal) {
        for (const LabelDef& d : kLtrLabels) {
            auto* field = findChild<QLineEdit*>(QStringLiteral("edit") + QString::fromLatin1(d.column));
            if (field)
                field->setText(document.text(QString::fromLatin1(d.column)));
        }
    }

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
    comboFolder->setCurrentText(rows.isEmpty() ? folder : rows.value(0, 0).toString());
    const int index = comboFolder->findText(comboFolder->currentText());
    if (index >= 0)
        comboFolder->setCurrentIndex(index);
}

void MainSection::copyLabelCaptions(const Grid* registerGrid)
{
    if (!registerGrid)
        return;
    for (const LabelDef& d : kLtrLabels) {
        const QString column = QString::fromLatin1(d.column);
        QLabel* label = fieldLabel(column);
        if (!label)
            continue;
        for (const GridColumn* c : registerGrid->columns()) {
            if (c->field().compare(column, Qt::CaseInsensitive) == 0 && !c->caption().isEmpty()) {
                label->setText(c->caption());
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
