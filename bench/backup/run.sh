#!/usr/bin/env bash
# Runs each step of tessarin-bench-backup in five fresh processes on two cores and prints the median, min and max
# beside the same work done by zip, unzip and the engine's shell (tessarin-sqlcipher, built from the same engine).
# Usage: run.sh BUILD-FOLDER DATA-FOLDER [workbook] [import] [journal] [backup]
#   (DATA-FOLDER made by "tessarin-bench-backup make" and make_workbook.py; with no section named, all three)
set -euo pipefail
bench=$1/bin/tessarin-bench-backup; shell=$1/bin/tessarin-sqlcipher; data=$2; runs=${RUNS:-5}; shift 2; sections=${*:-workbook import journal backup}
want() { [[ " $sections " == *" $1 "* ]]; }
export QT_QPA_PLATFORM=offscreen
cpu() { taskset -c "${CPUS:-0,1}" "$@"; }
key=$(sed -n 's/^db_password=//p' "$data/inst/install.ini")

# Prints "median min max" of the first field of the lines read.
stats() { sort -n | awk '{v[NR]=$1} END {printf "median %.3f  min %.3f  max %.3f", v[int((NR+1)/2)], v[1], v[NR]}'; }
# Seconds and peak MB of a command on the same cores (GNU time).
timed() { /usr/bin/time -f "%e %M" taskset -c "${CPUS:-0,1}" "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%s %d\n", $1, $2/1024}'; }
series() {  # name, then the command printing "seconds peak-MB" as its last such line
  local name=$1; shift; local lines=""
  for _ in $(seq "$runs"); do lines+=$("$@" | grep -E '^[0-9.]+ [0-9]+$' | tail -1)$'\n'; done
  printf "%-44s %s  peak %s MB\n" "$name" "$(printf "%s" "$lines" | stats)" \
    "$(printf "%s" "$lines" | awk '{print $2}' | sort -n | tail -1)"
}

if want workbook; then
series "workbook .xlsx 10000x20 open" cpu "$bench" workbook "$data/book.xlsx"
series "workbook .xlsx (openpyxl's) open" cpu "$bench" workbook "$data/book-openpyxl.xlsx"
series "workbook .xls 10000x20 open" cpu "$bench" workbook "$data/book.xls"
fi

if want import; then
for f in book.xlsx book.xls; do
series "import $f, 17 mappings" cpu "$bench" import "$data" "$data/$f"
series "import $f: bare inserts" cpu "$bench" import-bare "$data" "$data/$f"
done
rm -rf "$data/import"
fi

if want journal; then
series "journal, default period" cpu "$bench" journal "$data" period
series "journal, whole" cpu "$bench" journal "$data" all
sql="PRAGMA key='$key'; PRAGMA cipher_page_size=4096; SELECT [KOD], [TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD] FROM [JurnalEdit] WHERE [KOD] > 0;"
series "journal, whole: sqlcipher shell" timed "$shell" "$data/inst/LtrBase.BKP" "$sql"
fi

if want backup; then
rm -f "$data/copy.RCB" "$data/zip.zip"
series "backup" cpu "$bench" backup "$data" "$data/copy.RCB"
series "zip -6 of the same files" timed bash -c "rm -f '$data/zip.zip'; zip -q -6 -j '$data/zip.zip' '$data/inst/LtrBase.BKP' '$data/inst/BASEFILE.FDB'"
series "restore (extract, checks, rename)" cpu "$bench" restore "$data" "$data/copy.RCB"
check="PRAGMA key='$key'; PRAGMA cipher_page_size=4096; PRAGMA quick_check; SELECT count(*) FROM sqlite_master WHERE name='REG';"
series "unzip + quick_check + file db open" timed bash -c "rm -rf '$data/uz'; unzip -q '$data/zip.zip' -d '$data/uz' && '$shell' '$data/uz/LtrBase.BKP' \"$check\" >/dev/null && echo 'SELECT 1 FROM RDB\$DATABASE;' | isql-fb -q -user SYSDBA '$data/uz/BASEFILE.FDB' >/dev/null"
rm -rf "$data/uz" "$data/restore"
fi
