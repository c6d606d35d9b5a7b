#!/usr/bin/env python3
"""Writes the big texts the side-by-side run asks for, in the harness's line
shape (ASCII words, 79 characters + LF): the harness's own 4 MiB block of
distinct lines, made by the harness's generator exactly as it makes them,
repeated up to the size.
  gen_big.py HARNESS DIR SIZE...     SIZE: 500m, 1g, 1900m ... (MiB / GiB)
Writes DIR/SIZE.txt unless a file of that exact size is already there."""
import os
import random
import re
import sys

MiB = 1 << 20


def size_bytes(name):
    m = re.fullmatch(r'(\d+)([mg])', name)
    if not m:
        sys.exit(f'gen_big.py: size "{name}" is not like 1g or 1900m')
    return int(m.group(1)) * MiB * (1024 if m.group(2) == 'g' else 1)


def main(harness, d, names):
    sys.path.insert(0, harness)
    from gen_files import make_lines  # the harness's lines: same shape as its 100m file
    block = make_lines(random.Random(1), 4 * MiB // 80)
    os.makedirs(d, exist_ok=True)
    for name in names:
        size = size_bytes(name)
        path = os.path.join(d, name + '.txt')
        if os.path.exists(path) and os.path.getsize(path) == size:
            continue
        # Written under a temporary name so that an interrupted run never
        # leaves a short file with the final name.
        tmp = path + '.part'
        with open(tmp, 'wb') as f:
            left = size
            while left:
                chunk = block[:left]
                f.write(chunk)
                left -= len(chunk)
        os.replace(tmp, path)
        print(path)


if __name__ == '__main__':
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
