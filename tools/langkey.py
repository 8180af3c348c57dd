#!/usr/bin/env python3
"""Makes the RSA key pair that signs ZOVA language files, and signs them.

  langkey.py genkey PRIVATE [--bits N]   new key pair; the private file is the caller's to keep
  langkey.py pubkey PRIVATE [--cpp]      the public half: modulus and exponent in hex (or as C++ bytes)
  langkey.py sign PRIVATE FILE [OUT]     writes the signature entry (203=) into the language file

Never commit a private key file. The program holds only the public half.
"""
import json
import secrets
import struct
import sys
import hashlib

ID_FIRST, ID_LAST = 838, 3838
ID_SHIFT, SHIFT_FIRST, SHIFT_LAST = 740, 98, 256
SIGNATURE_ID = 943
UNSIGNED_IDS = range(940, 944)
DIGEST_CONSTANT = b"ZOVALNG"
PUBLIC_EXPONENT = 65537


def is_data_entry(i):
    return 852 <= i <= 858 or 940 <= i <= 963


def probably_prime(n, rounds=40):
    if n < 4:
        return n in (2, 3)
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, r = n - 1, 0
    while d % 2 == 0:
        d //= 2
        r += 1
    for _ in range(rounds):
        x = pow(secrets.randbelow(n - 3) + 2, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def new_prime(bits):
    while True:
        p = secrets.randbits(bits) | (3 << (bits - 2)) | 1
        if probably_prime(p) and (p - 1) % PUBLIC_EXPONENT:
            return p


def genkey(bits):
    while True:
        p, q = new_prime(bits // 2), new_prime(bits - bits // 2)
        n = p * q
        if p != q and n.bit_length() == bits:
            d = pow(PUBLIC_EXPONENT, -1, (p - 1) * (q - 1))
            return {"n": "%x" % n, "e": "%x" % PUBLIC_EXPONENT, "d": "%x" % d}


def physical_lines(data):
    i, n = 0, len(data)
    while i < n:
        j = i
        while j < n and data[j] not in (10, 13):
            j += 1
        line = data[i:j]
        if j < n:
            other = 10 if data[j] == 13 else 13
            j += 2 if j + 1 < n and data[j + 1] == other else 1
        yield line
        i = j


def content(line):
    line = line.lstrip(b" \t")
    for k, c in enumerate(line):
        if c == 0x3B and (k == 0 or line[k - 1] in (0x20, 0x09)):
            line = line[:k]
            break
    return line.rstrip(b" \t")


def logical_lines(data):
    lines = physical_lines(data)
    for line in lines:
        out = b""
        while True:
            c = content(line)
            slashes = len(c) - len(c.rstrip(b"\\"))
            if slashes % 2 == 0:
                out += c
                break
            out += c[:-1]
            line = next(lines, None)
            if line is None:
                break
        yield out


def hexval(c):
    return int(chr(c), 16) if chr(c) in "0123456789abcdefABCDEF" else -1


def decode_data(text):
    out, i, n = bytearray(), 0, len(text)
    while i < n:
        c = text[i]
        if c != 0x5C or i + 1 >= n:
            out.append(c)
            i += 1
            continue
        k = text[i + 1]
        if k in b"\\nt":
            out.append({0x5C: 0x5C, 0x6E: 13, 0x74: 9}[k])
            i += 2
        elif k in b"xu" and i + 2 < n and hexval(text[i + 2]) >= 0:
            j = i + 2
            while j < n and hexval(text[j]) >= 0:
                j += 1
            value = int(text[i + 2:j], 16)
            out.append(value & 0xFF)
            if k == 0x75 or j - (i + 2) >= 4:
                out.append((value >> 8) & 0xFF)
            i = j
        elif 0x30 <= k <= 0x39:
            j = i + 1
            while j < n and 0x30 <= text[j] <= 0x39:
                j += 1
            out.append(int(text[i + 1:j]) & 0xFF)
            i = j
        else:
            out.append(0x5C)
            i += 1
    return bytes(out)


def read_texts(data):
    texts = {}
    for line in logical_lines(data):
        if not line or line[:1] == b"[":
            continue
        digits = 0
        while digits < len(line) and digits < 10 and 0x30 <= line[digits] <= 0x39:
            digits += 1
        if digits == 0 or digits >= len(line) or line[digits] != 0x3D:
            continue
        i = int(line[:digits])
        if SHIFT_FIRST <= i <= SHIFT_LAST:
            i += ID_SHIFT
        if not ID_FIRST <= i <= ID_LAST or i in texts:
            continue
        text = line[digits + 1:]
        texts[i] = decode_data(text) if is_data_entry(i) else text
    return texts


def file_id(i):
    return i - ID_SHIFT if ID_FIRST <= i <= SHIFT_LAST + ID_SHIFT else i


def digest(texts):
    h = hashlib.sha1()
    for i in range(ID_FIRST, ID_LAST + 1):
        if i in texts and i not in UNSIGNED_IDS:
            text = texts[i] if is_data_entry(i) else texts[i].split(b"\0")[0]
            h.update(struct.pack("<I", file_id(i)) + text)
    h.update(DIGEST_CONSTANT)
    return h.digest()


def sign(key, data):
    n, d = int(key["n"], 16), int(key["d"], 16)
    size = (n.bit_length() + 7) // 8
    value = digest(read_texts(data))
    block = b"\x00\x01" + b"\xff" * (size - 3 - len(value)) + b"\x00" + value
    signature = pow(int.from_bytes(block, "big"), d, n).to_bytes(size, "big")
    entry = b"%d=" % file_id(SIGNATURE_ID) + b"".join(b"\\x%02X" % b for b in signature)
    kept = [l for l in data.splitlines() if not l.lstrip(b" \t").startswith(b"%d=" % file_id(SIGNATURE_ID))]
    return b"\r\n".join(kept + [entry]) + b"\r\n"


def main(argv):
    if len(argv) < 3 or argv[1] not in ("genkey", "pubkey", "sign"):
        sys.exit(__doc__)
    command, keyfile = argv[1], argv[2]
    if command == "genkey":
        bits = int(argv[argv.index("--bits") + 1]) if "--bits" in argv else 1024
        with open(keyfile, "w") as f:
            json.dump(genkey(bits), f)
        return
    with open(keyfile) as f:
        key = json.load(f)
    if command == "pubkey":
        n, e = int(key["n"], 16), int(key["e"], 16)
        modulus = n.to_bytes((n.bit_length() + 7) // 8, "big")
        exponent = e.to_bytes((e.bit_length() + 7) // 8, "big")
        if "--cpp" in argv:
            for label, b in (("modulus", modulus), ("exponent", exponent)):
                print("// %s" % label)
                for k in range(0, len(b), 12):
                    print("    " + ", ".join("0x%02X" % x for x in b[k:k + 12]) + ",")
        else:
            print(modulus.hex())
            print(exponent.hex())
        return
    if len(argv) < 4:
        sys.exit(__doc__)
    with open(argv[3], "rb") as f:
        signed = sign(key, f.read())
    with open(argv[4] if len(argv) > 4 else argv[3], "wb") as f:
        f.write(signed)


if __name__ == "__main__":
    main(sys.argv)
