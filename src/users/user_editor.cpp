#include "users/user_editor.h"

#include "core/program.h"
#include "platform/errors.h"
#include "refbooks/reference_books.h"
#include "platform/secret_box.h"
#include "users/mail_account.h"
#include "users/user_list.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kAdministrator = QStringLiteral("Администратор");
const QString kUser = QStringLiteral("Пользователь");
const QString kMasked = QStringLiteral("lineedit-password-character: 42");  // '*'

// The boxes adding a user unchecks; the other boxes keep what they showed.
const QStringList& flagsClearedOnAdd()
{
    static const QStringList columns = {
        QStringLiteral("IS_PRINT"),     QStringLiteral("IS_ACCESS"),     QStringLiteral("IS_REPORT"),
        QStringLiteral("IS_SPR"),       QStringLiteral("IS_FOLDER"),     QStringLiteral("IS_FOLDER_DOC"),
        QStringLiteral("IS_LTR_SOG"),   QStringLiteral("IS_DOC_SOG"),    QStringLiteral("IS_LTR_DEL"),
        QStringLiteral("IS_DOC_DEL"),   QStringLiteral("IS_DOC_FILES"),  QStringLiteral("IS_LTR_FILES"),
        QStringLiteral("IS_REG_LTR"),   QStringLiteral("IS_REG_DOC"),    QStringLiteral("checkGroupDoc"),
        QStringLiteral("checkGroupLtr"),
    };
    return columns;
}

QLineEdit* maskedEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(kMasked);
    return edit;
}

}  // namespace

const QList<UserFlag>& UserFlags()
{
    static const QList<UserFlag> flags = {
        {QStringLiteral("IS_PRINT"), QStringLiteral("Запретить печать и экспорт"), UserFlag::General, false},
        {QStringLiteral("IS_ACCESS"), QStringLiteral("Запретить назначать права доступа на документы"), UserFlag::General, false},
        {QStringLiteral("IS_REPORT"), QStringLiteral("Запретить формирование отчетов"), UserFlag::General, false},
        {QStringLiteral("IS_SPR"), QStringLiteral("Запретить редактирование справочников"), UserFlag::General, false},
        {QStringLiteral("IS_MAIN_PARAM"), QStringLiteral("Запретить добавление(изменения) пользов. параметров"), UserFlag::General, false},
        {QStringLiteral("IS_MAIN_SH"), QStringLiteral("Запретить редактирование шаблонов"), UserFlag::General, false},
        {QStringLiteral("SPRFIZ"), QStringLiteral("Запретить редактирование физ. лиц"), UserFlag::General, false},
        {QStringLiteral("VIDCON"), QStringLiteral("Запретить редактирование виды контактов"), UserFlag::General, false},
        {QStringLiteral("DOLJN"), QStringLiteral("Запретить редактирование должностей"), UserFlag::General, false},
        {QStringLiteral("ORG"), QStringLiteral("Запретить редактирование организаций"), UserFlag::General, false},
        {QStringLiteral("TYPEDOC"), QStringLiteral("Запретить редактирование типы документов"), UserFlag::General, false},
        {QStringLiteral("POD"), QStringLiteral("Запретить редактирование подразделений"), UserFlag::General, false},
        {QStringLiteral("TYPEACTION"), QStringLiteral("Запретить редактирование типы событий"), UserFlag::General, false},
        {QStringLiteral("STATUSDOC"), QStringLiteral("Запретить редактирование статусы документов"), UserFlag::General, false},
        {QStringLiteral("EDIT_SET_NUM"), QStringLiteral("Запретить настройку нумерации"), UserFlag::General, false},
        {QStringLiteral("checkFINDFILE"), QStringLiteral("Запретить поиск по файлам"), UserFlag::General, false},
        {QStringLiteral("checkNAPPAGE"), QStringLiteral("Запретить напоминания"), UserFlag::General, false},
        {QStringLiteral("checkSOGPAGE"), QStringLiteral("Запретить согласования"), UserFlag::General, false},
        {QStringLiteral("ISPPAGE"), QStringLiteral("Запретить исполнения"), UserFlag::General, false},
        {QStringLiteral("IS_LTR_SOG"), QStringLiteral("Запретить редактирование согласований"), UserFlag::Ltr, false},
        {QStringLiteral("IS_LTR_DEL"), QStringLiteral("Запретить удаление"), UserFlag::Ltr, false},
        {QStringLiteral("IS_FOLDER"), QStringLiteral("Запретить редактировать папки"), UserFlag::Ltr, false},
        {QStringLiteral("IS_LTR_FILES"), QStringLiteral("Запретить редактирование файлов"), UserFlag::Ltr, false},
        {QStringLiteral("IS_LTR_PARAM"), QStringLiteral("Запретить редактирование пользов. параметров"), UserFlag::Ltr, false},
        {QStringLiteral("IS_REG_LTR"), QStringLiteral("Запретить регистрацию документов"), UserFlag::Ltr, false},
        {QStringLiteral("EDIT_SENDER"), QStringLiteral("Запретить редактирование Получ./Отправ."), UserFlag::Ltr, false},
        {QStringLiteral("EDIT_OTHER"), QStringLiteral("Запретить редактирование прочие"), UserFlag::Ltr, false},
        {QStringLiteral("EDIT_NAP"), QStringLiteral("Запретить редактирование напоминаний"), UserFlag::Ltr, false},
        {QStringLiteral("checkGroupLtr"), QStringLiteral("Запретить создание группы документов"), UserFlag::Ltr, false},
        {QStringLiteral("checkLtrLinks"), QStringLiteral("Запретить редактирование связанных документов"), UserFlag::Ltr, false},
        {QStringLiteral("LTR_ISP"), QStringLiteral("Запретить редактирование исполнений"), UserFlag::Ltr, false},
        {QStringLiteral("VIEW_NAP"), QStringLiteral("Напоминания"), UserFlag::Ltr, true},
        {QStringLiteral("VIEW_FILES"), QStringLiteral("Файлы"), UserFlag::Ltr, true},
        {QStringLiteral("VIEW_OTHER"), QStringLiteral("Прочие"), UserFlag::Ltr, true},
        {QStringLiteral("viewLtrParam"), QStringLiteral("Польз. параметры"), UserFlag::Ltr, true},
        {QStringLiteral("VIEW_SENDER"), QStringLiteral("Получ./Отправ."), UserFlag::Ltr, true},
        {QStringLiteral("VIES_SOG"), QStringLiteral("Согласования"), UserFlag::Ltr, true},
        {QStringLiteral("VIEW_LINK"), QStringLiteral("Связанные документы"), UserFlag::Ltr, true},
        {QStringLiteral("VIES_ISP"), QStringLiteral("Исполнения"), UserFlag::Ltr, true},
        {QStringLiteral("IS_DOC_SOG"), QStringLiteral("Запретить редактирование согласований"), UserFlag::Doc, false},
        {QStringLiteral("IS_DOC_DEL"), QStringLiteral("Запретить удаление"), UserFlag::Doc, false},
        {QStringLiteral("IS_FOLDER_DOC"), QStringLiteral("Запретить редактировать папки"), UserFlag::Doc, false},
        {QStringLiteral("IS_DOC_FILES"), QStringLiteral("Запретить редактирование файлов"), UserFlag::Doc, false},
        {QStringLiteral("IS_DOC_PARAM"), QStringLiteral("Запретить редактирование пользов. параметров"), UserFlag::Doc, false},
        {QStringLiteral("IS_REG_DOC"), QStringLiteral("Запретить регистрацию документов"), UserFlag::Doc, false},
        {QStringLiteral("DOC_EDIT_OTHER"), QStringLiteral("Запретить редактирование прочие"), UserFlag::Doc, false},
        {QStringLiteral("DOC_EDIT_NAP"), QStringLiteral("Запретить редактирование напоминаний"), UserFlag::Doc, false},
        {QStringLiteral("checkGroupDoc"), QStringLiteral("Запретить создание группы документов"), UserFlag::Doc, false},
        {QStringLiteral("checkDocLinks"), QStringLiteral("Запретить редактирование связанных документов"), UserFlag::Doc, false},
        {QStringLiteral("DOC_ISP"), QStringLiteral("Запретить редактирование исполнений"), UserFlag::Doc, false},
        {QStringLiteral("DOC_VIEW_NAP"), QStringLiteral("Напоминания"), UserFlag::Doc, true},
        {QStringLiteral("DOC_VIEW_FILES"), QStringLiteral("Файлы"), UserFlag::Doc, true},
        {QStringLiteral("DOC_VIEW_OTHER"), QStringLiteral("Прочие"), UserFlag::Doc, true},
        {QStringLiteral("viewDocParam"), QStringLiteral("Польз. параметры"), UserFlag::Doc, true},
        {QStringLiteral("DOC_VIEW_SOG"), QStringLiteral("Согласования"), UserFlag::Doc, true},
        {QStringLiteral("DOC_VIEW_LINK"), QStringLiteral("Связанные документы"), UserFlag::Doc, true},
        {QStringLiteral("DOC_VIEW_ISP"), QStringLiteral("Исполнения"), UserFlag::Doc, true},
    };
    return flags;
}

const QStringList& AccessWords()
{
    static const QStringList words = {QStringLiteral("Добавление"), QStringLiteral("Редактирование"),
                                      QStringLiteral("Только просмотр"), QStringLiteral("Нет доступа")};
    return words;
}

UserEditor::UserEditor(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TUSEREDIT"));
    setWindowTitle(QStringLiteral("Редактирования пользователя"));
    setTag(0);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    auto* main = new QGroupBox(QStringLiteral("Основные"), this);
    main->setObjectName(QStringLiteral("cxGroupBox1"));
    auto* mainForm = new QFormLayout(main);
    nameEdit = new QLineEdit(main);
    nameEdit->setObjectName(QStringLiteral("cxTextEdit1"));
    mainForm->addRow(QStringLiteral("Пользователь"), nameEdit);
    passwordEdit = maskedEdit(main, QStringLiteral("cxTextEdit2"));
    mainForm->addRow(QStringLiteral("Пароль"), passwordEdit);
    showPasswordBox = new QCheckBox(QStringLiteral("Показать пароль"), main);
    showPasswordBox->setObjectName(QStringLiteral("cxCheckBox13"));
    mainForm->addRow(QString(), showPasswordBox);
    roleCombo = new QComboBox(main);
    roleCombo->setObjectName(QStringLiteral("cxComboBox1"));
    roleCombo->setEditable(true);
    roleCombo->setInsertPolicy(QComboBox::NoInsert);
    roleCombo->addItems({kAdministrator, kUser});
    roleCombo->setEditText(kAdministrator);
    mainForm->addRow(QStringLiteral("Права"), roleCombo);
    groupEdit = new QLineEdit(main);
    groupEdit->setObjectName(QStringLiteral("cxButtonEdit1"));
    groupButton = groupEdit->addAction(StandardIcon(QStyle::SP_FileDialogContentsView),
                                                   QLineEdit::TrailingPosition);
    groupButton->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    groupButton->setText(QStringLiteral("..."));
    mainForm->addRow(QStringLiteral("Группа"), groupEdit);
    top->addWidget(main, 1);

    auto* mail = new QGroupBox(QStringLiteral("Настройки почты"), this);
    mail->setObjectName(QStringLiteral("cxGroupBox2"));
    auto* mailForm = new QFormLayout(mail);
    MAIL_SERVER = new QLineEdit(mail);
    MAIL_SERVER->setObjectName(QStringLiteral("MAIL_SERVER"));
    mailForm->addRow(QStringLiteral("Сервер"), MAIL_SERVER);
    MAIL_LOGIN = new QLineEdit(mail);
    MAIL_LOGIN->setObjectName(QStringLiteral("MAIL_LOGIN"));
    mailForm->addRow(QStringLiteral("Адрес/Логин"), MAIL_LOGIN);
    MAIL_PASSWORD = maskedEdit(mail, QStringLiteral("MAIL_PASSWORD"));
    mailForm->addRow(QStringLiteral("Пароль"), MAIL_PASSWORD);
    MAIL_PORT = new QSpinBox(mail);
    MAIL_PORT->setObjectName(QStringLiteral("MAIL_PORT"));
    MAIL_PORT->setRange(0, 65535);
    MAIL_PORT->setValue(25);
    mailForm->addRow(QStringLiteral("Порт"), MAIL_PORT);
    MAIL_SSL = new QCheckBox(QStringLiteral("SSL"), mail);
    MAIL_SSL->setObjectName(QStringLiteral("MAIL_SSL"));
    mailForm->addRow(QString(), MAIL_SSL);
    btnTestMail = new QPushButton(QStringLiteral("Проверить"), mail);
    btnTestMail->setObjectName(QStringLiteral("cxButton1"));
    btnTestMail->setAutoDefault(false);
    mailForm->addRow(QString(), btnTestMail);
    top->addWidget(mail, 1);
    layout->addLayout(top);

    ltrAccess_ = new QButtonGroup(this);
    docAccess_ = new QButtonGroup(this);
    restrictionPages = new QTabWidget(this);
    restrictionPages->setObjectName(QStringLiteral("cxPageControl1"));
    restrictionPages->addTab(buildFlagsPage(UserFlag::General), QStringLiteral("Общие"));
    restrictionPages->addTab(buildFlagsPage(UserFlag::Ltr), QStringLiteral("Внешние документы и корреспонденция"));
    restrictionPages->addTab(buildFlagsPage(UserFlag::Doc), QStringLiteral("Внутренние документы"));
    layout->addWidget(restrictionPages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("cxButton2"));
    btnSave->setAutoDefault(false);
    buttons->addWidget(btnSave);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("cxButton4"));
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnTestMail, &QPushButton::clicked, this, &UserEditor::testMailAccount);
    connect(btnSave, &QPushButton::clicked, this, &UserEditor::save);
    connect(btnClose, &QPushButton::clicked, this, &UserEditor::reject);
    connect(groupButton, &QAction::triggered, this, &UserEditor::chooseGroup);
    connect(showPasswordBox, &QCheckBox::toggled, this, &UserEditor::showPassword);
}

QWidget* UserEditor::buildFlagsPage(UserFlag::Section section)
{
    auto* page = new QWidget(this);
    page->setObjectName(section == UserFlag::General ? QStringLiteral("cxTabSheetGeneral")
                        : section == UserFlag::Ltr   ? QStringLiteral("cxTabSheetLtr")
                                                     : QStringLiteral("cxTabSheetDoc"));
    auto* layout = new QVBoxLayout(page);

    if (section != UserFlag::General) {
        const bool ltr = section == UserFlag::Ltr;
        auto* box = new QGroupBox(page);
        box->setObjectName(ltr ? QStringLiteral("cxRadioGroupLtr") : QStringLiteral("cxRadioGroupDoc"));
        auto* row = new QHBoxLayout(box);
        QButtonGroup* group = ltr ? ltrAccess_ : docAccess_;
        for (const QString& word : AccessWords()) {
            auto* button = new QRadioButton(word, box);
            button->setObjectName((ltr ? QStringLiteral("rbLtr") : QStringLiteral("rbDoc"))
                                  + QString::number(AccessWords().indexOf(word) + 1));
            group->addButton(button);
            row->addWidget(button);
        }
        row->addStretch(1);
        (ltr ? ltrAccessGroup : docAccessGroup) = box;
        layout->addWidget(box);
    }

    // The restrictions in two columns; the "Скрыть" boxes in a group of their own.
    auto* grid = new QGridLayout;
    QGroupBox* hide = nullptr;
    QGridLayout* hideGrid = nullptr;
    int shown = 0;
    int hidden = 0;
    for (const UserFlag& flag : UserFlags()) {
        if (flag.section != section)
            continue;
        if (flag.hides && !hide) {
            hide = new QGroupBox(QStringLiteral("Скрыть"), page);
            hideGrid = new QGridLayout(hide);
        }
        QWidget* owner = flag.hides ? static_cast<QWidget*>(hide) : page;
        auto* box = new QCheckBox(flag.caption, owner);
        box->setObjectName(flag.column);
        if (flag.hides) {
            hideGrid->addWidget(box, hidden / 2, hidden % 2);
            ++hidden;
        } else {
            grid->addWidget(box, shown / 2, shown % 2);
            ++shown;
        }
    }
    layout->addLayout(grid);
    if (hide)
        layout->addWidget(hide);
    layout->addStretch(1);
    return page;
}

int UserEditor::tag() const
{
    return property("tag").toInt();
}

void UserEditor::setTag(int tag)
{
    setProperty("tag", tag);
}

QCheckBox* UserEditor::flagBox(const QString& column) const
{
    return findChild<QCheckBox*>(column);
}

QButtonGroup* UserEditor::accessGroup(UserFlag::Section section) const
{
    return section == UserFlag::Ltr ? ltrAccess_ : section == UserFlag::Doc ? docAccess_ : nullptr;
}

QRadioButton* UserEditor::accessButton(UserFlag::Section section, const QString& word) const
{
    if (QButtonGroup* group = accessGroup(section))
        for (QAbstractButton* button : group->buttons())
            if (button->text() == word)
                return static_cast<QRadioButton*>(button);
    return nullptr;
}

QString UserEditor::accessWord(UserFlag::Section section) const
{
    QButtonGroup* group = accessGroup(section);
    QAbstractButton* checked = group ? group->checkedButton() : nullptr;
    return checked ? checked->text() : QString();
}

void UserEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void UserEditor::FormShow()
{
    if (tag() == 1)
        return;
    nameEdit->clear();
    passwordEdit->clear();
    UserListWindow* list = program_.windows().find<UserListWindow>();
    roleCombo->setEditText(list ? list->currentValue(QStringLiteral("PRAVA_US")).toString() : QString());
    groupEdit->setText(list ? list->currentValue(QStringLiteral("GRUP_USERS")).toString() : QString());
    for (const QString& column : flagsClearedOnAdd())
        flagBox(column)->setChecked(false);
    accessButton(UserFlag::Ltr, AccessWords().first())->setChecked(true);
    accessButton(UserFlag::Doc, AccessWords().first())->setChecked(true);
    // A new user starts without a mail account: nothing of the user shown before is carried over.
    MAIL_SERVER->clear();
    MAIL_LOGIN->clear();
    MAIL_PASSWORD->clear();
    MAIL_PORT->setValue(25);
    MAIL_SSL->setChecked(false);
    mailPasswordUnread_ = false;
    mailPasswordRead_.clear();
}

void UserEditor::done(int result)
{
    // No password stays in the window once it is closed.
    passwordEdit->clear();
    MAIL_PASSWORD->clear();
    mailPasswordUnread_ = false;
    mailPasswordRead_.clear();
    QDialog::done(result);
}

void UserEditor::loadRow(const std::function<QVariant(const QString& column)>& value)
{
    auto text = [&value](const char* column) { return value(QString::fromLatin1(column)).toString(); };
    nameEdit->setText(text("NAME_US"));
    passwordEdit->clear();
    roleCombo->setEditText(text("PRAVA_US"));
    groupEdit->setText(text("GRUP_USERS"));
    MAIL_SERVER->setText(text("MAIL_SERVER"));
    MAIL_LOGIN->setText(text("MAIL_LOGIN"));
    MAIL_PASSWORD->clear();
    mailPasswordUnread_ = false;
    mailPasswordRead_.clear();
    const int port = value(QStringLiteral("MAIL_PORT")).toInt();
    MAIL_PORT->setValue(port >= 1 ? port : 25);
    MAIL_SSL->setChecked(value(QStringLiteral("MAIL_SSL")).toInt() != 0);
    for (const UserFlag& flag : UserFlags())
        flagBox(flag.column)->setChecked(value(flag.column).toString() == QLatin1String("1"));
    // An unknown or empty word leaves the group as it was.
    if (QRadioButton* b = accessButton(UserFlag::Ltr, text("IS_LTR")))
        b->setChecked(true);
    if (QRadioButton* b = accessButton(UserFlag::Doc, text("IS_DOC")))
        b->setChecked(true);
}

void UserEditor::loadMailPassword(qint64 userKey)
{
    MAIL_PASSWORD->clear();
    mailPasswordUnread_ = false;
    mailPasswordRead_.clear();
    try {
        const QString stored = StoredMailPassword(program_.mainDb(), userKey);
        if (isSealedToUser(stored) && !MailPasswordReadable(program_, stored)) {
            mailPasswordUnread_ = true;  // another user's: set, not shown
            return;
        }
        mailPasswordRead_ = ReadMailPassword(program_, stored);
        MAIL_PASSWORD->setText(mailPasswordRead_);
    } catch (const std::exception& e) {
        mailPasswordUnread_ = true;
        program_.dialogs().showError(this, e);
    }
}

bool UserEditor::keepsStoredMailPassword() const
{
    if (mailPasswordUnread_)
        return MAIL_PASSWORD->text().isEmpty();
    return !mailPasswordRead_.isEmpty() && MAIL_PASSWORD->text() == mailPasswordRead_;
}

UserColumns UserEditor::columnValues() const
{
    UserColumns c;
    auto add = [&c](const QString& column, const QVariant& value) {
        c.columns << column;
        c.values << value;
    };
    add(QStringLiteral("NAME_US"), nameEdit->text());
    add(QStringLiteral("PRAVA_US"), roleCombo->currentText());
    add(QStringLiteral("GRUP_USERS"), groupEdit->text());
    add(QStringLiteral("MAIL_SERVER"), MAIL_SERVER->text());
    add(QStringLiteral("MAIL_LOGIN"), MAIL_LOGIN->text());
    add(QStringLiteral("MAIL_PORT"), MAIL_PORT->value());
    add(QStringLiteral("MAIL_SSL"), MAIL_SSL->isChecked() ? 1 : 0);
    for (const UserFlag& flag : UserFlags())
        add(flag.column, flagBox(flag.column)->isChecked() ? QVariant(QStringLiteral("1")) : QVariant());
    // With no button checked the column keeps what it held.
    if (const QString word = accessWord(UserFlag::Ltr); !word.isEmpty())
        add(QStringLiteral("IS_LTR"), word);
    if (const QString word = accessWord(UserFlag::Doc); !word.isEmpty())
        add(QStringLiteral("IS_DOC"), word);
    return c;
}

SmtpSettings UserEditor::mailSettings() const
{
    return MailSessionSettings(program_, MAIL_SERVER->text(), MAIL_PORT->value(), MAIL_LOGIN->text(),
                               MAIL_PASSWORD->text(), MAIL_SSL->isChecked());
}

MailAccountDetails UserEditor::mailDetails() const
{
    return MailDetails(MAIL_SERVER->text(), MAIL_PORT->value(), MAIL_LOGIN->text(), MAIL_SSL->isChecked());
}

void UserEditor::save()
{
    // A refused save keeps the window open with what was typed.
    if (UserListWindow* list = program_.windows().find<UserListWindow>()) {
        const bool written = tag() == 1 ? list->saveCurrentUser() : list->addUser();
        if (!written)
            return;
    }
    accept();
}

void UserEditor::testMailAccount()
{
    if (!program_.CurrentUser.isAdmin())
        return;
    try {
        const SmtpTestResult tested = SmtpClient(mailSettings()).testConnection();
        QString text = QStringLiteral("Успешное подключение!");
        if (tested.loggedIn && !tested.encrypted)
            text += QStringLiteral("\nСервер не предлагает шифрование (STARTTLS): пароль почты передаётся по сети в "
                                   "открытом виде. Если сервер принимает TLS, включите \"SSL\".");
        program_.dialogs().message(this, text);
    } catch (const std::exception& e) {
        program_.dialogs().message(
            this, errorText(e, QStringLiteral("При подключении обнаружена ошибка: ") + errorMessage(e)));
    }
}

void UserEditor::chooseGroup()
{
    ReferenceBooksWindow* books = program_.windows().find<ReferenceBooksWindow>();
    if (!books)
        return;
    books->prepareDepartments(false);
    program_.dialogs().execModal(*books);
    if (!books->PickedPosition.isEmpty())
        groupEdit->setText(books->PickedPosition);
}

void UserEditor::showPassword()
{
    passwordEdit->setEchoMode(showPasswordBox->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}
