#pragma once
// MessageDialog: the program's own question dialog, titled "Tessarin".

#include <QDialog>

class QLabel;
class QPushButton;

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageDialog(QWidget* parent = nullptr);

    // Prepares one showing: text, kind (2, 3 or 4) and the result reset to 0.
    void prepare(const QString& text, int kind);
    // 1 = "Да", 2 = "Нет", 0 = "Отмена" or the close box.
    int answer() const { return answer_; }
    int kind() const { return kind_; }
    QString text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The third button back to "Отмена", the result to 0, then the buttons the kind asks for.
    void applyKind();
    void finish(int answer);

    QLabel* label_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int answer_ = 0;
    int kind_ = 2;
};
