// Who frees an entry point's implementation: the program frees those handed over to it at its end, after the
// entry points are gone and before the windows; one provided by reference stays its owner's.

#include "core/program.h"
#include "fixtures/support.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// Both interfaces in one object; its destructor writes what it still finds.
struct Books : ReferenceBookWindows, UserWindows {
    Books(Program& owner, QWidget* mainWindow, QStringList& events, const QString& label)
        : program(owner), window(mainWindow), log(events), name(label)
    {
    }
    ~Books() override
    {
        log << name + (window ? QStringLiteral(" freed, window there") : QStringLiteral(" freed, window gone"))
                + (program.provides<ReferenceBookWindows>() || program.provides<UserWindows>()
                       ? QStringLiteral(", still provided")
                       : QString());
    }
    void OpenReferenceBooks() override {}
    void OpenUsers() override {}

    Program& program;
    QPointer<QWidget> window;
    QStringList& log;
    QString name;
};

// An implementation that is a child of a window.
struct ChildBooks : QObject, ReferenceBookWindows {
    ChildBooks(QObject* parent, int& counter) : QObject(parent), freed(counter) {}
    ~ChildBooks() override { ++freed; }
    void OpenReferenceBooks() override {}
    int& freed;
};

// An implementation that counts how often it is freed.
struct CountedUsers : UserWindows {
    explicit CountedUsers(int& counter) : freed(counter) {}
    ~CountedUsers() override { ++freed; }
    void OpenUsers() override {}
    int& freed;
};

struct Frame {
    QTemporaryDir dir;
    QStringList log;
    std::unique_ptr<TestProgram> p = std::make_unique<TestProgram>(dir.path());
    QWidget* window = nullptr;

    Frame()
    {
        window = (*p)->windows().adopt(new QWidget);
        QObject::connect(window, &QObject::destroyed, [this] { log << QStringLiteral("window freed"); });
    }
};

}  // namespace

class TestEntryPoints : public QObject {
    Q_OBJECT
private slots:
    void ownedImplementationsGoBeforeTheWindows_data();
    void ownedImplementationsGoBeforeTheWindows();
    void implementationsProvidedByReferenceStayTheirOwners();
};

void TestEntryPoints::ownedImplementationsGoBeforeTheWindows_data()
{
    QTest::addColumn<bool>("throughFreeWindows");
    QTest::newRow("program destroyed") << false;
    QTest::newRow("windows freed first") << true;
}

void TestEntryPoints::ownedImplementationsGoBeforeTheWindows()
{
    QFETCH(bool, throughFreeWindows);
    Frame f;
    Program& program = **f.p;
    Books& first = program.provide<ReferenceBookWindows>(
        std::make_unique<Books>(program, f.window, f.log, QStringLiteral("first")));
    // One owned object serving a second interface is freed once.
    program.provide<UserWindows>(std::make_unique<Books>(program, f.window, f.log, QStringLiteral("second")));
    program.provide<UserWindows>(first);
    QCOMPARE(&program.use<ReferenceBookWindows>(), static_cast<ReferenceBookWindows*>(&first));
    QCOMPARE(&program.use<UserWindows>(), static_cast<UserWindows*>(&first));
    QVERIFY(f.log.isEmpty());

    if (throughFreeWindows) {
        program.freeWindows();
        QVERIFY(!program.provides<ReferenceBookWindows>());
        QVERIFY_THROWS_EXCEPTION(ProgramError, program.use<UserWindows>());
    }
    f.p.reset();
    QCOMPARE(f.log, (QStringList{QStringLiteral("second freed, window there"),
                                 QStringLiteral("first freed, window there"), QStringLiteral("window freed")}));
}

void TestEntryPoints::implementationsProvidedByReferenceStayTheirOwners()
{
    Frame f;
    Program& program = **f.p;
    int childFreed = 0;
    program.provide<ReferenceBookWindows>(*new ChildBooks(f.window, childFreed));
    int ownFreed = 0;
    {
        CountedUsers own(ownFreed);
        program.provide<UserWindows>(own);
        f.p.reset();
        QCOMPARE(ownFreed, 0);
    }
    QCOMPARE(ownFreed, 1);  // by its owner only
    QCOMPARE(childFreed, 1);  // with its window, once
    QCOMPARE(f.log, QStringList{QStringLiteral("window freed")});
}

QTEST_MAIN(TestEntryPoints)
#include "test_entry_points.moc"
