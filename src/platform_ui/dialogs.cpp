/*
 * Shows the real dialogs: the program's own windows are sized and placed before their modal loop,
 * long messages are shortened, and files and folders are chosen through QFileDialog's static
 * functions. showError belongs to the base class and goes through the virtual message, so every
 * implementation of Dialogs gets errors that way.
 */
#include "platform_ui/dialogs.h"

#include "platform/errors.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

void Dialogs::showError(QWidget* parent, const std::exception& e)
{
    message(parent, describeError(e));
}

void placeCentred(QWidget& window)
{
    QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const bool onParent = parent && parent->isVisible();
    QScreen* screen = onParent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // A window that was given a size explicitly keeps it; another takes its size hint.
    QSize size = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    size = size.expandedTo(window.minimumSizeHint()).boundedTo(available.size());
    window.resize(size);
    QRect frame(QPoint(), size);
    frame.moveCenter(onParent ? parent->frameGeometry().center() : available.center());
    // Right and bottom are pulled in before left and top, so the top left corner wins. On a screen
    // 1920 wide, a window of 400 centred at 1900 would span 1701 to 2100; its right edge moves to
    // 1919 and its left to 1520.
    frame.moveRight(qMin(frame.right(), available.right()));
    frame.moveBottom(qMin(frame.bottom(), available.bottom()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    window.move(frame.topLeft());
}

int WidgetDialogs::execModal(QDialog& dialog)
{
    placeCentred(dialog);
    return dialog.exec();
}

void WidgetDialogs::message(QWidget* parent, const QString& text)
{
    // A long list fits the screen: its first lines in the box, all of it under "Показать подробности".
    constexpr int kShownLines = 12;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // One line over the limit is still shown whole, as the note would take that line's place: 13
    // lines appear in full, 14 as 12 lines and a note about 2 more.
    if (lines.size() <= kShownLines + 1) {
        QMessageBox::information(parent, QApplication::applicationName(), text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(),
                    lines.mid(0, kShownLines).join(QLatin1Char('\n'))
                        + QStringLiteral("\n… и ещё %1 (см. подробности)").arg(lines.size() - kShownLines),
                    QMessageBox::Ok, parent);
    box.setDetailedText(text);
    box.exec();
}

QString WidgetDialogs::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList WidgetDialogs::openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                         const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString WidgetDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString WidgetDialogs::folderName(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}
