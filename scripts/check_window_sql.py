#!/usr/bin/env python3
"""Names each class of the UI floors derived from a Qt widget or from QObject (a window, or a controller that owns
windows) whose member functions hold SQL statements or call mainDb(), and the free functions of a window's file
that do.

Windows ask and show; stores read and write. A class listed in ALLOWED may still run SQL (the reason beside it);
any other such class with SQL fails the check. A window that calls mainDb() to hand the connection to a store's
function is named, not failed."""
import os
import re
import sys

# by class or free function name
ALLOWED = {
    'ApprovalsTab': "builds the approval lines' list query for its grid (a statement, not run here)",
    'LineListSql': "builds the approval lines' list query for their grid (a statement, not run here)",
    'RegisterListStatement': "builds the register list's query for its grid (a statement, not run here)",
    'RegisterListSource': "builds the register list's query for its grid (a statement, not run here)",
    'ReadKnownOrgs': 'to be moved into a store (a store-shaped function of the import, beside its row types)',
    'LoadOrgPreview': 'to be moved into a store (a store-shaped function of the import, beside its row types)',
}

FOLDERS = ['platform_ui', 'core', 'refbooks', 'users', 'reminders', 'registers', 'cards', 'reports', 'app']
QT_WIDGETS = {
    'QWidget', 'QDialog', 'QMainWindow', 'QFrame', 'QTabWidget', 'QTreeView', 'QTableView', 'QLineEdit', 'QToolBar',
    'QMenu', 'QLabel', 'QScrollArea', 'QSplitter', 'QStackedWidget', 'QListWidget', 'QTreeWidget', 'QTableWidget',
    'QPlainTextEdit', 'QTextEdit', 'QComboBox', 'QDateEdit', 'QCalendarWidget', 'QGroupBox', 'QAbstractButton',
    'QPushButton', 'QToolButton', 'QAbstractItemView', 'QHeaderView', 'QStatusBar', 'QSpinBox', 'QCheckBox',
}
CLASS = re.compile(r'^\s*class\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{', re.M)
BASE = re.compile(r'(?:public|protected|private)?\s*(\w+)(?:<[^>]*>)?')
SQL = re.compile(r'"\s*(SELECT|INSERT\s+INTO|INSERT\s+OR|UPDATE|DELETE\s+FROM|WITH|CREATE|DROP|ALTER|REPLACE\s+INTO)\b')
DEFINITION = re.compile(r'^(?:[\w:<>,*&\s]+\s)?[*&]?(\w+)::~?\w+\s*\(')
FREE_FUNCTION = re.compile(r'^(?:[\w:<>,*&\s]+\s)[*&]?(\w+)\s*\((?!.*;\s*$)')
MAIN_DB = re.compile(r'\bmainDb\(\)')


def ui_classes(src):
    bases = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if name.endswith('.h'):
                with open(os.path.join(folder, name), encoding='utf-8') as f:
                    for m in CLASS.finditer(f.read()):
                        bases[m.group(1)] = BASE.findall(m.group(2))
    windows = set()
    grown = True
    while grown:
        grown = False
        for cls, parents in bases.items():
            if cls not in windows and any(p in QT_WIDGETS or p == 'QObject' or p in windows for p in parents):
                windows.add(cls)
                grown = True
    return windows


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    src = os.path.join(root, 'src')
    windows = ui_classes(src)
    found = {}
    db_calls = {}
    for folder in FOLDERS:
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith('.cpp'):
                continue
            with open(os.path.join(path, name), encoding='utf-8') as f:
                lines = f.readlines()
            # a file of windows: one that defines member functions of a window class
            window_file = any((m := DEFINITION.match(line)) and m.group(1) in windows for line in lines)
            owner = None
            for line in lines:
                # a definition starts at the line's first column
                if line.strip() and not line[0].isspace() and not line.startswith(('//', '#', '{', '}', ')')):
                    m = DEFINITION.match(line)
                    if m:
                        owner = m.group(1) if m.group(1) in windows else None
                    else:
                        free = FREE_FUNCTION.match(line)
                        owner = 'free function ' + free.group(1) if free and window_file else None
                if owner is None:
                    continue
                key = (owner, folder + '/' + name)
                if SQL.search(line):
                    found[key] = found.get(key, 0) + 1
                if MAIN_DB.search(line):
                    db_calls[key] = db_calls.get(key, 0) + 1
    bad = False
    for (cls, where), count in sorted(found.items(), key=lambda kv: kv[0][1]):
        allowed = ALLOWED.get(cls.removeprefix('free function ')) or ALLOWED.get(cls)
        print(f"{where}: {cls} runs {count} SQL statement(s){' (allowed: ' + allowed + ')' if allowed else ''}")
        bad = bad or not allowed
    for (cls, where), count in sorted(db_calls.items(), key=lambda kv: kv[0][1]):
        if (cls, where) not in found:
            print(f"{where}: {cls} calls mainDb() {count} time(s) to hand it to a store")
    total = sum(found.values())
    print(f"{total} SQL statement(s) in {len(found)} window or controller function group(s); "
          f"{sum(db_calls.values())} mainDb() call(s) in {len(db_calls)}")
    if bad:
        print("classes above run SQL: move it into a store of their folder")
        return 1
    return 0

if __name__ == '__main__':
    sys.exit(main())
