#!/usr/bin/env python3
"""Draws the tool-bar pictures as crisp 16x16 SVGs, each with its disabled twin.

The pictures are pixel drawings in the 16 basic colours; each run of one colour
on a row becomes one rectangle. The disabled twin keeps the shapes in greys and
white. Run after changing a drawing; commit the SVGs.
"""
import os
import sys

PALETTE = {
    'k': '#000000', 'm': '#800000', 'G': '#008000', 'o': '#808000',
    'n': '#000080', 'p': '#800080', 't': '#008080', 'g': '#808080',
    's': '#c0c0c0', 'r': '#ff0000', 'l': '#00ff00', 'y': '#ffff00',
    'b': '#0000ff', 'f': '#ff00ff', 'c': '#00ffff', 'w': '#ffffff',
}
# Dark inks become the shadow grey, mid tones a light grey, light ones white.
DISABLED = {
    'k': 'g', 'm': 'g', 'G': 'g', 'o': 'g', 'n': 'g', 'p': 'g', 't': 'g', 'b': 'g',
    'g': 'g', 'r': 'g', 's': 's', 'y': 's', 'l': 's', 'f': 's', 'c': 's', 'w': 'w',
}

PICTURES = {
    # A black floppy disk: red strip above the white label, grey shutter below.
    'save': """
................
.kkkkkkkkkkkkk..
.kkrrrrrrrrrrkk.
.kkwwwwwwwwwwkk.
.kkwwwwwwwwwwkk.
.kkwssssssswwkk.
.kkwwwwwwwwwwkk.
.kkwsssssswwwkk.
.kkwwwwwwwwwwkk.
.kkkkkkkkkkkkkk.
.kkkkkkkkkkkkkk.
.kkkssssssssskk.
.kkksskkssssskk.
.kkksskkssssskk.
.kkkssssssssskk.
................
""",
    # An open yellow folder: darker inside, the front flap tipped forward.
    'open': """
................
................
................
.kkkk...........
kyyyyk..........
kywwyykkkkkkkk..
kyyyyyyyyyyyyk..
kyyykkkkkkkkkkkk
kyookyyyyyyyyyyk
kyokyyyyyyyyyyk.
kyokyyyyyyyyyyk.
kokyyyyyyyyyyk..
kokyyyyyyyyyyk..
kkkkkkkkkkkkk...
................
................
""",
    # A white sheet with a folded corner, short yellow rays around it.
    'new': """
.......o........
..o....y....o...
...y...y...y....
....kkkkkk......
....kwwwwkk.....
....kwwwwkwk....
oyy.kwwwwkkkk.yo
....kwwwwwwwk...
....kwwwwwwwk...
....kwwwwwwwk...
.yy.kwwwwwwwk.y.
oy..kwwwwwwwk..o
....kwwwwwwwk...
....kwwwwwwwk...
....kkkkkkkkk...
................
""",
    # A printer with a printed sheet standing in it.
    'print': """
................
....kkkkkkk.....
....kwwwwwk.....
....kwkkkwk.....
....kwwwwwk.....
....kwkkwwk.....
..kkkwwwwwkkk...
.kssskkkkkksssk.
kwwwwwwwwwwwwwsk
kssssssssssllssk
kssssssssssssssk
kggggggggggggggk
kskkkkkkkkkkkksk
kkkkkkkkkkkkkkkk
................
................
""",
    # A page of text, and a red arrow bending down from it to a clipboard.
    'copy': """
kkkkkk..........
kwwwwkk.........
kwkkwkwk.rrr....
kwwwwkkkk...r...
kwkkkwwk.....r..
kwwwwwwk.....r..
kwkkkkwk...rrrrr
kwwwwwwk....rrr.
kkkkkkkk.kkk.r..
.......mkssskmmm
.......mwkkkkkwm
.......mwwwwwwwm
.......mwkkkkkwm
.......mwwwwwwwm
.......mwkkkkwwm
.......mmmmmmmmm
""",    # Blue scissors beside a page of text.
    'cut': """
................
kkkkkkk...k...k.
kwwwwwkk..k...k.
kwkkkwkwk.gk.kg.
kwwwwwkkkk.k.k..
kwkkkkwwk..gkg..
kwwwwwwwk...k...
kwkkkkkwk..bkb..
kwwwwwwwk.b.b.b.
kwkkkkwwkbbb.bbb
kwwwwwwwkb..b..b
kwkkkkkwkb..b..b
kwwwwwwwk.bb.bb.
kkkkkkkkk.......
................
................
""",
    # A clipboard, and a red arrow bending down from it to a page.
    'paste': """
...kkkk.........
mmmkssskmm......
mwkkkkkkwmrr....
mwwwwwwwwm..r...
mwkkkkkwwm...r..
mwwwwwwwwm...r..
mwkkkkkkwm.rrrrr
mwwwwwwwwm..rrr.
mwkkkkkwwm...r..
mwwwwwwkkkkkkk..
mwkkkkkkwwwwwkk.
mwwwwwwkwkkkwkwk
mmmmmmmkwwwwwkkk
.......kwkkkkkwk
.......kwwwwwwwk
.......kkkkkkkkk
""",}


def rows(drawing):
    lines = [line for line in drawing.strip('\n').split('\n')]
    for line in lines:
        if len(line) != 16:
            sys.exit(f'row of {len(line)} pixels: {line!r}')
    if len(lines) != 16:
        sys.exit(f'{len(lines)} rows')
    return lines


def svg(lines, mapping=None):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16" '
           'shape-rendering="crispEdges">']
    for y, line in enumerate(lines):
        x = 0
        while x < 16:
            ink = line[x]
            end = x + 1
            if mapping and ink != '.':
                ink = mapping[ink]
            while end < 16 and line[end] != '.' and (mapping[line[end]] if mapping else line[end]) == ink:
                end += 1
            if ink != '.':
                out.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" fill="{PALETTE[ink]}"/>')
            x = end
    out.append('</svg>')
    return '\n'.join(out) + '\n'


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'icons')
    for name, drawing in PICTURES.items():
        lines = rows(drawing)
        with open(os.path.join(root, f'{name}.svg'), 'w') as f:
            f.write(svg(lines))
        with open(os.path.join(root, f'{name}-disabled.svg'), 'w') as f:
            f.write(svg(lines, DISABLED))


main()
