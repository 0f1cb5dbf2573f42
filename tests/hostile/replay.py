#!/usr/bin/python3
"""Replays the hostile scenarios against lumo-cli and prints one line each: PASS or FAIL, lumo-cli's
exit status, wall time, peak memory (the kernel's high-water mark of its resident set, as
`time -v` reports it) and what was wrong.

Each scenario gets its own server (hostile_ftp.py), a fresh temporary folder with a private
configuration, and a hard wall-clock limit; every server is stopped and every folder removed at
the end (unless --keep). The exit status is 1 when any scenario fails.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import checks

HERE = os.path.dirname(os.path.abspath(__file__))
BUILT_LUMO = os.path.normpath(os.path.join(HERE, "..", "..", "build", "tools", "lumo-cli"))
SERVER = os.path.join(HERE, "hostile_ftp.py")
PYTHON = "/usr/bin/python3"
TIME = "/usr/bin/time"
# How long a server may take to bind and say its port.
SERVER_START_S = 15


class Outcome:
    """What one run of lumo-cli left behind, for the checks to read."""

    def __init__(self, folder, local, status, wall, peak_kib, killed, options):
        self.folder = folder
        self.local = local
        self.status = status
        self.wall = wall
        self.peak_kib = peak_kib
        self.killed = killed
        self.options = options
        self.stdout = read_bytes(os.path.join(folder, "lumo.out"))
        self.stderr = read_bytes(os.path.join(folder, "lumo.err"))
        self.server_log = read_bytes(os.path.join(folder, "server.log")).decode("utf-8", "replace")


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class Server:
    """One hostile server process, stopped by stop() whatever happened."""

    def __init__(self, folder, name, server_args):
        self.port_file = os.path.join(folder, "port")
        self.log = open(os.path.join(folder, "server.log"), "wb")
        self.process = subprocess.Popen(
            [PYTHON, SERVER, "--scenario", name, "--port-file", self.port_file] + list(server_args),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log, start_new_session=True)

    def port(self):
        deadline = time.monotonic() + SERVER_START_S
        while time.monotonic() < deadline:
            if os.path.exists(self.port_file):
                with open(self.port_file) as f:
                    return int(f.read())
            if self.process.poll() is not None:
                raise RuntimeError("the server ended at start with status %d" % self.process.returncode)
            time.sleep(0.05)
        raise RuntimeError("the server named no port within %d s" % SERVER_START_S)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                kill_group(self.process.pid)
                self.process.wait()
        self.log.close()


def private_environment(folder):
    """lumo-cli's environment: its settings, caches and runtime folder all inside `folder`."""
    env = dict(os.environ)
    for var in ("DBUS_SESSION_BUS_ADDRESS", "LUMO_CONFIG_DIR"):
        env.pop(var, None)
    home = os.path.join(folder, "home")
    paths = {
        "HOME": home,
        "LUMO_CONFIG_DIR": os.path.join(home, "lumo-config"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
    }
    for path in paths.values():
        os.makedirs(path, exist_ok=True)
    os.chmod(paths["XDG_RUNTIME_DIR"], 0o700)
    env.update(paths)
    env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return env


def memory_kib(pid):
    """(resident set now, its high-water mark) of a process in KiB; zeros once it has ended."""
    found = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("VmRSS:", "VmHWM:")):
                    found[line[:5]] = int(line.split()[1])
    except OSError:
        pass
    return found.get("VmRSS", 0), found.get("VmHWM", 0)


def kill_group(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def child_of(process):
    """The one child of a process (time's lumo-cli), once it has one; None when it ends first."""
    path = "/proc/%d/task/%d/children" % (process.pid, process.pid)
    while process.poll() is None:
        with open(path) as f:
            children = f.read().split()
        if children:
            return int(children[0])
        time.sleep(0.005)
    return None


class Watch(threading.Thread):
    """Kills lumo-cli at the time limit, or when its resident set passes the cap (a client that
    fills memory without bound would take the machine with it), and notes its memory as it goes."""

    def __init__(self, pid, limit_s, cap_kib):
        super().__init__(daemon=True)
        self.pid = pid
        self.deadline = time.monotonic() + limit_s
        self.limit_s = limit_s
        self.cap_kib = cap_kib
        self.ended = threading.Event()
        self.reason = None
        self.high_water_kib = 0

    def run(self):
        while not self.ended.wait(0.1):
            resident, high_water = memory_kib(self.pid)
            self.high_water_kib = max(self.high_water_kib, high_water)
            if time.monotonic() >= self.deadline:
                self.reason = "still running after %d s" % self.limit_s
            elif resident > self.cap_kib:
                self.reason = "resident set over %d MiB" % (self.cap_kib >> 10)
            else:
                continue
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            return


def time_figures(path):
    """(exit status, peak KiB) from `time -v`'s report; None for what it does not say."""
    text = read_bytes(path).decode("utf-8", "replace")
    signalled = re.search(r"Command terminated by signal (\d+)", text)
    exited = re.search(r"Exit status: (\d+)", text)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    status = -int(signalled.group(1)) if signalled else int(exited.group(1)) if exited else None
    return status, int(peak.group(1)) if peak else None


def run_lumo(lumo, args, folder, limit_s, cap_kib):
    """Runs lumo-cli under `time -v` and a Watch; (exit status, wall seconds, peak KiB, why it was
    killed or None). Without /usr/bin/time the peak is the high-water mark last seen, a little low
    at worst. Not wait4's figure: a child forked from this process starts with its resident set."""
    figures = os.path.join(folder, "time.txt")
    timed = os.access(TIME, os.X_OK)
    command = ([TIME, "-v", "-o", figures] if timed else []) + [lumo] + args
    out_path, err_path = os.path.join(folder, "lumo.out"), os.path.join(folder, "lumo.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        start = time.monotonic()
        process = subprocess.Popen(command, cwd=folder, env=private_environment(folder),
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err, start_new_session=True)
        watch = None
        try:
            pid = child_of(process) if timed else process.pid
            if pid is not None:
                watch = Watch(pid, limit_s, cap_kib)
                watch.start()
            process.wait()
        except BaseException:
            kill_group(process.pid)
            process.wait()
            raise
        finally:
            if watch:
                watch.ended.set()
                watch.join()
        wall = time.monotonic() - start
    status, peak = time_figures(figures) if timed else (None, None)
    if status is None:
        status = process.returncode
    if peak is None:
        peak = watch.high_water_kib if watch else 0
    return status, wall, peak, watch.reason if watch else None


def replay(case, options, root):
    folder = os.path.join(root, case.name)
    local = os.path.join(folder, "local")
    os.makedirs(local)
    if case.prepare:
        case.prepare(local, options)
    server = Server(folder, case.name, case.server_args(options))
    try:
        target = "ftp://user:pass@127.0.0.1:%d" % server.port()
        args = [a.replace("{local}", local).replace("{target}", target) for a in case.lumo_args(options)]
        status, wall, peak, killed = run_lumo(options.lumo, args, folder, case.limit(options),
                                              options.memory_cap_mib << 10)
    finally:
        server.stop()
    outcome = Outcome(folder, local, status, wall, peak, killed, options)
    problems = []
    if killed:
        problems.append(killed + ", killed")
    problems += case.check(outcome)
    return outcome, problems


def report_line(name, outcome, problems, notes):
    verdict = "FAIL" if problems else "PASS"
    if outcome is None:
        figures = "%-8s %8s %9s" % ("exit -", "-", "-")
    else:
        figures = "%-8s %7.1fs %6d MiB" % ("exit %d" % outcome.status, outcome.wall, outcome.peak_kib // 1024)
    words = "; ".join(problems + notes)
    return "%s  %-16s %s  %s" % (verdict, name, figures, words)


def main():
    parser = argparse.ArgumentParser(prog="hostile-replay.sh", description=__doc__.split("\n\n")[0])
    parser.add_argument("scenarios", nargs="*", metavar="scenario",
                        help="any of: %s (none: all)" % " ".join(checks.ORDER))
    parser.add_argument("--lumo", default=os.environ.get("LUMO_CLI", BUILT_LUMO),
                        help="the lumo-cli to replay against ($LUMO_CLI, else %(default)s)")
    parser.add_argument("--bomb-width", type=int, default=200000,
                        help="folders in every folder of the bomb (%(default)s)")
    parser.add_argument("--tree-files", type=int, default=20000,
                        help="files in the ordinary tree (%(default)s)")
    parser.add_argument("--deep-levels", type=int, default=150,
                        help="folders in the deep chain (%(default)s)")
    parser.add_argument("--deep-min", type=int, default=100,
                        help="levels of the deep chain that must come down (%(default)s: lumo's limit)")
    parser.add_argument("--memory-cap-mib", type=int, default=2048,
                        help="lumo-cli is killed when its resident set passes this many MiB (%(default)s)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder and say where")
    options = parser.parse_args()
    unknown = [s for s in options.scenarios if s not in checks.CASES]
    if unknown:
        parser.error("unknown scenario %s (known: %s)" % (", ".join(unknown), " ".join(checks.ORDER)))
    options.lumo = os.path.abspath(options.lumo)
    if not os.access(options.lumo, os.X_OK):
        parser.error("no lumo-cli at %s (build it: make programs)" % options.lumo)
    # SIGTERM ends the replay as Ctrl-C does, through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    if not os.access(TIME, os.X_OK):
        print("no %s (bash scripts/install-deps.sh test installs it): peak memory is polled, a little "
              "low at worst" % TIME, file=sys.stderr)
    root = tempfile.mkdtemp(prefix="lumo-hostile-")
    failed = 0
    names = options.scenarios or checks.ORDER
    try:
        for name in names:
            case = checks.CASES[name]
            try:
                outcome, problems = replay(case, options, root)
                notes = case.notes(outcome)
            except (OSError, RuntimeError) as e:
                outcome, problems, notes = None, ["could not be replayed: %s" % e], []
            failed += bool(problems)
            print(report_line(name, outcome, problems, notes), flush=True)
    finally:
        if options.keep:
            print("kept: %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("%d of %d scenarios passed" % (len(names) - failed, len(names)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
