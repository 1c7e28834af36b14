#pragma once
// The editing pattern of the reference-book tabs and of the cards' section lists.
//
//   "Новый"      shows "Отмена" and "Сохранить", hides "Заменить" (and itself where asked), shows the hint line,
//                empties and enables the editors;
//   a row        is loaded into the editors by the owner, which then calls rowLoaded();
//   "Заменить",  "Удалить" act on the row loaded last (loadedKey()), not on whatever row a filter focused since;
//   viewing()    the viewing state and "Отмена": editors emptied and disabled, "Заменить" and "Удалить"
//                disabled, "Новый" and "Заменить" shown, "Отмена", "Сохранить" and the hint hidden.
//
// The pattern enables, disables, shows and hides only the buttons it is given. Rights act on the containers
// around them, so a restriction stays in force whatever the pattern does to the buttons inside.

#include <QObject>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;

class EditPattern : public QObject {
    Q_OBJECT
public:
    struct Buttons {
        QAbstractButton* add = nullptr;      // "Новый"
        QAbstractButton* cancel = nullptr;   // "Отмена"
        QAbstractButton* save = nullptr;     // "Сохранить"
        QAbstractButton* replace = nullptr;  // "Заменить"
        QAbstractButton* remove = nullptr;   // "Удалить"
        QLabel* hint = nullptr;              // the hint line, hidden outside adding
    };
    enum class State { Viewing, Adding, Editing };

    EditPattern(const Buttons& buttons, QObject* parent);

    // "Добавление новой записи. Введите необходимые значения и нажмите "Сохранить"."
    static QString hintText();

    // Whether "Новый" hides itself while adding (shown again by the viewing state).
    void setNewHidesItself(bool hides) { newHidesItself_ = hides; }
    // An editor the pattern empties and enables. A line edit, combo box or plain text edit is emptied by the
    // pattern; clear replaces that (and may reset what the owner remembers with the text). keptByNew: "Новый"
    // enables the editor but leaves its text.
    void addEditor(QWidget* editor, bool keptByNew = false);
    void addEditor(QWidget* editor, std::function<void()> clear, bool keptByNew = false);

    void startAdding();
    void viewing();
    // The owner has put a row's values into the editors; enable: the editors, "Заменить" and "Удалить" too.
    void rowLoaded(const QVariant& key, bool enable);

    State state() const { return state_; }
    bool isAdding() const { return state_ == State::Adding; }
    QVariant loadedKey() const { return loadedKey_; }
    void clearEditors(bool exceptKept = false);
    void setEditorsEnabled(bool enabled);

private:
    struct Editor {
        QWidget* widget;
        std::function<void()> clear;
        bool keptByNew;
    };
    Buttons b_;
    std::vector<Editor> editors_;
    bool newHidesItself_ = false;
    State state_ = State::Viewing;
    QVariant loadedKey_;
};
