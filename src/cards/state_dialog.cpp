#include "cards/state_dialog.h"

#include "cards/time_field.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/date_field.h"
#include "refbooks/persons.h"
#include "registers/approval_lines.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QString columnText(const SqlRows& rows, const QString& column)
{
    return rows.isEmpty() ? QString() : rows.value(0, column).toString();
}

}  // namespace

LineStateDialog::LineStateDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("Согласование"));
    auto* layout = new QVBoxLayout(this);
    cxGroupBox1 = new QGroupBox(QStringLiteral("Согласование"), this);
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
    auto* form = new QFormLayout(cxGroupBox1);
    auto row = [&](const QString& caption, QWidget* editor, QWidget* buddy) {
        auto* label = new QLabel(caption, cxGroupBox1);
        label->setBuddy(buddy);
        form->addRow(label, editor);
    };
    cxDateEdit1 = new DateField(cxGroupBox1);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    row(QStringLiteral("Дата"), cxDateEdit1, cxDateEdit1->editor());
    cxTimeEdit1 = new TimeField(cxGroupBox1);
    cxTimeEdit1->setObjectName(QStringLiteral("cxTimeEdit1"));
    row(QStringLiteral("Время"), cxTimeEdit1, cxTimeEdit1);
    cxMemo1 = new QPlainTextEdit(cxGroupBox1);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setMaximumHeight(90);
    row(QStringLiteral("Коментарий"), cxMemo1, cxMemo1);
    check0 = new QRadioButton(QStringLiteral("В процессе"), cxGroupBox1);
    check0->setObjectName(QStringLiteral("check0"));
    check0->setChecked(true);
    check1 = new QRadioButton(QStringLiteral("Согласовано"), cxGroupBox1);
    check1->setObjectName(QStringLiteral("check1"));
    check2 = new QRadioButton(QStringLiteral("Не согласовано"), cxGroupBox1);
    check2->setObjectName(QStringLiteral("check2"));
    for (QRadioButton* r : {check0, check1, check2})
        form->addRow(r);
    layout->addWidget(cxGroupBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cxButton1 = new QPushButton(QStringLiteral("Сохранить"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton2 = new QPushButton(QStringLiteral("Отмена"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    cxButton1->setAutoDefault(false);
    cxButton2->setAutoDefault(false);
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);
    layout->addLayout(buttons);
    connect(cxButton1, &QPushButton::clicked, this, &LineStateDialog::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &LineStateDialog::cxButton2Click);
}

qint64 LineStateDialog::ShowLineState(int lineKind, int lineTable, qint64 lineKey)
{
    LineKind = lineKind;
    LineTable = lineTable;
    LineKey = lineKey;
    program_.dialogs().execModal(*this);
    return LineKey;
}

QString LineStateDialog::stem() const
{
    return LineKind == 1 ? QStringLiteral("Исполнени") : QStringLiteral("Согласовани");
}

QString LineStateDialog::refusal() const
{
    return LineKind == 1 ? QStringLiteral("Вы не можете исполнить за другого пользователя!")
                         : QStringLiteral("Вы не можете согласовать за другого пользователя!");
}

void LineStateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void LineStateDialog::FormShow()
{
    const bool executions = LineKind == 1;
    cxGroupBox1->setTitle(executions ? QStringLiteral("Исполнение") : QStringLiteral("Согласование"));
    setWindowTitle(cxGroupBox1->title());
    check1->setText(executions ? QStringLiteral("Исполнено") : QStringLiteral("Согласовано"));
    check2->setText(executions ? QStringLiteral("Не исполнено") : QStringLiteral("Не согласовано"));
    // Nothing of the line shown before stays: an unknown code or an unreadable time shows the defaults.
    check0->setChecked(true);
    cxTimeEdit1->clear();
    cxDateEdit1->clear();
    cxMemo1->clear();
    loaded_.clear();
    const LineTableInfo& info = LineTableInfo::of(LineTable);
    WriteShown(program_, this, [&] {
        SqliteDb& db = program_.mainDb();
        loaded_ = ReadLineValues(db, info, LineKey);
        if (loaded_.isEmpty())
            return;
        const SqlRows rows = db.select(QStringLiteral("SELECT l.[%1] AS [%1], l.[%2] AS [%2], l.[%3] AS [%3], "
                                                      "l.[TIME_FACT] AS [TIME_FACT] FROM [%4] l "
                                                      "WHERE l.[Код] = ?")
                                           .arg(info.planned, info.state, info.comment, info.table),
                                       {LineKey});
        if (rows.isEmpty())
            return;
        cxDateEdit1->setText(rows.value(0, 0).toString());
        const QString state = rows.value(0, 1).toString();
        if (state == QLatin1String("1"))
            check1->setChecked(true);
        else if (state == QLatin1String("2"))
            check2->setChecked(true);
        cxMemo1->setPlainText(rows.value(0, 2).toString());
        cxTimeEdit1->setTime(LineTime(rows.value(0, 3)));
    });
}

QString LineStateDialog::checkedState() const
{
    return check1->isChecked() ? QStringLiteral("1") : check2->isChecked() ? QStringLiteral("2") : QStringLiteral("0");
}

void LineStateDialog::cxButton1Click()
{
    if (!AcceptTypedInputs(program_.dialogs(), {cxDateEdit1, cxTimeEdit1}))
        return;
    const LineTableInfo& info = LineTableInfo::of(LineTable);
    enum class Outcome { Saved, Gone, Changed, Refused } outcome = Outcome::Saved;
    const QString state = checkedState();
    const bool written = WriteShown(program_, this, [&] {
        SqliteDb& db = program_.mainDb();
        SqlTransaction transaction(db);
        const QVariantList stored = ReadLineValues(db, info, LineKey);
        if (stored.isEmpty() || loaded_.isEmpty()) {
            outcome = Outcome::Gone;
            return;
        }
        if (stored != loaded_) {
            outcome = Outcome::Changed;
            return;
        }
        const SqlRows line = db.select(
            QStringLiteral("SELECT l.* %1 FROM [%2] l%3 WHERE l.[Код] = ?")
                .arg(LineDocumentColumnsSql(info), info.table, LineDocumentJoinSql(info)),
            {LineKey});
        if (!MayActForPerson(program_, line.value(0, QStringLiteral("AGENT_ID")))) {
            outcome = Outcome::Refused;
            return;
        }
        if (state == QLatin1String("1")) {
            const bool internal = LineTable == 1;
            const QString where = internal ? QStringLiteral("внутреннего документа") : QStringLiteral("корреспонденции");
            const QString text = QLatin1Char(' ') + stem() + QStringLiteral("е для ") + where
                                 + (internal ? QStringLiteral(". ") : QStringLiteral(" "))
                                 + columnText(line, info.numberAlias) + QStringLiteral(" ; ФИО ")
                                 + columnText(line, info.person) + QStringLiteral(" ; Организация ")
                                 + columnText(line, info.org) + QStringLiteral(" ; Подразделение ")
                                 + columnText(line, info.department) + QStringLiteral(" ; Должность ")
                                 + columnText(line, info.position) + QStringLiteral(" ; Дата ")
                                 + columnText(line, internal ? info.planned : info.actual)
                                 + (internal ? QStringLiteral(" ; Статус 1") : QStringLiteral(" ; Состояние 1"));
            WriteJournal(program_, stem() + QStringLiteral("я для ") + where, text, QString::number(LineKey),
                         internal ? QStringLiteral("SOGDOC") : QStringLiteral("SOG"));
        }
        db.exec(QStringLiteral("UPDATE [%1] SET [%2] = ?, [%3] = ?, [%4] = ?, [TIME_FACT] = ? WHERE [Код] = ?")
                    .arg(info.table, info.state, info.actual, info.comment),
                {state, cxDateEdit1->text(), cxMemo1->toPlainText(), LineTimeValue(cxTimeEdit1->time()), LineKey});
        transaction.commit();
    });
    if (!written)
        return;
    switch (outcome) {
    case Outcome::Saved: accept(); return;
    case Outcome::Gone:
        program_.dialogs().message(this, QStringLiteral("Строка удалена другим пользователем."));
        break;
    case Outcome::Changed:
        program_.dialogs().message(this, QStringLiteral("Строка изменена другим пользователем. Откройте её снова."));
        break;
    case Outcome::Refused: program_.dialogs().message(this, refusal()); break;
    }
    reject();
}

void LineStateDialog::cxButton2Click()
{
    reject();
}
