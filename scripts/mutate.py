#!/usr/bin/env python3
"""Plants one fault at a time in the sources, rebuilds, runs the suites, restores.

Each fault is a small change of one line, chosen by operator at seeded random
places: a flipped comparison, a constant moved by one, a dropped statement, a
dropped check, && and || swapped, an early return. A fault is noticed when the
build's tests fail (or hang); it survives when they all pass. A fault that does
not compile is not counted. The report lists every survivor with its file,
line and change, and the rate.

  scripts/mutate.py [--build DIR] [--sample N] [--seed S] [--tools] [--only PATH...] [--jobs N]
"""

import argparse
import os
import random
import re
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# A comparison between spaces: keeps templates, shifts and arrows out.
COMPARISON = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
FLIPPED = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
# A decimal literal that is not part of a name, a float or a hex number.
NUMBER = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")
LOGICAL = re.compile(r"(?<=\s)(&&|\|\|)(?=\s)")
IF_OPEN = re.compile(r"\bif \(")
# Lines no operator touches: preprocessor, asserts checked at compile time,
# declarations of tables and names whose change cannot compile or is a rename.
SKIPPED = re.compile(r"^\s*(#|static_assert|//|\*|/\*|namespace|using|template|extern|case\b.*:\s*$)")
STATEMENT = re.compile(r"^\s+(?!return\b|case\b|default\b|break\b|else\b)[\w:>.\-\[\]()*&]+.*\);\s*(//.*)?$")
TOP_LEVEL_STATEMENT = re.compile(r"^  (?!return\b|case\b|default\b|\}|//)\S.*;\s*$")
# A declaration ("Type name = ...;", "auto *p{...};"): dropping it leaves its uses unbuilt.
DECLARATION = re.compile(r"^\s*((const|static|constexpr)\s+)*[\w:]+(<[^=]*>)?[\s*&]+\w+\s*[={\[;]")
# What before a line says it starts a statement rather than continues one.
STATEMENT_END = re.compile(r"[;{}:]\s*$")
ATTRIBUTE = re.compile(r"__attribute__\(\(.*?\)\)\s*")
SPECIFIERS = {"static", "inline", "constexpr", "ZU_API", "extern", '"C"', "[[nodiscard]]"}


@dataclass
class Mutant:
    path: Path
    line: int  # 1-based
    operator: str
    original: str
    changed: list  # replacement texts for the line, tried in order until one builds

    def where(self):
        return f"{self.path.relative_to(ROOT)}:{self.line}"

    def change(self, text):
        return f"{self.operator}: '{self.original.strip()}' -> '{text.strip()}'"


def matching_paren(text, open_index):
    depth = 0
    for i in range(open_index, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def strip_strings(text):
    """Blanks string and character literals and a trailing comment, keeping columns."""
    out, quote, i = [], None, 0
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            out.append(" " if c != quote else c)
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif text.startswith("//", i):
            out.append(" " * (len(text) - i))
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


def early_return(lines, index):
    """The return that fits the function around lines[index], or None outside one."""
    for text in reversed(lines[:index]):
        if not text or text[0] in " \t}#/":
            continue
        header = ATTRIBUTE.sub("", text)
        if "(" not in header or re.match(r"(struct|class|union|enum|namespace)\b", header):
            return None
        returned = [w for w in header[: header.index("(")].split()[:-1] if w not in SPECIFIERS]
        if "auto" in returned:
            return None  # a deduced type: "return {};" cannot give it
        return "return;" if returned in ([], ["void"]) else "return {};"
    return None


def starts_statement(lines, index):
    """True when lines[index] holds a whole statement: the line before ended one, and its
    parentheses close on the line."""
    before = next((strip_strings(t).rstrip() for t in reversed(lines[:index]) if t.strip()), "{")
    code = strip_strings(lines[index])
    return bool(STATEMENT_END.search(before)) and code.count("(") == code.count(")")


def sites(path):
    lines = path.read_text().split("\n")
    in_comment = False
    for number, text in enumerate(lines, 1):
        stripped = text.strip()
        if in_comment:
            in_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_comment = "*/" not in stripped
            continue
        if not stripped or SKIPPED.match(text):
            continue
        code = strip_strings(text)

        def at(match, replacement, operator):
            s, e = match.span(1)
            return Mutant(path, number, operator, text, [text[:s] + replacement + text[e:]])

        for m in COMPARISON.finditer(code):
            yield at(m, FLIPPED[m.group(1)], "flip comparison")
        # All of a line's && and || swap together: one swapped among several would mix
        # them without parentheses, which the build refuses.
        logical = list(LOGICAL.finditer(code))
        if logical:
            swapped = text
            for m in reversed(logical):
                s, e = m.span(1)
                swapped = swapped[:s] + ("||" if m.group(1) == "&&" else "&&") + swapped[e:]
            yield Mutant(path, number, "swap && and ||", text, [swapped])
        if not re.search(r"\[\s*\d+\s*\]\s*[;={]|alignas|0x", code):
            for m in NUMBER.finditer(code):
                value = int(m.group(1))
                yield at(m, str(value + 1), "constant +1")
                if value > 0:
                    yield at(m, str(value - 1), "constant -1")
        for m in IF_OPEN.finditer(code):
            close = matching_paren(code, m.end() - 1)
            if close > 0:
                yield Mutant(path, number, "drop check", text,
                             [text[:m.end()] + "false" + text[close:]])
        if not starts_statement(lines, number - 1):
            continue
        # A function's only statement stays: without it its parameters are unused.
        alone = lines[number - 2].endswith("{") and number < len(lines) and lines[number] == "}"
        if STATEMENT.match(code) and not DECLARATION.match(code) and not stripped.startswith(("}", "{")) \
           and not alone:
            indent = text[: len(text) - len(text.lstrip())]
            yield Mutant(path, number, "drop statement", text, [indent + ";"])
        returned = early_return(lines, number - 1)
        if TOP_LEVEL_STATEMENT.match(code) and returned and not alone:
            yield Mutant(path, number, "return early", text, ["  " + returned + " " + text.lstrip()])


def run(command, log, timeout=None):
    try:
        done = subprocess.run(command, cwd=ROOT, stdout=log, stderr=subprocess.STDOUT,
                              timeout=timeout)
        return done.returncode
    except subprocess.TimeoutExpired:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/mutate", help="build folder (default build/mutate)")
    parser.add_argument("--sample", type=int, default=150, help="faults to plant (default 150)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--tools", action="store_true", help="plant in tools/zu/ too")
    parser.add_argument("--only", nargs="*", help="plant only in these files or folders")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()

    roots = [ROOT / p for p in (args.only or ["src"] + (["tools/zu"] if args.tools else []))]
    files = sorted(f for r in roots for f in ([r] if r.is_file() else r.rglob("*"))
                   if f.suffix in (".cpp", ".h") and f.is_file())
    candidates = [m for f in files for m in sites(f)]
    # Each operator gets an equal share, so the many statements do not crowd out
    # the fewer comparisons and checks.
    rng = random.Random(args.seed)
    by_operator = {}
    for m in candidates:
        by_operator.setdefault(m.operator, []).append(m)
    for group in by_operator.values():
        rng.shuffle(group)
    chosen = []
    while len(chosen) < args.sample and any(by_operator.values()):
        group = rng.choice([g for g in by_operator.values() if g])
        chosen.append(group.pop())
    chosen.sort(key=lambda m: (str(m.path), m.line))

    build = ROOT / args.build
    log_path = build / "mutate.log"
    build.mkdir(parents=True, exist_ok=True)
    with open(log_path, "w") as log:
        # A fault changes libzu.so, not its interface: the test programs load the new
        # one without being linked again.
        if run(["cmake", "--preset", "default", "-B", str(build), "-DCMAKE_LINK_DEPENDS_NO_SHARED=ON"], log) != 0 or \
           run(["cmake", "--build", str(build), "-j", str(args.jobs)], log) != 0:
            sys.exit(f"the unchanged tree does not build: see {log_path}")
        test = ["ctest", "--test-dir", str(build), "-j", str(args.jobs), "--timeout", "120",
                "--stop-on-failure", "-E", "^header_undocumented_export_fails_docs$"]
        if run(test, log) != 0:
            sys.exit(f"the unchanged tree fails its tests: see {log_path}")

        print(f"{len(candidates)} places in {len(files)} files; planting {len(chosen)} (seed {args.seed})")
        counts = {"noticed": 0, "survived": 0, "unbuildable": 0}
        survivors = []
        started = time.monotonic()
        for index, mutant in enumerate(chosen, 1):
            original = mutant.path.read_text()
            lines = original.split("\n")
            outcome = "unbuildable"
            try:
                for text in mutant.changed:
                    lines[mutant.line - 1] = text
                    mutant.path.write_text("\n".join(lines))
                    if run(["cmake", "--build", str(build), "-j", str(args.jobs)], log) == 0:
                        break
                else:
                    text = None
                if text is not None:
                    passed = run(test, log, timeout=600) == 0
                    outcome = "survived" if passed else "noticed"
            finally:
                mutant.path.write_text(original)
            counts[outcome] += 1
            if outcome == "survived":
                survivors.append(f"{mutant.where()}  {mutant.change(text)}")
            print(f"[{index}/{len(chosen)}] {outcome:11} {mutant.where()}  "
                  f"{mutant.change(text or mutant.changed[0])}", flush=True)
        run(["cmake", "--build", str(build), "-j", str(args.jobs)], log)

    planted = counts["noticed"] + counts["survived"]
    rate = 100.0 * counts["noticed"] / planted if planted else 0.0
    print(f"\ndone in {time.monotonic() - started:.0f} s")
    summary = "\n".join([f"{planted} faults built and tested ({counts['unbuildable']} did not compile), "
                         f"{counts['noticed']} noticed, {counts['survived']} survived: {rate:.1f}% noticed "
                         f"(sample {len(chosen)}, seed {args.seed})"] + [f"survivor {line}" for line in survivors])
    (build / "survivors.txt").write_text(summary + "\n")
    print(f"\n{summary}\nkept in {(build / 'survivors.txt').relative_to(ROOT)}")
    sys.exit(0)


if __name__ == "__main__":
    main()
