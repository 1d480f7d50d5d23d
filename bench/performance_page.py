#!/usr/bin/python3
"""The figures table of docs/performance.md, made from the raw output of `./run bench`.

Each RUN file is what one `./run bench` saved (build/bench/last-run.tsv): comment lines
"# key: value" (date, load average before and after, rounds), then the tab-separated rows every
benchmark prints: benchmark, ours, reference, against, ratio, goal. The table has one row per
benchmark and reference, in the order the runs first print them, and one column per run; a row a
run did not print shows "–" there; the goal is the latest run's. Nothing in it is typed by hand, so it cannot drift from what was measured.

    performance_page.py --write PAGE RUN...   replace the table between the page's markers
    performance_page.py --check PAGE RUN...   fail when the page's table is not the one made
    performance_page.py RUN...                print the table
"""
import sys

BEGIN = "<!-- The table below is written by bench/performance_page.py; edit the runs, not it. -->"
END = "<!-- End of the table written by bench/performance_page.py. -->"
HEADER = ["benchmark", "ours", "reference", "against", "ratio", "goal"]


def read_run(path):
    notes, rows = {}, {}
    with open(path, encoding="utf-8") as file:
        for line in file.read().splitlines():
            if not line.strip():
                continue
            if line.startswith("#"):
                key, _, value = line[1:].partition(":")
                notes[key.strip()] = value.strip()
                continue
            fields = line.split("\t")
            if fields == HEADER:
                continue
            if len(fields) != len(HEADER):
                raise SystemExit(f"{path}: not a row of {len(HEADER)} fields: {line!r}")
            # A benchmark may print one figure against two references.
            rows[(fields[0], fields[3])] = dict(zip(HEADER, fields))
    return notes, rows


def cell(text):
    return text.replace("|", "\\|")


def table(paths):
    runs = [read_run(path) for path in paths]
    names = []
    for _, rows in runs:
        names += [name for name in rows if name not in names]
    heads = []
    for number, (notes, _) in enumerate(runs, 1):
        load = f"load {notes['load before']} → {notes['load after']}" if "load before" in notes else ""
        when = notes.get("date", "")
        heads.append(f"run {number} ({', '.join(part for part in (when, load) if part)})")
    lines = ["| figure | against | " + " | ".join(heads) + " | goal |",
             "|---|---|" + "---|" * len(runs) + "---|"]
    for name, against in names:
        latest = next(rows[(name, against)] for _, rows in reversed(runs) if (name, against) in rows)
        figures = []
        for _, rows in runs:
            row = rows.get((name, against))
            figures.append(f"{row['ours']} / {row['reference']}, {row['ratio']}" if row else "–")
        lines.append("| " + " | ".join(cell(text) for text in
                                       [name, against, *figures, latest["goal"]]) + " |")
    return "\n".join(lines) + "\n"


def with_table(page_text, made):
    start, end = page_text.find(BEGIN), page_text.find(END)
    if start < 0 or end < start:
        raise SystemExit(f"the page has no markers:\n{BEGIN}\n{END}")
    return page_text[:start] + BEGIN + "\n" + made + page_text[end:]


def main(args):
    if args and args[0] in ("--write", "--check"):
        mode, page, runs = args[0], args[1], args[2:]
        with open(page, encoding="utf-8") as file:
            text = file.read()
        wanted = with_table(text, table(runs))
        if mode == "--check":
            if wanted != text:
                sys.exit(f"{page}: its table is not the one bench/performance_page.py makes from "
                         f"{' '.join(runs)}; run it with --write")
            return
        with open(page, "w", encoding="utf-8") as file:
            file.write(wanted)
        return
    sys.stdout.write(table(args))


if __name__ == "__main__":
    main(sys.argv[1:])
