// The organization lookup by INN against a web server on 127.0.0.1: the request it sends, what each kind of
// answer gives, and the organizations it stores.

#include "fixtures/fake_http_server.h"
#include "fixtures/fake_smtp_server.h"
#include "fixtures/logged_in.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/inn_lookup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Three suggestions of which two give rows. The first is complete except for a null okato; the
// second has its INN as a number, a null postal code and a name of four words; the third has no
// "data".
const QByteArray kTwo = R"({"suggestions":[
 {"value":"x","data":{"inn":"7707083893","kpp":"773601001","ogrn":"1027700132195","okato":null,"okpo":"00032537",
  "okfs":"41","name":{"full_with_opf":"ПАО \"СБЕРБАНК\"","short_with_opf":"ПАО Сбербанк"},
  "address":{"unrestricted_value":"117312, г Москва, ул Вавилова, д 19","data":{"postal_code":"117312"}},
  "management":{"name":"Греф Герман Оскарович","post":"ПРЕЗИДЕНТ"}}},
 {"value":"y","data":{"inn":7707083894,"name":{"full_with_opf":"Второе"},"address":{"data":{"postal_code":null}},
  "management":{"name":"Иванов Иван Иванович Оглы","post":"ДИРЕКТОР"}}},
 {"value":"no data here"}]})";

// Finds the window by type and object name in the session's program. It is the same object on each
// call, so its grid and fields keep their content from one search to the next.
InnLookupDialog& lookup(LoggedInSession& s)
{
    return *s.p->windows().find<InnLookupDialog>(QStringLiteral("TLoadAgentINN"));
}

// A logged-in session whose lookup window asks a local server. The server has to listen first,
// because its port goes into the address.
struct Frame {
    Frame()
    {
        port = server.listen();
        s.login(s.admin);
        // The trailing slash must not double the one that starts the request path; requestAndRows
        // compares the path exactly. The certificate test uses an address without it.
        s.p->Install.lookupUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        // A recognisable text, so that the tests can search the messages for it and show that the
        // key is not displayed.
        s.p->LookupApiKey = QStringLiteral("KEY-42");
        // Short, so that a service that does not answer holds up the test for 1.5 seconds at most.
        lookup(s).timeoutMs = 1500;
    }
    // Runs one search and returns the first message shown. An empty result means that there was no
    // message, which is how the tests recognise a successful search.
    QString find(const QByteArray& body, int status = 200, const QString& inn = QStringLiteral("7707083893"))
    {
        server.setAnswer({status, body});
        InnLookupDialog& w = lookup(s);
        w.edtInn->setText(inn);
        // Cleared before the search; otherwise a message of an earlier one would be returned.
        s.p.dialogs->messages.clear();
        w.FindClick();
        return s.p.dialogs->messages.value(0);
    }
    LoggedInSession s;
    FakeHttpServer server;
    quint16 port = 0;
};

}  // namespace

class TestInnLookup : public QObject {
    Q_OBJECT
private slots:
    void requestAndRows();
    void answers_data();
    void answers();
    void transportFailures();
    void redirectsToAnotherHost_data();
    void redirectsToAnotherHost();
    void certificates();
    void storing();
};

void TestInnLookup::requestAndRows()
{
    Frame f;
    // The quotation mark would break a request body put together as plain text; it has to be
    // escaped and come back unchanged when the body is parsed.
    const QString inn = QStringLiteral("77\"07");
    QCOMPARE(f.find(kTwo, 200, inn), QString());
    // value(0) gives an empty request when none has arrived, so the comparisons fail without a
    // crash.
    const HttpRequestSeen r = f.server.requests().value(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/suggestions/api/4_1/rs/findById/party"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(r.headers.value("authorization"), QByteArray("Token KEY-42"));
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value(QStringLiteral("query")).toString(), inn);

    Grid* g = lookup(f.s).gridResult;
    QCOMPARE(g->rowCount(), 2);  // the element without "data" gives no row
    QCOMPARE(g->value(0, QStringLiteral("f_Name")).toString(), QStringLiteral("ПАО \"СБЕРБАНК\""));
    QCOMPARE(g->value(0, QStringLiteral("f_OKATO")).toString(), QString());  // null
    QCOMPARE(g->value(0, QStringLiteral("postal_code")).toString(), QStringLiteral("117312"));
    QCOMPARE(g->value(1, QStringLiteral("f_INN")).toString(), QStringLiteral("7707083894"));  // a number, by its digits
    QCOMPARE(g->value(1, QStringLiteral("postal_code")).toString(), QString());
    // The first two words are split off and all the rest goes together into this field.
    QCOMPARE(g->value(1, QStringLiteral("f_patronymic")).toString(), QStringLiteral("Иванович Оглы"));
    // isVisibleTo asks whether the memo would be seen if the dialog were shown, so the check works
    // although the dialog is not opened.
    QVERIFY(!lookup(f.s).memoAnswer->isVisibleTo(&lookup(f.s)));
}

// "raw" tells whether the memo has to show the answer's text. It does for each answer that cannot
// be used, but not for a proper one that lists nothing.
void TestInnLookup::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("raw");
    const QString noData = QStringLiteral("Не удалось загрузить данные!");
    QTest::newRow("empty object") << QByteArray("{}") << 200 << noData << true;
    QTest::newRow("a list") << QByteArray("[]") << 200 << noData << true;
    QTest::newRow("suggestions a number") << QByteArray(R"({"suggestions": 5})") << 200 << noData << true;
    // With status 200 this same body means "nothing found", so the status has to be judged before
    // the content.
    QTest::newRow("403") << QByteArray(R"({"suggestions": []})") << 403 << noData << true;
    // The bytes ff and fe never occur in UTF-8, and the JSON is cut off as well. The memo shows
    // the text with replacement characters in their place.
    QTest::newRow("broken UTF-8") << QByteArray("{\"suggestions\": [\"\xff\xfe\"") << 200 << noData << true;
    QTest::newRow("nothing found") << QByteArray(R"({"suggestions": []})") << 200
                                   << QStringLiteral("Данные не найдены! Возможно введен не корректный ИНН!") << false;
}

void TestInnLookup::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, raw);
    Frame f;
    // Fills the list with two rows first, so that the 0 rows below show it was emptied and not
    // just never filled.
    QCOMPARE(f.find(kTwo), QString());
    QCOMPARE(f.find(body, status), message);
    InnLookupDialog& w = lookup(f.s);
    QCOMPARE(w.memoAnswer->isVisibleTo(&w), raw);
    QCOMPARE(w.gridResult->rowCount(), 0);  // the list was emptied
    if (raw)
        QCOMPARE(w.memoAnswer->toPlainText(), QString::fromUtf8(body));
}

void TestInnLookup::transportFailures()
{
    Frame f;
    QCOMPARE(f.find(kTwo), QString());
    // A failure of the request keeps the list; its text is the system's, never the key.
    f.server.setAnswer({200, QByteArray(5 << 20, ' ')});
    // Repeats the search with the INN already in the field, then takes the message and clears the
    // list, so that each call sees only its own failure.
    const auto failure = [&] {
        lookup(f.s).FindClick();
        const QString m = f.s.p.dialogs->messages.value(0);
        f.s.p.dialogs->messages.clear();
        return m;
    };
    // The answer is 5 << 20 = 5242880 blanks. It counts as a failed request and not as an answer
    // without data, which would have emptied the grid.
    QVERIFY(failure().startsWith(QStringLiteral("HttpError")));
    QCOMPARE(lookup(f.s).gridResult->rowCount(), 2);
    f.server.setAnswer({200, {}, true});
    QVERIFY(failure().contains(QStringLiteral("не ответила")));
    // Nothing normally listens on port 1, so the connection is refused.
    f.s.p->Install.lookupUrl = QStringLiteral("http://127.0.0.1:1");
    const QString refused = failure();
    QVERIFY(refused.startsWith(QStringLiteral("HttpError")) && !refused.contains(QStringLiteral("KEY-42")));
    f.s.p->Install.lookupUrl = QStringLiteral("http://lookup.example.org");
    QVERIFY(failure().contains(QStringLiteral("https://")));
    // After all four failures the rows of the first search are still there.
    QCOMPARE(lookup(f.s).gridResult->rowCount(), 2);
}

// By the HTTP rules 307 and 308 repeat the request with its method and body, while clients usually
// turn a POST into a GET on 302. A different name or port counts as another server even though all
// of them are on this machine.
void TestInnLookup::redirectsToAnotherHost_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("target");  // %1: the other server's port
    QTest::newRow("307 to another host") << 307 << QStringLiteral("http://localhost:%1/steal");
    QTest::newRow("308 to another port") << 308 << QStringLiteral("http://127.0.0.1:%1/suggestions/api/4_1/rs/findById/party");
    QTest::newRow("302 to another host") << 302 << QStringLiteral("http://localhost:%1/");
}

void TestInnLookup::redirectsToAnotherHost()
{
    QFETCH(int, status);
    QFETCH(QString, target);
    Frame f;
    QCOMPARE(f.find(kTwo), QString());
    FakeHttpServer other;
    const quint16 otherPort = other.listen();
    QVERIFY(otherPort != 0);
    // A usable answer: if the redirect were followed, the search would look successful, and the
    // other server's request count would give it away.
    other.setAnswer({200, kTwo});
    FakeHttpServer::Answer redirect{status, QByteArray()};
    redirect.location = target.arg(otherPort).toUtf8();
    f.server.setAnswer(redirect);
    lookup(f.s).FindClick();
    // The token goes nowhere but the configured service; the user is told why nothing came.
    QCOMPARE(other.requests().size(), 0);
    // The search that filled the list showed nothing, so this message comes from the redirect
    // alone.
    QCOMPARE(f.s.p.dialogs->messages.size(), 1);
    const QString shown = f.s.p.dialogs->messages.first();
    QVERIFY2(shown.startsWith(QStringLiteral("HttpError: ")) && shown.contains(QStringLiteral("перенаправ")),
             qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("KEY-42")));
    QCOMPARE(lookup(f.s).gridResult->rowCount(), 2);
}

// The same search over TLS, once with each certificate. Both rounds name the same CA file, so the
// difference in outcome comes from the server's certificate.
void TestInnLookup::certificates()
{
    TestCertificates certificates;
    const QString error = certificates.create();
    // Without certificates nothing can be tested, so the test is reported as skipped with the
    // reason and not as failed.
    if (!error.isEmpty())
        QSKIP(qPrintable(error));
    for (const QString& which : {QStringLiteral("good"), QStringLiteral("rogue")}) {
        const FakeSmtpServer::Options tls = certificates.tlsOptions(which);
        FakeHttpServer server(tls.certificate, tls.key);
        const quint16 port = server.listen();
        server.setAnswer({200, kTwo});
        // A new session for each round starts with no messages and an empty grid, so the second
        // round cannot pass on what the first one left.
        LoggedInSession s;
        s.login(s.admin);
        s.p->Install.lookupUrl = QStringLiteral("https://localhost:%1").arg(port);
        s.p->Install.lookupCaFile = certificates.caFile();
        lookup(s).timeoutMs = 3000;
        lookup(s).FindClick();
        if (which == QLatin1String("good")) {
            QCOMPARE(s.p.dialogs->messages, QStringList());
            QCOMPARE(lookup(s).gridResult->rowCount(), 2);
        } else {
            QCOMPARE(s.p.dialogs->messages.size(), 1);
            QVERIFY(s.p.dialogs->messages.first().startsWith(QStringLiteral("HttpError")));
        }
    }
}

void TestInnLookup::storing()
{
    Frame f;
    QCOMPARE(f.find(kTwo), QString());
    InnLookupDialog& w = lookup(f.s);
    // Called directly because the dialog is not opened here, so no show event does it.
    w.FormShow();
    w.gridResult->setCurrentRow(0);
    w.LoadClick();
    QCOMPARE(f.s.p.dialogs->messages.last(), QStringLiteral("Данные загружены!"));
    const qint64 first = w.LoadedOrgKey;
    QVERIFY(first > 0);
    // The values are read by column name, so the order of the table's columns does not matter.
    const SqlRows row = f.s.db().select(QStringLiteral("SELECT * FROM [ORGS] WHERE [Код] = ?"), {first});
    QCOMPARE(row.value(0, "NAME_ORG").toString(), QStringLiteral("ПАО \"СБЕРБАНК\""));
    QCOMPARE(row.value(0, "ADRESS_POCHT").toString(), QStringLiteral("117312, г Москва, ул Вавилова, д 19"));
    QCOMPARE(row.value(0, "INDEX_LTR").toString(), QStringLiteral("117312"));
    QCOMPARE(row.value(0, "DOLJDIR").toString(), QStringLiteral("ПРЕЗИДЕНТ"));
    // The blank at the end is part of the stored value and is compared with it.
    QCOMPARE(row.value(0, "FIODIR").toString(), QStringLiteral("Греф Герман Оскарович "));
    QCOMPARE(row.value(0, "OGRN").toString(), QStringLiteral("1027700132195"));

    // The same again asks first; another answer than "Да" stores nothing.
    w.FormShow();
    // Queued before LoadClick, which asks the question and waits for the answer.
    f.s.answer(QStringLiteral("Отмена"));
    w.LoadClick();
    QCOMPARE(f.s.questions.value(0), QStringLiteral("Организация с таким наименованием и ИНН уже есть! Продолжить?"));
    // The key of the first load must not remain, or the caller would take the declined
    // organization for a stored one.
    QCOMPARE(w.LoadedOrgKey, 0);
    QCOMPARE(f.s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [ORGS] WHERE [INN] = '7707083893'")).toInt(), 1);

    // The INN alone identifies an organization: another name with that INN asks too.
    f.s.db().exec(QStringLiteral("UPDATE [ORGS] SET [NAME_ORG] = 'Другое' WHERE [Код] = ?"), {first});
    f.s.answer(QStringLiteral("Да"));
    w.LoadClick();
    // The list grows over the whole session: one question from the declined load and one from
    // this.
    QCOMPARE(f.s.questions.size(), 2);
    // "Да" adds a second organization with a key of its own; the first one is not overwritten.
    QVERIFY(w.LoadedOrgKey > first);

    // An organization without a head: two blanks.
    w.gridResult->setCurrentRow(1);
    // There is no "management" and no "address" at all, unlike the null values in kTwo. The INN is
    // not stored yet, so no question is asked.
    const QByteArray noHead = R"({"suggestions":[{"data":{"inn":"1","name":{"full_with_opf":"Без руководителя"}}}]})";
    QCOMPARE(f.find(noHead), QString());
    w.LoadClick();
    QCOMPARE(f.s.db().scalar(QStringLiteral("SELECT [FIODIR] FROM [ORGS] WHERE [Код] = ?"), {w.LoadedOrgKey}).toString(),
             QStringLiteral("  "));
}

QTEST_MAIN(TestInnLookup)
#include "test_inn_lookup.moc"
