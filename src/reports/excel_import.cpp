#include "reports/excel_import.h"

#include "core/entry_points.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/window_finish.h"
#include "refbooks/refbook_widgets.h"
#include "registers/folder_lists.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "registers/register_sql.h"
#include "users/user_rights.h"
#include "platform_ui/standard_icons.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// One field a sheet column may feed.
struct ExcelImportWindow::Target {
    enum Kind { Text, Identifier, Number, Date, Money, Initiator, Executor, Status, Sender, Recipient };
    QString caption;
    QString column;     // the register's column; empty for the senders' rows alone
    QString companion;  // the 254-character copy, when the column is a long text
    Kind kind;
};

namespace {

const QString kIdCaption = QStringLiteral("*Идентификатор");

class TypedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QDate cellDate(const QString& text)
{
    const QString day = text.trimmed().section(QLatin1Char(' '), 0, 0);
    QDate d = QDate::fromString(day, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(day, QStringLiteral("d.M.yyyy"));
    return d;
}

bool cellMoney(QString text, double* value)
{
    text.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

}  // namespace

namespace {

// The fields of each register in the order they are written.
const QList<ExcelImportWindow::Target>& internalTargetList()
{
    using K = ExcelImportWindow::Target;
    static const QList<ExcelImportWindow::Target> list = {
        {kIdCaption, QStringLiteral("IDEXCEL"), {}, K::Identifier},
        {QStringLiteral("п/п"), QStringLiteral("DOP5"), {}, K::Number},
        {QStringLiteral("Номер документа"), QStringLiteral("NOMER_DOC"), {}, K::Text},
        {QStringLiteral("Дата документа (дд.мм.гггг)"), QStringLiteral("DATADOC"), {}, K::Text},
        {QStringLiteral("Доп. номер"), QStringLiteral("DNOM"), {}, K::Text},
        {QStringLiteral("Наименование"), QStringLiteral("NAMEDOC"), QStringLiteral("NAMEDOC1"), K::Text},
        {QStringLiteral("Тип документа"), QStringLiteral("TIPDOC"), {}, K::Text},
        {QStringLiteral("Статус"), QStringLiteral("ID_STATUS"), {}, K::Status},
        {QStringLiteral("Исполнитель"), QStringLiteral("ISP"), {}, K::Executor},
        {QStringLiteral("Инициатор"), QStringLiteral("INI"), {}, K::Initiator},
        {QStringLiteral("Содержание"), QStringLiteral("SODDOC"), QStringLiteral("SODDOC1"), K::Text},
        {QStringLiteral("Дата получения исполнителем (дд.мм.гггг)"), QStringLiteral("DATAP"), {}, K::Date},
        {QStringLiteral("Дата исполнения / Экспертиза (дд.мм.гггг)"), QStringLiteral("DATAI"), {}, K::Date},
        {QStringLiteral("Примечание"), QStringLiteral("primechanie"), QStringLiteral("primechanie1"), K::Text},
        {QStringLiteral("Сведения"), QStringLiteral("svodka_edit"), QStringLiteral("svodka_edit1"), K::Text},
        {QStringLiteral("Источник опубликования"), QStringLiteral("istok_public"), {}, K::Text},
        {QStringLiteral("Дата публикации (дд.мм.гггг)"), QStringLiteral("date_public"), {}, K::Date},
        {QStringLiteral("Дата введения в действие (дд.мм.гггг)"), QStringLiteral("DATE_MOVE"), {}, K::Date},
    };
    return list;
}

const QList<ExcelImportWindow::Target>& ltrTargetList()
{
    using K = ExcelImportWindow::Target;
    static const QList<ExcelImportWindow::Target> list = {
        {kIdCaption, QStringLiteral("IDEXCEL"), {}, K::Identifier},
        {QStringLiteral("п/п"), QStringLiteral("DOP5"), {}, K::Number},
        {QStringLiteral("Номер документа"), QStringLiteral("NOMER_DOC"), {}, K::Text},
        {QStringLiteral("Дата документа (дд.мм.гггг)"), QStringLiteral("Data"), {}, K::Text},
        {QStringLiteral("Тип документа"), QStringLiteral("TIP"), {}, K::Text},
        {QStringLiteral("Статус"), QStringLiteral("ID_STATUS"), {}, K::Status},
        {QStringLiteral("Описание"), QStringLiteral("Opis"), QStringLiteral("Opis1"), K::Text},
        {QStringLiteral("Резолюция"), QStringLiteral("Dop8"), QStringLiteral("Dop81"), K::Text},
        {QStringLiteral("Дата отправителя (дд.мм.гггг)"), QStringLiteral("DATE_OTP"), {}, K::Date},
        {QStringLiteral("Номер отправителя"), QStringLiteral("NUM_OTP"), {}, K::Text},
        {QStringLiteral("Дата получателя (дд.мм.гггг)"), QStringLiteral("POL_DATE"), {}, K::Date},
        {QStringLiteral("Номер получателя"), QStringLiteral("POL_NOMER"), {}, K::Text},
        {QStringLiteral("Сумма"), QStringLiteral("SUMM_DOC"), {}, K::Money},
        {QStringLiteral("Отправитель (ФИО)"), QStringLiteral("CON_o"), QStringLiteral("CON_o1"), K::Sender},
        {QStringLiteral("Получатель (ФИО)"), QStringLiteral("CON_p"), QStringLiteral("CON_p1"), K::Recipient},
        {QStringLiteral("Комментарий"), QStringLiteral("komm_ispol"), QStringLiteral("komm_ispol1"), K::Text},
        {QStringLiteral("Дата исполнения (дд.мм.гггг)"), QStringLiteral("DOP7"), {}, K::Date},
    };
    return list;
}

}  // namespace

ExcelImportWindow::ExcelImportWindow(Program& program, bool internal, QWidget* parent)
    : QDialog(parent), program_(program), internal_(internal), targets_(internal ? internalTargetList() : ltrTargetList())
{
    setObjectName(internal ? QStringLiteral("TImportExcel") : QStringLiteral("TImportExcelLTR"));
    setWindowTitle(internal ? QStringLiteral("Загрузка документов") : QStringLiteral("Загрузка корреспонденции"));
    resize(1000, 620);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    const auto button = [this, bar](const char* name, const QString& caption) {
        QToolButton* b = toolBarButton(this, bar, QString::fromLatin1(name), caption, BarButtonLook::TextOnly);
        b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        return b;
    };
    btnOk = button("btnOk", QStringLiteral("Открыть файл"));
    btnExit = button("btnExit", QStringLiteral("Импортировать данные"));
    btnCancel = button("btnCancel", QStringLiteral("Отмена"));
    bar->addStretch(1);
    RzToolButton4 = button("RzToolButton4", QString());
    RzToolButton4->setProperty("helpKey", QStringLiteral("ExcelImport"));
    RzToolButton4->setIcon(StandardIcon(QStyle::SP_MessageBoxQuestion));
    layout->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    cxGrid1 = new Grid(split);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* right = new QWidget(split);
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    if (!internal) {
        auto* kindRow = new QHBoxLayout;
        auto* kindLabel = new QLabel(QStringLiteral("Вид загрузки"), right);
        loadKind = new QComboBox(right);
        loadKind->setObjectName(QStringLiteral("loadKind"));
        loadKind->addItems({QStringLiteral("Входящие"), QStringLiteral("Исходящие")});
        kindLabel->setBuddy(loadKind);
        kindRow->addWidget(kindLabel);
        kindRow->addWidget(loadKind, 1);
        r->addLayout(kindRow);
    }
    cxVerticalGrid1 = new QTableWidget(int(targets_.size()), 2, right);
    cxVerticalGrid1->setObjectName(QStringLiteral("cxVerticalGrid1"));
    ExposeCellInputs(cxVerticalGrid1);
    cxVerticalGrid1->horizontalHeader()->hide();
    cxVerticalGrid1->verticalHeader()->hide();
    cxVerticalGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cxVerticalGrid1->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < targets_.size(); ++i) {
        auto* caption = new QTableWidgetItem(targets_.at(i).caption);
        caption->setFlags(Qt::ItemIsEnabled);
        cxVerticalGrid1->setItem(i, 0, caption);
        auto* combo = new QComboBox(cxVerticalGrid1);
        combo->setObjectName(QStringLiteral("mapping%1").arg(i));
        combo->setAccessibleName(targets_.at(i).caption);
        combo->addItem(QString());
        cxVerticalGrid1->setCellWidget(i, 1, combo);
    }
    // The captions whole, beside drop-downs wide enough to read a column's name.
    cxVerticalGrid1->resizeColumnToContents(0);
    cxVerticalGrid1->setMinimumWidth(cxVerticalGrid1->columnWidth(0) + 160 + 2 * cxVerticalGrid1->frameWidth() +
                                     cxVerticalGrid1->verticalScrollBar()->sizeHint().width());
    r->addWidget(cxVerticalGrid1, 1);
    split->addWidget(cxGrid1);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
    cxProgressBar1->setValue(0);
    layout->addWidget(cxProgressBar1);

    connect(btnOk, &QToolButton::clicked, this, &ExcelImportWindow::btnOkClick);
    connect(btnExit, &QToolButton::clicked, this, &ExcelImportWindow::btnExitClick);
    connect(btnCancel, &QToolButton::clicked, this, &ExcelImportWindow::btnCancelClick);
    connect(RzToolButton4, &QToolButton::clicked, this, &ExcelImportWindow::RzToolButton4Click);
}

void ExcelImportWindow::showModalForImport()
{
    program_.dialogs().execModal(*this);
}

QComboBox* ExcelImportWindow::mapping(const QString& caption) const
{
    for (int i = 0; i < targets_.size(); ++i)
        if (targets_.at(i).caption == caption)
            return qobject_cast<QComboBox*>(cxVerticalGrid1->cellWidget(i, 1));
    return nullptr;
}

void ExcelImportWindow::btnOkClick()
{
    if (reading_)
        return;
    const QString file = program_.dialogs().openFileName(this, QStringLiteral("Открыть"), QDir::currentPath(),
                                                         QStringLiteral("MS Excel (*.xlsx *.xls)"));
    if (file.isEmpty())
        return;
    WorkbookSheet sheet;
    QString error;
    if (!readInBackground(file, &sheet, &error)) {
        if (!error.isEmpty())
            program_.dialogs().message(this, error);
        return;
    }
    sheet_ = std::move(sheet);
    loaded_ = true;
    const QList<GridColumn*> old = cxGrid1->columns();
    qDeleteAll(old);
    QStringList fields;
    for (int c = 0; c < sheet_.headers.size(); ++c) {
        fields << QStringLiteral("c%1").arg(c);
        cxGrid1->addColumn(QStringLiteral("cxGrid1Column%1").arg(c), fields.last(), sheet_.headers.at(c),
                           GridColumn::Kind::Text, 100);
    }
    QList<QVariantList> rows;
    rows.reserve(sheet_.rows.size());
    for (const QStringList& row : sheet_.rows) {
        QVariantList values;
        values.reserve(row.size());
        for (const QString& cell : row)
            values << cell;
        rows << values;
    }
    cxGrid1->setRows(fields, rows);
    // The drop-downs offer the new sheet's columns; a choice whose column the sheet still has stays.
    for (int i = 0; i < targets_.size(); ++i) {
        auto* combo = qobject_cast<QComboBox*>(cxVerticalGrid1->cellWidget(i, 1));
        const QString chosen = combo->currentText();
        combo->clear();
        combo->addItem(QString());
        combo->addItems(sheet_.headers);
        combo->setCurrentIndex(chosen.isEmpty() ? 0 : std::max(0, int(sheet_.headers.indexOf(chosen)) + 1));
    }
}

bool ExcelImportWindow::readInBackground(const QString& file, WorkbookSheet* sheet, QString* error)
{
    auto progress = std::make_shared<WorkbookProgress>();
    auto result = std::make_shared<WorkbookSheet>();
    auto failure = std::make_shared<QString>();
    auto cancelled = std::make_shared<bool>(false);
    // The reader touches no widget: it fills the shared result and the progress the timer shows.
    QThread* thread = QThread::create([file, progress, result, failure, cancelled] {
        try {
            *result = ReadWorkbook(file, WorkbookLimits(), progress.get());
        } catch (const WorkbookCancelled&) {
            *cancelled = true;
        } catch (const std::bad_alloc&) {
            *failure = QStringLiteral("Недостаточно памяти для чтения книги ") + file;
        } catch (const std::exception& e) {
            *failure = describeError(e);
        }
    });
    reading_ = progress;
    btnOk->setEnabled(false);
    btnExit->setEnabled(false);
    cxProgressBar1->setRange(0, 1000);
    cxProgressBar1->setValue(0);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, [this, progress] { cxProgressBar1->setValue(progress->permille.load()); });
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    tick.start();
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    reading_.reset();
    btnOk->setEnabled(true);
    btnExit->setEnabled(true);
    cxProgressBar1->setRange(0, 100);
    cxProgressBar1->setValue(0);
    if (*cancelled)
        return false;
    if (!failure->isEmpty()) {
        *error = *failure;
        return false;
    }
    *sheet = std::move(*result);
    return true;
}

void ExcelImportWindow::clearMappings()
{
    for (int i = 0; i < targets_.size(); ++i) {
        auto* combo = qobject_cast<QComboBox*>(cxVerticalGrid1->cellWidget(i, 1));
        combo->clear();
        combo->addItem(QString());
    }
}

bool ExcelImportWindow::importAllowed(QString* folder)
{
    const CurrentUserRecord& user = program_.CurrentUser;
    // "Создать" of the register: refused by the same rights that disable its button.
    const QString create = internal_ ? QStringLiteral("RzToolButton7") : QStringLiteral("RzToolButton1");
    for (const RightEffect& e : RightEffects())
        if (e.window == QLatin1String("TForm1") && e.control == create && e.action == RightAction::Disable
            && RightStepHolds(e.step, user)) {
            program_.dialogs().message(this, QStringLiteral("У Вас нет прав на создание документов!"));
            return false;
        }
    auto* lists = dynamic_cast<RegisterLists*>(&program_.use<RegisterViews>());
    const FolderTreeModel::Folder* f = lists ? lists->folders(internal_ ? 0 : 1)->focused() : nullptr;
    if (!f || f->name.isEmpty() || f->name == DeletedFolderName()) {
        program_.dialogs().message(this, QStringLiteral("Не выбрана папка для загрузки документов!"));
        return false;
    }
    if (FolderRefuses(program_.mainDb(), RegisterInfo::ofKind(internal_ ? 0 : 1), f->key, user.UserKey,
                      user.isAdmin())) {
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return false;
    }
    *folder = f->name;
    return true;
}

void ExcelImportWindow::btnExitClick()
{
    if (!loaded_ || sheet_.rows.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не выбран файл для загрузки или же файл не содержит данных!"));
        return;
    }
    if (mapping(kIdCaption)->currentText().isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не выбрано поле для идентификатора! Идентификатор необходимо для "
                                                        "предотвращения повторной загрузки!"));
        return;
    }
    if (loadKind && loadKind->currentText().isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не выбран вид загрузки!"));
        return;
    }
    QString folder;
    if (!importAllowed(&folder))
        return;
    int imported = 0, withoutId = 0;
    stop_ = false;
    btnOk->setEnabled(false);
    btnExit->setEnabled(false);
    try {
        importRows(folder, &imported, &withoutId);
    } catch (const std::exception& e) {
        btnOk->setEnabled(true);
        btnExit->setEnabled(true);
        cxProgressBar1->setValue(0);
        program_.dialogs().showError(this, e);
        return;
    }
    btnOk->setEnabled(true);
    btnExit->setEnabled(true);
    cxProgressBar1->setValue(0);
    QString text = QStringLiteral("Данные загружены!");
    if (withoutId > 0)
        text += QStringLiteral("\nСтрок без идентификатора пропущено: %1.").arg(withoutId);
    program_.dialogs().message(this, text);
}

void ExcelImportWindow::importRows(const QString& folder, int* imported, int* withoutId)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(internal_ ? 0 : 1);
    const QString table = sqlName(reg.table);
    // The sheet column of each mapped field.
    QList<int> source;
    for (int i = 0; i < targets_.size(); ++i) {
        const QString header = qobject_cast<QComboBox*>(cxVerticalGrid1->cellWidget(i, 1))->currentText();
        source << (header.isEmpty() ? -1 : int(sheet_.headers.indexOf(header)));
    }
    const int idColumn = source.at(0);
    const QString vids = loadKind && loadKind->currentText() == QStringLiteral("Исходящие") ? QStringLiteral("2")
                                                                                         : QStringLiteral("1");
    SqliteDb& db = program_.mainDb();
    QHash<QString, qint64> persons, statuses;
    const auto person = [&](const QString& name) {
        auto it = persons.constFind(name.toLower());
        if (it != persons.constEnd())
            return *it;
        QVariant key = db.scalar(QStringLiteral("SELECT [Код] FROM [AGENT] WHERE [AG_NAME] = ? ORDER BY [Код] LIMIT 1"),
                                 {name});
        if (!key.isValid()) {
            db.exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME]) VALUES (?)"), {name});
            key = db.lastInsertId();
        }
        persons.insert(name.toLower(), key.toLongLong());
        return key.toLongLong();
    };
    const int statusType = internal_ ? 1 : 2;
    const auto status = [&](const QString& name) {
        auto it = statuses.constFind(name.toLower());
        if (it != statuses.constEnd())
            return *it;
        QVariant key = db.scalar(QStringLiteral("SELECT [KOD] FROM [SPR_STATUS] WHERE [IS_DEL] <> 1 AND "
                                                "[STATUS_TYPE] = ? AND [STATUS_NAME] = ? ORDER BY [KOD] LIMIT 1"),
                                 {statusType, name});
        if (!key.isValid()) {
            db.exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([STATUS_TYPE], [STATUS_NAME], [IS_DEL]) VALUES (?, ?, 0)"),
                    {statusType, name});
            key = db.lastInsertId();
        }
        statuses.insert(name.toLower(), key.toLongLong());
        return key.toLongLong();
    };

    cxProgressBar1->setRange(0, int(sheet_.rows.size()));
    cxProgressBar1->setValue(0);
    SqlTransaction transaction(db);
    for (int r = 0; r < sheet_.rows.size(); ++r) {
        if (r % 50 == 0) {
            cxProgressBar1->setValue(r);
            QCoreApplication::processEvents();
            if (stop_)
                throw AppError(QStringLiteral("Загрузка прервана: ничего не загружено."));
        }
        const QStringList& row = sheet_.rows.at(r);
        const QString id = row.value(idColumn).trimmed();
        if (id.isEmpty()) {
            ++*withoutId;
            continue;
        }
        if (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [IDEXCEL] = ? LIMIT 1").arg(table), {id}).isValid())
            continue;

        QStringList columns;
        QVariantList values;
        const auto set = [&](const QString& column, const QVariant& value) {
            columns << sqlName(column);
            values << value;
        };
        if (!internal_) {
            set(QStringLiteral("VIDS"), vids);
            set(QStringLiteral("ISV"), vids);
        }
        set(reg.folderColumn, folder);
        const QString key = NewDocumentKey(db, reg.table, reg.keyColumn, program_.now(),
                                           QString::number(QRandomGenerator::global()->bounded(10000)));
        set(reg.keyColumn, key);
        QList<std::pair<QString, QString>> senders;  // role, name
        for (int i = 0; i < targets_.size(); ++i) {
            if (source.at(i) < 0)
                continue;
            const Target& t = targets_.at(i);
            const QString cell = row.value(source.at(i));
            try {
                switch (t.kind) {
                case Target::Identifier: break;
                case Target::Text:
                case Target::Sender:
                case Target::Recipient:
                    set(t.column, cell);
                    if (!t.companion.isEmpty())
                        set(t.companion, cell.left(254));
                    if (t.kind != Target::Text && !cell.trimmed().isEmpty())
                        senders << std::pair{t.kind == Target::Sender ? QStringLiteral("Отправитель")
                                                                      : QStringLiteral("Получатель"),
                                             cell};
                    break;
                case Target::Number: {
                    bool ok = false;
                    const qint64 n = cell.trimmed().toLongLong(&ok);
                    if (ok)
                        set(t.column, n);  // "п/п" that is no number is left out
                    break;
                }
                case Target::Date: {
                    if (cell.trimmed().isEmpty())
                        break;
                    const QDate d = cellDate(cell);
                    if (!d.isValid())
                        throw TypedValueError("date");
                    set(t.column, d);
                    break;
                }
                case Target::Money: {
                    if (cell.trimmed().isEmpty())
                        break;
                    double v = 0;
                    if (!cellMoney(cell, &v))
                        throw TypedValueError("money");
                    set(t.column, v);
                    break;
                }
                case Target::Initiator:
                case Target::Executor: {
                    if (cell.trimmed().isEmpty())
                        break;
                    const qint64 p = person(cell);
                    const bool ini = t.kind == Target::Initiator;
                    set(ini ? QStringLiteral("INI") : QStringLiteral("ISP"), cell);
                    set(ini ? QStringLiteral("INI_ID") : QStringLiteral("ISP_ID"), p);
                    break;
                }
                case Target::Status:
                    if (!cell.trimmed().isEmpty())
                        set(t.column, status(cell));
                    break;
                }
            } catch (const TypedValueError&) {
                // The correspondence import leaves out a column it cannot convert; the internal one stops.
                if (!internal_)
                    continue;
                throw WorkbookError(QStringLiteral("Строка %1, поле «%2»: значение «%3» не является %4.")
                                   .arg(r + 2)
                                   .arg(t.caption, cell,
                                        t.kind == Target::Date ? QStringLiteral("датой") : QStringLiteral("числом")));
            }
        }
        set(QStringLiteral("IDEXCEL"), id);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        try {
            db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")),
                                                                          marks.join(QStringLiteral(", "))),
                    values);
            for (const auto& [role, name] : senders)
                db.exec(QStringLiteral("INSERT INTO [SpisokAG] ([NEME_AG], [AGENT_ID], [Nom_Ltr], [ROL_AG]) "
                                       "VALUES (?, ?, ?, ?)"),
                        {name, person(name), key, role});
        } catch (const DatabaseError& e) {
            throw DatabaseError(QStringLiteral("Строка %1: %2").arg(r + 2).arg(e.message()));
        }
        ++*imported;
    }
    transaction.commit();
    cxProgressBar1->setValue(int(sheet_.rows.size()));
}

void ExcelImportWindow::btnCancelClick()
{
    if (reading_) {  // a workbook is being read: reading stops, the window stays
        reading_->cancel.store(true);
        return;
    }
    if (!btnExit->isEnabled()) {  // a load is running: it stops and nothing of it stays
        stop_ = true;
        return;
    }
    close();
}

void ExcelImportWindow::closeEvent(QCloseEvent* event)
{
    if (reading_) {
        reading_->cancel.store(true);
        event->ignore();
        return;
    }
    if (!btnExit->isEnabled()) {
        stop_ = true;
        event->ignore();
        return;
    }
    loaded_ = false;
    sheet_ = WorkbookSheet();
    cxGrid1->clearRows();
    clearMappings();
    QDialog::closeEvent(event);
}

void ExcelImportWindow::RzToolButton4Click()
{
    ShowHelpFor(program_, RzToolButton4);
}
