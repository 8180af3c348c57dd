#!/usr/bin/env python3
"""Makes the NTFS volume of the RAID calculation's hand check: mkntfs with
4 KiB clusters, then COUNT text files copied in by ntfscp, each with words of
its own and a size between 300 bytes and 64 KiB (log-uniform).

  raid-ntfs-image.py --out IMG [--size BYTES] [--count N] [--seed S]

Every file differs: a volume filled with copies of a few files repeats the
same clusters at a fixed period, so that blocks far apart are identical and
no layout can be told by how its blocks continue.  Then run
  ZOVA_RAID_NTFS_IMAGE=IMG zova_fs_ntfs_scan_test --gtest_filter='RaidCalcRealNtfs*'"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

CLUSTER = 4096
MIN_FILE, MAX_FILE = 300, 65536
VOCABULARY, WORDS_PER_FILE = 3000, 40


def words(rng):
    letters = "abcdefghijklmnopqrstuvwxyz"
    return ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(VOCABULARY)]


def text(rng, vocabulary):
    size = int(math.exp(rng.uniform(math.log(MIN_FILE), math.log(MAX_FILE))))
    own = rng.sample(vocabulary, WORDS_PER_FILE)
    out, length = [], 0
    while length < size:
        word = rng.choice(own)
        out.append(word)
        length += len(word) + 1
    return " ".join(out)[:size]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True)
    ap.add_argument("--size", type=int, default=1 << 30)
    ap.add_argument("--count", type=int, default=50000)
    ap.add_argument("--seed", type=int, default=53)
    a = ap.parse_args()
    if os.path.exists(a.out):
        sys.exit(f"{a.out} exists; name a new file")
    with open(a.out, "wb") as f:
        f.truncate(a.size)
    subprocess.run(["mkntfs", "-F", "-q", "-f", "-c", str(CLUSTER), a.out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rng = random.Random(a.seed)
    vocabulary = words(rng)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "file.txt")
        for i in range(a.count):
            with open(source, "w") as f:
                f.write(text(rng, vocabulary))
            subprocess.run(["ntfscp", "-q", a.out, source, f"file{i:05d}.txt"], check=True)


if __name__ == "__main__":
    main()
