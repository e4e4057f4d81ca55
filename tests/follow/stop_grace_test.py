#!/usr/bin/python3
# SIGTERM while follow mode mails a server that trickles its reply, or
# says nothing: the session gets the stop's grace (10 s) and no more, so
# follow mode ends well inside the service's stop time-out, with exit
# code 0 and every mail line not sent on standard error.
#
#   stop_grace_test.py QZADM QZSIM
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

GRACE = 10
EVENTS = 3


def trickle(connection, stop):
    # A greeting that never ends: a byte every half second.
    for byte in b"220 " + b"x" * 200:
        if stop.wait(0.5):
            return
        connection.sendall(bytes([byte]))


def silent(connection, stop):
    stop.wait(200)


SERVERS = [("trickling", trickle), ("silent", silent)]


def serve(listener, behaviour, stop):
    listener.settimeout(1)
    while not stop.is_set():
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        with connection:
            behaviour(connection, stop)


def run(qzadm, qzsim, name, behaviour, work):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    stop = threading.Event()
    server = threading.Thread(target=serve, args=(listener, behaviour, stop), daemon=True)
    server.start()
    env = {k: v for k, v in os.environ.items() if not k.startswith("QZADM_")}
    env.update(QZADM_SIM_STATE=os.path.join(work, name + ".json"),
               QZADM_TEST_SMTP_PORT=str(listener.getsockname()[1]))
    subprocess.run([qzsim, "reset"], env=env, check=True, capture_output=True)
    doc = json.load(open(env["QZADM_SIM_STATE"]))
    doc["groups"][0]["events"] = [
        "%d:ev[0]msg(1042) CR Disk failed %d.(%d)(0)(0)(0)(0)(0)(0)(0)" % (n, n, n)
        for n in range(1, EVENTS + 1)]
    json.dump(doc, open(env["QZADM_SIM_STATE"], "w"))
    follower = subprocess.Popen(
        [qzadm, "-F", "-d", "999", "-ma", "admin@example.com", "-ms", "127.0.0.1",
         "-fu", "raid@example.com"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True)
    time.sleep(2)  # the events are taken and the session waits on the server
    follower.send_signal(signal.SIGTERM)
    stopped = time.monotonic()
    try:
        out, err = follower.communicate(timeout=GRACE + 20)
    except subprocess.TimeoutExpired:
        follower.kill()
        out, err = follower.communicate()
    took = time.monotonic() - stopped
    stop.set()
    server.join()
    listener.close()
    failures = []
    if took > GRACE + 2:
        failures.append("%s: ended %.1f s after SIGTERM" % (name, took))
    if follower.returncode != 0:
        failures.append("%s: exit %d" % (name, follower.returncode))
    for n in range(1, EVENTS + 1):
        if "mail not sent: " not in err or ("Disk failed %d\n" % n) not in err:
            failures.append("%s: the line of event %d is not on standard error" % (name, n))
    print("%s server: ended %.1f s after SIGTERM, exit %d" % (name, took, follower.returncode))
    if failures:
        print(out + err)
    return failures


def main():
    qzadm, qzsim = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, behaviour in SERVERS:
            failures += run(qzadm, qzsim, name, behaviour, work)
    for f in failures:
        print("FAIL " + f)
    failed = len({f.split(":")[0] for f in failures})
    print("%d passed, %d failed" % (len(SERVERS) - failed, failed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
