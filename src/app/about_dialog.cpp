/*
 * Builds a small about box in code and wires its one button to a slot that hides the box and hands
 * the focus back to the main window. The dialog keeps a reference to the program, which must
 * outlive it, and asks it for the main window at the moment of the click.
 */
#include "app/about_dialog.h"

#include "app/main_window.h"
#include "core/program.h"
#include "platform_ui/standard_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

AboutDialog::AboutDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("О программе"));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    // The style's icon is rendered at 48 by 48, since a label shows a pixmap and not an icon.
    image->setPixmap(StandardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    top->addWidget(image, 0, Qt::AlignTop);

    auto* text = new QGridLayout;
    auto* name = new QLabel(QStringLiteral("Tessarin"), this);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    name->setFont(bold);
    text->addWidget(name, 0, 0, 1, 2);
    auto* versionCaption = new QLabel(QStringLiteral("Версия:"), this);
    versionCaption->setObjectName(QStringLiteral("Label1"));
    text->addWidget(versionCaption, 1, 0);
    auto* version = new QLabel(QStringLiteral("9.5"), this);
    version->setObjectName(QStringLiteral("Label2"));
    text->addWidget(version, 1, 1);
    // The value column takes the spare width, so the version stays next to its caption.
    text->setColumnStretch(1, 1);
    top->addLayout(text, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &AboutDialog::hideAndRaiseMainWindow);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void AboutDialog::hideAndRaiseMainWindow()
{
    hide();
    // Without a main window the box is just hidden.
    if (program_.windows().main()) {
        program_.windows().main()->raise();
        program_.windows().main()->activateWindow();
    }
}
