#!/usr/bin/python3
# Mails from follow mode to a real SMTP server: Debian's python3-aiosmtpd
# listening on 127.0.0.1. A test mail, then the events qzsim raises for a
# failed disk, mailed after one poll. Exits 77 (skipped) without aiosmtpd.
#
#   real_smtp_server_test.py QZADM QZSIM
import os
import socket
import subprocess
import sys
import tempfile

try:
    from aiosmtpd.controller import Controller
except ImportError:
    print("python3-aiosmtpd is not installed: skipped")
    sys.exit(77)


class Keep:
    def __init__(self):
        self.mails = []

    async def handle_DATA(self, server, session, envelope):
        self.mails.append((envelope.mail_from, list(envelope.rcpt_tos),
                           envelope.content.decode("utf-8", "replace")))
        return "250 Message accepted for delivery"


def run(tool, args, env):
    done = subprocess.run([tool] + args, env=env, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


def main():
    qzadm, qzsim = sys.argv[1], sys.argv[2]
    keep = Keep()
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    controller = Controller(keep, hostname="127.0.0.1", port=port)
    controller.start()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = {k: v for k, v in os.environ.items() if not k.startswith("QZADM_")}
        env.update(QZADM_SIM_STATE=os.path.join(work, "simulator.json"),
                   QZADM_TEST_SMTP_PORT=str(port), QZADM_TEST_SMTP_TIMEOUT="5",
                   QZADM_TEST_POLL_COUNT="1", TZ="UTC")
        mail = ["-ma", "admin@example.com", "-ms", "127.0.0.1", "-fu", "raid@example.com"]
        code, out = run(qzadm, ["-F", "-tm"] + mail, env)
        if code != 0 or "test message sent" not in out:
            failures.append("test mail: exit %d\n%s" % (code, out))
        run(qzsim, ["fail-disk", "3"], env)
        code, out = run(qzadm, ["-F", "-d", "1"] + mail, env)
        if code != 0 or "Mail Error" in out:
            failures.append("poll mail: exit %d\n%s" % (code, out))
    controller.stop()

    expected = [("Mail test from qzadm",), ("Disk failed", "Array off-line")]
    if len(keep.mails) != len(expected):
        failures.append("the server got %d mails, not %d" % (len(keep.mails), len(expected)))
    for (sender, recipients, content), texts in zip(keep.mails, expected):
        if sender != "raid@example.com" or recipients != ["admin@example.com"]:
            failures.append("envelope %s -> %s" % (sender, recipients))
        if "Subject: FILESERVER1 - qzadm Event Message" not in content:
            failures.append("no subject in:\n" + content)
        for text in texts:
            if text not in content:
                failures.append("%r is not in:\n%s" % (text, content))
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print("%d mails delivered to aiosmtpd" % len(keep.mails))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
