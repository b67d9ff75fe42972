#!/usr/bin/python3
"""The rows of an exported workbook in the form of the TXT exports, for track.awk: a header, then one
line a row, its clock the recording's start (START, seconds of the day) plus FROM plus the row's time
after the first row's (the TIME column counts tenths of a second).
    xls_rows.py FILE gps|sensor START FROM
Debian's own interpreter: it has python3-xlrd."""
import sys

import xlrd


def main():
    path, kind, start, first = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    head = sheet.row_values(0)
    col = {name: i for i, name in enumerate(head)}
    print(",".join(head))
    time0 = None
    for r in range(1, sheet.nrows):
        row = sheet.row_values(r)
        tenths = int(row[col["TIME"]])
        time0 = tenths if time0 is None else time0
        t = start + first + (tenths - time0) // 10
        clock = "0000-00-00 %02d:%02d:%02d" % (t // 3600, t // 60 % 60, t % 60)
        if kind == "gps":
            speed = int(row[col["SPEED"]]) / 100
            print(f"{clock},{row[col['VALID']]},{row[col['LON']]},{row[col['LAT']]},{speed:.2f},"
                  f"{row[col['SPEEDUNIT']]},{row[col['ANGLE']]}")
        else:
            unit = int(row[col["UNIT"]])
            x, y, z = (int(row[col[c]]) / unit for c in "XYZ")
            print(f"{clock},{x:.6f},{y:.6f},{z:.6f}")


main()
