#!/usr/bin/env python3
"""Hostile files and saved states through the paths a user and a host take: the
corpus of make_corpus.py, each case in the preview host's real window on a
private virtual display with a window manager (Xvfb and openbox), driven with
xdotool, or in the VST3 host check.

  hostile_stage.py ROUTE CORPUS OUTPUT APP BUNDLE [HOST_CHECK]

ROUTE is one of
  menu        song files through "More...", "Import MusicXML or MIDI..." and its dialog
  drop        song and text files dropped on the editor by a real XDND drag
  text        text files through the toolbar's "Import..." and its dialog
  state       preview projects that hold each state blob, opened by the preview
  host-check  each state blob restored by quillane-host-check

For every case the host must stay alive and answer, the notes must be what the
case says (nothing added for a hostile file, the items for a sound one), and an
import must say what happened: the "Import failed" warning for a refusal,
"Nothing to import in ..." on the lane for a file without items. A host that
fails a case is started afresh from its last saved project. Screenshots go to
OUTPUT/hostile-ROUTE-CASE.png; one line per case says what failed and how."""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PYTHON = "/usr/bin/python3"  # Debian's, which has python3-xlib and python3-mido
XDND_DROP = os.path.join(ROOT, "tests", "gui", "xdnd_drop.py")
PROJECT_STATE = os.path.join(ROOT, "tools", "preview", "tests", "project_state.py")

CASE_SECONDS = 15      # for an import or a restore to answer
START_SECONDS = 20     # for the preview to show its window
# Where things are in the editor, from its top-left corner.
LANE_POINT = (450, 70)
IMPORT_BUTTON = (400, 127)
MORE_BUTTON = (480, 127)
MESSAGE_BOX = (220, 58, 460, 24)   # the lane message: light text on dark grey
MESSAGE_PIXELS = 150
# Address space for a host under test: a reader that allocates without bound fails
# there instead of taking the memory of the machine the tests share.
HOST_MEMORY_BYTES = 3 << 30


class CaseFailed(Exception):
    """What went wrong in a case; the next one starts with a fresh host."""


def run(*command, timeout=30, **options):
    # Even a window tool can wait for ever on a host that hangs.
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        raise CaseFailed("%s did not finish within %d s: it hangs" % (os.path.basename(command[0]), timeout))


def bounded_memory():
    resource.setrlimit(resource.RLIMIT_AS, (HOST_MEMORY_BYTES, HOST_MEMORY_BYTES))


def wait_until(seconds, test, interval=0.1):
    deadline = time.monotonic() + seconds
    while True:
        result = test()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def sorted_items(items):
    """Notes as "position kind text" (kind 1 for a chord), in one order whatever the source's."""
    def key(item):
        position, kind, text = item.split(" ", 2)
        return float(position), int(kind), text
    return sorted(items, key=key)


def expected_items(expected):
    """The items that a case's "items:" names, joined there by ";"."""
    return sorted_items([item for item in expected[len("items:"):].split(";") if item])


def shown(items):
    return "[%s]" % "; ".join(items)


def difference(notes, wanted):
    """The items in notes and not in wanted, and those in wanted and not in notes."""
    have, want = list(notes), list(wanted)
    for item in notes:
        if item in want:
            have.remove(item)
            want.remove(item)
    return have, want


class Screen:
    """A private X display with a window manager, and what the stage asks of it."""

    def __init__(self, folder):
        self.processes = []
        display_file = os.path.join(folder, "display")
        with open(display_file, "w") as fd:
            self.processes.append(subprocess.Popen(
                ["Xvfb", "-displayfd", str(fd.fileno()), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=[fd.fileno()], stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "xvfb.log"), "w")))
        number = wait_until(20, lambda: open(display_file).read().strip())
        if not number:
            raise SystemExit("FAIL: Xvfb did not start (see %s/xvfb.log)" % folder)
        os.environ["DISPLAY"] = ":" + number
        os.environ.pop("WAYLAND_DISPLAY", None)
        self.processes.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                               stderr=open(os.path.join(folder, "openbox.log"), "w")))
        if not wait_until(20, lambda: run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").returncode == 0
                          and "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout):
            raise SystemExit("FAIL: openbox did not start (see %s/openbox.log)" % folder)

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()

    @staticmethod
    def window(name, pid=None):
        """The visible window with exactly this name (of this process), or None."""
        found = run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(name)).stdout.split()
        for window in found:
            if pid is None or run("xdotool", "getwindowpid", window).stdout.strip() == str(pid):
                return window
        return None

    @staticmethod
    def geometry(window):
        """The window's client area on the screen: x, y, width, height."""
        info = run("xwininfo", "-id", window).stdout
        values = [int(re.search(pattern + r":\s*(-?\d+)", info).group(1))
                  for pattern in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        return tuple(values)

    @staticmethod
    def shot(path):
        run("import", "-window", "root", path)

    @staticmethod
    def light_pixels(path, x, y, width, height):
        """Pixels near white in a rectangle of a shot, as a lane message's text is."""
        raw = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8", "rgb:-"],
                             stdout=subprocess.PIPE, timeout=30).stdout
        return sum(1 for i in range(0, len(raw) - 2, 3) if min(raw[i], raw[i + 1], raw[i + 2]) > 190)


class Preview:
    """The preview host on one project file, and its editor's place on the screen."""

    def __init__(self, app, bundle, project, folder):
        self.app, self.bundle, self.project, self.folder = app, bundle, project, folder
        self.process = None

    def start(self):
        name = os.path.basename(self.project)
        log = os.path.join(self.folder, name + ".log")
        self.process = subprocess.Popen([self.app, self.bundle, "--project", self.project, "--window-at", "10,40",
                                         "--no-audio-device"], stdout=open(log, "w"), preexec_fn=bounded_memory,
                                        stderr=open(os.path.join(self.folder, name + ".err"), "w"))
        size = wait_until(START_SECONDS, lambda: not self.alive()
                          or re.search(r"editor at -?\d+,-?\d+ (\d+)x(\d+)", open(log).read()))
        if not self.alive():
            raise CaseFailed("the preview %s while opening the project" % self.ended())
        if not size:
            raise CaseFailed("the preview showed no editor within %d s" % START_SECONDS)
        self.window = wait_until(5, lambda: Screen.window("Quillane Preview - " + name, self.process.pid))
        if not self.window:
            raise CaseFailed("the preview's window did not appear")
        self.editor = self.find_editor(int(size.group(1)), int(size.group(2)))

    def find_editor(self, width, height):
        """The top-left corner of the plug-in's own window: the one of the editor's size
        inside the preview's, wherever the window manager has put that."""
        tree = run("xwininfo", "-id", self.window, "-tree").stdout
        for line in tree.splitlines():
            found = re.search(r"\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
            if found and (int(found.group(1)), int(found.group(2))) == (width, height):
                return int(found.group(3)), int(found.group(4))
        raise CaseFailed("no %dx%d editor window inside the preview's" % (width, height))

    def at(self, point):
        return self.editor[0] + point[0], self.editor[1] + point[1]

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def ended(self):
        code = self.process.poll()
        if code is None:
            return "is running"
        return "was killed by signal %s" % signal.Signals(-code).name if code < 0 else "exited with status %d" % code

    def stop(self):
        if self.process is None:
            return
        for child in run("pgrep", "-P", str(self.process.pid)).stdout.split():
            os.kill(int(child), signal.SIGKILL)
        if self.alive():
            self.process.kill()
        self.process.wait()
        self.process = None

    def focus(self):
        run("xdotool", "windowactivate", "--sync", self.window)
        run("xdotool", "windowfocus", "--sync", self.window)

    def click(self, point):
        x, y = self.at(point)
        run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def marked(self):
        return run("xdotool", "getwindowname", self.window).stdout.strip().endswith(" *")

    def save(self):
        """Ctrl+S; the project file is replaced in one step, so a new inode shows the save."""
        before = os.stat(self.project).st_ino
        self.focus()
        x, y = self.at((LANE_POINT[0], 100))
        run("xdotool", "mousemove", str(x), str(y), "key", "ctrl+s")
        if not wait_until(CASE_SECONDS, lambda: not self.alive() or os.stat(self.project).st_ino != before):
            raise CaseFailed("the preview did not save the project within %d s after Ctrl+S: it hangs" % CASE_SECONDS)
        if not self.alive():
            raise CaseFailed("the preview %s on Ctrl+S" % self.ended())

    def notes(self):
        read = run(PYTHON, PROJECT_STATE, "notes", self.project)
        if read.returncode != 0:
            raise CaseFailed("the saved project cannot be read: " + read.stdout.strip())
        items = []
        for line in read.stdout.rstrip("\n").split("\n"):
            row = line.split("\t", 2)
            if len(row) == 3 and re.fullmatch(r"[-+.0-9eE]+\t[01]", "\t".join(row[:2])):
                items.append("%g %s %s" % (float(row[0]), row[1], row[2]))
            elif items:
                # A text with a line break goes on in the next line.
                items[-1] += "\n" + line
        return sorted_items(items)


class ImportRoute:
    """Imports each file into one preview instance and reads its notes back; the
    instance starts again from the last saved project when a case ends it."""

    def __init__(self, name, app, bundle, folder, output):
        self.name, self.output = name, output
        project = os.path.join(folder, "hostile-%s.quillane-preview" % name)
        self.preview = Preview(app, bundle, project, folder)
        self.before = []

    def ensure_running(self):
        if not self.preview.alive():
            self.preview.start()

    def close(self):
        self.preview.stop()

    def shot(self, case):
        path = os.path.join(self.output, "hostile-%s-%s.png" % (self.name, case))
        Screen.shot(path)
        return path

    def import_file(self, path):
        raise NotImplementedError

    def answer(self, case):
        """Waits for what the import says: "refused", "nothing" or "imported"."""
        x, y, width, height = MESSAGE_BOX
        x, y = self.preview.at((x, y))

        def said():
            shot = self.shot(case)
            if not self.preview.alive():
                return "died"
            if self.warning():
                return "refused"
            if Screen.light_pixels(shot, x, y, width, height) >= MESSAGE_PIXELS:
                return "nothing"
            # The host marks its title when the notes change.
            if self.preview.marked():
                return "imported"
            return None

        answer = wait_until(CASE_SECONDS, said, interval=0.2)
        if answer == "died":
            raise CaseFailed("the preview %s on the import" % self.preview.ended())
        if answer == "refused":
            # The shot shows the warning once it has been drawn.
            time.sleep(0.3)
            self.shot(case)
        return answer or "no answer within %d s" % CASE_SECONDS

    def warning(self):
        """The host's own "Import failed" warning, if it shows one."""
        return Screen.window("Import failed", self.preview.process.pid)

    def dismiss_warning(self):
        for key in ("Return", "Escape"):
            warning = self.warning()
            if not warning:
                return
            run("xdotool", "windowactivate", "--sync", warning)
            run("xdotool", "key", key)
            if wait_until(3, lambda: not self.warning()):
                return
        raise CaseFailed("the \"Import failed\" warning does not close")

    def run_case(self, case, path, expected):
        self.ensure_running()
        self.import_file(path)
        answer = self.answer(case)
        if answer == "refused":
            self.dismiss_warning()
        self.preview.save()
        notes = self.preview.notes()
        items = expected_items(expected) if expected.startswith("items:") else []
        wanted_answer = "imported" if items else expected
        wanted_change = shown(items) + " added" if items else "nothing added"
        problems = []
        if answer != wanted_answer:
            problems.append("the import answered %s, expected %s" % (answer, wanted_answer))
        added, lost = difference(notes, self.before + items)
        if added or lost:
            problems.append("the notes gained %s and lost %s, expected %s" % (shown(added), shown(lost), wanted_change))
        # The next case starts from what is there now.
        self.before = notes
        if problems:
            raise CaseFailed("; ".join(problems))
        return "%s, the host alive, %s" % (answer, wanted_change)


class MenuRoute(ImportRoute):
    def import_file(self, path):
        # On a loaded machine a click on the button is now and then lost: once more.
        for attempt in range(2):
            self.preview.click(MORE_BUTTON)
            menu = wait_until(6, lambda: Screen.window("menu"))
            if menu:
                break
        if not menu:
            raise CaseFailed("no menu from the More... button")
        mx, my, mw, mh = Screen.geometry(menu)
        # "Import MusicXML or MIDI..." stands two rows above the last; the menu takes a
        # click only on an item that the pointer has moved onto.
        item_y = my + mh - 14 - 22 * 2
        run("xdotool", "mousemove", str(mx + 60), str(item_y - 4), "sleep", "0.2",
            "mousemove", str(mx + 60), str(item_y), "sleep", "0.2", "click", "1")
        answer_open_dialog("Import MusicXML or MIDI...", path)


class TextRoute(ImportRoute):
    def import_file(self, path):
        self.preview.click(IMPORT_BUTTON)
        answer_open_dialog("Import quillane...", path)


class DropRoute(ImportRoute):
    def import_file(self, path):
        x, y = self.preview.at(LANE_POINT)
        dropped = run(PYTHON, XDND_DROP, str(x), str(y), path)
        # A drop that the host never finishes is judged by what follows.
        if dropped.returncode != 0:
            print("       (the drag: %s)" % dropped.stdout.strip(), flush=True)


def answer_open_dialog(title, path):
    """The framework's native open dialog (zenity's): a path after Ctrl+L, then Return."""
    dialog = wait_until(15, lambda: Screen.window(title))
    if not dialog:
        raise CaseFailed("no \"%s\" dialog appeared" % title)
    run("xdotool", "windowactivate", "--sync", dialog)
    time.sleep(0.8)
    run("xdotool", "key", "--delay", "100", "ctrl+l")
    time.sleep(0.3)
    run("xdotool", "key", "ctrl+a", "type", "--delay", "10", path)
    time.sleep(0.3)
    run("xdotool", "key", "Return")
    if not wait_until(10, lambda: not Screen.window(title)):
        raise CaseFailed("the \"%s\" dialog did not close" % title)


class StateRoute:
    """Opens each preview project that holds a state blob: the host must come up,
    and save the notes the case names."""

    def __init__(self, app, bundle, folder, output):
        self.app, self.bundle, self.folder, self.output = app, bundle, folder, output
        self.preview = None

    def run_case(self, case, path, expected):
        project = os.path.join(self.folder, case + ".quillane-preview")
        shutil.copyfile(path + ".quillane-preview", project)
        self.preview = Preview(self.app, self.bundle, project, self.folder)
        try:
            self.preview.start()
            time.sleep(0.5)
            Screen.shot(os.path.join(self.output, "hostile-state-%s.png" % case))
            self.preview.save()
            notes = self.preview.notes()
        finally:
            self.preview.stop()
        return restored(notes, expected)

    def close(self):
        if self.preview is not None:
            self.preview.stop()


def restored(notes, expected):
    wanted = expected_items(expected)
    if notes != wanted:
        raise CaseFailed("the restored notes are %s, expected %s" % (shown(notes), shown(wanted)))
    return "the host alive, notes %s" % shown(notes)


class HostCheckRoute:
    """Restores each state blob in quillane-host-check, one process a blob."""

    def __init__(self, host_check, bundle):
        self.host_check, self.bundle = host_check, bundle

    def run_case(self, case, path, expected):
        checked = run(self.host_check, self.bundle, "state-files", "--state", path, preexec_fn=bounded_memory)
        if checked.returncode < 0:
            raise CaseFailed("the host check was killed by signal %s" % signal.Signals(-checked.returncode).name)
        if checked.returncode != 0 or "PASS state-files" not in checked.stdout:
            raise CaseFailed("the host check failed (status %d): %s" % (checked.returncode, checked.stdout.strip()))
        notes = sorted_items(["%g %d %s" % (float(m.group(1)), m.group(2) == "chord", m.group(3))
                              for m in re.finditer(r'^\s+note (\S+) (chord|note) "(.*)"$', checked.stdout, re.M)])
        # A text with a line break is not one line of the output, but it is counted.
        count = re.search(r"(\d+) notes saved after the restore", checked.stdout)
        if count is None or int(count.group(1)) != len(notes):
            raise CaseFailed("the host check saved notes that do not read back: " + checked.stdout.strip())
        return restored(notes, expected)

    def close(self):
        pass


# Which cases each route takes, and in what order: the sound ones first, so that
# a route that imports nothing fails at once.
ROUTES = {"menu": ("song",), "drop": ("song", "text"), "text": ("text",), "state": ("state",), "host-check": ("state",)}


def cases(corpus, route):
    groups = ROUTES[route]
    with open(os.path.join(corpus, "cases.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    picked = []
    for group, case, name, expected, *instead in rows:
        if group in groups:
            # Further columns "route=expected" say what one route does instead.
            picked.append((case, name, dict(i.split("=", 1) for i in instead).get(route, expected)))
    return sorted(picked, key=lambda row: not row[0].startswith("sound-"))


def main():
    if len(sys.argv) < 6 or sys.argv[1] not in ROUTES:
        raise SystemExit(__doc__)
    # Paths typed into a dialog are read from its own folder.
    route_name, corpus, output, app, bundle = [sys.argv[1]] + [os.path.abspath(a) for a in sys.argv[2:6]]
    host_check = os.path.abspath(sys.argv[6]) if len(sys.argv) > 6 else None
    os.makedirs(output, exist_ok=True)
    for old in os.listdir(output):
        if old.startswith("hostile-%s-" % route_name) and old.endswith(".png"):
            os.remove(os.path.join(output, old))
    folder = os.path.join(output, "hostile-" + route_name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    # A fresh home: the dialogs open in its ~/Documents, and the user's files stay untouched.
    home = tempfile.mkdtemp()
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    os.environ.update(HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"), NO_AT_BRIDGE="1", GDK_BACKEND="x11")
    for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                     "DBUS_SESSION_BUS_ADDRESS", "KDE_FULL_SESSION"):
        os.environ.pop(variable, None)

    screen = None
    if route_name == "host-check":
        if not host_check or not os.access(host_check, os.X_OK):
            raise SystemExit("FAIL: no host check at %s" % host_check)
        route = HostCheckRoute(host_check, bundle)
    else:
        for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "zenity"):
            if shutil.which(tool) is None:
                raise SystemExit("FAIL: %s is missing (tools/setup.sh installs it)" % tool)
        screen = Screen(folder)
        kinds = {"menu": MenuRoute, "drop": DropRoute, "text": TextRoute}
        route = (StateRoute(app, bundle, folder, output) if route_name == "state"
                 else kinds[route_name](route_name, app, bundle, folder, output))

    failures = []
    try:
        for case, name, expected in cases(corpus, route_name):
            path = os.path.join(corpus, name)
            try:
                print("PASS %s %s: %s" % (route_name, case, route.run_case(case, path, expected)), flush=True)
            except CaseFailed as failure:
                failures.append(case)
                print("FAIL %s %s (%s): %s" % (route_name, case, path, failure), flush=True)
                # A host that died, hangs or still shows a dialog is no start for the next case.
                if hasattr(route, "preview") and route.preview is not None:
                    route.preview.stop()
    finally:
        route.close()
        if screen is not None:
            screen.close()
        shutil.rmtree(home, ignore_errors=True)

    print("hostile %s: %d failed%s%s" % (route_name, len(failures), (": " + " ".join(failures)) if failures else "",
                                         "; screenshots in %s/hostile-%s-*.png" % (output, route_name) if screen else ""))
    sys.exit(1 if failures else 0)


main()
