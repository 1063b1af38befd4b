"""The real program through a serial device server: ser2net bridges the
simulated device's line to a port of the loopback address with RFC 2217; the
installer types the server's URL into the port field."""

import os
import sys
import unittest

from test_journeys import Journey
from vx8journey import wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ser2net_server import SER2NET, Ser2net  # noqa: E402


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
