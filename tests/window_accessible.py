"""Reads the real window as a screen reader does, through the accessibility bus (AT-SPI):
started on a folder of a 3 x 2 texture set with one tile missing, it checks that the
preview and the summary labels say their text, that a queued row says its name and its new
name, and that the tile map has one child for each tile, hole included, naming its number,
its state and its file. Run by window_accessible.sh inside dbus-run-session on Xvfb."""

import os
import subprocess
import sys
import time

import pyatspi

executable, folder, state = sys.argv[1:4]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def wait_for(find, what, seconds=30):
    """Waits, reading the bus again and again, until find() gives something."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # the tree changes under the reader while it is read
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit("FAIL " + what + " never came")


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for index in range(node.childCount):
        yield from descendants(node.getChildAtIndex(index), depth + 1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "tile2udim":
            return app
    return None


def frame(app, title):
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.name == title:
            return window
    return None


def named(root, role, predicate):
    return [node for node in descendants(root) if node.getRole() == role and predicate(node)]


def press(button):
    action = button.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click"):
            action.doAction(index)
            return
    action.doAction(0)


# In English, whatever the language of the session that runs the test.
environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", XDG_STATE_HOME=state,
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
environment.pop("LANGUAGE", None)
window = subprocess.Popen([executable, folder], env=environment, stdin=subprocess.DEVNULL)
try:
    app = wait_for(application, "the window on the accessibility bus")
    form = wait_for(lambda: frame(app, "Batch convert"), 'the frame "Batch convert"')

    # A file picked in the file list, as a click picks it, fills the preview lines.
    files = wait_for(lambda: [node for node in descendants(form)
                              if node.getRole() == pyatspi.ROLE_LIST_ITEM and node.name == "wood_u1_v1.tif"],
                     "the file wood_u1_v1.tif in the file list")[0]
    x, y, width, height = files.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")
    new_name = os.path.join(folder, "wood.1001.tif")
    preview = wait_for(lambda: named(form, pyatspi.ROLE_LABEL, lambda node: node.name == new_name),
                       "a preview label named " + new_name)[0]
    check(preview.description == "New name", "the new name's label says its role beside: " + preview.description)
    paths = named(form, pyatspi.ROLE_LABEL, lambda node: node.name == os.path.join(folder, "wood_u1_v1.tif"))
    check(len(paths) == 1 and paths[0].description == "Focused file", "the focused file's label says its path")

    # Add all queues the folder; the queue's rows and the summary say what the batch does.
    add_all = named(form, pyatspi.ROLE_PUSH_BUTTON, lambda node: node.name == "Add all")
    check(len(add_all) == 1, "the button Add all")
    press(add_all[0])
    row = wait_for(lambda: named(form, pyatspi.ROLE_LIST_ITEM, lambda node: node.name.startswith("wood_u1_v2.tif, ")),
                   "the queued row of wood_u1_v2.tif")[0]
    check(row.name == "wood_u1_v2.tif, new name wood.1011.tif", "a queued row says its name and new name: " + row.name)
    summary = wait_for(lambda: named(form, pyatspi.ROLE_LABEL, lambda node: "to rename" in node.name),
                       "a summary label named by its text")[0]
    check(summary.name == "5 to rename, 0 left alone, 0 conflicts", "the summary says its text: " + summary.name)

    # The tile map: a list of the set's tiles, one child for each, the hole among them.
    tile_map_button = named(form, pyatspi.ROLE_PUSH_BUTTON, lambda node: node.name.startswith("Tile map"))
    check(len(tile_map_button) == 1, "the button Tile map")
    press(tile_map_button[0])
    tiles = wait_for(lambda: [node for node in descendants(app)
                              if node.getRole() == pyatspi.ROLE_LIST and node.name == "Tiles" and node.childCount > 0],
                     "the tile map's list of tiles")[0]
    names = [tiles.getChildAtIndex(index).name for index in range(tiles.childCount)]
    print("     tiles: " + "; ".join(names))
    check(len(names) == 6, "one child for each of the 6 tiles of the 3 x 2 set (%d seen)" % len(names))
    check("1001, to rename: wood_u1_v1.tif \u2192 wood.1001.tif" in names, "tile 1001 names its state and file")
    check(any(name.startswith("1013, hole") for name in names), "the missing tile 1013 is a hole")
    check(all(tiles.getChildAtIndex(index).getRole() == pyatspi.ROLE_LIST_ITEM for index in range(tiles.childCount)),
          "each tile is a list item")
finally:
    window.terminate()
    window.wait(10)

if failures:
    print("%d of the checks failed" % len(failures))
    sys.exit(1)
print("every check passed")
