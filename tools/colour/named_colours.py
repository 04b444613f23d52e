#!/usr/bin/env python3
"""Builds the two named-colour tables of the colour dialog.

  extract   lists the English names with their values from the two source data
            sets (see src/colour/data/README.md); its output was the start of
            named_colours.csv, whose Russian column is written by hand.
  generate  reads named_colours.csv (English;Russian;RRGGBB;origin), sorts both
            languages, pairs every row with its partner and writes the C++ table.
  check     verifies that named_colours.csv still holds exactly the rows that
            extract gives, plus the rows marked as written here.

Both tables sort by one key: lower case, hyphens removed, "ё" read as "е".
The C++ integrity test uses the same key.
"""
import argparse
import ast
import re
import sys

TABLE_SIZE = 1017

# Names of the survey list left out: crude or meaningless ones, misspelt or doubled
# repeats of another name, trade marks, and "apricot", whose row is written here.
DROPPED = {
    'baby poo', 'baby poop', 'baby poop green', 'baby puke green', 'baby shit brown',
    'baby shit green', 'barf green', 'booger', 'booger green', 'diarrhea',
    'piss yellow', 'poo', 'poo brown', 'poop', 'poop brown', 'poop green', 'puke',
    'puke brown', 'puke green', 'puke yellow', 'shit', 'shit brown', 'shit green',
    'snot', 'snot green', 'vomit', 'vomit green', 'vomit yellow', 'gross green',
    'icky green', 'nasty green', 'sick green', 'sickly green', 'sickly yellow',
    'ugly blue', 'ugly brown', 'ugly green', 'ugly pink', 'ugly purple', 'ugly yellow',
    'windows blue', 'barbie pink', 'barney', 'barney purple', 'kermit green',
    'tiffany blue', 'light urple', 'liliac', 'light lavendar', 'perrywinkle',
    'forrest green', 'terracota', 'ocre', 'kelley green', 'toupe', 'burnt siena',
    'creme', 'aqua marine', 'blue blue', 'light light blue', 'light light green',
    'bland', 'dark', 'pale', 'weird green', 'dried blood', 'apricot',
}

# Rows the project adds itself (English name, value); the apricot of the
# dialog's first Russian row is one of them.
WRITTEN_HERE = [
    ('Apricot', 'FBCEB1'),
    ('Alabaster', 'F2F0E6'),
    ('Alizarin crimson', 'E32636'),
    ('Almond', 'EFDECD'),
    ('Amaranth', 'E52B50'),
    ('Antique brass', 'CD9575'),
    ('Antique bronze', '665D1E'),
]


def sort_key(name):
    return name.lower().replace('-', '').replace('ё', 'е')


def dedupe_key(name):
    return re.sub(r'[\s\-/]', '', name.lower()).replace('grey', 'gray')


def sentence_case(words):
    text = ' '.join(words).lower()
    return text[:1].upper() + text[1:]


def x11_rows(path):
    """Names without digits and spaces (the CamelCase spellings), grey folded into gray."""
    rows, numbered = [], []
    for line in open(path, encoding='latin-1'):
        if line.startswith('!'):
            continue
        parts = line.split(None, 3)
        r, g, b = map(int, parts[:3])
        name = parts[3].strip()
        if ' ' in name or name.startswith('Debian') or 'rey' in name:
            continue
        words = re.findall(r'[A-Z]?[a-z]+|\d+', name) or [name]
        value = '%02X%02X%02X' % (r, g, b)
        if re.search(r'\d', name):
            if not name.lower().startswith(('gray', 'grey')):
                numbered.append((sentence_case(words), value))
        else:
            rows.append((sentence_case(words), value))
    return rows, numbered


def xkcd_rows(path):
    src = open(path, encoding='utf-8').read()
    match = re.search(r'XKCD_COLORS = (\{.*?\})\n', src, re.S)
    table = ast.literal_eval(match.group(1))
    return [(sentence_case(n.split(' ')), v[1:].upper()) for n, v in table.items()
            if n not in DROPPED]


def english_rows(x11_path, xkcd_path):
    """X11 rows win over survey rows of the same name; numbered X11 rows fill up to the size."""
    seen, out = set(), []

    def add(name, value, origin):
        k = dedupe_key(name)
        if k in seen:
            return False
        seen.add(k)
        out.append((name, value, origin))
        return True

    base, numbered = x11_rows(x11_path)
    for name, value in WRITTEN_HERE:
        add(name, value, 'here')
    for name, value in base:
        add(name, value, 'x11')
    for name, value in xkcd_rows(xkcd_path):
        add(name, value, 'xkcd')
    for name, value in numbered:
        if len(out) >= TABLE_SIZE:
            break
        # numbered rows sorting before Apricot would move it off its row
        if sort_key(name) < 'apricot':
            continue
        add(name, value, 'x11')
    return out


def read_csv(path):
    rows = []
    for n, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.rstrip('\n')
        if not line or line.startswith('#'):
            continue
        parts = line.split(';')
        if len(parts) != 4 or not re.fullmatch(r'[0-9A-F]{6}', parts[2]) or not parts[1]:
            sys.exit('%s:%d: bad row: %r' % (path, n, line))
        rows.append(tuple(parts))
    return rows


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def generate(csv_path, out_path):
    rows = read_csv(csv_path)
    if len(rows) != TABLE_SIZE:
        sys.exit('%s: %d rows, %d expected' % (csv_path, len(rows), TABLE_SIZE))
    ids = list(range(len(rows)))
    rus = sorted(ids, key=lambda i: (sort_key(rows[i][1]), rows[i][1], rows[i][2]))
    eng = sorted(ids, key=lambda i: (sort_key(rows[i][0]), rows[i][0], rows[i][2]))
    rus_pos = {row: pos + 1 for pos, row in enumerate(rus)}
    eng_pos = {row: pos + 1 for pos, row in enumerate(eng)}

    def colour(hex_text):  # 0x00BBGGRR
        r, g, b = (int(hex_text[i:i + 2], 16) for i in (0, 2, 4))
        return '0x%06X' % (b << 16 | g << 8 | r)

    lines = ['// Generated by tools/colour/named_colours.py from src/colour/data/named_colours.csv;',
             '// edit the CSV and run the tool again instead of editing this file.',
             '// English names: see src/colour/data/README.md for their sources and licences.',
             '// clang-format off', '']
    lines.append('const std::array<TNamedColor, kNamedColorCount> NamedColorsRus = {{')
    for i in rus:
        lines.append('  {%s, %s, %d},' % (c_string(rows[i][1]), colour(rows[i][2]), eng_pos[i]))
    lines.append('}};')
    lines.append('')
    lines.append('const std::array<TNamedColor, kNamedColorCount> NamedColorsEng = {{')
    for i in eng:
        lines.append('  {%s, %s, %d},' % (c_string(rows[i][0]), colour(rows[i][2]), rus_pos[i]))
    lines.append('}};')
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest='command', required=True)
    for name in ('extract', 'check'):
        p = sub.add_parser(name)
        p.add_argument('--x11', default='/usr/share/X11/rgb.txt')
        p.add_argument('--xkcd', required=True, help='path of the survey list (_color_data.py)')
        if name == 'check':
            p.add_argument('--csv', required=True)
    p = sub.add_parser('generate')
    p.add_argument('--csv', required=True)
    p.add_argument('--out', required=True)
    args = parser.parse_args()

    if args.command == 'extract':
        for name, value, origin in english_rows(args.x11, args.xkcd):
            print('%s;;%s;%s' % (name, value, origin))
    elif args.command == 'check':
        want = {(n, v, o) for n, v, o in english_rows(args.x11, args.xkcd)}
        have = {(r[0], r[2], r[3]) for r in read_csv(args.csv)}
        for row in sorted(want - have):
            print('missing from the CSV: %s' % ';'.join(row))
        for row in sorted(have - want):
            print('not in the sources: %s' % ';'.join(row))
        sys.exit(1 if want != have else 0)
    else:
        generate(args.csv, args.out)


if __name__ == '__main__':
    main()
