#!/usr/bin/python3
# The whole monitoring chain on the real engine: Debian's node_exporter with
# only its textfile collector reads what `qzstat --textfile` writes;
# Prometheus scrapes it every second and evaluates the alert rules (a copy
# with every `for:` cut to one second). On the default scenario qzadm_up is
# 1 and no alert fires; after `qzsim fail-disk 1` the failed-disk alert
# fires. Both servers listen on 127.0.0.1 on free ports, are started and
# stopped by process id, and every wait is bounded. Exits 77 (skipped)
# without the prometheus and prometheus-node-exporter packages.
#
#   prometheus_end_to_end_test.py QZSTAT QZSIM ALERT_RULES
import datetime
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import urllib.parse
import urllib.request

from stat_support import SOURCE, Scenario, run

WAIT_SECONDS = 60


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def get_json(url):
    with urllib.request.urlopen(url, timeout=5) as reply:
        return json.load(reply)


def wait_for(what, probe, seconds=WAIT_SECONDS, step=0.5):
    """Calls probe() every `step` seconds until it returns a true value,
    at most `seconds`."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
            if last:
                return last
        except OSError as e:  # not listening yet
            last = e
        time.sleep(step)
    raise AssertionError("%s: not within %d s (last: %r)" % (what, seconds, last))


class Server:
    """A program started here, ended by its process id."""

    def __init__(self, argv, log):
        self.log = open(log, "wb")
        self.process = subprocess.Popen(argv, stdout=self.log, stderr=subprocess.STDOUT)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.log.close()


def start_servers(work, rules):
    textfiles = os.path.join(work, "textfile")
    os.mkdir(textfiles)
    node_port, prometheus_port = free_port(), free_port()
    with open(rules) as f:
        quick = re.sub(r"(?m)^(\s*for:) .*$", r"\1 1s", f.read())
    with open(os.path.join(work, "rules.yml"), "w") as f:
        f.write(quick)
    with open(os.path.join(work, "prometheus.yml"), "w") as f:
        f.write("global: {scrape_interval: 1s, evaluation_interval: 1s}\n"
                "rule_files: [rules.yml]\n"
                "scrape_configs:\n"
                "  - job_name: node\n"
                "    static_configs: [{targets: ['127.0.0.1:%d']}]\n" % node_port)
    node = Server(["prometheus-node-exporter", "--collector.disable-defaults",
                   "--collector.textfile", "--collector.textfile.directory=" + textfiles,
                   "--web.listen-address=127.0.0.1:%d" % node_port],
                  os.path.join(work, "node_exporter.log"))
    prometheus = Server(["prometheus", "--config.file=" + os.path.join(work, "prometheus.yml"),
                         "--storage.tsdb.path=" + os.path.join(work, "data"),
                         "--web.listen-address=127.0.0.1:%d" % prometheus_port],
                        os.path.join(work, "prometheus.log"))
    return textfiles, "http://127.0.0.1:%d" % prometheus_port, [prometheus, node]


def query(api, expression):
    reply = get_json(api + "/api/v1/query?query=" + urllib.parse.quote(expression))
    return [(r["metric"], r["value"][1]) for r in reply["data"]["result"]]


def firing(api):
    alerts = get_json(api + "/api/v1/alerts")["data"]["alerts"]
    return sorted(a["labels"]["alertname"] for a in alerts if a["state"] == "firing")


def last_evaluation(api):
    """When the qzadm rule group last began an evaluation, in seconds since
    the epoch (year 1 before the first)."""
    groups = get_json(api + "/api/v1/rules")["data"]["groups"]
    stamp = next(g["lastEvaluation"] for g in groups if g["name"] == "qzadm")
    # Prometheus gives nanoseconds; datetime takes microseconds.
    stamp = re.sub(r"(\.\d{6})\d*", r"\1", stamp).replace("Z", "+00:00")
    return datetime.datetime.fromisoformat(stamp).timestamp()


def write_textfile(qzstat, scenario, textfiles):
    code, _, err = run([qzstat, "--textfile", textfiles], scenario.env)
    assert code == 0, "qzstat --textfile: exit %d %s" % (code, err)


def exercise(qzstat, qzsim, api, textfiles, scenario):
    write_textfile(qzstat, scenario, textfiles)
    up = wait_for("qzadm_up through the query API", lambda: query(api, "qzadm_up"))
    assert up[0][1] == "1", up
    print("step 1: qzadm_up is %s through Prometheus" % up[0][1])
    # The group runs every 5 s, from Prometheus's start on, so an absent()
    # may have fired before the first scrape. Two evaluations that began
    # after the data was seen have run on it: one to make an alert pending,
    # one to fire it, or to resolve what fired before the scrape.
    seen = time.time()
    first = wait_for("a rule evaluation on the scraped data",
                     lambda: last_evaluation(api) > seen and last_evaluation(api))
    wait_for("a second rule evaluation", lambda: last_evaluation(api) > first)
    quiet = [name for name in firing(api) if name.startswith("Qzadm")]
    assert quiet == [], "alerts firing on the default scenario: %s" % quiet
    print("step 2: no alert firing on the default scenario")
    run([qzsim, "fail-disk", "1"], scenario.env)
    write_textfile(qzstat, scenario, textfiles)
    names = wait_for("QzadmDiskFailed firing",
                     lambda: "QzadmDiskFailed" in firing(api) and firing(api))
    print("step 3: after qzsim fail-disk 1, firing: %s" % ", ".join(names))


def main():
    qzstat, qzsim, rules = sys.argv[1:4]
    for program in ("prometheus", "prometheus-node-exporter"):
        if shutil.which(program) is None:
            print("%s is not installed: skipped" % program)
            return 77
    scenario = Scenario(os.path.join(SOURCE, "sim", "presets", "default.json"), qzsim, [])
    textfiles, api, servers = start_servers(scenario.work, rules)
    try:
        exercise(qzstat, qzsim, api, textfiles, scenario)
        return 0
    except AssertionError as e:
        print("FAILED:", e)
        for log in ("node_exporter.log", "prometheus.log"):
            with open(os.path.join(scenario.work, log), errors="replace") as f:
                print("---", log, "(end)\n" + f.read()[-3000:])
        return 1
    finally:
        for server in servers:
            server.stop()
        scenario.close()


if __name__ == "__main__":
    sys.exit(main())
