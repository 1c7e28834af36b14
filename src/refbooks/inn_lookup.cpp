/*
 * Looks up organizations by INN through a web service and stores the one picked from the answer.
 * One table of fields drives everything: the grid's columns, the path by which each value is read
 * from the JSON and the longest text kept. FindClick() posts the query and turns each usable
 * element into a row with resultRow(); LoadClick() reads the current row back by field name and
 * passes it to the store. LoadByInn() wraps this in a modal run and returns the key of the stored
 * organization, so FormShow() must reset that key first.
 */
#include "refbooks/inn_lookup.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/web_post.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/organization_store.h"
#include "refbooks/refbook_widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

struct ResultField {
    const char* name;
    int width;                  // the longest text kept
    QStringList path;           // inside the element's "data"
    const char* caption;        // empty: not shown
};

// The order matters: resultRow() fills the last three fields by position, so a new field goes
// before f_FirstName. An empty path means that the value does not come straight from one member.
const QList<ResultField>& resultFieldList()
{
    static const QList<ResultField> fields = {
        {"f_Name", 255, {"name", "full_with_opf"}, "Наименование"},
        {"f_ShortName", 255, {"name", "short_with_opf"}, "Краткое наименование"},
        {"f_INN", 50, {"inn"}, "ИНН"},
        {"f_KPP", 50, {"kpp"}, "КПП"},
        {"f_UrFullAddress", 500, {"address", "unrestricted_value"}, "Адрес"},
        {"f_OGNR", 50, {"ogrn"}, "ОГРН"},
        {"f_OKATO", 50, {"okato"}, "ОКАТО"},
        {"f_OKPO", 50, {"okpo"}, "ОКПО"},
        {"f_OKSF", 50, {"okfs"}, "ОКФС"},
        {"postal_code", 100, {"address", "data", "postal_code"}, ""},
        {"f_Post", 100, {"management", "post"}, ""},
        {"f_FirstName", 100, {}, ""},
        {"f_SecondName", 100, {}, ""},
        {"f_patronymic", 100, {}, ""},
    };
    return fields;
}

// A member as text: strings as they are, numbers by their digits, anything else (null, objects, lists, a member
// that is missing) empty.
QString memberText(const QJsonObject& object, const QStringList& path)
{
    QJsonValue v = object;
    // Goes one level down for each name: address, data, postal_code needs two nested objects
    // before the value. A step into something that is not an object ends with an empty text.
    for (const QString& name : path) {
        if (!v.isObject())
            return QString();
        v = v.toObject().value(name);
    }
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole number is written without an exponent or decimal point, so 7700000000 gives
        // "7700000000". The bound of 1e18 keeps the cast within qint64; other numbers get 17
        // significant digits, enough to restore the same double.
        return d == std::floor(d) && std::fabs(d) < 1e18 ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

const QString kNoData = QStringLiteral("Не удалось загрузить данные!");
// Counted in characters after decoding from UTF-8, not in bytes.
constexpr int kRawAnswerChars = 64 * 1024;

}  // namespace

QStringList InnLookupDialog::resultFields()
{
    QStringList names;
    for (const ResultField& f : resultFieldList())
        names << QString::fromLatin1(f.name);
    return names;
}

QVariantList InnLookupDialog::resultRow(const QJsonObject& element)
{
    // If "data" is missing or not an object, toObject() gives an empty object and each field of
    // the row comes out empty.
    const QJsonObject data = element.value(QStringLiteral("data")).toObject();
    QVariantList row;
    for (const ResultField& f : resultFieldList()) {
        QString text = f.path.isEmpty() ? QString() : memberText(data, f.path);
        // A JSON null is already empty after memberText(); this catches a postcode sent as the
        // word "null" in a string.
        if (QLatin1String(f.name) == QLatin1String("postal_code") && text == QLatin1String("null"))
            text.clear();
        row << text.left(f.width);
    }
    // The head's name, split at blanks: the first word, the second, the third and fourth together.
    const QStringList words = memberText(data, {QStringLiteral("management"), QStringLiteral("name")})
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The table has 14 fields, so first is 11, the place of f_FirstName. The loop above has
    // already appended empty texts there, which makes the assignments by index valid.
    const int first = int(row.size()) - 3;
    // value() gives an empty text past the end, so a short name needs no test. "A B C D" is split
    // into "A", "B" and "C D"; a fifth word would be dropped.
    row[first] = words.value(0).left(100);
    row[first + 1] = words.value(1).left(100);
    row[first + 2] = (words.value(2) + QLatin1Char(' ') + words.value(3)).left(100);
    // Without words the line above would leave a lone blank in the third part.
    if (words.isEmpty())
        row[first + 2] = QString();
    return row;
}

InnLookupDialog::InnLookupDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TLoadAgentINN"));
    setWindowTitle(QStringLiteral("Загрузка по ИНН"));
    resize(900, 520);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Введите ИНН"), this);
    edtInn = new QLineEdit(this);
    edtInn->setObjectName(QStringLiteral("edtInn"));
    label->setBuddy(edtInn);
    btnFind = new QPushButton(QStringLiteral("Найти"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnLoad = new QPushButton(QStringLiteral("Загрузить"), this);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter in edtInn already starts the search through returnPressed. An auto-default button in a
    // dialog would be clicked by the same key press as well.
    for (QPushButton* b : {btnFind, btnLoad, btnClose})
        b->setAutoDefault(false);
    top->addWidget(label);
    top->addWidget(edtInn, 1);
    top->addWidget(btnFind);
    top->addWidget(btnLoad);
    top->addWidget(btnClose);
    layout->addLayout(top);

    gridResult = new Grid(this);
    gridResult->setObjectName(QStringLiteral("gridResult"));
    for (const ResultField& f : resultFieldList()) {
        // The column's width follows the longest text kept: 500 gives 300, 255 and 100 give 220,
        // and 50 gives 100.
        GridColumn* c = gridResult->addColumn(QStringLiteral("col_") + QLatin1String(f.name), QString::fromLatin1(f.name),
                                              QString::fromUtf8(f.caption), GridColumn::Kind::Text,
                                              f.width > 255 ? 300 : (f.width > 50 ? 220 : 100));
        // Fields without a caption are hidden but stay in the grid, because LoadClick() reads the
        // postcode and the head's name and post from them.
        if (!*f.caption)
            c->setVisible(false);
    }
    gridResult->setFilterRowVisible(true);
    layout->addWidget(gridResult, 1);
    auto* hint = new QLabel(FilterPercentHint(), this);
    hint->setObjectName(QStringLiteral("lblFilterHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    memoAnswer = new QPlainTextEdit(this);
    memoAnswer->setObjectName(QStringLiteral("memoAnswer"));
    memoAnswer->setReadOnly(true);
    memoAnswer->setAccessibleName(QStringLiteral("Ответ службы"));
    memoAnswer->setMaximumHeight(120);
    memoAnswer->hide();
    layout->addWidget(memoAnswer);

    auto* note = new QLabel(QStringLiteral("Ключ своей учётной записи службы можно указать в файле apidata.ini "
                                           "программы, параметр DadataAPIKey."),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    connect(btnFind, &QPushButton::clicked, this, &InnLookupDialog::FindClick);
    connect(edtInn, &QLineEdit::returnPressed, this, &InnLookupDialog::FindClick);
    connect(btnLoad, &QPushButton::clicked, this, &InnLookupDialog::LoadClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

qint64 InnLookupDialog::LoadByInn(const QString& inn)
{
    LookupInn = inn;
    // Called before the modal run, so closing the window without storing returns 0. The INN is
    // only put into the editor; the search waits for the user.
    FormShow();
    program_.dialogs().execModal(*this);
    return LoadedOrgKey;
}

void InnLookupDialog::FormShow()
{
    edtInn->setText(LookupInn);
    LoadedOrgKey = 0;
}

void InnLookupDialog::setBusy(bool busy)
{
    // The list names its type because the editor and the buttons are pointers to different
    // classes.
    for (QWidget* w : std::initializer_list<QWidget*>{edtInn, btnFind, btnLoad, btnClose})
        w->setEnabled(!busy);
}

void InnLookupDialog::showRawAnswer(const QByteArray& answer)
{
    memoAnswer->setPlainText(QString::fromUtf8(answer).left(kRawAnswerChars));
    memoAnswer->show();
}

void InnLookupDialog::FindClick()
{
    // setBusy() disables btnFind for the length of a request, so a call that arrives meanwhile
    // does not start a second one.
    if (!btnFind->isEnabled())
        return;
    memoAnswer->hide();
    QString base = program_.Install.lookupUrl.trimmed();
    // The path added below begins with a slash, so trailing slashes would otherwise be doubled.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The program's own key takes precedence; the installation's key is used only when that one is
    // empty.
    const QString key = program_.LookupApiKey.isEmpty() ? program_.Install.lookupKey : program_.LookupApiKey;
    WebOptions options;
    options.caFile = program_.Install.lookupCaFile;
    options.timeoutMs = timeoutMs;
    // Building the body as a JSON document escapes quotes and backslashes in the typed text.
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("query"), edtInn->text()}}).toJson(QJsonDocument::Compact);
    WebAnswer answer;
    setBusy(true);
    try {
        answer = WebPost(QUrl(base + QStringLiteral("/suggestions/api/4_1/rs/findById/party")),
                         {{"Content-Type", "application/json"}, {"Authorization", "Token " + key.toUtf8()}}, body,
                         options);
    } catch (const std::exception& e) {
        // The controls must be enabled on this path too, or the dialog would stay locked after a
        // failed request.
        setBusy(false);
        // The system's text; the list keeps what it showed.
        program_.dialogs().showError(this, e);
        return;
    }
    setBusy(false);
    answered_ = true;

    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parsed);
    // Cleared before the answer is judged, so an unusable or empty answer leaves no rows of an
    // earlier search that could be loaded by mistake.
    gridResult->clearRows();
    // A missing member also gives Undefined, so the isArray() test below covers a wrong document
    // and a missing list alike.
    const QJsonValue suggestions = document.isObject() ? document.object().value(QStringLiteral("suggestions"))
                                                       : QJsonValue(QJsonValue::Undefined);
    if (answer.status != 200 || parsed.error != QJsonParseError::NoError || !suggestions.isArray()) {
        program_.dialogs().message(this, kNoData);
        showRawAnswer(answer.body);
        return;
    }
    const QJsonArray list = suggestions.toArray();
    // An empty list is a valid answer meaning that nothing was found, so the raw text is not
    // shown.
    if (list.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Данные не найдены! Возможно введен не корректный ИНН!"));
        return;
    }
    QList<QVariantList> rows;
    // An element without "data" gives no row.
    for (const QJsonValue& element : list)
        if (element.isObject() && element.toObject().contains(QStringLiteral("data")))
            rows << resultRow(element.toObject());
    // Names and values come from the same table in the same order, which is what matches each
    // value to its column.
    gridResult->setRows(resultFields(), rows);
}

void InnLookupDialog::LoadClick()
{
    const int row = gridResult->currentRow();
    // answered_ is set by any answer, even an unusable one, so the row tests are needed as well.
    if (!answered_ || gridResult->rowCount() == 0 || row < 0)
        return;
    const auto text = [&](const char* field) { return gridResult->value(row, QString::fromLatin1(field)).toString(); };
    const QString address = text("f_UrFullAddress");
    const QString postcode = text("postal_code");
    Organization org;
    org.name = text("f_Name");
    org.inn = text("f_INN");
    org.kpp = text("f_KPP");
    org.ogrn = text("f_OGNR");
    org.headName =
        text("f_FirstName") + QLatin1Char(' ') + text("f_SecondName") + QLatin1Char(' ') + text("f_patronymic");
    org.headPost = text("f_Post");
    // The service's single address fills all three addresses of the organization, and its postcode
    // all three postcodes.
    org.address = org.legalAddress = org.postAddress = address;
    org.postcode = org.legalPostcode = org.postPostcode = postcode;
    // The store tests and writes in one transaction; the question is asked outside it, and the test runs again
    // with the answer.
    bool asked = false;
    qint64 stored = 0;
    try {
        // Runs at most one question deep in the usual case: the first call passes false, 0 leads
        // to the question, and consent repeats the call with true. Any answer other than 1 leaves
        // without storing.
        for (;;) {
            stored = AddLookedUpOrganization(program_.mainDb(), org, asked);
            if (stored != 0)
                break;
            if (AskQuestion(program_, QStringLiteral("Организация с таким наименованием и ИНН уже есть! Продолжить?"),
                            QuestionYesCancel)
                != 1)
                return;
            asked = true;
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    // Set only after a successful write. The dialog stays open, so a second load replaces the key
    // and LoadByInn() returns the last one.
    LoadedOrgKey = stored;
    program_.dialogs().message(this, QStringLiteral("Данные загружены!"));
}
