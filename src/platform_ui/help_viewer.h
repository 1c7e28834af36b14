#pragma once
// The help viewer: shows one HTML topic page of the program folder's help/, with back, forward and a link to the
// index page ("index.htm" beside the topic).

#include <QWidget>

class QTextBrowser;
class QToolButton;

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);
    // Shows the page (an .htm file). A hidden viewer opens centred on the window that asked (the active one),
    // the first time at a readable size; later it keeps the size the user gave it. Throws FileError when the
    // page cannot be read.
    void showPage(const QString& file);
    // The page shown, also after following a link inside the help.
    QString currentPage() const { return page_; }

    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 600;

private:
    void placeNear(QWidget* asker);

    QTextBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* index_ = nullptr;
    QString page_;
    bool sized_ = false;
};
