#pragma once
// The one seam through which windows are shown modally, plain message boxes appear and files or folders are
// chosen. Production shows real dialogs; tests use a scripted double that answers them.

#include <QString>

#include <exception>

class QDialog;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows one of the program's own windows modally; answers its result (QDialog::Accepted/Rejected or
    // the code its buttons set).
    virtual int execModal(QDialog& dialog) = 0;
    // A plain message box titled with the program's name.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // File choosers: an empty answer means cancelled. filter uses Qt's form "Description (*.a *.b)".
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString folderName(QWidget* parent, const QString& caption, const QString& folder) = 0;

    // A failed step shown to the user: a message box "ClassName: message".
    void showError(QWidget* parent, const std::exception& e);
};

// Runs work; an error it throws is shown (Dialogs::showError) and answers false.
template <class F>
bool showingErrors(Dialogs& dialogs, QWidget* parent, F&& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        dialogs.showError(parent, e);
        return false;
    }
}

// Gives a window about to be shown its content's size (never more than the screen) and centres it on its parent
// window when that is on screen, else on the screen.
void placeCentred(QWidget& window);

class WidgetDialogs : public Dialogs {
public:
    int execModal(QDialog& dialog) override;
    void message(QWidget* parent, const QString& text) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString folderName(QWidget* parent, const QString& caption, const QString& folder) override;
};
