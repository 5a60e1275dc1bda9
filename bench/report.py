#!/usr/bin/env python3
"""Renders bench/README.md from the results that scripts/bench collected.

    python3 bench/report.py RESULTS_DIR OUT_FILE

RESULTS_DIR holds meta.json, http_bench.json, startup_bench.json,
generation_bench_f5.json, generation_bench_f4.json, generation_bench_real.json
(the run at a real host's pace) and one folder per Google Benchmark program (one JSON
file per benchmark; NAME.unfinished for one that ran out of time). The prose
lives in README.template.md beside this file; every number comes from the run.
A figure whose benchmark did not run is written as such, never guessed.
"""

import json
import string
import textwrap
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
MISSING = "_not measured in this run_"

# "Far ahead" for PCRE2 JIT against std::regex: at least this many times faster.
FAR_AHEAD = 10.0


def load_json(path):
    try:
        return json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None


class GoogleRun:
    """The benchmarks of one Google Benchmark program, by run name."""

    def __init__(self, folder):
        self.entries = {}
        self.order = []
        self.unfinished = []
        if not folder.is_dir():
            return
        for path in sorted(folder.iterdir()):
            if path.suffix == ".unfinished":
                self.unfinished.append(path.read_text(encoding="utf-8").strip())
            elif path.suffix == ".json":
                data = load_json(path) or {}
                for entry in data.get("benchmarks", []):
                    name = entry.get("run_name", entry["name"])
                    # Median of the repetitions when there are several.
                    if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
                        continue
                    if name not in self.entries:
                        self.order.append(name)
                    if entry.get("run_type") == "aggregate" or name not in self.entries:
                        self.entries[name] = entry

    def __bool__(self):
        return bool(self.entries or self.unfinished)

    def find(self, prefix, suffix=""):
        for name in self.order:
            if name.startswith(prefix) and name.endswith(suffix):
                return self.entries[name]
        return None

    def did_not_finish(self, prefix, suffix=""):
        return any(n.startswith(prefix) and n.endswith(suffix) for n in self.unfinished)


UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def cpu_ms(entry):
    return entry["cpu_time"] * UNIT_MS[entry.get("time_unit", "ns")]


def wall_ms(entry):
    return entry["real_time"] * UNIT_MS[entry.get("time_unit", "ns")]


def ms(value):
    if value is None:
        return "—"
    if value >= 100:
        return f"{value:.0f} ms"
    if value >= 10:
        return f"{value:.1f} ms"
    if value >= 1:
        return f"{value:.2f} ms"
    if value >= 0.01:
        return f"{value:.3f} ms"
    return f"{value * 1000:.2f} µs"


def seconds(value):
    return f"{value:.1f} s" if value >= 10 else f"{value:.2f} s"


def rate(bytes_per_second):
    if bytes_per_second >= 1e9:
        return f"{bytes_per_second / 1e9:.1f} GB/s"
    if bytes_per_second >= 1e6:
        return f"{bytes_per_second / 1e6:.0f} MB/s"
    if bytes_per_second >= 1e3:
        return f"{bytes_per_second / 1e3:.0f} KB/s"
    return f"{bytes_per_second:.2f} B/s"


def mb(count):
    return f"{count / (1 << 20):.1f} MB" if count >= (1 << 20) / 10 else f"{count / 1024:.0f} KB"


def times(value):
    if value >= 100:
        return f"{value:,.0f}×"
    return f"{value:.1f}×" if value < 10 else f"{value:.0f}×"


def count(value):
    return f"{value:,.0f}"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def met(ok):
    return "—" if ok is None else ("yes" if ok else "**no**")


def loads(text):
    return ", ".join((text or "?").split())


def did_not_finish(meta):
    return f"did not finish within {meta.get('time_limit_s', '?')} s"


# ---------------------------------------------------------------------------


class Report:
    def __init__(self, results):
        self.results = results
        self.meta = load_json(results / "meta.json") or {}
        self.http = load_json(results / "http_bench.json")
        self.startup = load_json(results / "startup_bench.json")
        self.startup_x11 = load_json(results / "startup_bench_x11.json")
        self.generation = {f: load_json(results / f"generation_bench_f{f}.json") for f in (5, 4)}
        self.real = load_json(results / "generation_bench_real.json")
        self.pictures = load_json(results / "listing_picture_bench.json")
        self.picture_runs = {c: load_json(results / f"generation_bench_pictures_{c}.json")
                             for c in (1, 0)}
        self.watch = load_json(results / "watch_bench.json")
        self.google = {}
        for folder in sorted(p for p in results.iterdir() if p.is_dir()):
            self.google[folder.name] = GoogleRun(folder)
        self.summary = []  # (order, [figure, measured, goal, met])

    # The summary lists the goals first, in this order, then the reported figures.
    ORDER = ["http", "wall", "memory", "startup", "matching", "cache", "regex", "pictures", "cpu",
             "listing", "description", "sku", "picture"]

    def add(self, kind, row):
        self.summary.append((self.ORDER.index(kind), row))

    def gb(self, name):
        return self.google.get(name) or GoogleRun(Path("/nonexistent"))

    # -- header -------------------------------------------------------------

    def results_text(self):
        try:
            return str(self.results.resolve().relative_to(HERE.parent)) + "/"
        except ValueError:
            return str(self.results) + "/"

    def header(self):
        m = self.meta
        kind = "a quick run (`scripts/bench --quick`: fewer items, rounds and repetitions)" if m.get(
            "quick") else "`scripts/bench`"
        cpu = f" ({m['cpu_model']})" if m.get("cpu_model") else ""
        reps = m.get("repetitions", 1)
        return (
            f"Generated by {kind} on {m.get('started', '?')} from commit `{m.get('commit', '?')}`, "
            f"Release build. Machine: {m.get('cores', '?')} cores{cpu}; load average (1, 5, 15 "
            f"minutes) {loads(m.get('load_before'))} before the run and {loads(m.get('load_after'))} "
            f"after it. Google Benchmark figures are the median of {reps} repetition"
            f"{'s' if reps != 1 else ''}; each benchmark had {m.get('time_limit_s', '?')} s to finish.")

    # -- generation ---------------------------------------------------------

    # Goals of a generation at a fixed latency: wall time against the bound of
    # asking for everything one at a time, requests in flight to the
    # marketplace's own hosts, CPU per item.
    WALL_GOAL = 0.15
    REAL_PACE_WALL_GOAL = 0.20
    MARKETPLACE_IN_FLIGHT_GOAL = 5
    CPU_GOAL_MS = 5.0
    # The run's CPU against the fake marketplace's for the very same requests.
    SERVER_CPU_SHARE_GOAL = 0.5

    @staticmethod
    def requests_cell(g, kind):
        n = g.get(f"{kind}_requests")
        peak = g.get(f"peak_{kind}_in_flight" if kind == "marketplace" else "peak_pictures_in_flight")
        if n is None:
            return "—"
        host = g.get("peak_in_flight_per_marketplace_host") if kind == "marketplace" else None
        if host is not None:
            return f"{count(n)} (at most {peak} at once, {host} to one host)"
        return f"{count(n)} (at most {peak} at once)"

    def generation_row(self, name, g):
        ratio = g["wall_s"] / g["network_bound_s"] if g["network_bound_s"] else None
        return [
            name, f"{g['written']} / {g['items']} ({g['package_errors']} errors)",
            count(g["requests"]), self.requests_cell(g, "marketplace"),
            self.requests_cell(g, "picture"), seconds(g["network_bound_s"]), seconds(g["wall_s"]),
            f"{ratio:.3f}" if ratio else "—", self.cpu_cell(g),
            seconds(g["server_cpu_s"]), mb(g["peak_rss_bytes"]), mb(g["package_bytes"]),
            mb(g["image_bytes"])]

    @staticmethod
    def cpu_cell(g):
        cell = ms(g["cpu_s"] * 1000 / g["items"])
        if "user_cpu_s" in g:
            cell += (f" ({ms(g['user_cpu_s'] * 1000 / g['items'])} user, "
                     f"{ms(g['system_cpu_s'] * 1000 / g['items'])} system; "
                     f"{g['thread_switches'] / g['items']:.0f} thread switches)")
        return cell

    def generation_sections(self):
        rows, kinds = [], {}
        columns = 13
        for fmt, g in self.generation.items():
            name = "5 (Taobao CSV)" if fmt == 5 else "4 (Business Assistant)"
            if not g:
                rows.append([name] + [MISSING] + [""] * (columns - 2))
                self.add("wall", [f"Generation, format {fmt}: wall time / network bound", MISSING,
                                     f"≤ {self.WALL_GOAL}", met(None)])
                continue
            ratio = g["wall_s"] / g["network_bound_s"] if g["network_bound_s"] else None
            budget = g["package_bytes"] + 60 * (1 << 20)
            rows.append(self.generation_row(name, g))
            for kind, n in g["requests_by_kind"].items():
                kinds.setdefault(kind, {})[fmt] = n
            items = f"{g['items']} items, {g['latency_ms']} ms latency"
            self.add("wall", [
                f"Generation, format {fmt} ({items}): wall time / network bound",
                f"{ratio:.3f} ({seconds(g['wall_s'])} / {seconds(g['network_bound_s'])})" if ratio else "—",
                f"≤ {self.WALL_GOAL}",
                met(ratio is not None and ratio <= self.WALL_GOAL and g["written"] == g["items"])])
            peak = g.get("peak_in_flight_per_marketplace_host")
            self.add("wall", [
                f"Generation, format {fmt}: requests in flight to one of the marketplace's own hosts, at most",
                MISSING if peak is None else str(peak), f"≤ {self.MARKETPLACE_IN_FLIGHT_GOAL}",
                met(None if peak is None else peak <= self.MARKETPLACE_IN_FLIGHT_GOAL)])
            self.add("memory", [
                f"Generation, format {fmt}: peak memory",
                f"{mb(g['peak_rss_bytes'])} (package {mb(g['package_bytes'])})",
                f"≤ package + 60 MB = {mb(budget)}", met(g["peak_rss_bytes"] <= budget)])
            cpu = g["cpu_s"] * 1000 / g["items"]
            self.add("cpu", [f"Generation, format {fmt}: CPU per item", ms(cpu),
                             f"≤ {self.CPU_GOAL_MS:g} ms (quiet machine)", met(cpu <= self.CPU_GOAL_MS)])
            share = g["cpu_s"] / g["server_cpu_s"] if g["server_cpu_s"] else None
            self.add("cpu", [
                f"Generation, format {fmt}: the run's CPU / the fake marketplace's for the same requests",
                f"{share:.2f} ({seconds(g['cpu_s'])} / {seconds(g['server_cpu_s'])}; "
                f"{g['thread_switches'] / g['items']:.0f} thread switches per item)" if share else "—",
                f"≤ {self.SERVER_CPU_SHARE_GOAL}",
                met(None if share is None else share <= self.SERVER_CPU_SHARE_GOAL)])
        r = self.real
        if r:
            spread = (f"5, {r['latency_ms']} ± {r.get('jitter_ms', 0)} ms, "
                      f"{r.get('stalls_per_thousand', 0) / 10:g} % +{r.get('stall_ms', 0) / 1000:g} s")
            rows.append(self.generation_row(spread, r))
            ratio = r["wall_s"] / r["network_bound_s"] if r["network_bound_s"] else None
            self.add("wall", [
                f"Generation at a real host's pace ({r['items']} items, {r['latency_ms']} ± "
                f"{r.get('jitter_ms', 0)} ms, {r.get('stalls_per_thousand', 0) / 10:g} % of answers "
                f"{r.get('stall_ms', 0) / 1000:g} s late): wall time / network bound",
                f"{ratio:.3f} ({seconds(r['wall_s'])} / {seconds(r['network_bound_s'])})" if ratio else "—",
                f"≤ {self.REAL_PACE_WALL_GOAL}",
                met(ratio is not None and ratio <= self.REAL_PACE_WALL_GOAL and r["written"] == r["items"])])
        else:
            rows.append(["5 at a real host's pace", MISSING] + [""] * (columns - 2))
        gen = table(["run", "written (package check)", "requests", "to the marketplace",
                     "to the picture host", "network bound", "wall", "ratio", "CPU per item",
                     "server CPU", "peak RSS", "package", "images"], rows)
        req = table(["what (folder of the path)", "format 5", "format 4"],
                    [[f"`{k}`", count(v.get(5, 0)), count(v.get(4, 0))] for k, v in sorted(kinds.items())])
        m = self.meta
        command = (f"build/release/bench/generation_bench --items {m.get('items', 1000)} "
                   f"--latency-ms {m.get('latency_ms', 20)} --format 5|4")
        if r:
            command += (f"\n    build/release/bench/generation_bench --items {r['items']} "
                        f"--latency-ms {r['latency_ms']} --jitter-ms {r.get('jitter_ms', 0)} "
                        f"--stalls-per-thousand {r.get('stalls_per_thousand', 0)} "
                        f"--stall-ms {r.get('stall_ms', 0)} --format 5")
        return gen, req, command

    def generation_content(self):
        g = self.generation.get(5) or self.generation.get(4)
        if not g:
            return ""
        return (f"The content is the demo shop of the fake marketplace (`AddDemoShop`) grown to "
                f"{g['items']} items: item pages of {g['page_kb']} KB with price ranges, SKU maps "
                f"and SKU pictures, {g['main_images']} main images, descriptions with "
                f"{g['description_images']} images, every image {g['image_kb']} KB, and category "
                f"property lists of {mb(g['props_kb'] * 1024)}; {g['latency_ms']} ms of latency on "
                f"every answer. The settings are the defaults with \"下载描述图片\" ticked: description "
                f"images are downloaded and the description links removed.")

    # -- http ---------------------------------------------------------------

    def http_sections(self):
        h = self.http
        if not h:
            self.add("http", ["page request (`Fetch`) / plain libcurl, requests per second", MISSING, "≥ 0.8",
                                 met(None)])
            return "", MISSING
        ratio = h["fetch"] / h["plain"]
        merged = h["fetch_merged"] / h["plain"]
        self.add("http", [
            "page request (`Fetch`) / plain libcurl, requests per second",
            f"{ratio:.2f} ({count(h['fetch'])} / {count(h['plain'])} req/s)", "≥ 0.8",
            met(ratio >= 0.8 and h["failures"] == 0)])
        setup = (f"{count(h['requests'])} GETs of a {h['payload_bytes']}-byte answer from the fake "
                 f"marketplace (in the same process, 127.0.0.1), {h['threads']} threads, median of "
                 f"{h['rounds']} round{'s' if h['rounds'] != 1 else ''}; `http_bench [--requests N] "
                 f"[--threads N] [--rounds N] [--json FILE]`.")
        rows = [
            ["plain libcurl, same request headers", f"{count(h['plain'])} req/s", "1.00",
             ", ".join(count(r) for r in h["rounds_plain"])],
            ["page request (program's cookie store)", f"{count(h['fetch'])} req/s", f"{ratio:.2f}",
             ", ".join(count(r) for r in h["rounds_fetch"])],
            ["page request with its own cookies (no store)", f"{count(h['fetch_merged'])} req/s",
             f"{merged:.2f}", ""],
            ["plain libcurl, curl's default headers", f"{count(h['plain_default_headers'])} req/s",
             f"{h['plain_default_headers'] / h['plain']:.2f}", ""],
        ]
        text = table(["what", "median", "ratio to plain", "each round"], rows)
        if h["failures"]:
            text += f"\n\n**{h['failures']} requests failed.**"
        return setup, text

    # -- start-up -----------------------------------------------------------

    def startup_table(self):
        s = self.startup
        if not s:
            self.add("startup", ["window shown after the process started", MISSING, "≤ 0.8 s",
                                 met(None)])
            self.add("startup", ["idle resident memory of the program", MISSING, "≤ 100 MB",
                                 met(None)])
            self.add("startup", ["helper processes gone after the last browser closed", MISSING,
                                 "≤ 5 s", met(None)])
            return MISSING
        # The X11 run, where there was one, is the one a desktop sees.
        x = self.startup_x11
        worst = max([s] + ([x] if x else []), key=lambda r: r["rss_mb"])
        self.add("startup", ["window shown after the process started", f"{s['shown_s']:.2f} s",
                             "≤ 0.8 s", met(s["shown_s"] <= 0.8)])
        self.add("startup", ["idle resident memory of the program"
                             + (" (X11)" if worst is x else ""), f"{worst['rss_mb']:.0f} MB",
                             "≤ 100 MB", met(worst["rss_mb"] <= 100)])
        after = x if x and "after_close_anon_mb" in x else s
        if "after_close_anon_mb" in after:
            over = after["after_close_anon_mb"] - after["anon_mb"]
            self.add("startup", ["anonymous memory after the last browser closed, over idle"
                                 + (" (X11)" if after is x else ""),
                                 f"{over:.1f} MB (resident {after['after_close_rss_mb']:.0f} MB"
                                 f" of idle {after['rss_mb']:.0f} MB)", "≤ 30 MB",
                                 met(over <= 30)])
        gone = s.get("helpers_gone_s")
        if gone is not None:
            self.add("startup", ["helper processes gone after the last browser closed",
                                 f"{gone:.2f} s" if gone >= 0 else "not within 30 s", "≤ 5 s",
                                 met(0 <= gone <= 5)])

        def column(r):
            gone = r.get("helpers_gone_s")
            return [
                f"{r['shown_s']:.2f} s",
                f"{r.get('shown_cpu_s', 0):.2f} s",
                f"{r['rss_mb']:.1f} MB",
                f"{r['heap_mb']:.1f} MB" if "heap_mb" in r else "—",
                f"{r['library_mb']:.1f} MB" if "library_mb" in r else "—",
                ("mapped" if r["web_engine_mapped"] else "not mapped")
                if "web_engine_mapped" in r else "—",
                f"{r['tree_rss_mb']:.1f} MB ({r['helper_processes']})",
                (f"{gone:.2f} s ({r.get('helpers_open', 0)} while open)" if gone >= 0
                 else "not within 30 s") if gone is not None else "—",
                f"{r['anon_mb']:.1f} MB" if "anon_mb" in r else "—",
                f"{r['browser_open_rss_mb']:.1f} MB ({r['browser_open_anon_mb']:.1f} MB)"
                if "browser_open_rss_mb" in r else "—",
                f"{r['after_close_rss_mb']:.1f} MB ({r['after_close_anon_mb']:.1f} MB)"
                if "after_close_rss_mb" in r else "—",
            ]

        names = [
            "window shown (process start to show)",
            "CPU time until then (user + system)",
            f"resident memory after {s['idle_ms'] / 1000:g} s idle, the program",
            "of it heap (brk heap, anonymous mappings)",
            "of it library pages",
            "the web engine's libraries",
            "with its helper processes (how many)",
            "a browser opened and closed: its helpers gone after",
            "of the idle memory anonymous (heap, stacks, written pages)",
            "the sign-in window open: resident (anonymous)",
            f"{s.get('after_close_ms', 10000) / 1000:g} s after it closed: resident (anonymous)",
        ]
        runs = [column(s)] + ([column(x)] if x else [])
        header = ["what", "offscreen"] + (["X11 (Xvfb)"] if x else [])
        return table(header, [[n] + [r[i] for r in runs] for i, n in enumerate(names)])

    # -- regex --------------------------------------------------------------

    def regex_table(self):
        r = self.gb("text_regex_bench")
        if not r:
            self.add("regex", ["PCRE2 JIT vs `std::regex`", MISSING, "far ahead", met(None)])
            return MISSING
        rows = []
        tb = r.find("BM_TextBetween")
        page = None
        if tb:
            page = tb.get("page_bytes")
            rows.append(["`TextBetween` (markers at the end of the page)", "—",
                         f"{ms(cpu_ms(tb))} ({rate(tb['bytes_per_second'])})", "—", "—"])
        ratios, unfinished, all_ahead = [], [], True
        for i in range(3):
            pcre = r.find(f"BM_Pcre2/{i}")
            std = r.find(f"BM_StdRegex/{i}")
            entry = pcre or std
            if not entry:
                continue
            page = page or entry.get("page_bytes")
            what = f"`{entry.get('label', i)}` ({entry.get('matches', 0):.0f} matches)"
            pcre_text = f"{ms(cpu_ms(pcre))} ({rate(pcre['bytes_per_second'])})" if pcre else "—"
            if std:
                std_text = f"{ms(cpu_ms(std))} ({rate(std['bytes_per_second'])})"
                ratio = cpu_ms(std) / cpu_ms(pcre) if pcre else None
                ratio_text = times(ratio) if ratio else "—"
                if ratio:
                    ratios.append(times(ratio))
                    all_ahead &= ratio >= FAR_AHEAD
            elif r.did_not_finish(f"BM_StdRegex/{i}"):
                std_text = "std::regex did not finish"
                ratio_text = "—"
                unfinished.append(i)
            else:
                std_text = ratio_text = "—"
            rows.append([what, "", pcre_text, std_text, ratio_text])
        measured = ", ".join(ratios) if ratios else ""
        if unfinished:
            measured += ("; " if measured else "") + (
                f"std::regex did not finish within {self.meta.get('time_limit_s', '?')} s on "
                f"{len(unfinished)} pattern{'s' if len(unfinished) > 1 else ''}")
        self.add("regex", ["PCRE2 JIT vs `std::regex`, CPU per page, three patterns",
                             measured or MISSING, f"far ahead (≥ {FAR_AHEAD:.0f}× each)",
                             met(all_ahead if (ratios or unfinished) else None)])
        for row in rows:
            del row[1]
        text = table(["what", "PCRE2 JIT", "std::regex", "std::regex / PCRE2"], rows)
        if page:
            text = f"Page: {mb(page)}.\n\n" + text
        return text

    # -- property matching --------------------------------------------------

    def props_table(self):
        r = self.gb("property_matching_bench")
        match = r.find("BM_MatchFortyPairs")
        stale = r.find("BM_LoadCategoryProps/cached:0")
        fresh = r.find("BM_LoadCategoryProps/cached:1")
        if match:
            self.add("matching", [
                f"Property matching, 40 pairs, {mb(match.get('list_bytes', 0))} list: CPU per item",
                ms(cpu_ms(match)), "≤ 20 ms", met(cpu_ms(match) <= 20)])
        else:
            self.add("matching", ["Property matching, 40 pairs, 1 MB list: CPU per item", MISSING,
                                 "≤ 20 ms", met(None)])
        g = self.generation.get(5)
        seen = ""
        if g and g.get("props_categories"):
            seen = (f"; in the format 5 generation {g['props_requests']} list requests for "
                    f"{g['props_categories']} categories over {g['items']} items")
        if fresh:
            self.add("cache", ["Category cache: requests for the second item of a category",
                               f"{fresh.get('requests', 0):g}{seen}", "0",
                               met(fresh.get("requests", 1) == 0)])
        else:
            self.add("cache", ["Category cache: requests for the second item of a category", MISSING,
                                 "0", met(None)])
        if not r:
            return MISSING
        rows = []
        if match:
            rows.append([f"`MatchProperties`, 40 pairs, {mb(match.get('list_bytes', 0))} list",
                         ms(wall_ms(match)), ms(cpu_ms(match)), "—"])
        elif r.did_not_finish("BM_MatchFortyPairs"):
            rows.append(["`MatchProperties`", did_not_finish(self.meta), "", ""])
        if stale:
            rows.append(["`LoadCategoryProps`, stale cache: timed request of the answer, cache written",
                         ms(wall_ms(stale)), ms(cpu_ms(stale)), f"{stale.get('requests', 0):g}"])
        if fresh:
            rows.append(["`LoadCategoryProps`, fresh cache: file read only", ms(wall_ms(fresh)),
                         ms(cpu_ms(fresh)), f"{fresh.get('requests', 0):g}"])
        return table(["what", "wall time", "CPU time", "requests per item"], rows)

    # -- descriptions -------------------------------------------------------

    def description_tables(self):
        r = self.gb("description_bench")
        if not r:
            self.add("description", ["Description, 20 images, files written: CPU per item", MISSING,
                                 "reported", met(None)])
            return MISSING, MISSING, MISSING
        rows = []
        for prefix, what in [
            ("BM_DescriptionWith20Images/", "60 KB description, 20 images (16 tags, 4 backgrounds), files written"),
            ("BM_DescriptionTextOnly", "same description, images off (text only)"),
            ("BM_LargeDescription300Images", "bad input: 3 MB description, 300 images"),
            ("BM_FitRecordToGbk", "CSV record fitted to GBK (60 KB description, nothing to change)"),
        ]:
            e = r.find(prefix)
            if e:
                rows.append([what, ms(cpu_ms(e)), ms(wall_ms(e))])
            elif r.did_not_finish(prefix):
                rows.append([what, did_not_finish(self.meta), ""])
        local = table(["what", "CPU per item", "wall per item"], rows)
        full = r.find("BM_DescriptionWith20Images/")
        if full:
            self.add("description", ["Description, 20 images, files written: CPU per item",
                                 ms(cpu_ms(full)), "reported", met(None)])
        net_rows = []
        for name in r.order:
            if not name.startswith("BM_DescriptionWith20ImagesOverLoopback/"):
                continue
            e = r.entries[name]
            latency = name.split("/")[1]
            bound = e.get("network_bound_ms", 0)
            ratio = f"{wall_ms(e) / bound:.2f}" if bound else "—"
            net_rows.append([f"{latency} ms", ms(bound) if bound else "0", ms(wall_ms(e)), ratio,
                             ms(cpu_ms(e))])
            if bound:
                self.add("description", [f"Description over loopback at {latency} ms: wall / network bound",
                                     ratio, "reported", met(None)])
        network = table(["latency", "network bound", "wall per item", "ratio", "worker CPU per item"],
                        net_rows) if net_rows else MISSING
        link_rows = []
        for suffix, what in [("/2", "remove"), ("/3", "replace")]:
            e = r.find("BM_LinksOverAPackage", suffix)
            if e:
                size = e["bytes_per_second"] * cpu_ms(e) / 1000
                link_rows.append([what, mb(size), ms(cpu_ms(e)), rate(e["bytes_per_second"])])
        links = table(["mode", "package", "CPU", "rate"], link_rows) if link_rows else MISSING
        return local, network, links

    # -- SKU extraction -----------------------------------------------------

    def sku_table(self):
        r = self.gb("sku_extraction_bench")
        if not r:
            self.add("sku", ["SKU extraction: CPU per item", MISSING, "reported", met(None)])
            return MISSING
        rows = []
        for prefix, suffix, what in [
            ("BM_TaobaoExtraction", "", "Taobao: catid, SKU map read entry by entry, SKU text and price, "
                                        "picture values, main image addresses"),
            ("BM_BusinessExtraction", "", "Business: attribute pairs (over the publish page), price ranges, "
                                          "attribute list, SKU array, SKU pictures, main image addresses"),
            ("BM_Piece/", ":3", "— of which the SKU array (50 entries, two attributes)"),
            ("BM_Piece/", ":5", "— of which the attribute pairs"),
            ("BM_ItemStepsLoopback", "", "Taobao steps over loopback, page already read: category search, "
                                         "5 SKU pictures, 5 main images of 20 KB (11 requests, files written)"),
            ("BM_LoopbackImage/", ":0", "one 20 KB image over loopback: plain request"),
            ("BM_LoopbackImage/", ":1", "one 20 KB image over loopback: page request"),
        ]:
            e = r.find(prefix, suffix)
            if e:
                rows.append([what, ms(cpu_ms(e)), ms(wall_ms(e))])
            elif r.did_not_finish(prefix, suffix):
                rows.append([what, did_not_finish(self.meta), ""])
        for prefix, fmt in [("BM_TaobaoExtraction", 5), ("BM_BusinessExtraction", 4)]:
            e = r.find(prefix)
            if e:
                self.add("sku", [f"Prices, SKUs and image addresses, format {fmt}: CPU per item",
                                     ms(cpu_ms(e)), "reported", met(None)])
        return table(["what (per item)", "CPU", "wall"], rows)

    # -- list pages ---------------------------------------------------------

    def listing_table(self):
        r = self.gb("listing_page_bench")
        if not r:
            self.add("listing", ["List-page parsing: rows per second", MISSING, "reported", met(None)])
            return MISSING
        rows = []
        for name in r.order:
            e = r.entries[name]
            label = e.get("label", name)
            rows_per_second = e.get("items_per_second", 0)
            per_page = rows_per_second * cpu_ms(e) / 1000
            rows.append([label, f"{per_page:.0f}", count(rows_per_second) if rows_per_second else "—",
                         ms(cpu_ms(e)), rate(e.get("bytes_per_second", 0))])
            if rows_per_second:
                self.add("listing", [f"List-page parsing, {label.split(',')[0]}",
                                     f"{count(rows_per_second)} rows/s", "reported", met(None)])
        for name in r.unfinished:
            rows.append([name, "", did_not_finish(self.meta), "", ""])
        return table(["layout, page size", "rows per page", "rows per second", "CPU per page",
                      "bytes per second"], rows)

    # -- anything else ------------------------------------------------------

    def other_sections(self, known):
        parts = []
        for program, r in self.google.items():
            if program in known or not r:
                continue
            rows = []
            for name in r.order:
                e = r.entries[name]
                extra = ", ".join(f"{k} {v:g}" for k, v in e.items()
                                  if isinstance(v, (int, float)) and k not in {
                                      "family_index", "per_family_instance_index", "repetitions",
                                      "repetition_index", "threads", "iterations", "real_time",
                                      "cpu_time"})
                rows.append([f"`{name}`", ms(wall_ms(e)), ms(cpu_ms(e)), e.get("label", ""), extra])
            for name in r.unfinished:
                rows.append([f"`{name}`", did_not_finish(self.meta), "", "", ""])
            parts.append(f"\n## `{program}`\n\n"
                         + table(["benchmark", "wall", "CPU", "label", "counters"], rows) + "\n")
        return "".join(parts)

    # -- pictures -----------------------------------------------------------

    # A run that converts its pictures against the same run storing them as
    # they came.
    PICTURES_WALL_GOAL = 1.2

    def pictures_sections(self):
        rows = []
        for case in (self.pictures or {}).get("cases", []):
            what = {"webp_640x480_to_jpeg": "640 × 480 WebP → JPEG (quality 90)",
                    "png_1200x900_squared": "1200 × 900 PNG main picture squared to 1200 × 1200"
                    }.get(case["name"], case["name"])
            rows.append([what, ms(case["median_ms"]), f"{case['peak_mb']:.1f} MB",
                         f"{case['base_mb']:.1f} MB", case["outcome"]])
            self.add("picture", [f"{what}: median per picture; peak memory",
                                 f"{ms(case['median_ms'])}; {case['peak_mb']:.1f} MB",
                                 "reported", met(None)])
        one = table(["what", "median per picture", "peak RSS of the process",
                     "RSS before the first", "result (kind:size:bytes)"], rows) if rows else MISSING
        on, off = self.picture_runs[1], self.picture_runs[0]
        if not (on and off):
            self.add("pictures", ["Generation with mixed pictures: wall time converting / not",
                                  MISSING, f"≤ {self.PICTURES_WALL_GOAL}", met(None)])
            return one, MISSING
        ratio = on["wall_s"] / off["wall_s"] if off["wall_s"] else None
        self.add("pictures", [
            f"Generation with mixed pictures ({on['items']} items): wall time converting / not",
            f"{ratio:.2f} ({seconds(on['wall_s'])} / {seconds(off['wall_s'])})" if ratio else MISSING,
            f"≤ {self.PICTURES_WALL_GOAL}", met(ratio is not None and ratio <= self.PICTURES_WALL_GOAL)])
        runs = table(["pictures", "written", "wall", "CPU per item", "peak RSS", "images"], [
            [name, f"{g['written']} / {g['items']} ({g['package_errors']} errors)",
             seconds(g["wall_s"]), self.cpu_cell(g), mb(g["peak_rss_bytes"]), mb(g["image_bytes"])]
            for name, g in (("converted (the default)", on), ("stored as they came", off))])
        return one, runs
    # -- watching the source ------------------------------------------------

    # A check reads only the item pages: at most half a run's wall time.
    WATCH_GOAL = 0.5

    def watch_section(self):
        w = self.watch
        if not w:
            return "Not measured in this run (`watch_bench` did not finish or was not built)."
        ratio = w["ratio"]
        self.add("wall", [f"Check of the source ({w['items']} remembered items, {w['latency_ms']} ms "
                          "latency): wall time / a run of the same items",
                          f"{ratio:.3f} ({seconds(w['check_seconds'])} / {seconds(w['run_seconds'])})",
                          f"≤ {self.WATCH_GOAL}", met(ratio <= self.WATCH_GOAL)])
        return table(["", "items", "requests", "wall"], [
            ["run (generate, format 5)", f"{w['run_written']} written", count(w["run_requests"]),
             seconds(w["run_seconds"])],
            ["check (`watch`)", f"{w['check_read']} of {w['remembered']} read, "
             f"{w['check_changes']} changes", count(w["check_requests"]), seconds(w["check_seconds"])],
        ])

    # -----------------------------------------------------------------------

    def render(self):
        generation, requests, command = self.generation_sections()
        http_setup, http_table = self.http_sections()
        startup = self.startup_table()
        regex = self.regex_table()
        props = self.props_table()
        description, description_network, links = self.description_tables()
        sku = self.sku_table()
        listing = self.listing_table()
        pictures_one, pictures_runs = self.pictures_sections()
        watch = self.watch_section()
        other = self.other_sections({"text_regex_bench", "property_matching_bench",
                                     "description_bench", "sku_extraction_bench",
                                     "listing_page_bench"})
        template = string.Template((HERE / "README.template.md").read_text(encoding="utf-8"))
        return template.substitute(
            header=self.header(),
            results_dir=self.results_text(),
            summary=table(["figure", "measured", "goal", "met"],
                          [row for _, row in sorted(self.summary, key=lambda item: item[0])]),
            generation_content=self.generation_content(),
            generation_command=command,
            generation_table=generation,
            generation_requests=requests,
            http_setup=http_setup,
            http_table=http_table,
            startup_table=startup,
            regex_table=regex,
            props_table=props,
            description_table=description,
            description_network_table=description_network,
            links_table=links,
            sku_table=sku,
            listing_table=listing,
            pictures_table=pictures_one,
            pictures_runs_table=pictures_runs,
            watch_table=watch,
            other_sections=other,
        )


def wrap_paragraphs(text, width=78):
    """Re-wraps prose paragraphs that filled-in figures made too long; tables,
    code blocks, headings and list items stay as they are."""
    out = []
    for block in text.split("\n\n"):
        lines = block.split("\n")
        plain = all(line and not line.startswith(("|", "    ", "#", "- ")) for line in lines)
        if plain and any(len(line) > width for line in lines):
            block = textwrap.fill(" ".join(lines), width=width, break_long_words=False,
                                  break_on_hyphens=False)
        out.append(block)
    return "\n\n".join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    text = wrap_paragraphs(Report(Path(argv[1])).render())
    Path(argv[2]).write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
