#pragma once
// The document card: one window that shows and edits one document of a register. It works as a modal window,
// as a borderless card inside a tab page of its register, and as the quick view beside the register list.
//
//   auto* card = new InternalDocumentCard(program, parent);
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
class QLineEdit;
class SqliteDb;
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
    bool documentGone() const { return gone_; }

    // Places the card into host without border, filling it. The quick view hides "Сохранить и закрыть" and
    // "Закрыть"; a card in a tab page sets the page's "tag" to 0 when it closes.
    void embed(QWidget* host, Mode mode);

    // State.
    bool savedFlag = false;
    bool refreshFlag = false;
    bool authorFlag = false;
    // A save that passed the registration lock: closing asks nothing and reloads the register list.
    void markSaved();

    // Controls (objectName in quotes).
    QTabWidget* pages = nullptr;               // "cxPageControl1"
    QPushButton* saveButton = nullptr;         // "Сохранить": "cxButton1"
    QToolButton* saveAndClose = nullptr;       // "Сохранить и закрыть": "RzToolButton43" / "RzToolButton37"
    QPushButton* closeButton = nullptr;        // "Закрыть": "cxButton2"
    QToolButton* tabSettingsButton = nullptr;  // "Настройка интерфейса": "RzToolButton44"
    QToolButton* cardReportButton = nullptr;   // "Карточка документа": "btn_doc_card"
    QToolButton* templatesButton = nullptr;    // "Шаблоны документов" / "Шаблоны документов и конвертов"
    QToolButton* paramsButton = nullptr;       // "Пользовательские параметры": "RzToolButton29" / "RzToolButton33"
    MainSection* mainSection = nullptr;
    CardSection* section(CardSectionId id) const;
    QWidget* tab(CardSectionId id) const;
    bool tabShown(CardSectionId id) const;  // the tab is not hidden

public slots:
    // The opening: runs each time the card is shown or re-targeted. A database error is shown and leaves the
    // card as far as it got. A document no longer stored (deleted on another workstation) is said to be deleted,
    // its register list is loaded again and documentGone() answers true: the opener shows no such card.
    void FormShow();
    void ChangeEditState();
    void ApplyTabSettings();
    // "Настройка интерфейса": the tab settings, then the tabs shown again.
    void editTabSettings();
    // "Карточка документа": the card's printed form in the print preview.
    void showCardReport();
    // The templates window for this document and register.
    void openTemplates();
    // "Пользовательские параметры": the parameter definitions, then the parameter rows read again.
    void editParamDefinitions();
    // Another tab: the section editors reset, the journal read again.
    void tabChanged();
    // "Закрыть": asks "Закрыть документ?" and closes.
    void askAndClose();
    // "Сохранить": the fields, their journal row and the parameter values in one transaction; answers whether
    // the document was saved.
    bool saveDocument();
    // "Сохранить и закрыть": the save, then the closing (which asks only when the save was refused).
    void saveAndCloseDocument();
    // The type chooser, the type text's number offer, the type picked from the list (its access defaults), the
    // status and person choosers.
    void chooseType();
    void offerTypeNumber();
    void applyTypeOfList();
    void chooseStatus();
    void chooseInitiator();
    void chooseExecutor();
    // Whether the card may close: asks "Закрыть без сохранения?" while the saved flag is clear.
    bool FormCloseQuery();
    // The closing steps; answers false (the card stays open) when the database refused the read marks.
    bool FormClose();

public:
    // The registration lock of the document as stored now: when it holds for the user, RegistrationMessage is shown and
    // the answer is false. The sections run it before they write.
    bool registrationFree();
    // Whether the user may change the document at all: not a guest, the register not read-only.
    bool mayEditDocument() const;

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
    // The document was not found at the opening: the user is told and the register list reloaded.
    void documentNotFound();
    void showNumberInTitle();
    // The save; takeTypeNumber > 0 first takes that type's next number into the number field, in the same
    // transaction.
    bool save(qint64 takeTypeNumber);
    // Tells that another user changed the column's field (or the user parameter) since the card read it, and
    // reloads the card when asked.
    void changedByOther(const QString& column, const QString& param);
    // Replaces the access list with the defaults of the type named in the combo, when the text differs from the
    // one last applied and the user may edit the access list.
    void applyTypeDefaults(qint64 typeKey);
    int typeKind() const;
    void choosePerson(QLineEdit* field);
    // Runs a piece of the card's work; a database error is shown and answers false.
    template <class F>
    bool guarded(F&& work);

    Program& program_;
    const CardKind& kind_;
    Mode mode_ = Mode::Window;
    QPointer<QWidget> host_;
    CardDocument document_;
    QList<CardSection*> sections_;
    bool gone_ = false;  // the last opening found no document row
    bool closing_ = false;
    QString typeApplied_;  // the type text whose defaults the access list holds, or the stored type
};

class InternalDocumentCard : public DocumentCard {
    Q_OBJECT
public:
    explicit InternalDocumentCard(Program& program, QWidget* parent = nullptr) : DocumentCard(program, CardKind::doc(), parent) {}
};

class CorrespondenceCard : public DocumentCard {
    Q_OBJECT
public:
    explicit CorrespondenceCard(Program& program, QWidget* parent = nullptr) : DocumentCard(program, CardKind::ltr(), parent) {}
};
