#pragma once
// Runs the OCR program (tesseract) on image files, several at once, each as its own process started with an
// argument list (never through a shell):
//
//   OcrRunner ocr;                                  // program: OcrRunner::programFor(programFolder)
//   connect(&ocr, &OcrRunner::runFinished, ...);    // one report per run, in the order the runs end
//   int run = ocr.add(image, outputBase);           // writes outputBase + ".txt" in UTF-8
//   ocr.stop();                                     // ends the running processes, drops the waiting runs
//
// At most parallel() runs go at a time (the machine's cores), and only as many as the memory budget holds by
// each image's estimate (one run always goes, however large); the others wait in order. Before a run starts its
// output file is deleted, and a run counts as done only when its process ended with code 0 and left the output
// file: an output of an earlier run is never taken for a new one.

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class QProcess;

// How one run ended. ok: the process ended with code 0 and wrote the output. error: why not, for a message
// (tesseract's first line on its error output, or why it could not start).
struct OcrResult {
    int run = -1;
    bool ok = false;
    int exitCode = -1;
    QString image;
    QString outputFile;
    QString error;
};

class OcrRunner : public QObject {
    Q_OBJECT
public:
    explicit OcrRunner(QObject* parent = nullptr);
    ~OcrRunner() override;  // stops what still runs

    // "tesseract/tesseract" in the program folder when it exists, else "tesseract" from the PATH.
    static QString programFor(const QString& programFolder);
    // The arguments of one run: image, output base, "-l", "rus+eng", "--psm", "3".
    static QStringList argumentsFor(const QString& image, const QString& outputBase);
    // Whether the file starts like an image the OCR program reads (PNG, JPEG, TIFF, BMP, GIF, PNM). The program
    // reads any other file as a list of image paths, so such a file is refused before it runs.
    static bool looksLikeImage(const QString& path);
    // Images past MaxPixels are not recognised: why the image is, for a message; empty when it is not.
    static constexpr qint64 MaxPixels = 100'000'000;
    static QString imageTooLarge(const QString& path);

    void setProgram(const QString& program) { program_ = program; }
    QString program() const { return program_; }
    void setParallel(int runs);
    int parallel() const { return parallel_; }
    // The memory the runs together may take: by default half of the memory available when the runner was made.
    void setMemoryBudget(qint64 bytes);
    qint64 memoryBudget() const { return budget_; }
    // The memory one run on the image is taken to need: 4 bytes a pixel and 64 MB besides.
    static qint64 memoryFor(const QString& image);

    // Queues a run; answers its number (0, 1, ... in the order added).
    int add(const QString& image, const QString& outputBase);
    // Kills the running processes and drops the waiting runs; nothing is reported for them.
    void stop();
    bool busy() const { return running_ > 0 || !waiting_.empty(); }

signals:
    void runFinished(const OcrResult& result);

private:
    struct Run {
        int number = -1;
        QString image;
        QString outputBase;
        qint64 memory = 0;
        QProcess* process = nullptr;
    };
    void startWaiting();
    void begin(int number);
    void end(int number, OcrResult result);
    void endLater(int number, const OcrResult& result);

    QString program_;
    int parallel_ = 1;
    int running_ = 0;
    qint64 budget_ = 0;
    qint64 inUse_ = 0;  // the estimates of the running processes
    int generation_ = 0;  // a stop makes reports still queued from before it void
    std::vector<Run> runs_;
    std::deque<int> waiting_;
};
