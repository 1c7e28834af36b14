#pragma once
// The help viewer: shows one HTML topic page of the program folder's help/.

#include <QWidget>

class QTextBrowser;

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);
    // Shows the page (an .htm file) maximised. Throws FileError when it cannot be read.
    void showPage(const QString& file);
    // The page shown, also after following a link inside the help.
    QString currentPage() const { return page_; }

private:
    QTextBrowser* browser_ = nullptr;
    QString page_;
};
