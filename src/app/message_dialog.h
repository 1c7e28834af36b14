#pragma once
// TMessageDlgForm: the program's own question dialog, titled "Tessarin".

#include <QDialog>

class QLabel;
class QPushButton;

class TMessageDlgForm : public QDialog {
    Q_OBJECT
public:
    explicit TMessageDlgForm(QWidget* parent = nullptr);

    // Prepares one showing: text, kind (2, 3 or 4) and the result reset to 0.
    void prepare(const QString& text, int kind);
    int answer() const { return answer_; }
    QString text() const;

private:
    QLabel* label_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int answer_ = 0;
};
