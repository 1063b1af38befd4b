"""The real program through a serial device server: ser2net bridges the
simulated device's line to a port of the loopback address with RFC 2217; the
installer types the server's URL into the port field."""

import os
import shutil
import socket
import subprocess
import unittest

from test_journeys import Journey
from vx8journey import end, wait_for

SER2NET = shutil.which("ser2net") or "/usr/sbin/ser2net"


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
    """ser2net in the foreground, its configuration in the journey's folder."""

    def __init__(self, folder, device):
        self.port = free_port()
        self.url = "rfc2217://127.0.0.1:%d" % self.port
        config = os.path.join(folder, "ser2net.yaml")
        with open(config, "w", encoding="utf-8") as f:
            f.write("connection: &vx8\n"
                    "  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                    "  connector: serialdev,%s,9600n81,local\n"
                    "  options:\n"
                    "    mdns: false\n" % (self.port, device))
        self.log = open(os.path.join(folder, "ser2net.log"), "wb")
        self.process = subprocess.Popen([SER2NET, "-n", "-u", "-c", config, "-P",
                                         os.path.join(folder, "ser2net.pid")],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("ser2net", lambda: listening(self.port))

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        end(self.process)
        self.log.close()


@unittest.skipUnless(os.path.exists(SER2NET), "ser2net is not installed")
class DeviceServer(Journey):
    def test_typed_url_read_write_and_the_server_going(self):
        self.start()
        ui, tr = self.ui, self.tr
        server = Ser2net(self.folder, self.device.link)
        self.addCleanup(server.stop)
        # The port field takes the URL as typed, and keeps it.
        ui.tree_item(tr["SettingsTvi"])
        field = ui.field(tr["Port"], role="combo box")
        ui.click(field)
        ui.press("ctrl+a")
        ui.type_keys(server.url)
        ui.press("Return")
        registry = os.path.join(self.folder, "profile", "VX8config", "registry.reg")
        wait_for("the URL in the preferences",
                 lambda: server.url in open(registry, encoding="latin-1").read())
        self.read_change_write_and_read_back()

        # The server goes: the window disconnects and names it.
        server.kill()
        dialog = ui.wait_dialog()
        text = " ".join(ui.labels(dialog))
        self.assertIn(tr["NetworkConnectionLost"].split("%1")[0], text)
        self.assertIn("127.0.0.1:%d" % server.port, text)
        ui.click_button(dialog, "OK")
        ui.wait_no_dialog()
        self.wait_label(tr["Disconnected"])
