# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
"""A desktop for the end-to-end cases: an X server of their own, a session
bus with the accessibility bus behind it, the real program, and what a
screen reader sees of it (AT-SPI). Cases import this module; a missing
tool makes them exit 77 (skipped)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def require(*tools):
    for tool in tools:
        if not shutil.which(tool) and not os.path.exists(tool):
            print(f"SKIP: {tool} is not installed")
            sys.exit(SKIP)


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(condition, limit=20, what="a condition"):
    """Polls condition() until it returns something true, at most `limit` s."""
    deadline = time.monotonic() + limit
    while True:
        try:
            result = condition()
        except Exception:  # an object that went away while it was read
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            fail(f"timed out waiting for {what}")
        time.sleep(0.05)


class Desktop:
    """Xvfb, a session bus and the accessibility bus, all ended on exit."""

    def __init__(self):
        require("Xvfb", "xdotool", "dbus-daemon", "/usr/libexec/at-spi-bus-launcher")
        self.work = tempfile.mkdtemp(prefix="cartable-e2e-")
        self.processes = []
        runtime = os.path.join(self.work, "run")
        os.mkdir(runtime, 0o700)
        # The buses' own files go to a home of their own, never to the
        # program's.
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
                        HOME=os.path.join(self.work, "infra"), LC_ALL="C.UTF-8")
        self.env.pop("QT_QPA_PLATFORM", None)
        os.mkdir(self.env["HOME"])
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.processes.append(xvfb)
        with os.fdopen(read) as display:
            self.env["DISPLAY"] = ":" + display.readline().strip()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=self.env, text=True)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        os.environ.update(self.env)  # for pyatspi, which reads them once
        try:
            import pyatspi  # noqa: F401  (Debian's python3-pyatspi)
        except ImportError:
            print("SKIP: python3-pyatspi is not installed")
            self.close()
            sys.exit(SKIP)
        import pyatspi
        self.atspi = pyatspi

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def start(self, program, env=None, cwd=None):
        """Starts the program with accessibility on; returns the process."""
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(env or {}))
        process = subprocess.Popen([program], cwd=cwd or self.work, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=False,
                              capture_output=True, text=True).stdout

    def focus_window(self, title):
        """Gives the X window titled `title` the keyboard focus."""
        windows = wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name",
                                                f"^{title}$").split(),
                           what=f"the window '{title}'")
        self.xdotool("windowfocus", "--sync", windows[0])

    def until_closed(self, app, title, *keys):
        """Gives the window titled `title` the focus and presses `keys`
        (text to type where a key is a list of one) until it closes: on a
        loaded machine keys can reach a dialog before it takes them."""
        def is_open():
            return any(w is not None and w.name == title for w in app)
        for _ in range(5):
            windows = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()
            if windows:
                self.xdotool("windowfocus", "--sync", windows[0])
                for key in keys:
                    if isinstance(key, list):
                        self.type(key[0])
                    else:
                        self.keys(key)
            deadline = time.monotonic() + 4
            while time.monotonic() < deadline:
                try:
                    if not is_open():
                        return
                except Exception:  # an object that went away while it was read
                    pass
                time.sleep(0.05)
        fail(f"timed out waiting for the window '{title}' to close")

    def keys(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "5", text)

    # What a screen reader sees.

    def application(self, name):
        def find():
            for app in self.atspi.Registry.getDesktop(0):
                if app is not None and app.name == name and app.childCount > 0:
                    return app
            return None
        return wait_for(find, what=f"the application '{name}' on the accessibility bus")

    def window(self, app, title):
        """The application's top-level window titled `title`, whatever its role."""
        return wait_for(lambda: next((w for w in app if w is not None and w.name == title), None),
                        what=f"the window '{title}'")

    def gone(self, app, title):
        wait_for(lambda: not any(w is not None and w.name == title for w in app),
                 what=f"the window '{title}' to close")

    @staticmethod
    def walk(root, limit=5000, into_tables=True):
        """The objects under root, breadth first."""
        queue, seen = [root], 0
        while queue and seen < limit:
            node = queue.pop(0)
            seen += 1
            if node is None:
                continue
            yield node
            if into_tables or node.getRoleName() != "table":
                queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))

    def find_all(self, root, role):
        """Objects of a role name under root; big tables are not walked into."""
        return [n for n in self.walk(root, into_tables=False) if n.getRoleName() == role]

    def find(self, root, role, name=None, what=None):
        return wait_for(lambda: next((n for n in self.find_all(root, role)
                                      if name is None or n.name == name), None),
                        what=what or f"a {role} named {name!r}")

    def texts(self, root):
        """Every name and text under root, including open lists' items."""
        out = []
        for node in self.walk(root):
            out.append(node.name or "")
            try:
                out.append(node.queryText().getText(0, -1))
            except NotImplementedError:
                pass
        return out

    def focus_after(self, action, wanted, limit=20):
        """Runs action() and follows the focus, as a screen reader does,
        until wanted(object) holds for the newly focused object; returns it."""
        return self.event_after(action, "object:state-changed:focused", wanted, limit)

    def event_after(self, action, kind, wanted, limit=20):
        """Runs action() and listens to events of `kind` (a state that becomes
        set), as a screen reader does, until wanted(source) holds for one;
        returns its source."""
        from gi.repository import GLib
        registry = self.atspi.Registry
        found = []

        def on_focus(event):
            if event.detail1 and not found:
                try:
                    if wanted(event.source):
                        found.append(event.source)
                        registry.stop()
                except Exception:  # gone already
                    pass

        def give_up():
            registry.stop()
            return False

        def act():
            action()
            return False

        registry.registerEventListener(on_focus, kind)
        GLib.timeout_add(100, act)
        GLib.timeout_add(limit * 1000, give_up)
        registry.start()
        registry.deregisterEventListener(on_focus, kind)
        if not found:
            fail(f"no {kind} event came from the object wanted")
        return found[0]

    def press(self, node):
        """Runs the object's first action, as a screen reader user would."""
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)


def exit_code(process, limit=20):
    """The program's exit code; what it printed is shown when that is not 0."""
    try:
        code = process.wait(limit)
    except subprocess.TimeoutExpired:
        fail("the program did not end")
    if code != 0:
        print(process.stdout.read().decode(errors="replace")[-4000:], file=sys.stderr)
    return code
