#!/usr/bin/env python3
"""cat of the throughput bench's corpora inside VexoTerm and peer terminals.

Every terminal runs at 120x40 on one Xvfb of its own, with its default
settings, and times `cat FILE` from inside its own window, until it has
parsed all of it (its answer to a cursor position request); rounds are
interleaved (each round visits the corpora in turn and, per corpus, every
terminal, starting one further along each round). Prints MB/s medians and
the ratios VexoTerm / peer, with the widget's textAntialiasing off and on.
See README.md.
"""

import argparse
import os
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

PEER_PACKAGES = ["xvfb", "xterm", "sakura", "alacritty", "rxvt-unicode"]
CORPORA = ["ascii", "sgr-words", "truecolour", "redraw", "cjk", "mix"]
COLUMNS, ROWS = 120, 40

# The timed command inside each terminal (bash): from the start of the cat
# until the terminal answers a cursor position request sent after it, which
# it does only once it has parsed everything before (a terminal may read
# ahead of its parsing). The nanoseconds go to the result file, which
# appears whole (rename) only once written; "none" if no answer came.
TIMED = ('t0=$(date +%s%N); cat "$1"; stty raw -echo; printf "\\033[6n"; '
         'if IFS= read -r -s -d R -t 30 reply; then t1=$(date +%s%N); stty sane; '
         'echo $((t1 - t0)) > "$2.part"; else stty sane; echo none > "$2.part"; fi; mv "$2.part" "$2"')
# The same until the cat has handed its last byte to the terminal (--cat-only).
TIMED_CAT = ('t0=$(date +%s%N); cat "$1"; t1=$(date +%s%N); '
             'echo $((t1 - t0)) > "$2.part" && mv "$2.part" "$2"')


def terminals(build):
    """Name, program (None: always there) and argument list before the command."""
    host = os.path.join(build, "bench", "key_latency", "vexoterm_host")
    geometry = f"{COLUMNS}x{ROWS}"
    return [
        ("VexoTerm aa off", host, [host, "--columns", str(COLUMNS), "--rows", str(ROWS),
                                   "--antialiasing", "off", "--"]),
        ("VexoTerm aa on", host, [host, "--columns", str(COLUMNS), "--rows", str(ROWS),
                                  "--antialiasing", "on", "--"]),
        ("xterm", "xterm", ["xterm", "-geometry", geometry, "-e"]),
        # sakura reads options after -x as its own: the command goes as one string.
        ("VTE (sakura)", "sakura", ["sakura", "--columns", str(COLUMNS), "--rows", str(ROWS), "-e"]),
        ("Alacritty", "alacritty", ["alacritty", "-o", f"window.dimensions.columns={COLUMNS}",
                                    "-o", f"window.dimensions.lines={ROWS}", "-e"]),
        ("urxvt", "urxvt", ["urxvt", "-geometry", geometry, "-e"]),
    ]


def setup():
    """Installs the peers and Xvfb; only here, never in make test."""
    cmd = ["apt-get", "install", "-y", "--no-install-recommends"] + PEER_PACKAGES
    if os.geteuid() != 0:
        cmd = ["sudo"] + cmd
    print(" ".join(cmd))
    return subprocess.call(cmd)


def free_display():
    for n in range(70, 200):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    sys.exit("no free X display number")


def start_xvfb():
    n = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    for _ in range(100):
        if os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return xvfb, f":{n}"
        if xvfb.poll() is not None:
            sys.exit("Xvfb did not start")
        time.sleep(0.05)
    xvfb.kill()
    sys.exit("Xvfb did not open its socket")


def stop(process):
    """Ends a process this script started (and its group), by its id."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def timed_run(argv, script, corpus_file, result, env, timeout):
    """Seconds of the cat inside the terminal, or None."""
    if os.path.exists(result):
        os.remove(result)
    command = ["bash", script, corpus_file, result]
    if argv[-1] == "-e" and argv[0] == "sakura":
        command = [" ".join(shlex.quote(word) for word in command)]
    process = subprocess.Popen(argv + command, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    deadline = time.monotonic() + timeout
    try:
        while not os.path.exists(result):
            if time.monotonic() > deadline or (process.poll() is not None and not os.path.exists(result)):
                return None
            time.sleep(0.02)
        with open(result) as f:
            text = f.read().strip()
        return int(text) / 1e9 if text.isdigit() else None
    finally:
        # A terminal that keeps its window open after the command is closed.
        try:
            process.wait(3)
        except subprocess.TimeoutExpired:
            pass
        stop(process)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--setup", action="store_true", help="apt-get install the peers and Xvfb, then exit")
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build", "release"),
                        help="build tree with bench_terminal_throughput and vexoterm_host")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size", type=float, default=10, help="megabytes per corpus")
    parser.add_argument("--corpora", default=",".join(CORPORA))
    parser.add_argument("--only", help="comma-separated subset of the terminals, by name")
    parser.add_argument("--cat-only", action="store_true",
                        help="time only until the cat has written its last byte, not until it is parsed")
    parser.add_argument("--timeout", type=float, default=300, help="seconds per run")
    args = parser.parse_args()
    if args.setup:
        return setup()

    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench", "terminal_throughput", "bench_terminal_throughput")
    corpora = args.corpora.split(",")
    work = tempfile.mkdtemp(prefix="qv-peers-")
    try:
        subprocess.check_call([bench, "--write-corpora", work, "--size", str(args.size),
                               "--kinds", ",".join(corpora)], stdout=subprocess.DEVNULL,
                              env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        chosen = []
        for name, program, argv in terminals(build):
            if args.only and name not in args.only.split(","):
                continue
            if os.path.isabs(program) and not os.access(program, os.X_OK):
                print(f"{name}: skipped, {program} is not built")
            elif not os.path.isabs(program) and not shutil.which(program):
                print(f"{name}: skipped, `{program}` is not installed (terminal_peers.py --setup)")
            else:
                chosen.append((name, argv))
        if not chosen:
            sys.exit("no terminal to run")

        script = os.path.join(work, "timed.sh")
        with open(script, "w") as f:
            f.write((TIMED_CAT if args.cat_only else TIMED) + "\n")
        xvfb, display = start_xvfb()
        home = os.path.join(work, "home")
        os.makedirs(home)
        # The peers' own settings and caches stay out of the user's home.
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1",
                   LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        samples = {}
        try:
            print(f"{'round':<6} {'corpus':<11} {'terminal':<16} {'MB/s':>8}")
            for r in range(args.rounds):
                for corpus in corpora:
                    path = os.path.join(work, corpus)
                    mb = os.path.getsize(path) / 1e6
                    for k in range(len(chosen)):
                        name, argv = chosen[(k + r) % len(chosen)]
                        seconds = timed_run(argv, script, path, os.path.join(work, "result"), env,
                                            args.timeout)
                        rate = mb / seconds if seconds else None
                        if rate is not None:
                            samples.setdefault((corpus, name), []).append(rate)
                        shown = f"{rate:8.2f}" if rate is not None else "  failed"
                        print(f"{r + 1:<6} {corpus:<11} {name:<16} {shown}", flush=True)
        finally:
            stop(xvfb)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    names = [name for name, _ in chosen]
    med = {key: statistics.median(v) for key, v in samples.items()}
    print(f"\nMB/s, median of {args.rounds} rounds ({COLUMNS}x{ROWS}, one Xvfb)")
    print(f"{'corpus':<11} " + " ".join(f"{n:>16}" for n in names))
    for corpus in corpora:
        cells = [f"{med[(corpus, n)]:16.2f}" if (corpus, n) in med else f"{'-':>16}" for n in names]
        print(f"{corpus:<11} " + " ".join(cells))
    widgets = [n for n in names if n.startswith("VexoTerm")]
    peers = [n for n in names if not n.startswith("VexoTerm")]
    for widget in widgets:
        print(f"\n{widget} / peer")
        print(f"{'corpus':<11} " + " ".join(f"{n:>16}" for n in peers))
        for corpus in corpora:
            cells = []
            for peer in peers:
                a, b = med.get((corpus, widget)), med.get((corpus, peer))
                cells.append(f"{a / b:15.2f}x" if a and b else f"{'-':>16}")
            print(f"{corpus:<11} " + " ".join(cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
