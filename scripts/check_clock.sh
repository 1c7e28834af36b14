#!/usr/bin/env bash
# Fails when a file under src/ reads the system clock itself: every "today" and "now" goes through the program's
# clock (Session::now and Session::today), which tests can fix. Elapsed-time timers are not clock reads.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
pattern='\b(QDate::currentDate|QDateTime::currentDateTime(Utc)?|QDateTime::currentM?[Ss]ecsSinceEpoch|QTime::currentTime|QTime::currentTimeUtc|std::chrono::system_clock|gettimeofday|clock_gettime\(CLOCK_REALTIME|localtime(_r)?\(|std::time\(|[^_a-zA-Z]time\((nullptr|NULL|0)\))'
found=$(grep -rnE "$pattern" src --include='*.cpp' --include='*.h' | grep -v '^src/core/session\.h:' || true)
if [ -n "$found" ]; then
    echo "$found"
    echo "read the program's clock (Session::now, Session::today) instead"
    exit 1
fi
echo "every clock read goes through the program's clock"
