// The organizations benchmark: 100,000 organizations, the organizations window shown and filtered, and a
// 100,000-line import file previewed and loaded, beside a bare read of the file with one SELECT of the INNs.
//
//   tessarin-bench-orgs FOLDER
//
// FOLDER receives an installation and the import file.

#include "core/program.h"
#include "data/new_installation.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/organizations.h"
#include "refbooks/organizations_import.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTextStream>

#include <functional>

namespace {

QTextStream out(stdout);

// The field is passed with its colon, so "VmRSS:" on a line such as "VmRSS:   12345 kB" leaves
// "12345 kB" after trimming, and the first word gives 12345. The answer is 0 when no line starts
// with the field, which includes a system without /proc.
qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return 0;
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

// The target is printed beside the value and not compared with it, so a missed target changes
// neither the output format nor the exit code.
void figure(const char* name, double value, const char* unit, const char* target)
{
    out << QString::fromUtf8(name).leftJustified(52) << QString::number(value, 'f', 3) << ' ' << unit << "   (target "
        << target << ")\n";
    out.flush();
}

// Both the table and the import file take their names from here, which lets a line with a known
// INN carry exactly the name stored for it.
QString name(int i)
{
    return QStringLiteral("ООО Организация номер %1").arg(i);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        out << "usage: tessarin-bench-orgs FOLDER\n";
        return 2;
    }
    const QString folder = args.first();
    const QString inst = folder + QStringLiteral("/installation");
    // An installation left by an earlier run is removed first, so the inserts below start from a
    // newly created database.
    QDir(inst).removeRecursively();
    QDir().mkpath(folder);
    NewInstallationOptions options;
    options.folder = inst;
    options.adminPassword = QStringLiteral("bench");
    CreateInstallation(options);

    Program program(inst, nullptr, nullptr);
    program.openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    program.CurrentUser.UserName = QStringLiteral("bench");
    SqliteDb& db = program.mainDb();

    constexpr int kOrgs = 100000;
    {
        SqlTransaction t(db);
        // A hundred rows go into one INSERT, with 500 bound values in the same order as the marks.
        // The inner loop does not check the end, so kOrgs has to stay a multiple of 100.
        for (int i = 0; i < kOrgs; i += 100) {
            QStringList marks;
            QVariantList values;
            for (int j = i; j < i + 100; ++j) {
                marks << QStringLiteral("(?, ?, ?, ?, ?)");
                // The INN encodes the number: organization 42 gets 7700000042. The import file
                // below relies on this to find the stored name from an INN.
                values << name(j) << QString::number(7700000000LL + j) << QStringLiteral("г. Москва, ул. Первая, %1").arg(j)
                       << QStringLiteral("г. Москва, ул. Вторая, %1").arg(j) << QStringLiteral("101000");
            }
            db.exec(QStringLiteral("INSERT INTO ORGS (NAME_ORG, INN, ADRESS_FACT, ADRESS_POCHT, INDEX_LTR) VALUES ")
                        + marks.join(QStringLiteral(", ")),
                    values);
        }
        t.commit();
    }

    // The file: 60 % known INNs (a third of them with another name), 1 % repeated lines, short lines among them.
    const QString file = folder + QStringLiteral("/orgs.txt");
    {
        QStringList lines;
        // The fixed seed makes the import file the same on each run, so figures from different
        // runs can be compared.
        QRandomGenerator rnd(17);
        for (int i = 0; i < 100000; ++i) {
            if (i % 100 == 99) {
                // Each pass appends exactly one line, so the list holds i lines here and
                // bounded(i) picks one already written.
                lines << lines.at(int(rnd.bounded(i)));
                continue;
            }
            const bool known = i % 10 < 6;
            // New INNs start at 5500000000 and so cannot meet the stored range 7700000000 to
            // 7700099999.
            const qint64 inn = known ? 7700000000LL + rnd.bounded(kOrgs) : 5500000000LL + i;
            const int n = int(inn - 7700000000LL);
            const QString orgName = known && i % 3 != 0 ? name(n) : name(i) + QStringLiteral(" новая");
            // These lines have two fields and no address. Their i ends in 7, so they fall among
            // the new INNs.
            if (i % 50 == 7)
                lines << QString::number(inn) + QLatin1Char(';') + orgName;
            else
                lines << QString::number(inn) + QLatin1Char(';') + orgName + QLatin1Char(';')
                             + QStringLiteral("г. Москва, ул. Вторая, %1").arg(n);
        }
        writeLines1251(file, lines, "\r\n");
    }

    OrganizationsImportWindow import(program);
    OrganizationsWindow orgs(program, &import);
    orgs.resize(1000, 680);

    // Taken after the table is filled and the windows are built but before one is shown; the last
    // memory figure is counted from here.
    const qint64 rssBefore = statusKb("VmRSS:");
    // Events are processed inside the timed part, so the painting that show() queues is counted as
    // well.
    figure("TORGS shown (100,000 organizations)", seconds([&] {
               orgs.show();
               app.processEvents();
           }) * 1000,
           "ms", "<= 400 ms");
    GridColumn* nameColumn = orgs.gridOrgs->column(QStringLiteral("colOrgName"));
    double worst = 0;
    const QString typed = QStringLiteral("%номер 1234");
    // The text grows by one character per step, from "%" to the full 11 characters, and the
    // slowest step is kept.
    for (int i = 1; i <= typed.size(); ++i)
        worst = std::max(worst, seconds([&] {
                             orgs.gridOrgs->setFilterText(nameColumn, typed.left(i));
                             app.processEvents();
                         }));
    figure("filter keystroke, slowest of 11", worst * 1000, "ms", "<= 100 ms");
    orgs.gridOrgs->setFilterText(nameColumn, QString());
    orgs.hide();

    const double bare = seconds([&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QString text = fromCp1251(f.readAll());
        QSet<QString> inns;
        SqlQuery q = db.query(QStringLiteral("SELECT [INN] FROM [ORGS]"));
        while (q.next())
            inns.insert(q.text(0));
        // Using both results gives the compiler no ground to drop the work, and a "?" in the
        // output shows that the reference read nothing.
        if (text.isEmpty() || inns.isEmpty())
            out << "?";
    });
    // As the window opens a file: the rows go into the model, the lines and the INNs are freed.
    const double preview = seconds([&] {
        const OrgFileText text = ReadOrgText(file);
        import.preview->setRows(BuildOrgPreview(OrgTextLines(text.text), ReadKnownOrgs(db), false));
    });
    figure("read, decode, one SELECT of the INNs", bare * 1000, "ms", "reference");
    figure("import file to filled preview", preview * 1000, "ms", "<= 2000 ms and <= 3x reference");
    figure("preview / reference", preview / bare, "x", "<= 3");
    {
        OrgFileLines lines;
        QHash<QString, KnownOrg> known;
        std::vector<OrgPreviewRow> r2;
        // Where the time goes.
        figure("  part: file lines", seconds([&] { lines = ReadOrgFile(file); }) * 1000, "ms", "-");
        // The parts are run again after the whole was timed, so their sum need not equal the
        // preview figure.
        figure("  part: known INNs", seconds([&] { known = ReadKnownOrgs(db); }) * 1000, "ms", "-");
        figure("  part: rows", seconds([&] { r2 = BuildOrgPreview(lines.lines, known, false); }) * 1000, "ms", "-");
    }

    // Loading takes the rows that the preview step put into the model and changes ORGS, so it has
    // to follow the measurements that read the known INNs.
    figure("\"Загрузить данные\"", seconds([&] { LoadOrgPreview(db, import.preview->rows()); }) * 1000, "ms",
           "<= 4000 ms");
    // VmHWM is the highest resident size since the process began, not the current one; the
    // difference is in kB and is divided by 1024 for MB.
    figure("peak resident above the start", (statusKb("VmHWM:") - rssBefore) / 1024.0, "MB", "<= 300 MB");
    out << "organizations after loading: " << db.scalar(QStringLiteral("SELECT COUNT(*) FROM ORGS")).toLongLong()
        << "\n";
    return 0;
}
