#!/usr/bin/env python3
"""The Python peer of the fetch benchmark: reads every row of a select from
a SQLite database file through Python's sqlite3 module, as a Python program
does, a number of times, and prints the best time in seconds.

usage: sqlite_module_read.py <database file> <select> <runs> <rows>
Exits with status 1 when a pass reads another number of rows.
"""
import sqlite3
import sys
import time


def main():
    path, select, runs, rows = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    con = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        n = 0
        for _row in con.execute(select):
            n += 1
        took = time.perf_counter() - start
        if n != rows:
            return 1
        best = took if best is None else min(best, took)
    con.close()
    print(f"{best:.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
