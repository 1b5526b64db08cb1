#!/usr/bin/python3
# What a screen reader reaches of the real program on the AT-SPI bus: the main window, the
# password prompt (answered through the bus) and the settings dialog (opened and closed through
# the bus). Every push button, check box, edit, list, table and progress bar has a name and the
# role it should have, and the lists read out their rows. Skips (77) where python3-pyatspi or the
# accessibility bus (at-spi2-core) cannot be had.
#   accessible_tree.py BIN_DIR   (inside a session bus of its own, as under_wayland.sh gives)
import os
import signal
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)
if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not os.path.exists(
        "/usr/share/dbus-1/services/org.a11y.Bus.service"):
    print("SKIP: no session bus, or no accessibility bus to start on it (at-spi2-core)")
    sys.exit(77)

BIN = sys.argv[1]
PUSH, CHECK, TEXT, PASSWORD, TABLE, BAR = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX,
                                           pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
                                           pyatspi.ROLE_TABLE, pyatspi.ROLE_PROGRESS_BAR)
# The roles a user acts on or reads a value from: each needs a name of its own.
CONTROLS = {PUSH, CHECK, TEXT, PASSWORD, TABLE, BAR, pyatspi.ROLE_LIST, pyatspi.ROLE_ENTRY,
            pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX,
            pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_TREE_TABLE}
EXPECTED = {
    "main window": {
        "Switch view": PUSH, "E-mail the author": PUSH, "Tamblewick website": PUSH,
        "Settings": PUSH, "Remove": PUSH, "Extract All": PUSH, "Write To File..": PUSH,
        "Clear All": PUSH, "Stop": PUSH, "List of archives to extract": TABLE,
        "Extraction history": TABLE, "Progress of all archives": BAR,
        "Progress of the current archive": BAR,
    },
    "password prompt": {"OK": PUSH, "Cancel": PUSH, "Password": PASSWORD},
    "settings dialog": {
        "Apply": PUSH, "Advanced..": PUSH, "Help Docs": PUSH, "More Types..": PUSH,
        "More..": PUSH, "Browse for the favorite folder": PUSH, "Add": PUSH, "Delete": PUSH,
        "Delete Files To Recycle Bin After Extracted": CHECK,
        "Open Destination Folder After Extraction": CHECK, "RAR": CHECK, "ACE": CHECK,
        "ZIP": CHECK, "JAR": CHECK, "Automatically extract archives into:": CHECK,
        "Extract into current directory": CHECK,
        "Extract archives into their own name folder": CHECK,
        "Overwrite all files / Do not overwrite any files": CHECK, "Favorite folder": TEXT,
        "New mask": TEXT, "Exclusion masks": TABLE,
    },
}
problems = []


def wait_for(what, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(0.1)
    return None


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(node, role, name):
    return next((o for o in walk(node) if o.getRole() == role and o.name == name), None)


def press(node):
    action = node.queryAction()
    action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "Press"))


def check(window, label):
    seen = {}
    for node in walk(window):
        if node.getRole() in CONTROLS:
            if not node.name.strip():
                problems.append(f"{label}: a {node.getRoleName()} without a name")
            seen.setdefault(node.name, set()).add(node.getRole())
    for name, role in EXPECTED[label].items():
        if role not in seen.get(name, set()):
            problems.append(f"{label}: no '{name}' as {role} "
                            f"(seen as {sorted(str(r) for r in seen.get(name, []))})")


def table_rows(table):
    cells = table.queryTable()
    return [cells.getAccessibleAt(row, 0).name for row in range(cells.nRows)]


def store(name, value):
    subprocess.run([os.path.join(BIN, "tamblewick-reg"), "add", r"HKLM\Software\Tamblewick",
                    "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"],
                   check=True, stdout=subprocess.DEVNULL)


work = tempfile.mkdtemp()
os.makedirs(os.path.join(work, "archive"))
with open(os.path.join(work, "a.txt"), "w") as text:
    text.write("hello\n")
archive = os.path.join(work, "archive", "locked.zip")
subprocess.run(["zip", "-q", "-j", "-P", "secret", archive, os.path.join(work, "a.txt")],
               check=True)
store("First Load", 0)
store("Current Directory", 1)

program = subprocess.Popen([os.path.join(BIN, "tamblewick"), archive, "/auto"],
                           env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for(lambda: next((desktop.getChildAtIndex(i) for i in range(desktop.childCount)
                                 if desktop.getChildAtIndex(i) is not None
                                 and desktop.getChildAtIndex(i).name == "tamblewick"), None))
    if app is None:
        print("FAIL: the program never appeared on the accessibility bus")
        sys.exit(1)
    # The dialogs stay in the tree when they close; only the shown ones count.
    window = lambda title: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                 if w.name.startswith(title)
                                 and w.getState().contains(pyatspi.STATE_SHOWING)), None)
    prompt = wait_for(lambda: window("Password"))
    main = window("Tamblewick")
    if prompt is None or main is None:
        print("FAIL: the window or the password prompt is not on the bus")
        sys.exit(1)
    check(prompt, "password prompt")
    # The list is a table or a list, by its view; the one in use reads out its rows.
    views = [node for node in walk(main) if node.name == "List of archives to extract"
             and node.getRole() in (TABLE, pyatspi.ROLE_LIST)]
    if not any("locked.zip" in [row.name for row in walk(view)] for view in views):
        problems.append("the list of archives does not read out its row")
    find(prompt, PASSWORD, "Password").queryEditableText().setTextContents("secret")
    press(find(prompt, PUSH, "OK"))
    history = find(main, TABLE, "Extraction history")
    rows = wait_for(lambda: "Done" in table_rows(history) and table_rows(history))
    if not rows or not os.path.exists(os.path.join(work, "archive", "a.txt")):
        problems.append(f"the run with the password typed through the bus: {rows}")
    elif any(not row for row in rows):
        problems.append(f"history rows without a name: {rows}")
    check(main, "main window")

    press(find(main, PUSH, "Settings"))
    settings = wait_for(lambda: window("Settings"))
    if settings is None:
        problems.append("the settings dialog did not open")
    else:
        check(settings, "settings dialog")
        press(find(settings, PUSH, "Apply"))
        if not wait_for(lambda: window("Settings") is None):
            problems.append("the settings dialog did not close")
    program.send_signal(signal.SIGTERM)
    if program.wait(timeout=10) != 0:
        problems.append(f"the program ended with {program.returncode}")
finally:
    if program.poll() is None:
        program.kill()

for problem in problems:
    print("FAIL:", problem)
print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
sys.exit(1 if problems else 0)
