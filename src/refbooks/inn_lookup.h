#pragma once
// InnLookupDialog "Загрузка по ИНН": asks the company-lookup service for the organizations registered under an INN,
// lists what it answers and stores the chosen one as a new organization. The answer is outside input: only the
// members the list shows are read, as text, and an answer of another shape is shown raw, never stored.

#include <QByteArray>
#include <QDialog>
#include <QJsonObject>

class Grid;
class Program;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class InnLookupDialog : public QDialog {
    Q_OBJECT
public:
    explicit InnLookupDialog(Program& program, QWidget* parent = nullptr);

    // Shows the window for the INN typed in the organizations window; the key of the organization it stored, 0
    // when none.
    qint64 LoadByInn(const QString& inn);

    QString LookupInn;        // in: the INN typed in the organizations window
    qint64 LoadedOrgKey = 0;  // out: the organization stored, 0 when none
    int timeoutMs = 30000;    // the longest wait for the service's answer

    QLineEdit* edtInn = nullptr;  // "Введите ИНН"
    QPushButton* btnFind = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnClose = nullptr;
    Grid* gridResult = nullptr;
    QPlainTextEdit* memoAnswer = nullptr;  // the raw answer, shown when it cannot be used

    // One list row from an element of "suggestions"; members missing or of another kind give empty texts.
    static QVariantList resultRow(const QJsonObject& element);
    static QStringList resultFields();

public slots:
    void FormShow();
    void FindClick();
    void LoadClick();

private:
    void setBusy(bool busy);
    void showRawAnswer(const QByteArray& answer);

    Program& program_;
    bool answered_ = false;
};
