/*
 * Supplies benchmark processes with timing, memory and median helpers, and lets a parent collect
 * what a child printed through Figure.
 */
#include "timed.h"

#include <sys/resource.h>

#include <QProcess>

#include <algorithm>
#include <cstdio>

double MsSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double PeakMb()
{
    // On Linux ru_maxrss is counted in kilobytes, so 204800 gives 200 MB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void Figure(const char* name, double value)
{
    std::printf("@ %s %.3f\n", name, value);
    std::fflush(stdout);
}

double MedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An even count yields the upper middle value, not an average: {1, 2, 3, 4} gives 3.
    return v.empty() ? 0 : v[v.size() / 2];
}

int RunTimedProcess(const QString& program, const QStringList& args, const std::function<void(const QString&, double)>& take,
                    const std::function<bool(const QString&)>& echo)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, args);
    child.waitForFinished(-1);
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A figure needs exactly three parts, so a name holding a space sends its line to echo.
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 3 && parts[0] == QLatin1String("@"))
            take(parts[1], parts[2].toDouble());
        else if (echo(line))
            std::printf("%s\n", qPrintable(line));
    }
    return child.exitCode();
}
