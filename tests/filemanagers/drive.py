#!/usr/bin/python3
"""One file manager, for real: registers ashgrind's context-menu entries through
its options dialog, right-clicks two awkwardly named items in the file manager,
picks 文件粉碎器 and reads the rows that arrive in the running ashgrind's list.

Run by tests/filemanagers/check inside its own X server, session bus and
throwaway HOME; prints one line of JSON with what it saw. Everything is driven
and read the way a person or a screen reader would: synthetic clicks and keys
(xdotool) and the accessibility tree (AT-SPI).
"""

import json
import os
import shutil
import subprocess
import sys
import time

import pyatspi

# The awkward names: a file named like an option with quotes, a dollar, a
# percent code, a backslash and Chinese; a folder with a blank and "%f".
ITEMS = ["-x 'a' \"b\" $c %F \\d 新.txt", "旧 照片 %f"]
# The program is installed where every quoting rule is needed too.
INSTALL = "我的 \"程序\" $HOME 100% o'k \\"

# How each file manager is started on a folder, and its name on the
# accessibility bus.
FILE_MANAGERS = {
    "dolphin": (["dolphin", "--new-window"], "dolphin"),
    "nemo": (["nemo", "--no-desktop"], "nemo"),
    "nautilus": (["nautilus", "--new-window"], "org.gnome.Nautilus"),
    "thunar": (["thunar"], "Thunar"),
    "caja": (["caja", "--no-desktop", "--browser"], "caja"),
    "pcmanfm-qt": (["pcmanfm-qt"], "pcmanfm-qt"),
}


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


def click(acc, button=1, modifiers=None):
    rect = extents(acc)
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
        button = find(application("ashgrind"), "擦写设置", ["push button"])
        return button if button is not None and extents(button) else None

    settings = wait_for(laid_out_button, 60)
    if not settings:
        return "no 擦写设置 button"
    time.sleep(1)  # the window manager has placed the window
    app = application("ashgrind")
    # The first click may only bring the window forward.
    for _ in range(3):
        click(settings)
        if wait_for(lambda: find(app, "擦写设置", ["dialog"]), 5):
            break
    box = wait_for(lambda: find(app, "右键菜单关联", ["check box"]))
    if not box or not click(box):
        return "no 右键菜单关联 box"
    save = wait_for(lambda: find(app, "保   存", ["push button"]))
    if not save or not click(save):
        return "no 保存 button"
    saved = wait_for(lambda: find(app, "保存设置成功!", ["label"]) or find(app, "操作提示", ["dialog"]), 10)
    if not saved:
        return "no 保存设置成功! box"
    xdo("key", "--clearmodifiers", "Return")
    time.sleep(0.5)
    return None


def rows(app):
    """The cells of ashgrind's list, row by row (name, size, folder)."""
    tree = find(app, "", ["tree", "table", "tree table"], must_show=False)
    if tree is None:
        return []
    cells = [c.name for c in walk(tree) if c.getRoleName() == "table cell"]
    return [cells[i:i + 3] for i in range(0, len(cells) - 2, 3)]


def menu_shown(app):
    return any(a.getRoleName() == "menu item" and showing(a) for a in walk(app))


def open_menu(fm_app, targets, gtk4, title):
    """Selects the items and opens their context menu; says how."""
    first = targets[0]
    selected = False
    try:
        selection = first.parent.querySelection()
        selection.clearSelection()
        selected = all(selection.selectChild(t.getIndexInParent()) for t in targets)
    except Exception:
        selected = False
    if not selected:
        # Click the first, Ctrl+click the others.
        if not click(first):
            return None
        for other in targets[1:]:
            click(other, modifiers="ctrl")
    time.sleep(0.5)
    # A right-click where the toolkit tells where the item is; else the
    # keyboard's context-menu key, which opens the same menu for the selection.
    if not gtk4 and extents(first) is not None:
        click(first, button=3)
        if wait_for(lambda: menu_shown(fm_app), 5):
            return "right-click"
    for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                              capture_output=True, text=True).stdout.split():
        xdo("windowactivate", "--sync", wid)
    xdo("key", "--clearmodifiers", "shift+F10")
    if wait_for(lambda: menu_shown(fm_app), 5):
        return "Shift+F10"
    return None


def pick(fm_app, name):
    """Finds the shown menu entry and activates it; says how."""
    entry = wait_for(lambda: find(fm_app, name, ["menu item"]), 5) or \
        wait_for(lambda: find(fm_app, name, ["menu item"], must_show=False), 5)
    if entry is None:
        return None
    if showing(entry) and extents(entry) is not None and click(entry):
        return "click"
    return "activate" if do_action(entry) else None


def run(fm, exe_source, work):
    result = {"fm": fm, "registered": False, "menu": "", "entry": False, "rows": [], "note": ""}
    home = os.environ["HOME"]
    items_dir = os.path.join(home, "待 粉碎")
    os.makedirs(os.path.join(items_dir, ITEMS[1]), exist_ok=True)
    open(os.path.join(items_dir, ITEMS[0]), "w").close()

    install = os.path.join(home, INSTALL)
    os.makedirs(install, exist_ok=True)
    exe = os.path.join(install, "ashgrind")
    shutil.copy2(exe_source, exe)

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
        for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^文件粉碎器$"],
                                  capture_output=True, text=True).stdout.split():
            xdo("windowmove", wid, 700, 420)

        command, bus_name = FILE_MANAGERS[fm]
        started.append(subprocess.Popen(command + [items_dir], cwd=home,
                                        stdout=open(os.path.join(work, fm + ".log"), "w"), stderr=subprocess.STDOUT))
        fm_app = wait_for(lambda: application(bus_name), 60)
        if fm_app is None:
            result["note"] = "the file manager did not appear on the accessibility bus"
            return result
        targets = [wait_for(lambda n=n: find(fm_app, n, must_show=False), 30) for n in ITEMS]
        if not all(targets):
            result["note"] = "the items were not found in its view"
            return result
        time.sleep(1)
        gtk4 = fm == "nautilus"
        how = open_menu(fm_app, targets, gtk4, os.path.basename(items_dir))
        if how is None:
            result["note"] = "no context menu opened"
            return result
        path = ["Scripts", "文件粉碎器"] if fm == "nautilus" else ["文件粉碎器"]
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
        wanted = [[name, items_dir + "/"] for name in ITEMS]
        arrived = wait_for(lambda: (lambda r: r if all(w in [[c[0], c[2]] for c in r] for w in wanted) else None)(rows(ash)), 20)
        result["rows"] = rows(ash)
        if not arrived:
            result["note"] = "the rows did not arrive"
        return result
    finally:
        if result["note"]:
            subprocess.run(["import", "-window", "root", os.path.join(work, "failed.png")], check=False)
        for process in reversed(started):
            process.terminate()
        for process in reversed(started):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


if __name__ == "__main__":
    print(json.dumps(run(sys.argv[1], sys.argv[2], sys.argv[3]), ensure_ascii=False), flush=True)
