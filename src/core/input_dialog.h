#pragma once
// InputQueryDialog: the program's own input dialog with a caption, a prompt and one text field.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class InputQueryDialog : public QDialog {
    Q_OBJECT
public:
    explicit InputQueryDialog(QWidget* parent = nullptr);

    // Prepares one showing: caption, prompt and the given value in the field (masked for a secret); the result
    // false.
    void prepare(const QString& caption, const QString& prompt, const QString& value, bool secret = false);
    QString value() const { return value_; }
    bool result() const { return accepted_; }
    QString prompt() const;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void acceptValue();
    void cancelInput();

private:
    QLabel* prompt_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString value_;
    bool accepted_ = false;
};
