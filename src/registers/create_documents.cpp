/*
 * Takes a "Создать" press in either register through to a stored document. The order is fixed:
 * test the user's right, gather a proposed number and type from the scan window or the pending
 * copy, let the prompt settle them, insert the row, and only then attach files, apply scan values,
 * refresh the list and open the card. A step before the insert that fails or is cancelled ends the
 * command with 0, while a failure caught after it is shown and the new code is still returned. The
 * pending copy and the scan window pointer are members shared between calls, so they are reset as
 * soon as they no longer apply.
 */
#include "registers/create_documents.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/type_chooser.h"
#include "registers/document_commands.h"
#include "registers/folder_lists.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kGuest = QStringLiteral("Гость");

// The word is compared as text by the two tests below. A word they do not list, an empty one
// included, does not restrict the user.
QString accessWord(const Program& program, Register reg)
{
    return program.CurrentUser.restriction(RegisterInfo::of(reg).accessRight);
}

}  // namespace

bool MayAddDocuments(const Program& program, Register reg)
{
    if (program.CurrentUser.Role == kGuest)
        return false;
    const QString word = accessWord(program, reg);
    return word != QStringLiteral("Редактирование") && word != QStringLiteral("Только просмотр")
           && word != QStringLiteral("Нет доступа");
}

// Differs from MayAddDocuments in one word: with "Редактирование" the user may change existing
// documents, so this answers true, but may not add new ones.
bool MayChangeDocuments(const Program& program, Register reg)
{
    if (program.CurrentUser.Role == kGuest)
        return false;
    const QString word = accessWord(program, reg);
    return word != QStringLiteral("Только просмотр") && word != QStringLiteral("Нет доступа");
}

// ---- FileDropActionDialog ----

FileDropActionDialog::FileDropActionDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TactionDoc"));
    setWindowTitle(QStringLiteral("Действия с файлом"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* help = new QToolButton(this);
    help->setObjectName(QStringLiteral("helpImage"));
    help->setText(QStringLiteral("?"));
    help->setProperty("helpKey", QStringLiteral("scandoc"));
    help->setToolTip(QStringLiteral("scandoc"));
    top->addWidget(help);
    layout->addLayout(top);
    btnCreate = new QPushButton(QStringLiteral("Создать документ и добавить к нему файл"), this);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnScan = new QPushButton(QStringLiteral("Распознавание файла-скана"), this);
    btnScan->setObjectName(QStringLiteral("btnScan"));
    for (QPushButton* b : {btnCreate, btnScan}) {
        // Qt makes the push buttons of a dialog auto-default, so Enter could press one of them.
        // Switched off, a choice needs a deliberate press.
        b->setAutoDefault(false);
        layout->addWidget(b);
    }
    connect(btnCreate, &QPushButton::clicked, this, [this] {
        // Set before accept(), because AskDroppedFileAction reads Action as soon as the modal run
        // ends.
        Action = 1;
        accept();
    });
    connect(btnScan, &QPushButton::clicked, this, [this] {
        Action = 2;
        accept();
    });
    connect(help, &QToolButton::clicked, this, [this, help] { ShowHelpFor(program_, help); });
}

void FileDropActionDialog::showEvent(QShowEvent* event)
{
    // The dialog can be shown again, and closing it without a choice must not report the action of
    // the previous run.
    Action = 0;
    QDialog::showEvent(event);
}

int FileDropActionDialog::AskDroppedFileAction()
{
    // The scan choice waits for the scan window.
    btnScan->setEnabled(program_.provides<ScanWindows>());
    Action = 0;
    program_.dialogs().execModal(*this);
    return Action;
}

// ---- DocumentCreation ----

struct DocumentCreation::Prepared {
    // What the prompt settled. The insert takes number and type from here, not from the values
    // proposed to the prompt.
    DocumentNumberAnswer answer;
    QString letter;
    // Stays empty when the answer carries no type key.
    QString typeFolder;
    bool copying = false;
    // The copy request as it stood when the command began, so the insert does not depend on the
    // members keeping their values while the prompt is open.
    QString copyKey;
    qint64 copyKod = 0;
};

DocumentCreation::DocumentCreation(Program& program, RegisterLists& lists, QObject* parent)
    : QObject(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("DocumentCreation"));
    // Builds a click handler bound to one register. The register is captured by value because the
    // handler runs long after the constructor has returned.
    const auto create = [this](Register reg) { return [this, reg] { CreateDocument(reg); }; };
    wire("RzToolButton7", create(Register::Internal));  // "Создать"
    wire("addDoc", create(Register::Internal));
    wire("RzToolButton1", create(Register::Correspondence));
    wire("addLtr", create(Register::Correspondence));
    wire("RzToolButton31", [this] { scan(Register::Internal); });  // "Распознавание скана"
    wire("RzToolButton33", [this] { scan(Register::Correspondence); });
}

// Looks for a button of that name first, then for a menu action, as the entries wired here may be
// either. A name found as neither is left unconnected without a message.
void DocumentCreation::wire(const char* name, const std::function<void()>& work)
{
    QWidget* window = lists_.areas().window;
    if (!window)
        return;
    const QString objectName = QString::fromLatin1(name);
    if (auto* button = window->findChild<QAbstractButton*>(objectName))
        connect(button, &QAbstractButton::clicked, this, work);
    else if (auto* action = window->findChild<QAction*>(objectName))
        connect(action, &QAction::triggered, this, work);
}

void DocumentCreation::scan(Register reg)
{
    if (!program_.provides<ScanWindows>())
        return;
    std::unique_ptr<ScanWindow> window = program_.use<ScanWindows>().CreateScanWindow(reg);
    if (!window)
        return;
    // A borrowed pointer: the local unique_ptr keeps ownership. A create() started while exec()
    // runs sees it and takes the recognised number and type.
    scanWindow = window.get();
    // Declared after the window, so it is destroyed first: scanWindow is null again before the
    // window goes, even if exec() throws.
    struct Clear {
        ScanWindow*& w;
        ~Clear() { w = nullptr; }
    } clear{scanWindow};
    window->exec();
}

int DocumentCreation::typeKind(Register reg) const
{
    if (reg == Register::Internal)
        return 0;
    // Any page value other than "2" counts as incoming.
    return lists_.ltrPageVids() == QLatin1String("2") ? 2 : 1;
}

void DocumentCreation::clearCopy()
{
    CopySourceKey = QStringLiteral("0");
    CopySourceKod = 0;
}

// Drops the copy request whichever return create() takes. Without this, a copy cancelled at the
// prompt would turn the next plain "Создать" into a copy.
qint64 DocumentCreation::CreateDocument(Register reg)
{
    const qint64 code = create(reg);
    clearCopy();
    return code;
}

qint64 DocumentCreation::create(Register reg)
{
    QWidget* window = lists_.areas().window;
    if (!MayAddDocuments(program_, reg)) {
        program_.dialogs().message(window, QStringLiteral("У Вас нет прав на создание документов!"));
        return 0;
    }
    const int types = typeKind(reg);
    Prepared prepared;
    // The letter follows the type kind: 0 gives "d", 1 gives "v" and 2 gives "i". Correspondence
    // with page "2" shown therefore asks for a number under "i".
    prepared.letter = types == 0 ? QStringLiteral("d") : (types == 2 ? QStringLiteral("i") : QStringLiteral("v"));
    // The string key alone decides whether this is a copy; the numeric code is not consulted.
    prepared.copying = !CopySourceKey.isEmpty() && CopySourceKey != QLatin1String("0");
    prepared.copyKey = CopySourceKey;
    prepared.copyKod = CopySourceKod;

    QString number;
    QString typeName;
    qint64 typeKey = 0;
    try {
        TypeChooser& typesEntry = *program_.windows().find<TypeChooser>();
        // Replaces the proposed type with the one found by name. If either step gives no positive
        // key, the earlier proposal stays untouched. The number changes only for a type with
        // autoNum above 0, and only when the caller allows it.
        const auto takeType = [&](const QString& name, bool numberFromType) {
            const qint64 key = typesEntry.FindOrAddDocType(types, name);
            if (key <= 0)
                return;
            const ChosenDocType chosen = typesEntry.TakeDocTypeNumber(key);
            if (chosen.key <= 0)
                return;
            if (chosen.autoNum > 0 && numberFromType)
                number = chosen.number;
            typeName = chosen.name;
            typeKey = chosen.key;
        };
        if (scanWindow) {
            // A recognised number wins over the type's own: with ScanNumber "15" the type is taken
            // but the number stays "15". Only an empty scan number lets the type supply one.
            number = scanWindow->ScanNumber();
            takeType(scanWindow->ScanTypeName(), number.isEmpty());
        }
        // Runs after the scan step, so with both present the type of the copied document replaces
        // the recognised one.
        if (prepared.copying) {
            takeType(DocumentStore(program_, reg).documentType(prepared.copyKod), true);
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return 0;
    }

    prepared.answer = program_.use<DocumentNumbering>().AskDocumentNumber(prepared.letter, number, typeKey, typeName);
    if (!prepared.answer.accepted)
        return 0;

    QString stringKey;
    qint64 code = 0;
    try {
        // Looked up only now, because the user may have settled on another type in the prompt.
        if (prepared.answer.typeKey > 0)
            prepared.typeFolder = DocumentStore(program_, reg).typeFolder(prepared.answer.typeKey);
        code = insertDocument(reg, prepared, stringKey);
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return 0;
    }
    // insertDocument has already told the user why nothing was created.
    if (code == 0)
        return 0;

    // The dropped files become attachments; those not attached wait in the list.
    if (program_.provides<DragFileList>()) {
        DragFileList& drops = program_.use<DragFileList>();
        QStringList files = drops.dragFiles();
        if (!files.isEmpty()) {
            DocumentAttachments& attach = program_.use<DocumentAttachments>();
            if (reg == Register::Internal)
                attach.AttachFilesToDoc(stringKey, files);
            else
                attach.AttachFilesToLtr(stringKey, files);
            drops.setDragFiles(files);
        }
    }
    if (scanWindow) {
        // Caught separately: the document already exists, so a failure here must not stop the list
        // refresh or change the returned code.
        try {
            scanWindow->ApplyToDocument(code);
        } catch (const std::exception& e) {
            program_.dialogs().showError(window, e);
        }
    }
    // Cleared before the card opens rather than left to CreateDocument, which gets control back
    // only after the modal card closes.
    clearCopy();

    try {
        if (reg == Register::Internal)
            lists_.RefreshDocList();
        else
            lists_.RefreshLtrList();
        // The new row may come in with the rest of the list.
        Grid* grid = lists_.grid(reg);
        // The row may not be loaded yet. In that case the selection is tried once more when
        // loading ends; the single-shot connection keeps later reloads from pulling the focus back
        // to this document.
        if (!grid->setCurrentKey(code) && grid->isLoading())
            connect(grid, &Grid::loadFinished, grid, [grid, code] { grid->setCurrentKey(code); },
                    Qt::SingleShotConnection);
        // Being allowed to create a document does not imply being allowed to open it, so the card
        // is tested separately.
        const bool mayOpen =
            reg == Register::Internal ? lists_.CanOpenDocument(stringKey) : lists_.CanOpenLtr(stringKey);
        if (mayOpen && program_.provides<DocumentCards>())
            program_.use<DocumentCards>().OpenCardModal(reg, code, stringKey);
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
    }
    return code;
}

// Returns 0 after showing a message when the store refuses. stringKey is written only on success.
qint64 DocumentCreation::insertDocument(Register reg, const Prepared& prepared, QString& stringKey)
{
    const DocumentNumberAnswer& answer = prepared.answer;
    DocumentStore::NewDocument document;
    document.typeKind = typeKind(reg);
    document.letter = prepared.letter;
    document.number = answer.number;
    document.typeName = answer.typeName;
    document.typeKey = answer.typeKey;
    document.focusedFolder = lists_.folders(reg)->focusedName();
    document.typeFolder = prepared.typeFolder;
    document.copying = prepared.copying;
    document.copyKey = prepared.copyKey;
    document.copyCode = prepared.copyKod;
    const DocumentStore::Created created = DocumentStore(program_, reg).createDocument(document);
    // Tested before the zero code, so that a vanished source is not reported as a repeated number.
    if (created.sourceGone) {
        program_.dialogs().message(lists_.areas().window,
                                   QStringLiteral("Копируемый документ удалён на другом рабочем месте. Копия не создана."));
        return 0;
    }
    if (created.code == 0) {
        program_.dialogs().message(lists_.areas().window, QStringLiteral("Документ с номером ") + answer.number
                                                              + QStringLiteral(" уже существует!"));
        return 0;
    }
    stringKey = created.stringKey;
    return created.code;
}
