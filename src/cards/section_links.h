#pragma once
// Tab "Связанные документы": the linked internal documents and the linked correspondence, with the picker
// (DocumentPicker) that adds a link. Each list shows only documents the user may see by the access rules.

#include "cards/card_section.h"
#include "cards/section_senders.h"

class QTabWidget;

class LinksSection : public CardSection {
    Q_OBJECT
public:
    LinksSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    Grid* docGrid() const { return docs_; }
    Grid* ltrGrid() const { return ltrs_; }
    // The list on the page being shown: 0 internal documents, 1 correspondence.
    Register shownRegister() const;
    Grid* shownGrid() const { return shownRegister() == Register::Internal ? docs_ : ltrs_; }

    CardSectionHooks hooks;
    QTabWidget* pages = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnOpen = nullptr;
    QToolButton* btnRefresh = nullptr;
    QToolButton* btnExcel = nullptr;

public slots:
    void AddClick();
    void DeleteClick();
    void OpenClick();
    void RefreshClick();
    void ExcelLinksClick();

private:
    bool mayEdit() const;
    void loadLists();
    QString number() const;

    CardDocument document_;
    Grid* docs_ = nullptr;
    Grid* ltrs_ = nullptr;
};
