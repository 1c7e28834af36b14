#pragma once
// The document card: one window that shows and edits one document of a register. It works as a modal window,
// as a borderless card inside a tab page of its register, and as the quick view beside the register list.
//
//   auto* card = new TDOC(program, parent);
//   card->setDocument(code, stringKey);
//   card->FormShow();                      // the opening: rows, lists, rights
//   program.dialogs().execModal(*card);    // or embed(page, DocumentCard::Mode::TabPage)
//
// Each section of the document is a tab page of its own class (card_section.h); this class holds them together:
// the opening, the rights and restrictions, the per-user hidden tabs, the reset of the section editors on every
// change of tab, the journal tab and the closing with the read marks.

#include "cards/card_kind.h"
#include "cards/card_section.h"

#include <QDialog>
#include <QPointer>

class MainSection;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

class DocumentCard : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Window, TabPage, QuickView };

    DocumentCard(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    ~DocumentCard() override;

    const CardKind& kind() const { return kind_; }
    Mode mode() const { return mode_; }

    // The document; set by the opener before FormShow.
    void setDocument(qint64 code, const QString& stringKey);
    qint64 documentCode() const { return document_.code; }
    const QString& stringKey() const { return document_.stringKey; }
    const CardDocument& document() const { return document_; }

    // Places the card into host without border, filling it. The quick view hides "Сохранить и закрыть" and
    // "Закрыть"; a card in a tab page sets the page's "tag" to 0 when it closes.
    void embed(QWidget* host, Mode mode);

    // State.
    bool savedFlag = false;
    bool refreshFlag = false;
    bool authorFlag = false;
    // A save that passed the registration lock: closing asks nothing and reloads the register list.
    void markSaved();

    // Controls.
    QTabWidget* cxPageControl1 = nullptr;
    QPushButton* cxButton1 = nullptr;          // "Сохранить"
    QToolButton* saveAndClose = nullptr;       // "Сохранить и закрыть": RzToolButton43 / RzToolButton37
    QPushButton* cxButton2 = nullptr;          // "Закрыть"
    QToolButton* RzToolButton44 = nullptr;     // "Настройка интерфейса"
    QToolButton* btn_doc_card = nullptr;       // "Карточка документа"
    QToolButton* paramsButton = nullptr;       // "Пользовательские параметры": RzToolButton29 / RzToolButton33
    MainSection* mainSection = nullptr;
    CardSection* section(CardSectionId id) const;
    QWidget* tab(CardSectionId id) const;
    bool tabShown(CardSectionId id) const;  // the tab is not hidden

public slots:
    // The opening: runs each time the card is shown or re-targeted. A database error is shown and leaves the
    // card as far as it got.
    void FormShow();
    void ChangeEditState();
    void ApplyTabSettings();
    void RzToolButton44Click();
    // RzToolButton29Click / RzToolButton33Click: the parameter definitions, then the parameter rows read again.
    void ParamsButtonClick();
    void cxPageControl1Change();
    void cxButton2Click();
    // Whether the card may close: asks "Закрыть без сохранения?" while the saved flag is clear.
    bool FormCloseQuery();
    // The closing steps; answers false (the card stays open) when the database refused the read marks.
    bool FormClose();

public:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildSections();
    void openDocument();
    void applyRights();
    void resetRightControls();
    void readRow();
    // Runs a piece of the card's work; a database error is shown and answers false.
    template <class F>
    bool guarded(F&& work);

    Program& program_;
    const CardKind& kind_;
    Mode mode_ = Mode::Window;
    QPointer<QWidget> host_;
    CardDocument document_;
    QList<CardSection*> sections_;
    bool closing_ = false;
};

class TDOC : public DocumentCard {
    Q_OBJECT
public:
    explicit TDOC(Program& program, QWidget* parent = nullptr) : DocumentCard(program, CardKind::doc(), parent) {}
};

class TForm2 : public DocumentCard {
    Q_OBJECT
public:
    explicit TForm2(Program& program, QWidget* parent = nullptr) : DocumentCard(program, CardKind::ltr(), parent) {}
};
