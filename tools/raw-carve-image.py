#!/usr/bin/env python3
"""Makes a carving test image: real JPEG, PNG, PDF and ZIP files taken from
the machine (JPEGs also encoded by cjpeg from the machine's PNGs, PDFs also
split into pages by qpdf) planted at random sector-aligned offsets in random
filler, with a manifest of "offset size md5 kind source" lines.

  raw-carve-image.py --out IMG --manifest LIST --size BYTES --count N
                     [--seed S] [--max-file BYTES] [--at BYTES] [--work DIR]

--at places the whole planted area that many bytes into a sparse image of
--size bytes (the area itself is --area bytes, default the rest)."""
import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

SECTOR = 512
ROOTS = ["/usr/share", "/usr/lib", "/root/.pyenv/versions", "/root/.rustup/toolchains"]
KINDS = {
    "jpg": (".jpg", ".jpeg"),
    "png": (".png",),
    "pdf": (".pdf",),
    "zip": (".zip", ".jar", ".whl"),
}
# What a file of the kind begins with; a misnamed file is not taken.
MAGIC = {"jpg": b"\xff\xd8\xff", "png": b"\x89PNG\r\n\x1a\n", "pdf": b"%PDF-", "zip": b"PK\x03\x04"}


def found_files(max_file):
    pools = {k: [] for k in KINDS}
    seen = set()
    for root in ROOTS:
        for folder, _, names in os.walk(root):
            for name in names:
                lower = name.lower()
                for kind, exts in KINDS.items():
                    if not lower.endswith(exts):
                        continue
                    path = os.path.join(folder, name)
                    try:
                        if os.path.islink(path):
                            continue
                        size = os.path.getsize(path)
                    except OSError:
                        continue
                    if size < 2048 or size > max_file:
                        continue
                    with open(path, "rb") as f:
                        data = f.read()
                    digest = hashlib.md5(data).hexdigest()
                    if digest in seen or not data.startswith(MAGIC[kind]):
                        continue
                    seen.add(digest)
                    pools[kind].append(path)
    for pool in pools.values():
        pool.sort()
    return pools


def made_files(pools, work, want, max_file, rng):
    """JPEGs encoded from PNGs and PDF pages, so that every kind has enough."""
    made = {"jpg": [], "pdf": []}
    if shutil.which("cjpeg") and shutil.which("convert"):
        pngs = list(pools["png"])
        rng.shuffle(pngs)
        for i, png in enumerate(pngs):
            if len(pools["jpg"]) + len(made["jpg"]) >= want:
                break
            out = os.path.join(work, "made%d.jpg" % i)
            ppm = subprocess.run(["convert", png, "ppm:-"], capture_output=True)
            if ppm.returncode != 0 or not ppm.stdout:
                continue
            args = ["cjpeg", "-quality", str(60 + i % 35)] + (["-progressive"] if i % 3 == 0 else [])
            jpg = subprocess.run(args, input=ppm.stdout, capture_output=True)
            if jpg.returncode == 0 and 2048 <= len(jpg.stdout) <= max_file:
                with open(out, "wb") as f:
                    f.write(jpg.stdout)
                made["jpg"].append(out)
    if shutil.which("qpdf"):
        for j, pdf in enumerate(pools["pdf"]):
            pattern = os.path.join(work, "page%d-%%d.pdf" % j)
            subprocess.run(["qpdf", "--split-pages", pdf, pattern], capture_output=True)
        for name in sorted(os.listdir(work)):
            path = os.path.join(work, name)
            if name.startswith("page") and 2048 <= os.path.getsize(path) <= max_file:
                made["pdf"].append(path)
    return made


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--size", type=int, required=True)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--max-file", type=int, default=1 << 20)
    ap.add_argument("--at", type=int, default=0)
    ap.add_argument("--area", type=int, default=0)
    ap.add_argument("--work")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    work = a.work or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    pools = found_files(a.max_file)
    per_kind = (a.count + len(KINDS) - 1) // len(KINDS)
    made = made_files(pools, work, per_kind, a.max_file, rng)
    chosen = []
    for kind in KINDS:
        pool = pools[kind] + made.get(kind, [])
        rng.shuffle(pool)
        chosen += [(kind, p) for p in pool[:per_kind]]
    rng.shuffle(chosen)
    chosen = chosen[: a.count]
    area = a.area or (a.size - a.at)
    total = sum((os.path.getsize(p) + SECTOR - 1) // SECTOR * SECTOR + SECTOR for _, p in chosen)
    if total > area // 2:
        sys.exit("the files take %d of %d bytes" % (total, area))
    # Sector-aligned starts with random gaps of at least one sector.
    slack = (area - total) // SECTOR
    cuts = sorted(rng.randrange(slack) for _ in chosen)
    placed = []
    at = a.at
    previous = 0
    for (kind, path), cut in zip(chosen, cuts):
        at += (cut - previous) * SECTOR
        previous = cut
        data = open(path, "rb").read()
        placed.append((at, kind, path, data))
        at += (len(data) + SECTOR - 1) // SECTOR * SECTOR + SECTOR
    with open(a.out, "wb") as img:
        img.truncate(a.size)
        filler = random.Random(a.seed + 1)
        pos = a.at
        chunk = 1 << 22
        end = a.at + area
        while pos < end:
            n = min(chunk, end - pos)
            img.seek(pos)
            img.write(filler.randbytes(n))
            pos += n
        for start, _, _, data in placed:
            img.seek(start)
            img.write(data)
    with open(a.manifest, "w") as m:
        for start, kind, path, data in placed:
            m.write("%d %d %s %s %s\n" % (start, len(data), hashlib.md5(data).hexdigest(), kind, path))
    if not a.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
