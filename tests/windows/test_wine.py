"""The Windows build under Wine against the Linux vx8sim: vx8cli.exe on a COM
port that Wine maps to the simulated device's line, and the installed
VX8config.exe on a virtual display, driven by keys. The device's state file is
the truth of what was written. Every wait is on a condition."""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ser2net_server import SER2NET, Ser2net  # noqa: E402
import pe_resources  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))
BUILD = os.environ["VX8_WIN_BUILD"]
SIM = os.environ["VX8_HOST_SIM"]
PREFIX = os.path.join(BUILD, "wineprefix-journeys")
PORT = "COM5"


def wait_for(what, predicate, timeout=30.0, interval=0.1):
    """Polls predicate until it gives a true value, which it returns."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


# A Linux desktop's configuration folder, which Wine passes on to Windows
# programs: they keep to the registry all the same.
XDG_CONFIG = os.path.join(BUILD, "wine-xdg-config")


def wine_env():
    return dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=", XDG_CONFIG_HOME=XDG_CONFIG)


def no_file_hive(case):
    """The Windows programs never leave the registry for a file."""
    case.assertFalse(os.path.exists(os.path.join(XDG_CONFIG, "VX8config")),
                     "a registry file under XDG_CONFIG_HOME")


def wine(*args, **kwargs):
    return subprocess.run(["wine", *args], env=wine_env(), capture_output=True, text=True,
                          encoding="latin-1", **kwargs)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def folder():
    """The deployed folder: the program as a user installs it."""
    found = sorted(glob.glob(os.path.join(BUILD, "deploy", "VX8config-*")))
    found = [f for f in found if os.path.isdir(f)]
    if not found:
        raise unittest.SkipTest("no deployed folder: scripts/windows makes it")
    return found[-1]


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(VX8config VERSION ([0-9.]+)", f.read()).group(1)


def reg_add(key, name, value):
    kind = ["/t", "REG_DWORD"] if isinstance(value, int) else []
    result = wine("reg", "add", key, "/v", name, *kind, "/d", str(value), "/f")
    assert result.returncode == 0, result.stderr


class Device:
    """vx8sim on a pseudo-terminal, with its trace kept to count requests."""

    def __init__(self, folder_, faults=(), options=()):
        self.link = os.path.join(folder_, "ttyVX8")
        self.state_file = os.path.join(folder_, "device.json")
        self.log = os.path.join(folder_, "sim.log")
        args = [SIM, "--link", self.link, "--state", self.state_file, *options]
        for fault in faults:
            args += ["--fault", fault]
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(args, stderr=log)
        wait_for("the simulated device", lambda: os.path.islink(self.link))

    def requests(self):
        with open(self.log, encoding="latin-1") as f:
            return [line for line in f if line.startswith("->")]

    def state(self):
        with open(self.state_file, encoding="latin-1") as f:
            return json.load(f)

    def settings(self):
        return self.state()["settings"]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class WineCase(unittest.TestCase):
    """A device on COM5 of the tests' own Wine prefix."""

    faults = ()
    device_options = ()

    @classmethod
    def setUpClass(cls):
        # Made once (fonts copied in) by the build's own runner.
        subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), PREFIX, "cmd", "/c", "exit"],
                       check=True, capture_output=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vx8wine-")
        self.device = Device(self.dir, self.faults, self.device_options)
        # Wine reads its port map when its server starts.
        reg_add("HKLM\\Software\\Wine\\Ports", PORT, os.path.realpath(self.device.link))
        subprocess.run(["wineserver", "-k"], env=wine_env())
        subprocess.run(["wineserver", "-w"], env=wine_env())

    def tearDown(self):
        subprocess.run(["wineserver", "-k"], env=wine_env())
        self.device.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def cli(self, *args):
        exe = os.path.join(folder(), "vx8cli.exe")
        return wine(exe, *args, timeout=120)


class Cli(WineCase):
    def test_ports_status_read_and_write(self):
        ports = self.cli("ports")
        self.assertEqual(ports.returncode, 0, ports.stderr)
        self.assertIn(PORT, ports.stdout.split())

        status = self.cli("status", "--port", PORT)
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertIn("VX8-004711", status.stdout)

        saved = os.path.join(self.dir, "device.qst")
        read = self.cli("read", "--port", PORT, "--out", windows_path(saved))
        self.assertEqual(read.returncode, 0, read.stderr)
        with open(saved, "rb") as f:
            self.assertIn(b"100VX8 object", f.read())

        write = self.cli("write", "--port", PORT, windows_path(saved), "--set", "100=Under Wine")
        self.assertEqual(write.returncode, 0, write.stdout + write.stderr)
        self.assertEqual(self.device.settings()["100"], "Under Wine")

    def test_sheets_of_a_settings_file_and_of_the_device(self):
        # vx8cli draws the PDF without a window, with the system's fonts: only
        # the deployed folder.
        settings = os.path.join(self.dir, "site.qst")
        with open(settings, "wb") as f:
            f.write("0101001\r\n016024\r\n\r\n100Bäckerei\r\n\r\n".encode("latin-1"))
            f.write(b"300Front door\r\n35000000001\r\n\r\n")
        for source, args in (("file", [windows_path(settings)]), ("device", ["--port", PORT])):
            pdf = os.path.join(self.dir, source + ".pdf")
            run = self.cli("sheet", *args, "--out", windows_path(pdf), "--language", "Deutsch",
                           "--site", "Hauptstraße 12")
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            with open(pdf, "rb") as f:
                self.assertTrue(f.read().startswith(b"%PDF-"))
            if not shutil.which("pdftotext"):
                continue
            text = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"],
                                  capture_output=True, text=True, encoding="utf-8").stdout
            self.assertIn("Konfigurationsblatt", text)
            self.assertIn("Hauptstraße 12", text)
            if source == "file":
                self.assertIn("Bäckerei", text)
                self.assertIn("24 Stunden", text)
                self.assertIn("Front door", text)
                self.assertRegex(text, r"Eingang 1\s+Alarm\s+–\s+–\s+–\s+Anruf")
            else:
                self.assertIn("VX8-004711", text)
                self.assertIn("VX8 object", text)
                self.assertNotIn("3751", text)  # the device's access code

    def test_text_on_a_console_is_utf8(self):
        # On a terminal Wine gives the program a console there, in the OEM code
        # page, and shows what the console holds in the terminal's UTF-8.
        master, slave = os.openpty()
        env = dict(wine_env(), LANG="C.UTF-8", LC_ALL="C.UTF-8")
        exe = os.path.join(folder(), "vx8cli.exe")
        try:
            program = subprocess.Popen(["wine", exe, "status", "--port", "COMMöller"],
                                       stdin=slave, stdout=slave, stderr=slave, env=env)
        finally:
            os.close(slave)
        shown = b""
        try:
            while True:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                shown += chunk
        except OSError:  # the terminal's last reader is gone
            pass
        finally:
            os.close(master)
        self.assertEqual(program.wait(60), 3)
        # Wine draws the console with cursor moves (also for spaces).
        text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown.decode("utf-8", "replace"))
        self.assertIn("COMMöller", text)
        self.assertNotIn("MÃ¶", text)

        # Redirected, the bytes are UTF-8 as they were.
        redirected = subprocess.run(["wine", exe, "status", "--port", "COMMöller"],
                                    env=env, capture_output=True)
        self.assertEqual(redirected.returncode, 3)
        self.assertIn("COMMöller".encode("utf-8"), redirected.stderr)

    def test_a_missing_port_and_a_silent_device(self):
        self.assertEqual(self.cli("status", "--port", "COM9").returncode, 3)
        self.device.stop()  # the line is gone: the adapter pulled
        self.assertIn(self.cli("status", "--port", PORT, "--timeout", "800").returncode, (3, 4))


class PulledAdapter(WineCase):
    faults = ("vanish:2",)

    def test_a_line_that_vanishes_during_a_read_fails_the_read(self):
        saved = os.path.join(self.dir, "device.qst")
        read = self.cli("read", "--port", PORT, "--out", windows_path(saved))
        # The port's failure ends the wait at once: no port (3), not a silent device (4).
        self.assertEqual(read.returncode, 3, read.stderr)
        self.assertIn("the port went", read.stderr)
        self.assertFalse(os.path.exists(saved))


@unittest.skipUnless(os.path.exists(SER2NET), "ser2net is not installed")
class DeviceServer(WineCase):
    """vx8cli.exe through a real serial device server: ser2net bridges the
    device's line to the loopback address, raw (socket://) and with RFC 2217
    (rfc2217://). Wine's sockets are the system's, through its own layer."""

    def serve(self, scheme):
        server = Ser2net(self.dir, self.device.link, scheme)
        self.addCleanup(server.stop)
        return server

    def test_every_command_through_both_kinds_of_server(self):
        settings = os.path.join(self.dir, "site.qst")
        with open(settings, "wb") as f:
            f.write(b"100Bakery\r\n\r\n300Front door\r\n\r\n")
        for scheme, version in (("socket", "02.06"), ("rfc2217", "02.07")):
            with self.subTest(scheme):
                server = self.serve(scheme)
                port = ("--port", server.url)

                status = self.cli("status", *port)
                self.assertEqual(status.returncode, 0, status.stderr)
                self.assertIn("VX8-004711", status.stdout)

                saved = os.path.join(self.dir, scheme + ".qst")
                read = self.cli("read", *port, "--out", windows_path(saved))
                self.assertEqual(read.returncode, 0, read.stderr)
                with open(saved, "rb") as f:
                    self.assertIn(b"100VX8 object", f.read())

                write = self.cli("write", *port, windows_path(settings), "--set",
                                 "100=" + scheme + " under Wine")
                self.assertEqual(write.returncode, 0, write.stdout + write.stderr)
                self.assertEqual(self.device.settings()["100"], scheme + " under Wine")
                self.assertEqual(self.device.settings()["300"], "Front door")

                restore = self.cli("restore", *port)
                self.assertEqual(restore.returncode, 0, restore.stdout + restore.stderr)
                self.assertEqual(self.device.settings()["100"], "VX8 object")
                self.assertNotEqual(self.device.settings().get("300"), "Front door")

                # Firmware packets carry 0xFF, doubled on the way in RFC 2217 mode.
                image = os.path.join(self.dir, scheme + ".prg")
                subprocess.run([SIM, "--make-firmware", image + ":4", "--version-line",
                                version], check=True, capture_output=True)
                flash = self.cli("flash", *port, windows_path(image))
                self.assertEqual(flash.returncode, 0, flash.stdout + flash.stderr)
                self.assertEqual(self.device.state()["version"], version.lstrip("0"))
                server.stop()

    def test_a_server_killed_during_a_write_ends_it_like_a_pulled_adapter(self):
        settings = os.path.join(self.dir, "site.qst")
        with open(settings, "wb") as f:
            f.write(b"100Shop\r\n\r\n300Door\r\n\r\n400Closed\r\n\r\n")
        for scheme in ("socket", "rfc2217"):
            with self.subTest(scheme):
                # A device of its own that takes its time, so the server goes
                # between two groups.
                self.device.stop()
                line = os.path.join(self.dir, scheme)
                os.mkdir(line)
                self.device = Device(line, options=("--delay", "300"))
                server = self.serve(scheme)
                exe = os.path.join(folder(), "vx8cli.exe")
                program = subprocess.Popen(
                    ["wine", exe, "write", "--port", server.url, windows_path(settings)],
                    env=wine_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    encoding="latin-1")
                try:
                    # The status and the first group are in: the second is on its way.
                    wait_for("the first group",
                             lambda: len(self.device.requests()) >= 3, timeout=60)
                    server.kill()
                    killed = time.monotonic()
                    out, err = program.communicate(timeout=120)
                finally:
                    if program.poll() is None:
                        program.kill()
                        program.wait()
                ended = time.monotonic() - killed
                # The no-port status, the server named: not an answer time-out (15 s).
                self.assertEqual(program.returncode, 3, out + err)
                self.assertIn("the server " + server.server, err)
                self.assertLess(ended, 10, err)


class Resources(unittest.TestCase):
    """What Explorer and Windows read from the programs' files: the version
    information, and a manifest that makes them sharp at any display scale."""

    def test_version_information_and_manifest(self):
        version = project_version()
        programs = {"VX8config.exe": "VX8config: configures VX8 alarm communicators",
                    "vx8cli.exe": "vx8cli: VX8config's device commands and provisioning in a "
                                  "terminal"}
        for name, description in programs.items():
            with self.subTest(name):
                path = os.path.join(folder(), name)
                info = pe_resources.version_info(path)
                self.assertIsNotNone(info, "no version information")
                file_version, product_version, strings = info
                self.assertEqual(file_version, version + ".0")
                self.assertEqual(product_version, version + ".0")
                self.assertEqual(strings, {
                    "CompanyName": "VX8config developers", "FileDescription": description,
                    "FileVersion": version, "InternalName": name[:-4],
                    "LegalCopyright": "VX8config developers", "OriginalFilename": name,
                    "ProductName": "VX8config", "ProductVersion": version})
                manifest = pe_resources.manifest(path)
                self.assertIsNotNone(manifest, "no manifest")
                self.assertIn(">PerMonitorV2, PerMonitor</dpiAwareness>", manifest)
                self.assertIn(">true/pm</dpiAware>", manifest)
                self.assertIn('requestedExecutionLevel level="asInvoker"', manifest)

    def test_the_installer_says_its_version(self):
        found = sorted(glob.glob(os.path.join(BUILD, "deploy", "VX8config-setup-*.exe")))
        if not found:
            raise unittest.SkipTest("no installer: scripts/windows makes it")
        _, product_version, strings = pe_resources.version_info(found[-1])
        self.assertEqual(product_version, project_version() + ".0")
        self.assertEqual(strings["ProductVersion"], project_version())
        self.assertEqual(strings["CompanyName"], "VX8config developers")


class Installer(unittest.TestCase):
    """The NSIS installer, silent: the folder, the Start menu entry, .qst files
    opened by the program; and the uninstaller taking all of it away again,
    but never from under a running program."""

    FILES = ("VX8config.exe", "vx8cli.exe", "QLanguage.lng", "Qt6Widgets.dll",
             "Qt6PrintSupport.dll", "Qt6Sql.dll", "sqldrivers/qsqlite.dll",
             "platforms/qwindows.dll", "translations/qtbase_de.qm", "libstdc++-6.dll",
             "Uninstall.exe")

    def setUp(self):
        subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), PREFIX, "cmd", "/c", "exit"],
                       check=True, capture_output=True)
        found = sorted(glob.glob(os.path.join(BUILD, "deploy", "VX8config-setup-*.exe")))
        if not found:
            raise unittest.SkipTest("no installer: scripts/windows makes it")
        self.setup_exe = found[-1]
        self.drive = os.path.join(PREFIX, "drive_c")

    def uninstall(self, installed):
        # The uninstaller runs on from a copy of itself: its end is awaited.
        wine(os.path.join(installed, "Uninstall.exe"), "/S", timeout=300)
        wait_for("the uninstall", lambda: not os.path.exists(installed), timeout=120)

    def test_install_and_uninstall(self):
        installed = os.path.join(self.drive, "Program Files", "VX8config")
        link = os.path.join(self.drive, "ProgramData", "Microsoft", "Windows", "Start Menu",
                            "Programs", "VX8config.lnk")
        self.assertEqual(wine(self.setup_exe, "/S", timeout=300).returncode, 0)
        for name in self.FILES:
            self.assertTrue(os.path.exists(os.path.join(installed, name)), name)
        self.assertTrue(os.path.exists(link))
        kind = wine("reg", "query", "HKLM\\Software\\Classes\\.qst", "/ve")
        self.assertIn("VX8config.Settings", kind.stdout)
        command = wine("reg", "query",
                       "HKLM\\Software\\Classes\\VX8config.Settings\\shell\\open\\command", "/ve")
        self.assertIn('VX8config.exe" "%1"', command.stdout)
        # Programs and Features: the version, and the size of what was installed.
        key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VX8config"
        shown = wine("reg", "query", key, "/v", "DisplayVersion").stdout
        self.assertRegex(shown, r"DisplayVersion\s+REG_SZ\s+" + re.escape(project_version()))
        size = re.search(r"EstimatedSize\s+REG_DWORD\s+0x([0-9a-fA-F]+)",
                         wine("reg", "query", key, "/v", "EstimatedSize").stdout)
        self.assertIsNotNone(size)
        kib = sum(os.path.getsize(os.path.join(top, f))
                  for top, _, files in os.walk(installed) for f in files) // 1024
        self.assertGreater(kib, 10000)
        self.assertAlmostEqual(int(size.group(1), 16), kib, delta=kib // 20)

        self.uninstall(installed)
        self.assertFalse(os.path.exists(link))
        self.assertNotEqual(wine("reg", "query", "HKLM\\Software\\Classes\\.qst").returncode, 0)

    @unittest.skipUnless(os.environ.get("DISPLAY"), "needs a display (xvfb-run)")
    def test_the_setup_speaks_the_systems_language(self):
        version = project_version()
        titles = {"de_DE.UTF-8": "Installation von VX8config " + version,
                  "en_US.UTF-8": "VX8config " + version + " Setup"}
        for language, title in titles.items():
            with self.subTest(language):
                env = dict(wine_env(), LANG=language, LC_ALL=language)
                setup = subprocess.Popen(["wine", self.setup_exe], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    wait_for("the setup's window " + title,
                             lambda: xdotool("search", "--name", "^" + re.escape(title)).split(),
                             timeout=60)
                finally:
                    subprocess.run(["wineserver", "-k"], env=wine_env())
                    setup.wait(30)

    @unittest.skipUnless(os.environ.get("DISPLAY"), "needs a display (xvfb-run)")
    def test_uninstall_while_the_program_runs(self):
        # A folder without spaces: "_?=" (run in place, so its exit code is
        # the uninstaller's own) takes no quotes.
        target = "C:\\VX8run"
        installed = os.path.join(self.drive, "VX8run")
        uninstall_key = ("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                         "\\VX8config")
        self.assertEqual(wine(self.setup_exe, "/S", "/D=" + target, timeout=300).returncode, 0)
        exe = windows_path(os.path.join(installed, "VX8config.exe"))
        program = subprocess.Popen(["wine", "explorer", "/desktop=VX8run,800x600", exe],
                                   env=wine_env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            desktop = wait_for("the Wine desktop",
                               lambda: xdotool("search", "--name", "VX8run").split())[0]
            wait_for("the main window", lambda: colours(desktop) > 50, timeout=60)
            # Silent: it fails, and the installation stays whole.
            result = wine(os.path.join(installed, "Uninstall.exe"), "/S", "_?=" + target,
                          timeout=300)
            self.assertEqual(result.returncode, 3)
            for name in self.FILES:
                self.assertTrue(os.path.exists(os.path.join(installed, name)), name)
            self.assertEqual(wine("reg", "query", uninstall_key).returncode, 0)
        finally:
            subprocess.run(["wineserver", "-k"], env=wine_env())
            program.wait(30)
        wait_for("the program to end", lambda: not pids_of("VX8config.exe"), timeout=60)
        # Closed, it all goes.
        self.uninstall(installed)
        self.assertNotEqual(wine("reg", "query", uninstall_key).returncode, 0)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True).stdout


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # user and system time


def pids_of(name):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if name.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


def colours(window):
    """How many colours the window shows: the bare Wine desktop has one."""
    shot = subprocess.run(["import", "-window", str(window), "-format", "%k", "info:"],
                          capture_output=True, text=True)
    return int(shot.stdout or 0)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs a display (xvfb-run)")
class Journey(WineCase):
    """The installed program on a Wine virtual desktop (which gives its windows
    the keyboard): it finds its port in the registry, connects and reads, takes
    the edit from a settings file, writes, and keeps its preferences in the
    registry."""

    def test_connect_read_edit_write(self):
        main = "HKCU\\Software\\VX8config"
        reg_add(main + "\\MainComport", "Port", PORT)
        reg_add(main, "Remember", 1)
        reg_add(main, "AccessCode", "375100")
        reg_add(main, "ReadAfterConnect", 1)
        reg_add("HKCU\\Software\\Selvane", "Language", "English")
        wine("reg", "delete", main, "/v", "InterfaceVersion", "/f")
        # The edit: a settings file named at start, as Explorer opens a .qst;
        # F4 (open last) brings it back after the read.
        edited = os.path.join(self.dir, "edited.qst")
        with open(edited, "wb") as f:
            f.write(b"0101234\r\n\r\n100Edited under Wine\r\n\r\n\r\n")
        exe = windows_path(os.path.join(folder(), "VX8config.exe"))
        program = subprocess.Popen(
            ["wine", "explorer", "/desktop=VX8,1024x768", exe, windows_path(edited)],
            env=wine_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.drive(program)
        finally:
            if program.poll() is None:
                program.kill()

    def drive(self, program):
        desktop = wait_for("the Wine desktop",
                           lambda: xdotool("search", "--name", "Wine desktop").split())[0]
        wait_for("the main window", lambda: colours(desktop) > 50, timeout=60)

        def press(key):
            xdotool("windowfocus", "--sync", desktop)
            xdotool("key", "--window", desktop, key)

        # F2 connects and, as the preferences say, reads every setting. A key
        # that comes before the window takes keys is lost: pressed again then.
        def connect():
            press("F2")
            try:
                return wait_for("a request", self.device.requests, timeout=10)
            except AssertionError:
                return False

        wait_for("the connection", connect, timeout=60)
        # Status, the request for packet 1, five more and the closing request.
        wait_for("the read", lambda: len(self.device.requests()) >= 8, timeout=60)
        self.assertEqual(self.device.settings()["100"], "VX8 object")

        press("F4")
        press("F6")
        wait_for("the write", lambda: self.device.settings()["100"] == "Edited under Wine",
                 timeout=60)
        self.assertEqual(self.device.settings()["010"], "1234")
        if os.environ.get("VX8_WINE_SCREENSHOT"):  # to look at the window by eye
            subprocess.run(["import", "-window", desktop, os.environ["VX8_WINE_SCREENSHOT"]])

        # Connected and idle: what the program costs (reported, not judged).
        watched = {"VX8config.exe": pids_of("VX8config.exe"), "wineserver": pids_of("wineserver")}
        before = {name: sum(map(cpu_ticks, pids)) for name, pids in watched.items()}
        start = time.monotonic()
        time.sleep(10)  # a measurement over a span of time, not a wait
        span = time.monotonic() - start
        for name, pids in watched.items():
            used = (sum(map(cpu_ticks, pids)) - before[name]) / os.sysconf("SC_CLK_TCK")
            print("\nidle CPU while connected, %s: %.2f %% of a core" % (name, 100 * used / span))

        # Closing disconnects and keeps the preferences in the registry.
        press("alt+F4")
        wait_for("the program to end", lambda: not pids_of("VX8config.exe"), timeout=60)
        query = wine("reg", "query", "HKCU\\Software\\VX8config", "/v", "InterfaceVersion")
        self.assertIn("2", query.stdout.split()[-1:])
        no_file_hive(self)
