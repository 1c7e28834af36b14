#pragma once
// Long work on another thread while a window keeps answering: the call returns when the work has ended, the events
// of the program running meanwhile (a nested event loop), and the bar shows how far the work is every 100 ms.
//
//   auto progress = std::make_shared<...>();            // with std::atomic<int> permille (0..1000)
//   RunInBackground(bar, progress->permille, [progress] { ...; });   // the work touches no widget

#include <atomic>
#include <functional>

class QProgressBar;

// The program's end (QCoreApplication::exit ends every event loop, this one too) sets stop, the work's own cancel
// flag, so that the work ends soon and the call with it.
void RunInBackground(QProgressBar* bar, const std::atomic<int>& permille, std::function<void()> work,
                     std::atomic<bool>* stop = nullptr);
// The same with what the window does every 100 ms meanwhile (show the progress, pass on a cancel).
void RunInBackground(std::function<void()> work, const std::function<void()>& everyTick,
                     std::atomic<bool>* stop = nullptr);
