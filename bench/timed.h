#pragma once
// What the benchmarks' timed processes share: their clock, their figures ("@ name value" lines read back by the
// process that started them) and the medians made of them.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

double MsSince(const QElapsedTimer& t);
// The process's resident peak so far.
double PeakMb();
// One figure of a timed process, printed as "@ name value".
void Figure(const char* name, double value);
double MedianOf(std::vector<double> v);

// Runs one timed process to its end: each figure it prints goes to `take`, each other line for which `echo` holds is
// printed here. Answers its exit code.
int RunTimedProcess(const QString& program, const QStringList& args, const std::function<void(const QString&, double)>& take,
                    const std::function<bool(const QString&)>& echo);
