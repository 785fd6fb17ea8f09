#!/usr/bin/env python3
"""Draws Vorbisk's tool-bar pictures as one XPM strip of ten 16x16 images.

Index: 0 exit, 1 save, 2 copy, 3 clear, 4 stay on top, 5 pause, 6 unused,
7 print, 8 start recording, 9 end recording. Also draws the about box's
60x57 emblem. Writes toolbar.xpm and emblem.xpm beside this script and
prints each as the hexadecimal block of a form resource.
"""
import os

SIZE = 16
COLOURS = {'.': 'None', 'k': '#000000', 'g': '#808080', 'w': '#FFFFFF',
           'r': '#C00000', 'b': '#1040A0', 'y': '#E0C000', 'G': '#008000'}


def blank():
    return [['.'] * SIZE for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, c, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                img[y][x] = c
            elif fill:
                img[y][x] = fill


def disc(img, cx, cy, r, c):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = c


def exit_door():
    img = blank()
    rect(img, 3, 1, 10, 14, 'k', 'g')
    for y in range(6, 10):
        for x in range(8, 15):
            if abs(y - 7.5) <= (15 - x) / 2:
                img[y][x] = 'r'
    return img


def save_disk():
    img = blank()
    rect(img, 1, 1, 14, 14, 'k', 'b')
    rect(img, 4, 1, 11, 6, 'k', 'w')
    rect(img, 4, 9, 11, 14, 'k', 'g')
    return img


def copy_pages():
    img = blank()
    rect(img, 1, 1, 9, 11, 'k', 'w')
    rect(img, 6, 4, 14, 14, 'k', 'w')
    for y in (7, 9, 11):
        for x in range(8, 13):
            img[y][x] = 'g'
    return img


def clear_cross():
    img = blank()
    for i in range(2, 14):
        for d in (0, 1):
            img[i][min(i + d, 15)] = 'r'
            img[i][max(15 - i - d, 0)] = 'r'
    return img


def stay_on_top():
    img = blank()
    rect(img, 1, 7, 10, 14, 'k', 'g')
    rect(img, 5, 2, 14, 9, 'k', 'w')
    for x in range(6, 14):
        img[3][x] = 'b'
    return img


def pause_bars():
    img = blank()
    rect(img, 3, 2, 6, 13, 'k', 'b')
    rect(img, 9, 2, 12, 13, 'k', 'b')
    return img


def printer():
    img = blank()
    rect(img, 4, 1, 11, 6, 'k', 'w')
    rect(img, 1, 6, 14, 12, 'k', 'g')
    rect(img, 4, 10, 11, 15, 'k', 'w')
    img[8][12] = 'G'
    return img


def record_dot():
    img = blank()
    disc(img, 7.5, 7.5, 6, 'k')
    disc(img, 7.5, 7.5, 5, 'r')
    return img


def stop_square():
    img = blank()
    rect(img, 2, 2, 13, 13, 'k', 'k')
    rect(img, 4, 4, 11, 11, 'y', 'y')
    return img


IMAGES = [exit_door(), save_disk(), copy_pages(), clear_cross(), stay_on_top(),
          pause_bars(), blank(), printer(), record_dot(), stop_square()]


def xpm():
    width = SIZE * len(IMAGES)
    lines = ['/* XPM */', 'static const char *toolbar[] = {',
             '"%d %d %d 1",' % (width, SIZE, len(COLOURS))]
    lines += ['"%s c %s",' % (k, v) for k, v in COLOURS.items()]
    rows = [''.join(''.join(img[y]) for img in IMAGES) for y in range(SIZE)]
    lines += ['"%s"%s' % (row, ',' if i + 1 < SIZE else '') for i, row in enumerate(rows)]
    lines.append('};')
    return '\n'.join(lines) + '\n'


def emblem():
    """A sheet of log lines under a magnifying glass."""
    w, h = 60, 57
    img = [['.'] * w for _ in range(h)]
    for y in range(4, 53):
        for x in range(6, 42):
            img[y][x] = 'k' if x in (6, 41) or y in (4, 52) else 'w'
    for y in range(10, 48, 5):
        for x in range(10, 38):
            img[y][x] = 'b' if x < 16 else 'g'
    for y in range(h):
        for x in range(w):
            d = ((x - 36) ** 2 + (y - 30) ** 2) ** 0.5
            if 11 <= d <= 14:
                img[y][x] = 'k'
            if 0 <= x - y - 11 <= 3 and 44 <= y <= 55 and x < w:
                img[y][x] = 'r'
    lines = ['/* XPM */', 'static const char *emblem[] = {', '"%d %d %d 1",' % (w, h, len(COLOURS))]
    lines += ['"%s c %s",' % (k, v) for k, v in COLOURS.items()]
    lines += ['"%s"%s' % (''.join(row), ',' if i + 1 < h else '') for i, row in enumerate(img)]
    lines.append('};')
    return '\n'.join(lines) + '\n'


def write(name, text, prop, indent):
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, name), 'w') as out:
        out.write(text)
    data = text.encode('ascii').hex().upper()
    print(indent + prop + ' = {')
    for i in range(0, len(data), 64):
        print(indent + '  ' + data[i:i + 64])
    print(indent + '  }')


def main():
    write('toolbar.xpm', xpm(), 'Bitmap', '    ')
    write('emblem.xpm', emblem(), 'Picture.Data', '      ')


if __name__ == '__main__':
    main()
