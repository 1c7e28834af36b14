/*
 * Queues images and runs a recognition process for each within two limits, a count and a memory
 * budget. add() stores a run and calls startWaiting(), which takes runs from the front of the
 * queue and hands them to begin(). begin() either starts a process or refuses the run through
 * endLater(). Both ways lead to end(), which gives back the run's share, emits runFinished and
 * calls startWaiting() again, so each end pulls in the next runs. A run's number is its index in
 * runs_, which only grows.
 */
#include "platform/ocr_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sys/stat.h>

namespace {

QString firstLine(const QByteArray& bytes)
{
    const QStringList lines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return QString();
}

// MemAvailable of /proc/meminfo; 0 when it cannot be read.
qint64 availableMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The label has 13 characters and the figure after it is in kB: "MemAvailable:   8000000 kB"
    // gives 8,192,000,000 bytes.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

}  // namespace

OcrRunner::OcrRunner(QObject* parent) : QObject(parent)
{
    program_ = QStringLiteral("tesseract");
    parallel_ = std::max(1, QThread::idealThreadCount());
    // The floor of 512 MiB also serves when the available memory could not be read and came back
    // as 0.
    budget_ = std::max<qint64>(512LL << 20, availableMemory() / 2);
}

qint64 OcrRunner::memoryFor(const QString& image)
{
    // The size comes from the image's header, without decoding the pixels. An image of 5000 × 4000
    // counts as 80,000,000 + 67,108,864 = 147,108,864 bytes; one of unknown size counts as the
    // fixed 64 MiB alone.
    const QSize size = QImageReader(image).size();
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    return (64LL << 20) + 4 * pixels;
}

QString OcrRunner::imageTooLarge(const QString& path)
{
    const QSize size = QImageReader(path).size();
    // An unreadable size gives no message, so such an image is not refused here. The cast comes
    // before the multiplication, which could overflow an int.
    if (!size.isValid() || qint64(size.width()) * size.height() <= MaxPixels)
        return QString();
    return QStringLiteral("изображение слишком велико (%1 × %2 точек); изображения больше %3 млн точек не "
                          "распознаются")
        .arg(size.width())
        .arg(size.height())
        .arg(MaxPixels / 1'000'000);
}

void OcrRunner::setMemoryBudget(qint64 bytes)
{
    budget_ = std::max<qint64>(1, bytes);
    // A larger budget may let waiting runs start at once; runs already going are not touched when
    // it shrinks.
    startWaiting();
}

OcrRunner::~OcrRunner()
{
    stop();
}

QString OcrRunner::programFor(const QString& programFolder)
{
    const QString local = QDir(programFolder).filePath(QStringLiteral("tesseract/tesseract"));
    return QFileInfo(local).isFile() ? local : QStringLiteral("tesseract");
}

QStringList OcrRunner::argumentsFor(const QString& image, const QString& outputBase)
{
    return {image, outputBase, QStringLiteral("-l"), QStringLiteral("rus+eng"), QStringLiteral("--psm"),
            QStringLiteral("3")};
}

bool OcrRunner::looksLikeImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    // The TIFF marks contain a NUL byte, so their length is given; as plain C strings they would
    // end before it. PNM files begin with P1 to P6.
    return head.startsWith("\x89PNG\r\n\x1a\n") || head.startsWith("\xff\xd8\xff") || head.startsWith(QByteArray("II*\0", 4))
           || head.startsWith(QByteArray("MM\0*", 4)) || head.startsWith("BM") || head.startsWith("GIF8")
           || (head.size() >= 2 && head.at(0) == 'P' && head.at(1) >= '1' && head.at(1) <= '6');
}

void OcrRunner::setParallel(int runs)
{
    parallel_ = std::max(1, runs);
    startWaiting();
}

int OcrRunner::add(const QString& image, const QString& outputBase)
{
    const int number = int(runs_.size());
    runs_.push_back({number, image, outputBase, memoryFor(image), nullptr});
    waiting_.push_back(number);
    startWaiting();
    return number;
}

void OcrRunner::stop()
{
    // Refusals already queued by endLater() carry the old number and are dropped when they arrive.
    ++generation_;
    waiting_.clear();
    for (Run& run : runs_) {
        QProcess* process = run.process;
        if (!process)
            continue;
        // The signals are cut before the kill, so that the death of the process does not reach
        // end() and get reported.
        run.process = nullptr;
        process->disconnect(this);
        process->kill();
        // Waits for each killed process in turn, so stop() can block for up to 3 seconds per
        // process.
        process->waitForFinished(3000);
        delete process;
    }
    running_ = 0;
    inUse_ = 0;
}

void OcrRunner::startWaiting()
{
    while (running_ < parallel_ && !waiting_.empty()) {
        // Only the front of the queue is looked at, so a large run holds back smaller ones behind
        // it and the order stays. With a budget of 536,870,912 and three runs of 147,108,864
        // going, a fourth would make 588,435,456 and waits. With nothing running the test is
        // skipped, or an image above the budget would wait forever.
        if (running_ > 0 && inUse_ + runs_.at(waiting_.front()).memory > budget_)
            break;  // it starts when enough of the running ones have ended
        const int number = waiting_.front();
        waiting_.pop_front();
        begin(number);
    }
}

void OcrRunner::begin(int number)
{
    Run& run = runs_.at(number);
    OcrResult result;
    result.run = number;
    result.image = run.image;
    // The old output is removed before the image is checked, so a refused run leaves no earlier
    // text behind either.
    result.outputFile = run.outputBase + QStringLiteral(".txt");
    // An output left from an earlier run must not count as this run's.
    if (QFileInfo::exists(result.outputFile) && !QFile::remove(result.outputFile)) {
        result.error = QStringLiteral("не удалось удалить прежний результат ") + result.outputFile;
        endLater(number, result);
        return;
    }
    if (!looksLikeImage(run.image)) {
        result.error = QStringLiteral("файл не является изображением");
        endLater(number, result);
        return;
    }
    if (const QString tooLarge = imageTooLarge(run.image); !tooLarge.isEmpty()) {
        result.error = tooLarge;
        endLater(number, result);
        return;
    }

    // The process has no parent: end() or stop() must delete it.
    auto* process = new QProcess;
    run.process = process;
    ++running_;
    inUse_ += run.memory;
    process->setProgram(program_);
    process->setArguments(argumentsFor(run.image, run.outputBase));
    process->setStandardInputFile(QProcess::nullDevice());
    // What the program writes (its text, its temporary files) is for this user alone.
    process->setChildProcessModifier([] { ::umask(077); });
    // Standard output is dropped, while standard error stays readable for the message made when
    // the run ends.
    process->setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The runs go side by side: each takes one core.
    if (!env.contains(QStringLiteral("OMP_THREAD_LIMIT")))
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process->setProcessEnvironment(env);

    // A process that fails to start emits no finished signal, so its run is ended here. Each
    // handler keeps its own copy of the result.
    connect(process, &QProcess::errorOccurred, this, [this, number, result](QProcess::ProcessError error) mutable {
        if (error != QProcess::FailedToStart)
            return;  // the end of a started process comes through finished
        QProcess* p = runs_.at(number).process;
        result.error = QStringLiteral("программа %1 не запускается: %2").arg(program_, p ? p->errorString() : QString());
        end(number, result);
    });
    connect(process, &QProcess::finished, this,
            [this, number, result](int exitCode, QProcess::ExitStatus status) mutable {
                QProcess* p = runs_.at(number).process;
                const QString said = p ? firstLine(p->readAllStandardError()) : QString();
                result.exitCode = exitCode;
                // A crash is tested first, since the exit code means nothing after one. Code 0
                // alone is not enough: the output file must be there too.
                if (status == QProcess::CrashExit)
                    result.error = QStringLiteral("программа распознавания завершилась аварийно")
                                   + (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
                else if (exitCode != 0)
                    result.error = said.isEmpty() ? QStringLiteral("код завершения %1").arg(exitCode) : said;
                else if (!QFileInfo(result.outputFile).isFile())
                    result.error = QStringLiteral("программа распознавания не записала результат");
                else
                    result.ok = true;
                end(number, result);
            });
    // Started last, after both signals are connected, so that no early failure is missed.
    process->start();
}

void OcrRunner::endLater(int number, const OcrResult& result)
{
    // Reported from the event loop, as a process's end is, so add() never reports while it is called.
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, number, result, generation] {
            if (generation == generation_)
                end(number, result);
        },
        Qt::QueuedConnection);
}

void OcrRunner::end(int number, OcrResult result)
{
    Run& run = runs_.at(number);
    // A refused run has no process and was never counted, so the counters stay as they are for it.
    if (QProcess* process = run.process) {
        run.process = nullptr;
        --running_;
        inUse_ -= run.memory;
        process->disconnect(this);
        // This may be called from the process's own signal, so the object is deleted later, from
        // the event loop.
        process->deleteLater();
    }
    // The counters are already lowered when the slots run. A slot may call add(), which can move
    // the elements of runs_, so the reference run must not be used from here on.
    emit runFinished(result);
    startWaiting();
}
