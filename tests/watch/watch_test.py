#!/usr/bin/python3
# qzstat --watch and --wait against the simulated controller, end to end.
# The simulated clock stands still (QZADM_SIM_NOW) and qzsim moves the tasks
# on; qzstat's waits are stepped through QZADM_TEST_WATCH_STEP (one line
# per wait, each worth the interval), so nothing here waits in real time.
#
#   - --wait's exit codes: time-out, done, degraded while waiting, unreadable;
#   - the rate and time left, from a REBUILD advanced a minute per sample,
#     as plain lines through a pipe (no escape codes);
#   - the live view in a real terminal (tmux) at two widths against the
#     golden screens in golden/, its colours, NO_COLOR, and Ctrl-C.
#
#   watch_test.py QZSTAT QZSIM
# QZADM_UPDATE_GOLDEN=1 writes the golden screens instead of comparing.
# Exits 77 (skipped) without tmux.
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STEP_SECONDS = 60
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}:\n  expected {expected!r}\n  got      {got!r}")


class Scene:
    """A scenario copy, with the environment both programs run in."""

    def __init__(self, work, qzstat, qzsim, name):
        self.qzstat, self.qzsim, self.work = qzstat, qzsim, work
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("QZADM_")}
        self.env.pop("NO_COLOR", None)
        self.env.update(QZADM_SIM_STATE=os.path.join(work, name + ".json"),
                        QZADM_SIM_NOW="1700000000", TZ="UTC")
        self.sim("reset")

    def sim(self, *args):
        subprocess.run([self.qzsim, *args], env=self.env, check=True, capture_output=True,
                       timeout=30)

    def stat(self, *args, steps=None, extra=None):
        env = dict(self.env, **(extra or {}))
        if steps is not None:
            path = os.path.join(self.work, "steps")
            with open(path, "w") as f:
                f.write("\n" * steps)
            env["QZADM_TEST_WATCH_STEP"] = path
        done = subprocess.run([self.qzstat, *args], env=env, capture_output=True, text=True,
                              timeout=60)
        return done.returncode, done.stdout, done.stderr

    def stepped(self, *args):
        """qzstat running with a FIFO of steps: (process, step writer)."""
        fifo = os.path.join(self.work, "step-fifo")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        env = dict(self.env, QZADM_TEST_WATCH_STEP=fifo)
        process = subprocess.Popen([self.qzstat, *args], env=env, stdout=subprocess.PIPE,
                                   text=True)
        return process, open(fifo, "w")


def test_wait(work, qzstat, qzsim):
    scene = Scene(work, qzstat, qzsim, "wait")
    scene.sim("fail-disk", "1")  # array 1 rebuilds onto the global spare
    code, out, _ = scene.stat("--wait", "--timeout", "5", "--interval", "1", steps=10)
    check("--wait while the rebuild runs: exit", code, 1)
    check("--wait prints nothing", out, "")
    code, out, _ = scene.stat("--wait", "--timeout", "5", "--verbose", steps=10)
    check("--wait --verbose at the time-out", out.splitlines()[-1],
          "qzstat --wait: the time-out expired while a task runs")
    scene.sim("advance", "6000")  # past the rebuild's and the check's end
    code, out, _ = scene.stat("--wait", "--timeout", "5", steps=0)
    check("--wait after the tasks ended: exit", code, 0)
    code, out, err = scene.stat("--wait", extra={"QZADM_LIBRARY": os.path.join(work, "none.so")})
    check("--wait without the library: exit and output", (code, out), (3, ""))
    check("--wait without the library: one error line", err.startswith("qzstat: ")
          and err.count("\n") == 1, True)
    code, _, err = scene.stat("--wait", "--array", "9")
    check("--wait for an unknown array", (code, err), (3, "qzstat: there is no array 9\n"))

    # A disk of array 2 fails while --wait waits for its check; its spare
    # takes the failed member's place at once.
    scene = Scene(work, qzstat, qzsim, "degraded")
    process, steps = scene.stepped("--wait", "--array", "2", "--verbose")
    first = process.stdout.readline()
    check("--wait --verbose first line", first,
          "22:13:20 group 1 array 2 RAID5 NORMAL disks 3 4 5; CHECK 11.11%, \u2014, \u2014\n")
    scene.sim("fail-disk", "4")
    steps.write("\n")
    steps.close()
    rest = process.stdout.read()
    check("--wait when the array degrades: exit", process.wait(timeout=30), 2)
    check("--wait when the array degrades: lines", rest,
          "22:13:20 group 1 array 2 RAID5 DEGRADED (was NORMAL) disks 3 6 5;"
          " REBUILD 0.00%, \u2014, \u2014\n"
          "qzstat --wait: an array is DEGRADED, FAILED or OFFLINE\n")


def test_rates_through_a_pipe(work, qzstat, qzsim):
    scene = Scene(work, qzstat, qzsim, "pipe")
    scene.sim("fail-disk", "1")
    process, steps = scene.stepped("--watch", "--array", "1", "--interval", str(STEP_SECONDS))
    lines = [process.stdout.readline()]
    for _ in range(3):
        scene.sim("advance", str(STEP_SECONDS))
        steps.write("\n")
        steps.flush()
        lines.append(process.stdout.readline())
    steps.close()
    check("--watch exit at the end of the steps", process.wait(timeout=30), 0)
    prefix = " group 1 array 1 RAID1 DEGRADED disks 7 2; REBUILD "
    # 1526 s for the whole rebuild: 3.93% a minute. Each line is read at
    # the simulated host's time, which advance moves on.
    check("--watch lines", lines, [
        "22:13:20" + prefix + "0.00%, \u2014, \u2014\n",
        "22:14:20" + prefix + "3.93%, 3.93%/min, 24m27s left\n",
        "22:15:20" + prefix + "7.86%, 3.93%/min, 23m27s left\n",
        "22:16:20" + prefix + "11.79%, 3.93%/min, 22m27s left\n",
    ])
    check("no escape codes through a pipe", any("\033" in line for line in lines), False)


# Advances between samples, each followed by one step of the interval:
# however far the simulated clock moves at once, the rate stays the
# rebuild's own (1526 s for the whole: 3.93% a minute).
RATE_CASES = [
    ("--watch, a minute per sample", ("--watch",), (60, 60, 60)),
    ("--watch, ten minutes at once", ("--watch",), (60, 600, 60)),
    ("--watch, ten minutes first", ("--watch",), (600, 60, 60)),
    ("--wait --verbose, ten minutes at once", ("--wait", "--verbose"), (60, 600, 60)),
]


def test_rate_across_advances(work, qzstat, qzsim):
    for name, command, advances in RATE_CASES:
        scene = Scene(work, qzstat, qzsim, "advances")
        scene.sim("fail-disk", "1")
        process, steps = scene.stepped(*command, "--array", "1", "--interval", str(STEP_SECONDS))
        lines = [process.stdout.readline()]
        for seconds in advances:
            scene.sim("advance", str(seconds))
            steps.write("\n")
            steps.flush()
            lines.append(process.stdout.readline())
        steps.close()
        process.stdout.close()
        process.wait(timeout=30)
        rates = [line.split(", ")[1] if line.count(", ") == 2 else line for line in lines[1:]]
        check(f"{name}: rates", rates, ["3.93%/min"] * len(advances))


class Tmux:
    def __init__(self, work):
        self.base = ["tmux", "-S", os.path.join(work, "tmux.sock"), "-f", "/dev/null"]

    def __call__(self, *args):
        return subprocess.run(self.base + list(args), check=True, capture_output=True,
                              text=True, timeout=30).stdout

    def screen(self, colours=False):
        return self("capture-pane", "-p", *(["-e"] if colours else []), "-t", "watch")

    def wait_for(self, text):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.05)
        failures.append(f"the screen never showed {text!r}:\n{self.screen()}")
        return self.screen()


def compare_golden(name, screen):
    path = os.path.join(HERE, "golden", name)
    text = "\n".join(line.rstrip() for line in screen.rstrip("\n").split("\n")) + "\n"
    if os.environ.get("QZADM_UPDATE_GOLDEN") == "1":
        with open(path, "w") as f:
            f.write(text)
        return
    with open(path) as f:
        check(f"screen {name}", text, f.read())


def test_terminal(work, qzstat, qzsim, width, no_color=False):
    scene = Scene(work, qzstat, qzsim, f"tty{width}{'-no-color' if no_color else ''}")
    scene.sim("fail-disk", "1")
    fifo = os.path.join(work, f"tty{width}{'-no-color' if no_color else ''}.steps")
    os.mkfifo(fifo)
    env = dict(scene.env, QZADM_TEST_WATCH_STEP=fifo, TERM="xterm")
    if no_color:
        env["NO_COLOR"] = "1"
    command = " ".join(f"{k}='{v}'" for k, v in env.items() if k.startswith(("QZADM_", "NO_COLOR", "TZ")))
    tmux = Tmux(work)
    tmux("new-session", "-d", "-s", "watch", "-x", str(width), "-y", "14",
         f"trap '' INT; env {command} {qzstat} --watch --interval {STEP_SECONDS}; echo exit=$?; "
         "sleep 60")
    try:
        tmux.wait_for("REBUILD")
        with open(fifo, "w") as steps:
            for n in range(2):
                scene.sim("advance", str(STEP_SECONDS))
                steps.write("\n")
                steps.flush()
                tmux.wait_for(("3.93%", "7.86%")[n])
            scene.sim("fail-disk", "4")
            steps.write("\n")
            steps.flush()
            screen = tmux.wait_for("4:FAILED")
            coloured = tmux.screen(colours=True)
            if no_color:
                check("NO_COLOR: no colour", "\033[" in coloured, False)
            else:
                compare_golden(f"watch-{width}.txt", screen)
                check(f"width {width}: DEGRADED in colour", "\033[33mDEGRADED" in coloured, True)
            check("the cursor is hidden", tmux("display", "-p", "-t", "watch", "#{cursor_flag}"),
                  "0\n")
            tmux("send-keys", "-t", "watch", "C-c")
            tmux.wait_for("exit=130")
            check("Ctrl-C shows the cursor again",
                  tmux("display", "-p", "-t", "watch", "#{cursor_flag}"), "1\n")
    finally:
        tmux("kill-server")


def main():
    qzstat, qzsim = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        test_wait(work, qzstat, qzsim)
        test_rates_through_a_pipe(work, qzstat, qzsim)
        test_rate_across_advances(work, qzstat, qzsim)
        if shutil.which("tmux") is None:
            print("tmux is not installed: the terminal view is skipped")
            return 77 if not failures else 1
        for width, no_color in ((100, False), (60, False), (60, True)):
            test_terminal(work, qzstat, qzsim, width, no_color)
    for f in failures:
        print(f)
    print(f"watch: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
