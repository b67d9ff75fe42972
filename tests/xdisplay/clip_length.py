#!/usr/bin/env python3
"""The length of a converted clip, read from its container, which is checked on the way to be whole:
an MP4 with its movie header, a video track with samples and media data; an AVI with its main
header, a video stream, its frames in the movie list and an index.
    clip_length.py FILE    prints "<seconds> <video frames> <codec>"; exit 1 when the file is not whole."""
import struct
import sys


def fail(why):
    print(f"{sys.argv[1]}: {why}", file=sys.stderr)
    sys.exit(1)


def boxes(data, start, end):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        head = 8
        if size == 1:
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            head = 16
        elif size == 0:
            size = end - pos
        if size < head or pos + size > end:
            fail(f"box {kind!r} at {pos} runs past its parent")
        yield kind.decode("latin-1"), pos + head, pos + size
        pos += size
    if pos != end:
        fail("the boxes do not fill their parent")


def child(data, span, kind):
    for k, s, e in boxes(data, *span):
        if k == kind:
            return s, e
    fail(f"no {kind} box")


def mp4(data):
    top = {k: (s, e) for k, s, e in boxes(data, 0, len(data))}
    if "moov" not in top or "mdat" not in top or top["mdat"][0] == top["mdat"][1]:
        fail("no movie or no media data")
    mvhd = child(data, top["moov"], "mvhd")
    if data[mvhd[0]] == 1:
        scale, duration = struct.unpack(">IQ", data[mvhd[0] + 20:mvhd[0] + 32])
    else:
        scale, duration = struct.unpack(">II", data[mvhd[0] + 12:mvhd[0] + 20])
    for k, s, e in boxes(data, *top["moov"]):
        if k != "trak":
            continue
        mdia = child(data, (s, e), "mdia")
        hdlr = child(data, mdia, "hdlr")
        if data[hdlr[0] + 8:hdlr[0] + 12] != b"vide":
            continue
        stbl = child(data, child(data, mdia, "minf"), "stbl")
        stsd = child(data, stbl, "stsd")
        stsz = child(data, stbl, "stsz")
        frames = struct.unpack(">I", data[stsz[0] + 8:stsz[0] + 12])[0]
        if scale == 0 or frames == 0:
            break
        return duration / scale, frames, data[stsd[0] + 12:stsd[0] + 16].decode("latin-1")
    fail("no video track with samples")


def avi(data):
    if data[8:12] != b"AVI ":
        fail("not an AVI file")
    found = {"rate": 0, "scale": 0, "codec": None, "frames": 0, "index": False}

    def walk(start, end):
        pos = start
        while pos + 8 <= end:
            kind, size = struct.unpack("<4sI", data[pos:pos + 8])
            body = pos + 8
            if body + size > end:
                fail(f"chunk {kind!r} at {pos} runs past its list")
            if kind in (b"RIFF", b"LIST"):
                walk(body + 4, body + size)
            elif kind == b"strh" and data[body:body + 4] == b"vids":
                found["codec"] = data[body + 4:body + 8].decode("latin-1")
                found["scale"], found["rate"] = struct.unpack("<II", data[body + 20:body + 28])
            elif kind[2:4] in (b"dc", b"db") and size > 0:
                found["frames"] += 1
            elif kind == b"idx1":
                found["index"] = True
            pos = body + size + (size & 1)

    end = 8 + struct.unpack("<I", data[4:8])[0]
    if end > len(data):
        fail("the file ends before its RIFF size")
    walk(12, end)
    if found["codec"] is None or found["rate"] == 0 or found["frames"] == 0:
        fail("no video stream with frames")
    if not found["index"]:
        fail("no index")
    return found["frames"] * found["scale"] / found["rate"], found["frames"], found["codec"]


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    seconds, frames, codec = avi(data) if data[0:4] == b"RIFF" else mp4(data)
    print(f"{seconds:.2f} {frames} {codec}")


main()
