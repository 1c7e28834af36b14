/*
 * Shows a saved HTML card in a modal window and lets the user print it or save a copy. showFile
 * remembers the path, fills the browser and sets the buttons before the window opens. Printing
 * works from the loaded document, while saving copies the file itself, so the file has to stay in
 * place until the window closes.
 */
#include "cards/card_viewer.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/text_files.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/report_preview.h"
#include "refbooks/refbook_widgets.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A page shown as it is: no link is followed and nothing is loaded from outside the page.
class PlainBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // An empty answer leaves images and style sheets named by the page unloaded; the HTML handed
    // to setHtml does not pass through here.
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

}  // namespace

CardViewer::CardViewer(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("Tfm_doc_card"));
    setWindowTitle(QStringLiteral("Карточка документа"));
    resize(900, 620);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [this, bar](const char* name, const QString& caption) {
        QToolButton* b = toolBarButton(this, bar, QString::fromLatin1(name), caption, BarButtonLook::TextOnly);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return b;
    };
    btnPrint = button("btnPrint", QStringLiteral("Печать"));
    btnSave = button("btnSave", QStringLiteral("Сохранить"));
    btnClose = button("btnClose", QStringLiteral("Закрыть"));
    bar->addStretch(1);
    layout->addLayout(bar);
    web = new PlainBrowser(this);
    web->setObjectName(QStringLiteral("web"));
    web->setOpenLinks(false);
    web->setOpenExternalLinks(false);
    layout->addWidget(web, 1);

    connect(btnPrint, &QToolButton::clicked, this, &CardViewer::PrintClick);
    connect(btnSave, &QToolButton::clicked, this, &CardViewer::SaveClick);
    connect(btnClose, &QToolButton::clicked, this, &QDialog::reject);
}

void CardViewer::showFile(const QString& path)
{
    file_ = path;
    QFile f(path);
    // A file that cannot be opened gives an empty page rather than an error message.
    web->setHtml(f.open(QIODevice::ReadOnly) ? fromCp1251(f.readAll()) : QString());
    // IS_PRINT is a restriction: when it is on, printing and saving are off. Both click handlers
    // check it again, so they do not depend on the button state alone.
    const bool mayPrint = !program_.CurrentUser.isOn(QStringLiteral("IS_PRINT"));
    btnPrint->setEnabled(mayPrint);
    btnSave->setEnabled(mayPrint);
    program_.dialogs().execModal(*this);
}

void CardViewer::PrintClick()
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("CardPrintPreview"));
    // The preview asks for the pages again whenever its settings change, so each request prints
    // the whole document anew. The printer is declared before the preview and so outlives it.
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
            [this](QPrinter* target) { web->document()->print(target); });
    PreparePrintPreview(preview);
    program_.dialogs().execModal(preview);
}

void CardViewer::SaveClick()
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    const QString chosen = program_.dialogs().saveFileName(this, QStringLiteral("Сохранить"), QDir::currentPath(),
                                                           QStringLiteral("HTM (*.HTM *.htm)"));
    if (chosen.isEmpty())
        return;
    // The file the dialog named (and asked about replacing); ".htm" only when the name has no such ending.
    const QString target =
        chosen.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".htm");
    if (!CopyFileTo(program_, file_, target))
        program_.dialogs().message(this, QStringLiteral("FileError: Не удалось сохранить файл ") + target);
}
