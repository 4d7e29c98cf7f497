"""Drives the real CorvaneApp from outside, the way a person does, against the real demo server.

The client is read and pressed through the accessibility tree (AT-SPI): texts, headings,
buttons, list rows and their actions. Where AT-SPI offers no action (a long press, typing into
a field, a click at a point of a slider, a key), X input goes through xdotool at the place the
accessibility tree reports. Every wait polls a condition until a time limit.
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

import pyatspi

DEFAULT_TIMEOUT = float(os.environ.get("CORVANE_E2E_TIMEOUT", "60"))
# The platform the client runs on: "xcb" (X11, the default) or "wayland". On Wayland the journey
# runs inside tests/wayland/with-weston.sh --x11: a Weston that is a window on the test's X
# display, whose seat takes that display's keyboard and pointer. xdotool's keys, typing and
# gestures then reach the client through Weston's Wayland seat, at the same places: the
# client's window fills Weston's output, which lies at the display's origin.
PLATFORM = os.environ.get("CORVANE_E2E_PLATFORM", "xcb")


class JourneyFailure(AssertionError):
    pass


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


VERBOSE = bool(os.environ.get("CORVANE_E2E_VERBOSE"))


def trace(message):
    if VERBOSE:
        print(f"    {time.monotonic():.2f} {message}", flush=True)


def poll(condition, what, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Calls condition() until it returns something truthy, and returns that; fails after timeout."""
    started = time.monotonic()
    trace(f"wait for {what}")
    deadline = started + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                if time.monotonic() - started > 3:
                    log(f"  (waited {time.monotonic() - started:.1f} s for {what})")
                return value
        except (pyatspi.Accessibility.AtspiError if hasattr(pyatspi.Accessibility, "AtspiError") else Exception,
                urllib.error.URLError, OSError) as error:  # a node that went away mid-walk
            last_error = error
        except Exception as error:  # GLib errors from vanished nodes
            last_error = error
        if time.monotonic() >= deadline:
            raise JourneyFailure(f"timed out waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))
        time.sleep(interval)


def stays(condition, what, duration=1.0):
    """Checks that condition() holds on every poll for `duration` seconds (a thing that must not happen)."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not condition():
            raise JourneyFailure(f"no longer true: {what}")
        time.sleep(0.05)


def stop_process(process):
    """Asks a process of this journey to end (SIGTERM), and kills it when it does not."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# ---------------------------------------------------------------------------------------------
# The demo server


class DemoServer:
    def __init__(self, binary, data_dir, user="demo", password="e2e-demo-password"):
        self.binary = binary
        self.data_dir = data_dir
        self.user = user
        self.password = password
        self.password_file = os.path.join(os.path.dirname(data_dir), "demo-password")
        self.process = None
        self.url = None
        self.port = 0
        self._token = None
        self._user_id = None

    def start(self, port=0, timeout=60):
        with open(self.password_file, "w") as f:
            f.write(self.password + "\n")
        os.chmod(self.password_file, 0o600)
        self.process = subprocess.Popen(
            [self.binary, "--data", self.data_dir, "--port", str(port), "--user", self.user,
             "--password-file", self.password_file, "--test-mode"],
            stdout=subprocess.PIPE, stderr=open(self.data_dir + ".log", "a"), text=True)
        deadline = time.monotonic() + timeout
        line = ""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                line = self.process.stdout.readline()
                if line.startswith("listening on "):
                    break
            if self.process.poll() is not None:
                raise JourneyFailure(f"the demo server ended with {self.process.returncode}")
        else:
            raise JourneyFailure("the demo server did not start")
        self.url = line.strip()[len("listening on "):]
        self.port = int(self.url.rsplit(":", 1)[1])
        log(f"demo server at {self.url}")
        return self.url

    def stop(self):
        stop_process(self.process)
        self.process = None

    def request(self, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.url + path, data=data, method=method)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", "Bearer " + token)
        try:
            with urllib.request.urlopen(req, timeout=10) as response:
                text = response.read().decode()
                return response.status, (json.loads(text) if text else None)
        except urllib.error.HTTPError as error:
            text = error.read().decode()
            return error.code, (json.loads(text) if text else None)

    def _session(self):
        if not self._token:
            status, answer = self.request("POST", "/api/users/login", {"username": self.user, "password": self.password})
            if status != 200:
                raise JourneyFailure(f"the test could not log in to the demo server: {status}")
            self._token, self._user_id = answer["token"], answer["id"]
        return self._token, self._user_id

    def tree(self):
        token, user_id = self._session()
        status, answer = self.request("GET", f"/api/users/{user_id}/folders", token=token)
        assert status == 200, status
        return answer

    def playlist(self, playlist_id):
        token, user_id = self._session()
        status, answer = self.request("GET", f"/api/users/{user_id}/playlists/{playlist_id}", token=token)
        assert status == 200, status
        return answer

    def request_log(self):
        return self.request("GET", "/__test/requests")[1]

    def clear_request_log(self):
        self.request("DELETE", "/__test/requests")

    def saw(self, method, path_start):
        return [r for r in self.request_log() if r["method"] == method and r["path"].startswith(path_start)]

    def mails(self):
        return self.request("GET", "/__test/mails")[1]


def find_in_tree(folder, name, kind):
    """The folder or playlist record named `name` anywhere in a tree, with its parent folder id."""
    for playlist in folder.get("Playlists") or []:
        if kind == "playlist" and playlist["Name"] == name:
            return playlist, folder["ID"]
    for sub in folder.get("Folders") or []:
        if kind == "folder" and sub["Name"] == name:
            return sub, folder["ID"]
        found = find_in_tree(sub, name, kind)
        if found:
            return found
    return None


# ---------------------------------------------------------------------------------------------
# The client


class Client:
    def __init__(self, binary, home, shots_dir):
        self.binary = binary
        self.home = home
        self.shots_dir = shots_dir
        self.process = None
        self.app = None
        self._shot = 0
        os.makedirs(shots_dir, exist_ok=True)

    @property
    def config_file(self):
        return os.path.join(self.home, ".config", "Corvane", "CorvaneApp.ini")

    def write_settings(self, values):
        os.makedirs(os.path.dirname(self.config_file), exist_ok=True)
        with open(self.config_file, "w") as f:
            f.write("[General]\n")
            for key, value in values.items():
                f.write(f"{key}={value}\n")

    def read_settings(self):
        values = {}
        if os.path.exists(self.config_file):
            for line in open(self.config_file):
                if "=" in line:
                    key, value = line.rstrip("\n").split("=", 1)
                    values[key.strip()] = value.strip()
        return values

    def start(self):
        os.makedirs(self.home, exist_ok=True)
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "CORVANE_AUDIO_OUTPUT": "null",
            "QT_QPA_PLATFORM": PLATFORM,
        })
        self.process = subprocess.Popen([self.binary], env=env, stdout=open(os.path.join(self.home, "client.log"), "a"),
                                        stderr=subprocess.STDOUT)
        pid = self.process.pid

        def application():
            if self.process.poll() is not None:
                raise JourneyFailure(f"CorvaneApp ended with {self.process.returncode}")
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(i)
                if candidate is not None and candidate.get_process_id() == pid and candidate.childCount > 0:
                    return candidate
            return None
        self.app = poll(application, "CorvaneApp in the accessibility tree", timeout=60)
        # Nothing on the X display manages windows, so the view becomes the keyboard's target the
        # way it would under any window manager: a click into it (on its top bar, which does nothing).
        view = poll(lambda: self._view(), "the view in the accessibility tree")
        box = view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(box.x + box.width // 2), str(box.y + 20), "click", "1")
        poll(lambda: view.getState().contains(pyatspi.STATE_ACTIVE), "the active view")
        log("CorvaneApp is up")

    def _view(self):
        """The window: the Qt Quick view is the application's top-level window."""
        view = self.app.getChildAtIndex(0)
        return view if view is not None and view.childCount > 0 else None

    def stop(self):
        stop_process(self.process)
        self.process = None

    def alive(self):
        return self.process is not None and self.process.poll() is None

    # --- the accessibility tree

    def nodes(self, root=None):
        """Every showing node below root (the whole client by default), depth first."""
        stack = [root or self.app]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            try:
                state = node.getState()
                if node is not self.app and node is not root and not state.contains(pyatspi.STATE_VISIBLE):
                    continue
                count = node.childCount
            except Exception:
                continue
            yield node
            for i in range(count - 1, -1, -1):
                try:
                    stack.append(node.getChildAtIndex(i))
                except Exception:
                    pass

    def texts(self, root=None):
        return [n.name for n in self.nodes(root) if n.name]

    def find_all(self, name=None, role=None, contains=None, root=None, described=None):
        """Every matching node, in tree order."""
        found = []
        for node in self.nodes(root):
            try:
                if name is not None and node.name != name:
                    continue
                if contains is not None and contains not in (node.name or ""):
                    continue
                if role is not None and node.getRole() != role:
                    continue
                if described is not None and node.description != described:
                    continue
                found.append(node)
            except Exception:
                continue
        return found

    def find(self, name=None, role=None, contains=None, root=None, described=None):
        """The last matching node in tree order: the one on top (a page pushed over another, a
        dialog over its page) while both are still drawn."""
        found = self.find_all(name=name, role=role, contains=contains, root=root, described=described)
        return found[-1] if found else None

    def settled(self, name, role=None, timeout=5):
        """The one control named `name` once a page transition has ended. While a pushed page
        slides in, the page below is still drawn with the same buttons ("Create playlist or
        folder", "Move Here", "Back"), and tree order does not always put the new page last;
        a control's label of the same name inside it does not count as a second one."""
        def single():
            found = self.find_all(name=name, role=role)
            controls = [n for n in found if n.parent is None or n.parent.name != name]
            return controls[0] if len(controls) == 1 else None
        try:
            return poll(single, f"a single {name!r}", timeout=timeout)
        except JourneyFailure:
            # Some names are shown twice on purpose: fall back to the one on top.
            log(f"  ({name!r} is shown more than once; pressing the one on top)")
            return self.wait_for(name, role=role)

    def wait_for(self, name=None, role=None, contains=None, root=None, described=None, timeout=DEFAULT_TIMEOUT):
        what = " ".join(f"{k}={v!r}" for k, v in (("name", name), ("contains", contains), ("role", role),
                                                    ("description", described)) if v)
        return poll(lambda: self.find(name=name, role=role, contains=contains, root=root, described=described),
                    f"{what} on the screen", timeout=timeout)

    def wait_gone(self, name=None, contains=None, role=None, timeout=DEFAULT_TIMEOUT):
        poll(lambda: self.find(name=name, contains=contains, role=role) is None,
             f"{name or contains!r} to leave the screen", timeout=timeout)

    def times(self):
        """The player's position and duration in seconds, as its two "mm:ss" texts show them."""
        import re
        found = [n.name for n in self.nodes() if re.fullmatch(r"\d+:\d\d", n.name or "")]
        if len(found) != 2:
            raise JourneyFailure(f"no position and duration on the screen: {found}")
        return [int(t.split(":")[0]) * 60 + int(t.split(":")[1]) for t in found]

    def rows(self):
        """The names of the list rows on the screen, top to bottom."""
        return [n.name for n in self.nodes() if n.getRole() == pyatspi.ROLE_LIST_ITEM]

    def shows(self, name=None, contains=None, role=None):
        return self.find(name=name, contains=contains, role=role) is not None

    # --- acting

    def reveal(self, name, over=None, role=None, timeout=DEFAULT_TIMEOUT):
        """Turns the mouse wheel over `over` (a node; the window's centre by default) until the
        node named `name` has scrolled into view, and returns it."""
        if over is not None:
            x, y = self.centre(over)
        else:
            box = self.app.getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            x, y = box.x + box.width // 2, box.y + box.height // 2
        xdotool("mousemove", str(x), str(y))

        def shown():
            node = self.find(name, role=role)
            if node is None:
                xdotool("click", "5")
            return node
        return poll(shown, f"{name!r} scrolled into view", timeout=timeout, interval=0.1)


    def press(self, node_or_name, role=None, timeout=DEFAULT_TIMEOUT, settle=True):
        """Runs the node's press action through AT-SPI (clicks it when it has none). A name is
        looked up once the page transitions have ended (settle), unless the caller knows it is
        shown twice."""
        if isinstance(node_or_name, str) and not settle:
            node = self.wait_for(node_or_name, role=role, timeout=timeout)
        elif isinstance(node_or_name, str):
            self.wait_for(node_or_name, role=role, timeout=timeout)
            node = self.settled(node_or_name, role=role)
        else:
            node = node_or_name
        trace(f"press {node.name!r}")
        # A control's text is a label inside it with the same name: the control is the one to press.
        candidates = [node]
        parent = node.parent
        if parent is not None and parent.name == node.name:
            candidates.insert(0, parent)
        for candidate in candidates:
            try:
                action = candidate.queryAction()
                names = [action.getName(i).lower() for i in range(action.nActions)]
            except NotImplementedError:
                continue
            for wanted in ("press", "toggle"):
                if wanted in names:
                    action.doAction(names.index(wanted))
                    return candidate
        self.click(node)
        return node

    def centre(self, node, fraction_x=0.5, fraction_y=0.5):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.width <= 0 or box.height <= 0:
            raise JourneyFailure(f"{node.name!r} has no place on the screen")
        return int(box.x + box.width * fraction_x), int(box.y + box.height * fraction_y)

    def click(self, node, fraction_x=0.5, fraction_y=0.5):
        x, y = self.centre(node, fraction_x, fraction_y)
        xdotool("mousemove", str(x), str(y), "click", "1")

    def long_press(self, name, until, what, attempts=4):
        """Holds the mouse button on the node named `name` until `until()` holds (the long press
        took effect). A press that found the list being rebuilt under it is given up and made
        again on the row as it is now."""
        for attempt in range(attempts):
            trace(f"long press {name!r}")
            self.wait_for(name)
            try:
                # Once a page transition has ended: the leaving page can still hold a node of
                # that name, which goes away under the press.
                x, y = self.centre(self.settled(name))
            except NotImplementedError:
                if attempt == attempts - 1:
                    raise JourneyFailure(f"{name!r} went away before it could be pressed")
                log(f"  ({name!r} went away as the page changed; again)")
                continue
            xdotool("mousemove", str(x), str(y), "mousedown", "1")
            try:
                return poll(until, what, timeout=4)
            except JourneyFailure:
                if attempt == attempts - 1:
                    raise
                log(f"  (a long press on {name!r} did not take; again)")
            finally:
                xdotool("mouseup", "1")

    def field(self, name, timeout=DEFAULT_TIMEOUT):
        """The editable text field named `name` (its label or hint)."""
        def editable():
            for node in self.nodes():
                try:
                    if not node.getState().contains(pyatspi.STATE_EDITABLE):
                        continue
                    if node.name == name:
                        return node
                    # Qt gives a password field no name; its label is inside it.
                    if node.getRole() == pyatspi.ROLE_PASSWORD_TEXT and any(
                            node.getChildAtIndex(i).name == name for i in range(node.childCount)):
                        return node
                except Exception:
                    pass
            return None
        return poll(editable, f"the text field {name!r}", timeout=timeout)

    def focus_field(self, name):
        field = self.field(name)
        if not field.getState().contains(pyatspi.STATE_FOCUSED):
            self.click(field)
            poll(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), f"focus in {name!r}")
        return field

    def type_into(self, name, text, replace=True, attempts=3):
        """Types `text` into the field (in place of what it holds, with replace). A field that
        has only just taken the keys may still lose the first ones to the page or dialog around
        it while that is being shown: what did not arrive whole is typed again."""
        trace(f"type {text!r} into {name!r}")
        field = self.focus_field(name)
        arrived = (lambda: field_text(field) == text) if replace else (lambda: field_text(field).endswith(text))
        tries = attempts if replace else 1  # appended text cannot be typed again whole
        for attempt in range(tries):
            last = attempt == tries - 1
            if replace:
                key("ctrl+a", "BackSpace")
            xdotool("type", "--delay", "15", text)
            try:
                poll(arrived, f"{text!r} in {name!r}", timeout=DEFAULT_TIMEOUT if last else 5)
                return field
            except JourneyFailure:
                if last:
                    raise
                log(f"  (typing into {name!r} gave {field_text(field)!r}; again)")

    def shot(self, name):
        self._shot += 1
        path = os.path.join(self.shots_dir, f"{self._shot:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], check=False, stderr=subprocess.DEVNULL)
        log(f"step {self._shot:02d}: {name}")
        return path


def field_text(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return node.name or ""


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def key(*keys):
    xdotool("key", "--delay", "30", *keys)


def description(node):
    try:
        return node.description or ""
    except Exception:
        return ""


# ---------------------------------------------------------------------------------------------
# One journey: the folders, the server and the client, cleaned up whatever happens


class Journey:
    def __init__(self, name):
        import argparse
        parser = argparse.ArgumentParser()
        parser.add_argument("--app", required=True)
        parser.add_argument("--server", required=True)
        parser.add_argument("--shots", default=os.environ.get("CORVANE_E2E_SHOTS", ""))
        parser.add_argument("--supysonic-script", default="")
        args = parser.parse_args()
        self.args = args
        self.name = name if PLATFORM == "xcb" else f"{name}-{PLATFORM}"
        self.work = tempfile.mkdtemp(prefix=f"corvane-e2e-{self.name}.")
        shots = os.path.join(args.shots or os.path.join(os.getcwd(), "e2e-shots"), self.name)
        shutil.rmtree(shots, ignore_errors=True)
        self.server = DemoServer(args.server, os.path.join(self.work, "server-data"))
        self.client = Client(args.app, os.path.join(self.work, "home"), shots)
        self._atspi_bus = None

    def __enter__(self):
        if "DISPLAY" not in os.environ or "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            raise SystemExit("needs a display and a session bus: run it through ./corvane test")
        if PLATFORM == "wayland" and "WAYLAND_DISPLAY" not in os.environ:
            raise SystemExit("needs a Wayland display: run it through tests/wayland/with-weston.sh --x11")
        # The accessibility bus of this session (its launcher quits when the session bus ends).
        self._atspi_bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()
        return self

    def __exit__(self, kind, error, trace):
        if error is not None:
            log(f"FAILED: {error}")
            try:
                self.client.shot("failure")
                log("visible texts: " + " | ".join(self.client.texts())[:3000])
            except Exception:
                pass
            client_log = os.path.join(self.client.home, "client.log")
            if os.path.exists(client_log):
                log("client output (last lines):\n" + "".join(open(client_log).readlines()[-40:]))
        self.client.stop()
        self.server.stop()
        stop_process(self._atspi_bus)
        shutil.rmtree(self.work, ignore_errors=True)
        log(f"{self.name}: {'failed' if error else 'passed'} in {time.monotonic() - self.started:.1f} s;"
            f" screenshots in {self.client.shots_dir}")
        if error is not None:
            if isinstance(error, JourneyFailure):
                sys.exit(1)
            return False
        return False


# ---------------------------------------------------------------------------------------------
# Supysonic: a real Subsonic-compatible server, started by the project's scripts/supysonic.sh


class SupysonicServer:
    """Supysonic on a loopback port, with a temporary database and the demo songs. Its own REST
    API (with the password itself, fine on this computer) tells what it holds."""

    def __init__(self, script, demo_server, work_dir, user="demo", password="e2e-subsonic-password"):
        self.script = script
        self.demo_server = demo_server
        self.work_dir = work_dir
        self.user = user
        self.password = password
        self.process = None
        self.url = None

    def start(self, timeout=300):
        os.makedirs(self.work_dir, exist_ok=True)
        password_file = os.path.join(os.path.dirname(self.work_dir), "subsonic-password")
        with open(password_file, "w") as f:
            f.write(self.password + "\n")
        os.chmod(password_file, 0o600)
        self.process = subprocess.Popen(
            [self.script, "--demo-server", self.demo_server, "--work", self.work_dir, "--user", self.user,
             "--password-file", password_file],
            stdout=subprocess.PIPE, stderr=open(self.work_dir + ".log", "a"), text=True, start_new_session=True)
        deadline = time.monotonic() + timeout
        line = ""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                line = self.process.stdout.readline()
                if line.startswith("listening on "):
                    break
            if self.process.poll() is not None:
                raise JourneyFailure(f"supysonic.sh ended with {self.process.returncode}; see {self.work_dir}.log")
        else:
            raise JourneyFailure("Supysonic did not start")
        self.url = line.strip()[len("listening on "):]
        log(f"Supysonic at {self.url}")
        return self.url

    def stop(self):
        if self.process is None:
            return
        stop_process(self.process)
        self.process = None

    def call(self, method, **params):
        """One API method, signed with the password; the "subsonic-response" object."""
        query = {"u": self.user, "p": self.password, "v": "1.10.2", "c": "e2e", "f": "json", **params}
        address = f"{self.url}/rest/{method}.view?" + urllib.parse.urlencode(query)
        with urllib.request.urlopen(address, timeout=30) as answer:
            body = json.loads(answer.read())["subsonic-response"]
        if body.get("status") != "ok":
            raise JourneyFailure(f"{method}: {body}")
        return body

    def playlists(self):
        listed = self.call("getPlaylists").get("playlists") or {}
        return listed.get("playlist") or []

    def playlist_named(self, name):
        return next((p for p in self.playlists() if p.get("name") == name), None)

    def entries(self, playlist_id):
        return self.call("getPlaylist", id=playlist_id)["playlist"].get("entry") or []

    def songs(self, query):
        found = self.call("search3", query=query, artistCount=0, albumCount=0).get("searchResult3") or {}
        return found.get("song") or []


class RecordingProxy:
    """A loopback HTTP relay in front of a server: the client talks to `url`, every request goes
    on to the server unchanged, and the relay keeps each request's method, path and query (its
    parameters in order, repeated ones included) to show what the client sent."""

    def __init__(self, target):
        self.target = target.rstrip("/")
        self.requests = []  # (method, path, [(key, value), ...])
        self.server = None
        self.url = None

    def start(self):
        import http.server
        import threading

        relay = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def relay(self):
                parts = urllib.parse.urlsplit(self.path)
                relay.requests.append((self.command, parts.path, urllib.parse.parse_qsl(parts.query)))
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
                request = urllib.request.Request(relay.target + self.path, data=body, headers=headers,
                                                 method=self.command)
                try:
                    answer = urllib.request.urlopen(request, timeout=60)
                except urllib.error.HTTPError as error:
                    answer = error
                payload = answer.read()
                self.send_response(answer.status if hasattr(answer, "status") else answer.code)
                for key, value in answer.headers.items():
                    if key.lower() not in ("content-length", "connection", "transfer-encoding"):
                        self.send_header(key, value)
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = relay

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        log(f"relay at {self.url} in front of {self.target}")
        return self.url

    def stop(self):
        if self.server is not None:
            self.server.shutdown()
            self.server = None

    def calls(self, method):
        """The parameters of every request of a Subsonic API method, in order."""
        path = f"/rest/{method}.view"
        return [dict(query) | {"_all": query} for _, p, query in self.requests if p == path]


def log_in_to_subsonic(client, server):
    """Enters the address of a Subsonic-compatible server in Settings and logs in to it, as a
    person does; returns once the log-in is confirmed."""
    import pyatspi
    client.wait_for("Please log in to view your library.")
    client.press("Settings", role=pyatspi.ROLE_PUSH_BUTTON)
    client.press("Home server URL")
    client.wait_for("Edit server")
    client.type_into("Server URL", server.url)
    key("Return")
    client.wait_gone("Edit server")
    client.wait_for(f"Subsonic API {server.call('ping')['version']}")
    client.press("Log in")
    client.type_into("Username", server.user)
    key("Return")
    client.type_into("Password", server.password)
    key("Return")
    client.wait_for(f"Logged in successfully as {server.user}")


def now_playing():
    """The title the desktop's media session shows (MPRIS, read with playerctl)."""
    done = subprocess.run(["playerctl", "metadata", "xesam:title"], capture_output=True, text=True, timeout=10)
    return done.stdout.strip() if done.returncode == 0 else ""
