#!/usr/bin/python3
"""One file manager, for real: registers ashgrind's context-menu entries through
its options dialog, right-clicks two awkwardly named items in the file manager,
picks 文件粉碎器 and reads the rows that arrive in the running ashgrind's list.

Run by tests/filemanagers/check inside its own X server, session bus and
throwaway HOME; writes what it saw to result.json in the log folder. Everything is driven
and read the way a person or a screen reader would: synthetic clicks and keys
(xdotool) and the accessibility tree (AT-SPI).
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def texts(relative):
    """The string constants of one of the program's headers, by name: the
    names the program gives its windows and controls, read where the code
    sets them."""
    found = {}
    with open(os.path.join(ROOT, relative), encoding="utf-8") as header:
        for name, value in re.findall(r'inline const QString (k\w+) = QStringLiteral\("((?:[^"\\]|\\.)*)"\);',
                                      header.read()):
            found[name] = value.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
    return found


OPTIONS = texts("settings/gui/OptionDlgTexts.h")
MAIN = texts("ui/MainDialogTexts.h")
APP_TITLE = texts("res/AppTitle.h")["kAppTitle"]
# The main dialog's command and the options dialog's title.
SETTINGS = OPTIONS["kTitle"]
SHELL_MENU = OPTIONS["kShellMenu"]
SAVE = OPTIONS["kSaveName"]
SAVED = OPTIONS["kSaved"]
SAVED_CAPTION = OPTIONS["kSavedCaption"]
LIST = MAIN["kListName"]
# The context-menu entries carry the program's title.
ENTRY = APP_TITLE

# The awkward names: a file named like an option with quotes, a dollar, a
# percent code, a backslash and Chinese; a folder with a blank and "%f"; a
# file whose name is not UTF-8 (Latin-1 "café" and a stray byte).
ITEMS = ["-x 'a' \"b\" $c %F \\d 新.txt", "旧 照片 %f"]
RAW_ITEM = b"caf\xe9 \xff.txt"
# How the program shows that name: each byte that is not UTF-8 as U+FFFD.
RAW_SHOWN = RAW_ITEM.decode("utf-8", "replace")
# The program is installed where every quoting rule is needed too.
INSTALL = "我的 \"程序\" $HOME 100% o'k \\"

# How each file manager is started on a folder, its name on the accessibility
# bus and its windows' class.
FILE_MANAGERS = {
    "dolphin": (["dolphin", "--new-window"], "dolphin", "dolphin"),
    "nemo": (["nemo", "--no-desktop"], "nemo", "nemo"),
    "nautilus": (["nautilus", "--new-window"], "org.gnome.Nautilus", "nautilus"),
    "thunar": (["thunar"], "thunar", "thunar"),
    "caja": (["caja", "--no-desktop", "--browser"], "caja", "caja"),
    "pcmanfm-qt": (["pcmanfm-qt"], "pcmanfm-qt", "pcmanfm-qt"),
}
# Keys pressed in the new window first: Thunar's icon view keeps its items
# out of the accessibility tree, its detailed list (Ctrl+2) does not.
FIRST_KEYS = {"thunar": "ctrl+2"}


# What has had the keyboard focus, newest last: Qt 5 leaves its popup menus
# out of the accessibility tree but says which of their entries is current.
FOCUSED = []


def on_focus(event):
    if event.detail1 == 1:
        try:
            FOCUSED.append(event.source.name)
        except Exception:
            pass


def pump(seconds):
    """Runs the event loop that delivers the accessibility events."""
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.05)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=False, stderr=subprocess.DEVNULL)


def walk(acc, depth=0):
    yield acc
    if depth > 60:
        return
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(min(count, 2000)):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.name == name:
                return app
        except Exception:
            pass
    return None


def wait_for(what, seconds=30, step=0.5):
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = what()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(step)
    return None


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(app, name, roles=None, must_show=True):
    if app is None:
        return None
    for acc in walk(app):
        try:
            if acc.name == name and (roles is None or acc.getRoleName() in roles):
                if not must_show or showing(acc):
                    return acc
        except Exception:
            continue
    return None


def extents(acc):
    """Screen rectangle, or None where the toolkit cannot tell (GTK 4 on X11)."""
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None
    if e.width <= 0 or e.height <= 0 or e.x < -10000 or e.y < -10000:
        return None
    return (e.x, e.y, e.width, e.height)


def top_level(acc):
    top = acc
    try:
        while top.parent is not None and top.parent.getRoleName() != "application":
            top = top.parent
    except Exception:
        pass
    return top


def window_position(title, size=None):
    """Where the window manager really put the window with this title."""
    if not title:
        return None
    pattern = "^" + re.escape(title) + "$"
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout.split()
    places = []
    for wid in ids:
        out = subprocess.run(["xdotool", "getwindowgeometry", wid], capture_output=True, text=True).stdout
        match = re.search(r"Position: (-?\d+),(-?\d+).*\n.*Geometry: (\d+)x(\d+)", out)
        if match:
            places.append(tuple(int(g) for g in match.groups()))
    if size is not None:
        places = [p for p in places if (p[2], p[3]) == size] or places
    return places[0][:2] if len(places) == 1 else None


def screen_rect(acc):
    """The rectangle on the screen. Toolkits report positions inside their
    window well but not always the window's own place (GTK 4 cannot, Qt
    misses a window manager's placement of a dialog): but for GTK 3, the
    window's place is taken from the X server."""
    rect = extents(acc)
    if rect is None:
        return None
    try:
        app = acc.getApplication()
        if app.toolkitName == "GTK" and app.toolkitVersion.startswith("3."):
            return rect  # GTK 3 reports true screen positions
    except Exception:
        pass
    top = top_level(acc)
    top_rect = extents(top)
    try:
        real = window_position(top.name, top_rect[2:] if top_rect else None) \
            if top.getRoleName() in ("frame", "dialog", "window") else None
    except Exception:
        real = None
    if top_rect is None or real is None:
        return rect
    x, y, w, h = rect
    return (real[0] + x - top_rect[0], real[1] + y - top_rect[1], w, h)


def click(acc, button=1, modifiers=None):
    rect = screen_rect(acc)
    if rect is None:
        return False
    x, y, w, h = rect
    xdo("mousemove", x + w // 2, y + h // 2)
    time.sleep(0.2)
    if modifiers:
        xdo("keydown", modifiers)
    xdo("click", button)
    if modifiers:
        xdo("keyup", modifiers)
    time.sleep(0.3)
    return True


def do_action(acc, *names):
    try:
        action = acc.queryAction()
    except Exception:
        return False
    for i in range(action.nActions):
        if not names or action.getName(i) in names:
            return action.doAction(i)
    return False


def register(home, exe):
    """Ticks 右键菜单关联 in the running ashgrind's options and saves."""
    def laid_out_button():
        button = find(application("ashgrind"), SETTINGS, ["push button"])
        return button if button is not None and extents(button) else None

    settings = wait_for(laid_out_button, 60)
    if not settings:
        return "no %s button" % SETTINGS
    time.sleep(1)  # the window manager has placed the window
    app = application("ashgrind")
    # The first click may only bring the window forward.
    for _ in range(3):
        click(settings)
        if wait_for(lambda: find(app, SETTINGS, ["dialog"]), 5):
            break
    box = wait_for(lambda: find(app, SHELL_MENU, ["check box"]))
    if not box or not click(box):
        return "no %s box" % SHELL_MENU
    save = wait_for(lambda: find(app, SAVE, ["push button"]))
    if not save or not click(save):
        return "no %s button" % SAVE
    saved = wait_for(lambda: find(app, SAVED, ["label"]), 10)
    if not saved:
        box = find(app, SAVED_CAPTION, ["dialog", "alert"])
        said = [a.name for a in walk(box) if a.getRoleName() == "label"] if box else []
        return "no %s box%s" % (SAVED, (": " + " ".join(said)) if said else "")
    xdo("key", "--clearmodifiers", "Return")
    time.sleep(0.5)
    return None


def rows(app):
    """The cells of ashgrind's list, row by row (name, size, folder)."""
    tree = find(app, LIST, ["tree", "table", "tree table"], must_show=False)
    if tree is None:
        return []
    cells = [c.name for c in walk(tree) if c.getRoleName() == "table cell"]
    return [cells[i:i + 3] for i in range(0, len(cells) - 2, 3)]


def menu_shown(app):
    return any(a.getRoleName() == "menu item" and showing(a) for a in walk(app))


def open_menu(fm_app, first, toolkit, placed, window_class, right_click=True):
    """Selects every item of the folder and opens their context menu; says how.

    placed: the toolkit reports where the items are (Dolphin's view reports
    them without its banner's offset, GTK 4 cannot tell at all)."""
    for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                              capture_output=True, text=True).stdout.split():
        xdo("windowactivate", "--sync", wid)
    # The first item clicked, or selected through the accessible selection;
    # Ctrl+A then selects every item of the folder: exactly the ones made
    # for the check.
    if not (placed and click(first)):
        try:
            selection = first.parent.querySelection()
            selection.clearSelection()
            selection.selectChild(first.getIndexInParent())
        except Exception:
            pass
    time.sleep(0.3)
    xdo("key", "--clearmodifiers", "ctrl+a")
    time.sleep(0.5)
    # Qt 5 keeps its popup menus out of the tree, and GTK 4 tells nothing of
    # what is shown: there, whether a menu opened shows when its entry is
    # looked for. GTK 4 under a bare X server opens no menu on a right-click.
    trust = toolkit in ("qt5", "gtk4")
    if placed and toolkit != "gtk4" and right_click:
        click(first, button=3)
        if trust or wait_for(lambda: menu_shown(fm_app), 5):
            return "right-click"
    # The keyboard's context-menu keys open the same menu for the selection.
    for key in ("Menu", "shift+F10"):
        xdo("key", "--clearmodifiers", key)
        if trust or wait_for(lambda: menu_shown(fm_app), 5):
            return key
    return None


def pick(fm_app, name):
    """Finds the menu entry and activates it; says how."""
    entry = wait_for(lambda: find(fm_app, name, ["menu item"]), 5) or \
        wait_for(lambda: find(fm_app, name, ["menu item"], must_show=False), 2)
    if entry is not None:
        if showing(entry) and extents(entry) is not None and click(entry):
            return "click"
        return "activate" if do_action(entry) else None
    # A menu outside the tree: the arrow keys go down its entries until the
    # wanted one is current, and Enter chooses it.
    FOCUSED.clear()
    for _ in range(40):
        xdo("key", "Down")
        pump(0.4)
        if FOCUSED and FOCUSED[-1] == name:
            xdo("key", "Return")
            return "arrow keys and Enter on"
    return None


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# The desktop's notifications, as a notification daemon receives them: the
# bodies, in order.
NOTES = []
NOTIFICATIONS = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>"""


def serve_notifications():
    """Takes the freedesktop notification service on the session bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    interface = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS).interfaces[0]

    def call(connection, sender, path, name, method, parameters, invocation):
        if method == "Notify":
            NOTES.append(parameters.unpack()[4])
            invocation.return_value(GLib.Variant("(u)", (len(NOTES),)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("check", "ashgrind", "1", "1.2")))
        else:
            invocation.return_value(None)

    bus.register_object("/org/freedesktop/Notifications", interface, call, None, None)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE, None, None)
    pump(1)
    return bus


# What an entry says once the program is gone, where it cannot hide itself.
GONE = "找不到文件粉碎器的程序"


def start_fm(fm, items_dir, home, work, started, attempt_base=0):
    command, bus_name, window_class = FILE_MANAGERS[fm]
    toolkit = {"nautilus": "gtk4", "dolphin": "qt5", "pcmanfm-qt": "qt5"}.get(fm, "gtk3")
    # A file manager that comes up before its toolkit has found the
    # accessibility bus stays off it: such a one is started again.
    # Qt 5 joins the accessibility bus reliably only when it is named
    # outright; left to find it, it sometimes stays off.
    env = dict(os.environ)
    address = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True, text=True)
    if toolkit == "qt5" and address.returncode == 0:
        env["AT_SPI_BUS_ADDRESS"] = address.stdout.strip()
    for attempt in range(3):
        process = subprocess.Popen(command + [items_dir], cwd=home, stderr=subprocess.STDOUT, env=env,
                                   stdout=open(os.path.join(work, "%s-%d.log" % (fm, attempt_base + attempt)), "w"))
        started.append(process)
        fm_app = wait_for(lambda: application(bus_name), 30)
        if fm_app is not None:
            return process, fm_app, toolkit, window_class
        stop(process)
    return None, None, toolkit, window_class


def menu_names_by_keys():
    """The entries of a menu kept out of the tree, as the arrow keys go down it."""
    FOCUSED.clear()
    names = []
    for _ in range(40):
        xdo("key", "Down")
        pump(0.4)
        if FOCUSED and (not names or FOCUSED[-1] != names[-1]):
            if FOCUSED[-1] in names:
                break
            names.append(FOCUSED[-1])
    return names


def run(fm, exe_source, work):
    result = {"fm": fm, "registered": False, "menu": "", "entry": False, "rows": [], "removal": "", "note": ""}
    home = os.environ["HOME"]
    items_dir = os.path.join(home, "待 粉碎")
    os.makedirs(os.path.join(items_dir, ITEMS[1]), exist_ok=True)
    open(os.path.join(items_dir, ITEMS[0]), "w").close()
    open(os.path.join(os.fsencode(items_dir), RAW_ITEM), "w").close()

    install = os.path.join(home, INSTALL)
    os.makedirs(install, exist_ok=True)
    exe = os.path.join(install, "ashgrind")
    shutil.copy2(exe_source, exe)

    # Helpers of the desktops (indexers, volume monitors) join the bus and
    # may never answer it: a short timeout keeps each look quick.
    pyatspi.setTimeout(2000, 15000)
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    serve_notifications()
    started = []
    try:
        started.append(subprocess.Popen(["openbox"], stderr=subprocess.DEVNULL))
        started.append(subprocess.Popen([exe], cwd=home, stderr=open(os.path.join(work, "ashgrind.log"), "w")))
        failure = register(home, exe)
        if failure:
            result["note"] = failure
            return result
        result["registered"] = True
        # The program stays on top: out of the file manager's way.
        for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % APP_TITLE],
                                  capture_output=True, text=True).stdout.split():
            xdo("windowmove", wid, 700, 420)

        process, fm_app, toolkit, window_class = start_fm(fm, items_dir, home, work, started)
        if fm_app is None:
            names = []
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    names.append(app.name)
                except Exception:
                    names.append("?")
            result["note"] = "the file manager did not appear on the accessibility bus (%s)" % ", ".join(names)
            return result

        def select_and_open():
            if fm in FIRST_KEYS:
                time.sleep(2)
                for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                                          capture_output=True, text=True).stdout.split():
                    xdo("windowactivate", "--sync", wid)
                xdo("key", "--clearmodifiers", FIRST_KEYS[fm])
            targets = [wait_for(lambda n=n: find(fm_app, n, must_show=False), 30) for n in ITEMS]
            if not all(targets):
                return None, "the items were not found in its view"
            time.sleep(1)
            placed = fm != "dolphin"
            # Thunar's detailed list takes a right-click on a row as one on the
            # folder now and then: the selection's menu is opened by its key.
            how = open_menu(fm_app, targets[0], toolkit, placed, window_class, right_click=fm != "thunar")
            return how, None if how else "no context menu opened"

        how, failure = select_and_open()
        if failure:
            result["note"] = failure
            return result
        path = ["Scripts", ENTRY] if fm == "nautilus" else [ENTRY]
        picks = []
        for name in path:
            picked = pick(fm_app, name)
            if picked is None:
                result["note"] = "no %s in the context menu (opened by %s)" % (name, how)
                return result
            picks.append("%s %s" % (picked, name))
            time.sleep(0.8)
        result["entry"] = True
        result["menu"] = "%s, then %s" % (how, ", ".join(picks))

        ash = application("ashgrind")
        wanted = [[name, items_dir + "/"] for name in ITEMS + [RAW_SHOWN]]
        arrived = wait_for(lambda: (lambda r: r if all(w in [[c[0], c[2]] for c in r] for w in wanted) else None)(rows(ash)), 20)
        result["rows"] = rows(ash)
        if not arrived:
            result["note"] = "the rows did not arrive"
            return result

        # The program removed as its package goes: the entries are the user's
        # and stay. The file manager must hide the entry or say that the
        # program is gone. GTK ones are started afresh (Nemo reads its
        # actions' conditions when it loads them); the Qt 5 ones test TryExec
        # for each menu, and a second start often keeps them off the
        # accessibility bus, so they go on running.
        os.rename(exe, exe + ".removed")
        if toolkit != "qt5":
            stop(process)
            # Gone from the accessibility bus before the next one starts.
            wait_for(lambda: application(FILE_MANAGERS[fm][1]) is None, 15)
            process, fm_app, toolkit, window_class = start_fm(fm, items_dir, home, work, started, 3)
            if fm_app is None:
                result["note"] = "the file manager did not come back on the accessibility bus"
                return result
        else:
            xdo("key", "Escape")
            time.sleep(1)
        how, failure = select_and_open()
        if failure:
            result["note"] = "after removal: " + failure
            return result
        # Hidden where the entry can say so, else shown and telling.
        if fm == "nautilus":
            shown = True
        elif toolkit == "qt5":
            names = menu_names_by_keys()
            shown = ENTRY in names if names else None
            xdo("key", "Escape")
            if shown:
                how, failure = select_and_open()
        else:
            shown = (wait_for(lambda: find(fm_app, ENTRY, ["menu item"]), 5) or
                     wait_for(lambda: find(fm_app, ENTRY, ["menu item"], must_show=False), 2)) is not None
        if shown is None:
            result["note"] = "after removal: the menu could not be read"
            return result
        if not shown:
            xdo("key", "Escape")
            result["removal"] = "entry hidden"
            return result
        NOTES.clear()
        for name in path:
            if pick(fm_app, name) is None:
                result["note"] = "after removal: no %s in the context menu" % name
                return result
            time.sleep(0.8)
        for _ in range(60):
            pump(0.5)
            if any(GONE in note for note in NOTES):
                break
        said = [note for note in NOTES if GONE in note]
        if said:
            result["removal"] = "notification: " + said[0]
        else:
            result["note"] = "after removal: the entry stayed and said nothing (%s)" % "; ".join(NOTES)
        return result
    finally:
        if result["note"]:
            subprocess.run(["import", "-window", "root", os.path.join(work, "failed.png")], check=False)
        for process in reversed(started):
            stop(process)


def run_trash(exe_source, work):
    """GLib's own "move to trash" (gio trash) makes the items; ashgrind --trash
    must list each by the name and folder it had, and its record after it."""
    # Nothing to register: "-" in the table's column.
    result = {"fm": "gio-trash", "registered": "-", "menu": "gio trash, then ashgrind --trash", "entry": False,
              "rows": [], "removal": "-", "note": ""}
    home = os.environ["HOME"]
    items_dir = os.path.join(home, "待 粉碎")
    os.makedirs(os.path.join(items_dir, ITEMS[1]), exist_ok=True)
    open(os.path.join(items_dir, ITEMS[1], "inner"), "w").close()
    open(os.path.join(items_dir, ITEMS[0]), "w").close()
    open(os.path.join(os.fsencode(items_dir), RAW_ITEM), "w").close()
    trashed = subprocess.run(["gio", "trash", "--", os.path.join(items_dir, ITEMS[0]),
                              os.path.join(items_dir, ITEMS[1]),
                              os.path.join(os.fsencode(items_dir), RAW_ITEM)], capture_output=True)
    if trashed.returncode != 0:
        result["note"] = "gio trash failed: " + trashed.stderr.decode("utf-8", "replace")
        return result
    result["entry"] = True
    pyatspi.setTimeout(2000, 15000)
    started = []
    try:
        started.append(subprocess.Popen(["openbox"], stderr=subprocess.DEVNULL))
        started.append(subprocess.Popen([exe_source, "--trash"], cwd=home,
                                        stderr=open(os.path.join(work, "ashgrind.log"), "w")))
        ash = wait_for(lambda: application("ashgrind"), 30)
        wanted = [[name, items_dir + "/"] for name in ITEMS + [RAW_SHOWN]] + [["inner", items_dir + "/" + ITEMS[1] + "/"]]
        arrived = ash and wait_for(
            lambda: (lambda r: r if all(w in [[c[0], c[2]] for c in r] for w in wanted) else None)(rows(ash)), 20)
        result["rows"] = rows(ash) if ash else []
        records = [c for c in result["rows"] if c[0].endswith(".trashinfo")]
        if not arrived:
            result["note"] = "the trashed items did not arrive by their original names"
        elif len(records) != 3:
            result["note"] = "%d records listed, not 3" % len(records)
        else:
            # The table names the items by the folder they came from.
            result["rows"] = [c for c in result["rows"] if not c[0].endswith(".trashinfo")] + records
        return result
    finally:
        for process in reversed(started):
            stop(process)


if __name__ == "__main__":
    if sys.argv[1] == "gio-trash":
        result = run_trash(sys.argv[2], sys.argv[3])
    else:
        result = run(sys.argv[1], sys.argv[2], sys.argv[3])
    with open(os.path.join(sys.argv[3], "result.json"), "w") as out:
        json.dump(result, out, ensure_ascii=False)
