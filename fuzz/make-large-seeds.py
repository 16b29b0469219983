#!/usr/bin/env python3
"""Writes fuzz seeds just under the largest definition the viewer reads.

The committed seeds are small; these are made when fuzzing starts, so that
the definition and lint targets also run on inputs as large as a definition
may be (max_definition_bytes, 4 MiB). They are kept apart from the corpora
that the fuzzer mutates, where one input of 4 MiB among small ones would
take most of the time: fuzz/run_long.py runs each of them once before it
fuzzes. Usage:

    fuzz/make-large-seeds.py [FOLDER]     # default: fuzz/corpus-large

writes FOLDER/definition/near-limit.ini and FOLDER/lint/near-limit.ini.
"""

import os
import sys

LIMIT = 4 << 20  # max_definition_bytes
TARGET = LIMIT - 4096


def near_limit_definition():
    parts = ["[version]\nnumber=2\n[margin]\ntop=5\nleft=5\n"]
    size = len(parts[0])
    index = 0
    sections = ["drawing", "model", "image", "document", "markup", "ecad"]
    while size < TARGET:
        section = sections[index % len(sections)]
        block = [f"[{section}]", "numtext=400", "numimage=100"]
        for n in range(1, 401):
            block.append(f"text{n}={{username}} {{date}} <Part Number> {n}{{lf}}")
            block.append(f"textbasexy{n}={n}, {n * 2}")
            block.append(f"size{n}={n % 90 + 1}")
            if n % 4 == 0:
                block.append(f"image{n}=logo{n}.png")
                block.append(f"deltaxy{n}={n}, {n}")
            if n % 50 == 0:
                block.append("a remark the component skips " + "x" * 200)
                block.append(f"textbasexy{n}=again")
        text = "\n".join(block) + "\n"
        parts.append(text)
        size += len(text)
        index += 1
    data = "".join(parts)
    return data[:TARGET]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus-large")
    data = near_limit_definition().encode()
    for target in ("definition", "lint"):
        os.makedirs(os.path.join(folder, target), exist_ok=True)
        path = os.path.join(folder, target, "near-limit.ini")
        with open(path, "wb") as out:
            out.write(data)
        print(path, len(data))


if __name__ == "__main__":
    main()
