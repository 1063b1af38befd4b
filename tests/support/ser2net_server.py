"""A real serial device server for the tests: ser2net in the foreground in
front of a device's line, raw (socket://) or with RFC 2217 (rfc2217://), on a
free port of the loopback address; its configuration, pid file and log in the
test's folder, no UUCP locks. The journeys and the Wine tests share it."""

import os
import shutil
import socket
import subprocess
import time

SER2NET = os.environ.get("VX8_HOST_SER2NET") or shutil.which("ser2net") or "/usr/sbin/ser2net"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Asked of the system, not by connecting: ser2net opens the device for each
    connection and would be busy closing it when the program connects."""
    local = "0100007F:%04X" % port
    with open("/proc/net/tcp", encoding="ascii") as f:
        return any(line.split()[1:2] == [local] and line.split()[3] == "0A" for line in f)


class Ser2net:
    def __init__(self, folder, link, scheme="rfc2217", timeout=30.0):
        self.port = free_port()
        self.server = "127.0.0.1:%d" % self.port
        self.url = "%s://%s" % (scheme, self.server)
        telnet = "telnet(rfc2217)," if scheme == "rfc2217" else ""
        config = os.path.join(folder, "ser2net-%s.yaml" % scheme)
        with open(config, "w", encoding="utf-8") as f:
            f.write("connection: &vx8\n"
                    "  accepter: %stcp,127.0.0.1,%d\n"
                    "  connector: serialdev,%s,9600n81,local\n"
                    "  options:\n"
                    "    mdns: false\n" % (telnet, self.port, link))
        with open(os.path.join(folder, "ser2net-%s.log" % scheme), "wb") as log:
            self.process = subprocess.Popen(
                [SER2NET, "-n", "-u", "-c", config, "-P",
                 os.path.join(folder, "ser2net-%s.pid" % scheme)],
                stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while not listening(self.port) and self.process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for ser2net")
            time.sleep(0.05)
        assert self.process.poll() is None, "ser2net ended at its start"

    def kill(self):
        """As a server switched off: at once."""
        self.process.kill()
        self.process.wait(10)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.kill()
