#!/usr/bin/python3
# From a failed disk to a webhook notification, on the real engine and the
# shipped configurations: follow mode (qzadm -F, QZADM_TEXTFILE_DIR) writes
# the textfile after the controller's events; Debian's node_exporter reads
# it, Prometheus scrapes it and evaluates packaging/prometheus/qzadm-alerts.yml
# with prometheus-scrape.yml's settings, Alertmanager routes the alerts
# with alertmanager.yml to a webhook receiver here. Only the intervals are
# shortened (scrape and evaluation 1 s, Alertmanager's group_interval 2 s,
# follow mode's poll 0.2 s); group_wait is the shipped one.
#
# On the default scenario without spares, `qzsim fail-disk 1` must give
# exactly one notification, for the disk and its array (the array's alert
# inhibited by the disk's); after `qzsim replace-disk 1` and the rebuild's
# end one resolved notification follows. The time from the fault to the
# notification is printed. Every server listens on 127.0.0.1 on a free
# port, is started and stopped by process id, and every wait is bounded.
# Exits 77 (skipped) without the servers' Debian packages.
#
#   alert_chain_test.py QZADM QZSTAT QZSIM PACKAGING_PROMETHEUS_DIR [--shipped-intervals]
#
# With --shipped-intervals (bench/alert_latency.sh) nothing is shortened
# but follow mode's poll (the service's 2 s); it measures the fault to the
# firing notification only.
import http.server
import subprocess
import json
import random
import os
import re
import shutil
import sys
import threading
import time

from prometheus_end_to_end_test import Server, free_port, get_json, query, wait_for
from stat_support import SOURCE, Scenario, run

WAIT_SECONDS = 90


def wait_until(what, probe):
    return wait_for(what, probe, WAIT_SECONDS, 0.1)


class Webhook:
    """Alertmanager's receiver: keeps every notification with the time it
    came."""

    def __init__(self):
        received = self.received = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                received.append((time.monotonic(), json.loads(body)))
                self.send_response(200)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Follow(Server):
    """Follow mode in the scenario's directory, with its environment."""

    def __init__(self, argv, env, work):
        self.log = open(os.path.join(work, "follow.log"), "wb")
        self.process = subprocess.Popen(argv, env=env, cwd=work, stdout=self.log,
                                        stderr=subprocess.STDOUT)


def without_spares(path):
    with open(os.path.join(SOURCE, "sim", "presets", "default.json")) as f:
        document = json.load(f)
    for group in document["groups"]:
        for disk in group["disks"]:
            disk["global_spare"] = False
        for array in group["arrays"]:
            array["spares"] = []
    with open(path, "w") as f:
        json.dump(document, f, indent=2)


def configure(work, packaging, ports, shipped):
    """The shipped configurations, pointed at the servers here."""
    with open(os.path.join(packaging, "prometheus-scrape.yml")) as f:
        prometheus = f.read()
    prometheus = prometheus.replace("/usr/share/qzadm/prometheus/qzadm-alerts.yml",
                                    os.path.join(packaging, "qzadm-alerts.yml"))
    prometheus = prometheus.replace("127.0.0.1:9093", "127.0.0.1:%d" % ports["alertmanager"])
    prometheus = prometheus.replace("127.0.0.1:9100", "127.0.0.1:%d" % ports["node"])
    with open(os.path.join(packaging, "alertmanager.yml")) as f:
        alertmanager = f.read()
    alertmanager = alertmanager.replace("http://127.0.0.1:9095/qzadm",
                                        "http://127.0.0.1:%d/qzadm" % ports["webhook"])
    if not shipped:
        prometheus = re.sub(r"(?m)^(\s*(scrape|evaluation)_interval:) .*$", r"\1 1s", prometheus)
        alertmanager = re.sub(r"(?m)^(\s*group_interval:) .*$", r"\1 2s", alertmanager)
    for name, text in (("prometheus.yml", prometheus), ("alertmanager.yml", alertmanager)):
        with open(os.path.join(work, name), "w") as f:
            f.write(text)


def start_servers(work, ports):
    textfiles = os.path.join(work, "textfile")
    os.mkdir(textfiles)
    log = lambda name: os.path.join(work, name + ".log")
    servers = [
        Server(["prometheus-node-exporter", "--collector.disable-defaults", "--collector.textfile",
                "--collector.textfile.directory=" + textfiles,
                "--web.listen-address=127.0.0.1:%d" % ports["node"]], log("node_exporter")),
        Server(["prometheus-alertmanager", "--config.file=" + os.path.join(work, "alertmanager.yml"),
                "--storage.path=" + os.path.join(work, "alertmanager"), "--cluster.listen-address=",
                "--web.listen-address=127.0.0.1:%d" % ports["alertmanager"]], log("alertmanager")),
        Server(["prometheus", "--config.file=" + os.path.join(work, "prometheus.yml"),
                "--storage.tsdb.path=" + os.path.join(work, "data"),
                "--web.listen-address=127.0.0.1:%d" % ports["prometheus"]], log("prometheus")),
    ]
    return textfiles, servers


def notifications(webhook, since, status):
    return [(t, n) for t, n in webhook.received if t >= since and n["status"] == status]


def alert_names(notification):
    return sorted((a["labels"]["alertname"], a["labels"].get("disk"), a["labels"].get("array"))
                  for a in notification["alerts"])


def fault_to_webhook(programs, scenario, webhook, api, shipped=False):
    qzadm, qzstat, qzsim = programs
    wait_until("qzadm_up through Prometheus", lambda: query(api, "qzadm_up == 1"))
    wait_until("the alert rules evaluated",
               lambda: get_json(api + "/api/v1/rules")["data"]["groups"][0].get("lastEvaluation",
                                                                                "").startswith("2"))
    if shipped:  # anywhere in the scrape and evaluation cycles
        time.sleep(random.uniform(0, 15))
    fault = time.monotonic()
    code, _, err = run([qzsim, "fail-disk", "1"], scenario.env)
    assert code == 0, err
    when, first = wait_until("a firing notification",
                             lambda: notifications(webhook, fault, "firing") and
                             notifications(webhook, fault, "firing")[0])
    before = [n for t, n in webhook.received if t < fault]
    assert before == [], "notifications before the fault: %s" % before
    return when - fault, first


def exercise(programs, scenario, webhook, api):
    qzadm, qzstat, qzsim = programs
    seconds, first = fault_to_webhook(programs, scenario, webhook, api)
    print("fault to webhook: %.1f s" % seconds)
    names = alert_names(first)
    assert names == [("QzadmDiskFailed", "1", "1")], "first notification: %s" % names
    print("step 1: one notification, for disk 1 of array 1: %s" % names)
    # Several evaluations and group intervals later, still one.
    time.sleep(6)
    firing = notifications(webhook, 0, "firing")
    assert len(firing) == 1, "firing notifications: %s" % [alert_names(n) for _, n in firing]
    print("step 2: no second notification")
    replaced = time.monotonic()
    for command in (["replace-disk", "1"], ["advance", "3600"]):
        code, _, err = run([qzsim] + command, scenario.env)
        assert code == 0, err
    _, resolved = wait_until("a resolved notification",
                             lambda: notifications(webhook, replaced, "resolved") and
                             notifications(webhook, replaced, "resolved")[0])
    print("step 3: after replace-disk 1 and the rebuild, resolved: %s" % alert_names(resolved))
    assert len(notifications(webhook, 0, "firing")) == 1, "a firing notification after the fault's"
    _, out, _ = run([qzstat, "--check"], scenario.env)
    assert b"degraded=0 failed_arrays=0 failed_disks=0 rebuilding=0" in out, \
        "qzstat --check after the rebuild: %s" % out


def main():
    qzadm, qzstat, qzsim, packaging = map(os.path.abspath, sys.argv[1:5])
    shipped = "--shipped-intervals" in sys.argv[5:]
    for program in ("prometheus", "prometheus-node-exporter", "prometheus-alertmanager"):
        if shutil.which(program) is None:
            print("%s is not installed: skipped" % program)
            return 77
    scenario = Scenario(None, qzsim, [])
    without_spares(scenario.env["QZADM_SIM_STATE"])
    webhook = Webhook()
    ports = {"node": free_port(), "prometheus": free_port(), "alertmanager": free_port(),
             "webhook": webhook.port}
    configure(scenario.work, packaging, ports, shipped)
    textfiles, servers = start_servers(scenario.work, ports)
    env = dict(scenario.env, QZADM_TEXTFILE_DIR=textfiles,
               QZADM_TEST_POLL_MS="2000" if shipped else "200")
    scenario.env = env
    follow = None
    try:
        code, _, err = run([qzstat, "--textfile", textfiles], env)  # the timer's first run
        assert code == 0, err
        follow = Follow([qzadm, "-F", "-d", "2"], env, scenario.work)
        api = "http://127.0.0.1:%d" % ports["prometheus"]
        if shipped:
            seconds, first = fault_to_webhook((qzadm, qzstat, qzsim), scenario, webhook, api, True)
            print("fault to webhook: %.1f s (%s)" % (seconds, alert_names(first)))
        else:
            exercise((qzadm, qzstat, qzsim), scenario, webhook, api)
        return 0
    except AssertionError as e:
        print("FAILED:", e)
        for log in ("follow.log", "node_exporter.log", "prometheus.log", "alertmanager.log"):
            path = os.path.join(scenario.work, log)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print("---", log, "(end)\n" + f.read()[-2000:])
        return 1
    finally:
        for server in ([follow] if follow else []) + servers:
            server.stop()
        webhook.stop()
        scenario.close()


if __name__ == "__main__":
    sys.exit(main())
