/*
 * Builds a top-level window that shows local HTML pages in a QTextBrowser under a small button
 * bar, and finds a place for it on the screen. Links, history steps and the index button reach the
 * sourceChanged handler, which keeps page_ and the window title in step with the browser. showPage
 * checks a file before handing it to the browser, and calls placeNear just when the window was
 * hidden.
 */
#include "platform_ui/help_viewer.h"

#include "platform/errors.h"
#include "platform_ui/standard_icons.h"
#include "platform_ui/tool_bar_button.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Справка"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    auto button = [&](const char* name, const QString& text, QStyle::StandardPixmap icon) {
        QToolButton* b = toolBarButton(this, bar, QString::fromLatin1(name), text);
        b->setToolTip(text);
        b->setIcon(StandardIcon(icon));
        return b;
    };
    back_ = button("btnBack", QStringLiteral("Назад"), QStyle::SP_ArrowBack);
    forward_ = button("btnForward", QStringLiteral("Вперёд"), QStyle::SP_ArrowForward);
    index_ = button("btnIndex", QStringLiteral("Содержание"), QStyle::SP_DirHomeIcon);
    bar->addStretch();
    layout->addLayout(bar);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("browser"));
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);  // web addresses go to the desktop's browser
    layout->addWidget(browser_);

    // There is no history yet, so both start disabled; from here on the browser's availability
    // signals switch them.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    connect(index_, &QToolButton::clicked, this, [this] {
        // Looked up beside the page shown now, so a topic "help/a/x.htm" leads to
        // "help/a/index.htm"; when no such file exists the click does nothing.
        const QString index = QFileInfo(page_).dir().filePath(QStringLiteral("index.htm"));
        if (QFileInfo(index).isFile())
            browser_->setSource(QUrl::fromLocalFile(index), QTextDocument::HtmlResource);
    });
    // A source that is not a local file leaves page_ at the last local page, which the index
    // lookup starts from.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        if (url.isLocalFile())
            page_ = url.toLocalFile();
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Справка") : title);
    });
}

void HelpViewer::showPage(const QString& file)
{
    // Checked before anything changes, so a failed request leaves the old page and the window as
    // they were.
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        throw FileError(QStringLiteral("Не удалось открыть страницу справки: ") + file);
    const QString path = info.absoluteFilePath();
    browser_->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    // Set directly as well, so page_ does not depend on the browser reporting a source change.
    page_ = path;
    if (!isVisible()) {
        // Read before showNormal(), since showing this window can make it the active one.
        QWidget* asker = QApplication::activeWindow();
        showNormal();
        placeNear(asker == this ? nullptr : asker);
    }
    // A minimised window still counts as visible and skips the block above; this call restores it.
    showNormal();
    raise();
    activateWindow();
}

void HelpViewer::placeNear(QWidget* asker)
{
    QScreen* screen = asker ? asker->screen() : QApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    if (!sized_) {
        // A readable page: at least 800x600, up to two thirds of the screen, never past it.
        const int w = qMin(qMax(kMinWidth, available.width() * 2 / 3), available.width());
        // On a 1920x1080 area this gives 1280x810; on 1366x768 three quarters is 576, so the
        // minimum of 600 wins.
        const int h = qMin(qMax(kMinHeight, available.height() * 3 / 4), available.height());
        resize(w, h);
        sized_ = true;
    }
    // The frame (title bar, borders) around the window counts once it is known.
    QRect frame(QPoint(), frameGeometry().size());
    frame.moveCenter(asker ? asker->frameGeometry().center() : available.center());
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    // Left and top are corrected last, so a frame larger than the screen keeps its title bar and
    // left edge in view.
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    move(frame.topLeft());
}
