// The scan recognition benchmark: a 10-page PDF rendered into working copies, and its pages recognised through
// the scan window against the bare OCR program run on the same images with the same number of runs at a time.
// Every figure is the median of fresh processes, with min and max.
//   ninja -C build-bench tessarin-bench-scan
//   QT_QPA_PLATFORM=offscreen taskset -c 0,1 build-bench/bin/tessarin-bench-scan [RUNS]

#include "../no_shell.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/scan_window.h"
#include "core/program.h"
#include "platform/ocr_runner.h"
#include "platform/pdf_pages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>

namespace {

// Shared by the PDF writer, the page check in childWindow, the per-page division and the file
// numbers childBare reads, so a change here carries through to them all.
const int kPages = 10;

// At least 1, because childBare relies on it: with 0 it would start no process and then ask an
// empty list for its front.
int cores()
{
    return std::max(1, QThread::idealThreadCount());
}

// A page of an order: a heading and lines of text, as a scanned page reads.
void writePdf(const QString& path)
{
    QPdfWriter pdf(path);
    // At 72 dots an inch one pixel is one point, so the font sizes and rectangles below are in
    // points on a page of about 595 by 842. The last of the 30 lines starts at 100 + 29 * 22 = 738
    // and still fits.
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&pdf);
    QFont font(QStringLiteral("DejaVu Sans"));
    for (int page = 0; page < kPages; ++page) {
        // The writer already stands on its first page; calling newPage() there too would put an
        // empty page in front.
        if (page > 0)
            pdf.newPage();
        font.setPixelSize(22);
        painter.setFont(font);
        painter.drawText(QRect(40, 40, 515, 40), Qt::AlignCenter,
                         QStringLiteral("Приказ № %1 от 01.02.2024").arg(page + 1));
        font.setPixelSize(14);
        // The painter keeps its own copy of the font, so a new size takes effect only when the
        // font is set again.
        painter.setFont(font);
        for (int line = 0; line < 30; ++line)
            painter.drawText(QRect(40, 100 + line * 22, 515, 22), Qt::AlignLeft,
                             QStringLiteral("%1. Об утверждении порядка учёта документов, строка %2 страницы %3.")
                                 .arg(line + 1)
                                 .arg(line + 1)
                                 .arg(page + 1));
    }
}

// One child process: a figure in seconds on stdout.
double childRender(const QString& pdfPath, const QString& folder)
{
    // The time covers opening the PDF, rendering and writing the images.
    QElapsedTimer t;
    t.start();
    PdfPages pdf;
    if (!pdf.open(pdfPath))
        return -1;
    for (int i = 0; i < pdf.pageCount(); ++i) {
        const QImage image = pdf.renderPage(i);
        // The explicit "PNG" decides the format, whatever the extension says, so the pages are
        // stored without loss. childBare looks for exactly these names, 0.jpeg to 9.jpeg.
        if (image.isNull() || !image.save(folder + QStringLiteral("/%1.jpeg").arg(i), "PNG"))
            return -1;
    }
    return t.nsecsElapsed() / 1e9 / kPages;  // per page
}

// Measures the program's own way through the scan window. Returns seconds for all pages, or -1,
// which main() turns into a failed exit.
double childWindow(const QString& pdfPath, const QString& programFolder)
{
    Program program(programFolder, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    CreateWindows(program);  // the scan window works with the register lists
    ScanDialog window(program, *MainForm(program)->Registers);
    window.ScanRegister = Register::Internal;
    // Called by hand, since nothing here shows the dialog.
    window.FormShow();
    window.AddScanFile(pdfPath);
    // A PDF that did not give ten entries fails here, before the clock starts, rather than passing
    // for a fast run.
    if (int(window.dx.size()) != kPages)
        return -1;
    // The same number of runs at a time as childBare allows itself; otherwise the ratio would
    // compare different loads.
    window.ocr->setParallel(cores());
    QElapsedTimer t;
    t.start();
    window.ScanClick();
    // Waits in the event loop as the program does (no spinning: the runs have both cores).
    while (window.recognising())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double s = t.nsecsElapsed() / 1e9;
    // The word stands in the heading of each page. A window that finished without recognising it
    // returns -1, so an empty result never counts as a time.
    return window.recognizedText->toPlainText().contains(QStringLiteral("Приказ")) ? s : -1;
}

double childBare(const QString& imageFolder, const QString& outFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Tesseract may use several OpenMP threads per process. One thread each keeps cores()
    // processes from competing for the same cores; a limit already set in the environment is
    // respected.
    if (!env.contains(QStringLiteral("OMP_THREAD_LIMIT")))
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    std::deque<int> waiting;
    for (int i = 0; i < kPages; ++i)
        waiting.push_back(i);
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer t;
    t.start();
    while (!waiting.empty() || !running.empty()) {
        // Fills the free places, then waits below. With two cores pages 0 and 1 start together,
        // and page 2 follows when page 0 is done.
        while (int(running.size()) < cores() && !waiting.empty()) {
            const int i = waiting.front();
            waiting.pop_front();
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            // The arguments come from the program's own runner, so both sides call the OCR program
            // in the same way.
            p->start(QStringLiteral("tesseract"),
                     OcrRunner::argumentsFor(imageFolder + QStringLiteral("/%1.jpeg").arg(i),
                                             outFolder + QStringLiteral("/%1").arg(i)));
            running.push_back(std::move(p));
        }
        running.front()->waitForFinished(-1);
        running.erase(running.begin());
    }
    return t.nsecsElapsed() / 1e9;
}

// All zeros when no run succeeded, which main() tests before it divides.
struct Figure {
    double median = 0, min = 0, max = 0;
};

double runChild(const QString& self, const QStringList& args)
{
    QProcess child;
    child.start(self, args);
    child.waitForFinished(-1);
    // Takes the last line, so anything the program printed earlier is ignored. Trimming comes
    // first because the child ends with a line break, after which the last section would be empty.
    // Text that is no number gives 0, which counts as a failure.
    const double v =
        QString::fromLatin1(child.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), -1).toDouble();
    if (v <= 0)
        std::printf("  run failed: %s\n", child.readAllStandardError().constData());
    return v;
}

// Takes its values by copy because it sorts them. For an even count the median is the upper of the
// two middle values.
Figure figure(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return {values[values.size() / 2], values.front(), values.back()};
}

// The figures of several kinds of child, their runs taken in turn so that a busy moment of the machine falls on
// each kind alike.
std::vector<Figure> measure(const QString& self, const QList<QStringList>& kinds, int runs)
{
    std::vector<std::vector<double>> values(kinds.size());
    for (int i = 0; i < runs; ++i)
        for (int k = 0; k < kinds.size(); ++k) {
            // A failed run is left out, so the median then rests on fewer values than were asked
            // for.
            const double v = runChild(self, kinds.at(k));
            if (v > 0)
                values[size_t(k)].push_back(v);
        }
    std::vector<Figure> out;
    for (auto& v : values)
        out.push_back(figure(v));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program started again by runChild: does one piece of work, prints one number and leaves.
    // Each mode takes two paths.
    if (args.size() >= 4 && args.at(1) == QLatin1String("--child")) {
        const QString mode = args.at(2);
        double v = -1;
        if (mode == QLatin1String("render"))
            v = childRender(args.at(3), args.at(4));
        else if (mode == QLatin1String("window"))
            v = childWindow(args.at(3), args.at(4));
        else if (mode == QLatin1String("bare"))
            v = childBare(args.at(3), args.at(4));
        std::printf("%.4f\n", v);
        return v > 0 ? 0 : 1;
    }

    // Five runs are the least: "3" or a word that is no number gives 5, "9" gives 9.
    const int runs = args.size() > 1 ? std::max(5, args.at(1).toInt()) : 5;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("order.pdf"));
    writePdf(pdf);
    const QString images = dir.filePath(QStringLiteral("images"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString programFolder = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(images);
    QDir().mkpath(out);
    QDir().mkpath(programFolder);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("scan recognition, %d pages, %d runs at a time, %d fresh processes a figure\n", kPages, cores(), runs);

    // Has to come before the recognition figures, because its children write the images that the
    // bare runs read. Each run overwrites the files of the one before.
    const Figure render =
        measure(self, {{QStringLiteral("--child"), QStringLiteral("render"), pdf, images}}, runs).front();
    std::printf("PDF rendering, s a page: median %.3f (min %.3f, max %.3f); target <= 0.3\n", render.median,
                render.min, render.max);
    // The results keep the order of the kinds: 0 is the window, 1 the bare program.
    const std::vector<Figure> ocr =
        measure(self,
                {{QStringLiteral("--child"), QStringLiteral("window"), pdf, programFolder},
                 {QStringLiteral("--child"), QStringLiteral("bare"), images, out}},
                runs);
    const Figure& window = ocr.at(0);
    const Figure& bare = ocr.at(1);
    std::printf("recognition through the window, s: median %.2f (min %.2f, max %.2f)\n", window.median, window.min,
                window.max);
    std::printf("bare tesseract, same images and runs at a time, s: median %.2f (min %.2f, max %.2f)\n", bare.median,
                bare.min, bare.max);
    // Skipped when no bare run succeeded. 12 s against 10 s prints 1.20, the highest ratio within
    // the target.
    if (bare.median > 0)
        std::printf("ratio %.2f; target <= 1.2\n", window.median / bare.median);
    return 0;
}
