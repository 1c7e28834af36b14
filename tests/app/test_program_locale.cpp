// Qt's own file dialog speaks the program's language on a desktop whose locale is English.

#include "app/application.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

// Builds a temporary folder with one subfolder and one file of known size and date, opens Qt's own
// file dialog on it, and reads the type, date and size texts from the dialog's file model. The
// checks mean something only because main first sets an English environment, then pins the
// program's locale, and only then creates the application object.
class TestProgramLocale : public QObject {
    Q_OBJECT
private slots:
    void fileDialogShowsRussianTypesAndDates();
};

void TestProgramLocale::fileDialogShowsRussianTypesAndDates()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Письма")));
    const QString folder = dir.filePath(QStringLiteral("Письма"));
    {
        QFile f(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 1500 bytes is no whole number of kilobytes (1500 / 1024 is about 1.46), so the size text
        // needs a decimal separator, which the size check below looks for.
        f.write(QByteArray(1500, 'x'));
    }
    const QDateTime when(QDate(2026, 12, 17), QTime(10, 5));
    for (const QString& path : {folder, dir.filePath(QStringLiteral("a.txt"))}) {
        QFile f(path);
        // A directory can't be opened as a file, so the folder passes through the isDir() half and
        // keeps its own time; only a.txt gets the fixed date.
        QVERIFY(f.open(QIODevice::ReadWrite) || QFileInfo(path).isDir());
        if (f.isOpen())
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

    QFileDialog dialog(nullptr, QStringLiteral("Открыть"), dir.path());
    // A desktop's native dialog would have no QFileSystemModel child for findChild to return.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QModelIndex shownFolder = model->index(folder);
    const QModelIndex shownFile = model->index(dir.filePath(QStringLiteral("a.txt")));
    QTRY_VERIFY(shownFolder.isValid() && shownFile.isValid());
    // The model gathers file details in the background, so the texts are polled; columns 1, 2 and
    // 3 are size, type and modification date.
    QTRY_COMPARE(model->data(shownFolder.siblingAtColumn(2)).toString(), QStringLiteral("Папка"));
    QTRY_VERIFY2(model->data(shownFile.siblingAtColumn(3)).toString().startsWith(QStringLiteral("17.12.2026")),
                 qPrintable(model->data(shownFile.siblingAtColumn(3)).toString()));
    QTRY_VERIFY2(model->data(shownFile.siblingAtColumn(1)).toString().contains(QLatin1Char(',')),
                 qPrintable(model->data(shownFile.siblingAtColumn(1)).toString()));
    QCOMPARE(QLocale().name(), QStringLiteral("ru_RU"));
}

int main(int argc, char** argv)
{
    // A desktop in English, as the program is started there.
    setenv("LC_ALL", "C.UTF-8", 1);
    // LC_ALL takes precedence over LANG, and the final 1 overwrites values inherited from the
    // calling shell.
    setenv("LANG", "en_US.UTF-8", 1);
    PinProgramLocale();
    TessarinApplication app(argc, argv);
    InitApplication();
    TestProgramLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_program_locale.moc"
