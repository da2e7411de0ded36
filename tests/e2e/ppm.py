"""Reads a binary PPM (P6, 8 bits a channel), as the end-to-end helpers make
it with `convert ... -depth 8`: width, height and the RGB bytes."""
import sys


def read_ppm(data):
    # Header: magic, width, height, maximum (comments allowed between), then
    # one whitespace byte.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{sys.argv[0]}: not an 8-bit P6 picture")
    return int(fields[1]), int(fields[2]), memoryview(data)[pos + 1:]
