#pragma once
// InputLinkDialog: the link dialog of the attachments, created once at start-up. A caller sets the caption (which
// also sets the hint and the browse button), fills the two editors, shows it modally and reads the outputs.

#include <QDialog>

class Program;
class QLabel;
class QLineEdit;
class QPushButton;

class InputLinkDialog : public QDialog {
    Q_OBJECT
public:
    static const QString SiteCaption;    // "Добавление ссылки на сайт (облако)"
    static const QString FileCaption;    // "Добавление ссылки на файл"
    static const QString FolderCaption;  // "Добавление ссылки на каталог"

    InputLinkDialog(Program& program, QWidget* parent = nullptr);

    // The caption; a web link shows the hint, a file or folder link the browse button.
    void prepare(const QString& caption, const QString& link = QString(), const QString& comment = QString());

    // Outputs of the last showing.
    int flag = 0;
    QString link;
    QString commentText;

    QLineEdit* value = nullptr;
    QLineEdit* comment = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* chooseFileButton = nullptr;  // "..."

public slots:
    void acceptLink();
    void chooseLinkFile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
};
