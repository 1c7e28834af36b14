/*
 * Asks for a link and its description and hands them back through flag, link and commentText. The
 * caller runs prepare first; the caption given there becomes the window title and also serves as
 * the dialog's mode, which chooseLinkFile reads back to decide between a file and a folder
 * chooser. Showing the dialog resets the outputs, and only acceptLink fills them, after its checks
 * have passed. The caller therefore reads the outputs after the dialog closes and before it is
 * shown again.
 */
#include "cards/input_link_dialog.h"

#include "cards/attachment_opening.h"
#include "core/program.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// These texts are compared as well as displayed: prepare and chooseLinkFile recognise the kind of
// link by equality with them, so a caller must pass one of the constants and not a similar text.
const QString InputLinkDialog::SiteCaption = QStringLiteral("Добавление ссылки на сайт (облако)");
const QString InputLinkDialog::FileCaption = QStringLiteral("Добавление ссылки на файл");
const QString InputLinkDialog::FolderCaption = QStringLiteral("Добавление ссылки на каталог");

InputLinkDialog::InputLinkDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TInputLinkFile"));
    setWindowTitle(FileCaption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* valueRow = new QHBoxLayout;
    value = new QLineEdit(this);
    value->setObjectName(QStringLiteral("value"));
    value->setMinimumWidth(420);
    valueRow->addWidget(value, 1);
    chooseFileButton = new QPushButton(QStringLiteral("..."), this);
    chooseFileButton->setObjectName(QStringLiteral("cxButton3"));
    chooseFileButton->setAutoDefault(false);
    chooseFileButton->hide();
    valueRow->addWidget(chooseFileButton);
    auto* valueLabel = new QLabel(QStringLiteral("Ссылка"), this);
    valueLabel->setBuddy(value);
    form->addRow(valueLabel, valueRow);
    comment = new QLineEdit(this);
    comment->setObjectName(QStringLiteral("comment"));
    auto* commentLabel = new QLabel(QStringLiteral("Описание"), this);
    commentLabel->setBuddy(comment);
    form->addRow(commentLabel, comment);
    layout->addLayout(form);
    Label2 = new QLabel(QStringLiteral("Необходимо указать полную ссылку, например: https://www.example.ru"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    layout->addWidget(Label2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* yes = new QPushButton(QStringLiteral("Да"), this);
    yes->setObjectName(QStringLiteral("btnYes"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // No button takes Enter by default, so pressing it in an editor neither accepts nor cancels
    // the dialog.
    yes->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(yes);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(yes, &QPushButton::clicked, this, &InputLinkDialog::acceptLink);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chooseFileButton, &QPushButton::clicked, this, &InputLinkDialog::chooseLinkFile);
}

// Sets both editors on each call, so omitted arguments empty them and text left over from a
// cancelled showing does not return. A caption other than SiteCaption gets the browse button.
void InputLinkDialog::prepare(const QString& caption, const QString& linkText, const QString& commentValue)
{
    setWindowTitle(caption);
    const bool site = caption == SiteCaption;
    Label2->setVisible(site);
    chooseFileButton->setVisible(!site);
    value->setText(linkText);
    comment->setText(commentValue);
}

void InputLinkDialog::showEvent(QShowEvent* event)
{
    // The dialog object is reused, so the results of the previous showing are dropped here; after
    // a cancel flag stays 0 and both texts stay empty. The editors are left alone because prepare
    // has already filled them.
    flag = 0;
    link.clear();
    commentText.clear();
    QDialog::showEvent(event);
    value->setFocus();
}

void InputLinkDialog::acceptLink()
{
    if (value->text().isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не указанна ссылка!"));
        return;
    }
    // A link the card could never open (a script address, an unknown scheme) is not stored.
    if (ReadAttachmentLink(value->text()).kind == AttachmentLinkTarget::Refused) {
        program_.dialogs().message(this, QStringLiteral("Такую ссылку открыть нельзя: ") + value->text()
                                             + QStringLiteral("\nУкажите адрес http, https, ftp или mailto либо полный "
                                                              "путь к файлу или папке."));
        return;
    }
    // The outputs are copied before the editors are cleared, and the link is kept exactly as
    // typed, without trimming.
    link = value->text();
    commentText = comment->text();
    flag = 1;
    value->clear();
    comment->clear();
    accept();
}

void InputLinkDialog::chooseLinkFile()
{
    QString chosen;
    if (windowTitle() == FileCaption)
        chosen = program_.dialogs().openFileName(this, FileCaption, QString(), QString());
    else if (windowTitle() == FolderCaption)
        chosen = program_.dialogs().folderName(this, QStringLiteral("Выберите папку:"), QString());
    // An empty answer means nothing was chosen, and the link already in the editor is kept.
    if (!chosen.isEmpty())
        value->setText(chosen);
}
