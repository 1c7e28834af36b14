#!/usr/bin/env python3
"""Names each window class (a class derived from a Qt widget) whose member functions hold SQL statements.

Windows ask and show; stores read and write. A class listed in ALLOWED may still run SQL (the reason beside it);
any other window class with SQL fails the check."""
import os
import re
import sys

ALLOWED = {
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


def window_classes(src):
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
            if cls not in windows and any(p in QT_WIDGETS or p in windows for p in parents):
                windows.add(cls)
                grown = True
    return windows


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    src = os.path.join(root, 'src')
    windows = window_classes(src)
    found = {}
    for folder in FOLDERS:
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith('.cpp'):
                continue
            owner = None
            with open(os.path.join(path, name), encoding='utf-8') as f:
                for line in f:
                    # a definition starts at the line's first column
                    if line.strip() and not line[0].isspace() and not line.startswith(('//', '#', '{', '}', ')')):
                        m = DEFINITION.match(line)
                        owner = m.group(1) if m else None
                    if owner in windows and SQL.search(line):
                        key = (owner, folder + '/' + name)
                        found[key] = found.get(key, 0) + 1
    bad = False
    for (cls, where), count in sorted(found.items(), key=lambda kv: kv[0][1]):
        allowed = cls in ALLOWED
        print(f"{where}: window class {cls} runs {count} SQL statement(s){' (allowed: ' + ALLOWED[cls] + ')' if allowed else ''}")
        bad = bad or not allowed
    total = sum(found.values())
    print(f"{total} SQL statement(s) in {len(found)} window class(es)")
    if bad:
        print("window classes above run SQL: move it into a store of their folder")
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
