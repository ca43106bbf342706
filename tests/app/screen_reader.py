#!/usr/bin/python3
"""What a screen reader sees of the running program, through AT-SPI: the
windows' roles, a French name on every control, the hidden controls left
out, the counters' names, and each verdict spoken as a notification.

With "keys", the run is driven by real key presses typed into the display
(xdotool; the Wayland compositor passes them on to the program's window),
and AT-SPI only reads what they did.

Every wait is for an event or a state, with a deadline; nothing sleeps."""
import subprocess
import sys

import gi
gi.require_version("Atspi", "2.0")
import pyatspi
from gi.repository import GLib

DEADLINE_MS = 20000


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_until(condition, what):
    """Runs the main loop, so that events come in, until condition() gives a
    value; checks it each time the loop is idle and on a short tick."""
    loop = GLib.MainLoop()
    found = []

    def check():
        value = condition()
        if value:
            found.append(value)
            loop.quit()
            return False
        return True

    def give_up():
        loop.quit()
        return False

    if check():
        GLib.timeout_add(50, check)
        deadline = GLib.timeout_add(DEADLINE_MS, give_up)
        loop.run()
        GLib.source_remove(deadline)
    if not found:
        fail("waited in vain for " + what)
    return found[0]


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "ecoutel":
            return app
    return None


def window(app, name):
    for child in app:
        if child is not None and child.name == name and child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def walk(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from walk(child)


def control(window_node, name, role=pyatspi.ROLE_PUSH_BUTTON):
    for node in walk(window_node):
        if node.name == name and node.getRole() == role:
            return node
    fail(f"no {role} named {name!r} in {window_node.name!r}")


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for preferred in ("Press", "Toggle"):
        if preferred in names:
            action.doAction(names.index(preferred))
            return
    fail(f"{node.name!r} has no Press action: {names}")


def focused(window_node):
    return next((node for node in walk(window_node) if node.getState().contains(pyatspi.STATE_FOCUSED)), None)


class Actions:
    """Each step as a screen reader's user takes it: the control's action."""

    def start(self, menu):
        pass

    def tick(self, menu, name):
        press(control(menu, name, pyatspi.ROLE_CHECK_BOX))

    def open(self, menu, name):
        press(control(menu, name))

    def play(self, screen):
        press(control(screen, "Jouer la note"))

    def answer(self, screen, letter, name):
        press(control(screen, name))

    def back(self, screen):
        press(control(screen, "Menu"))

    def finish(self, menu):
        press(control(menu, "Fin"))


class Keys:
    """Each step as a keyboard user takes it: Tab or the arrows to the
    control, then space or Enter; the exercise screen's own keys."""

    def start(self, menu):
        first = wait_until(lambda: focused(menu), "the keyboard focus on the menu")
        if first.name != "Fin":
            fail(f"the menu opens with the focus on {first.name!r}, not \"Fin\"")

    def tick(self, menu, name):
        self.move_focus(menu, name, pyatspi.ROLE_CHECK_BOX, "Tab")
        type_keys("space")

    def open(self, menu, name):
        self.move_focus(menu, name, pyatspi.ROLE_PUSH_BUTTON, "Down")
        type_keys("Return")

    def play(self, screen):
        type_keys("space")

    def answer(self, screen, letter, name):
        type_keys(letter)

    def back(self, screen):
        type_keys("alt+m")

    def finish(self, menu):
        # The compositor gives the keyboard back to the menu on its own time.
        wait_until(lambda: focused(menu), "the keyboard focus back on the menu")
        type_keys("alt+f")

    @staticmethod
    def move_focus(window_node, name, role, key):
        for _ in range(40):
            now = focused(window_node)
            if now is not None and now.name == name and now.getRole() == role:
                return
            type_keys(key)
            wait_until(lambda: focused(window_node) not in (None, now), f"the focus to leave {now.name!r}")
        fail(f"{key} never reached {name!r} in {window_node.name!r}")


def type_keys(*keys):
    subprocess.run(["xdotool", "key", *keys], check=True)


def names_of_controls(window_node):
    for node in walk(window_node):
        if node.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX):
            if not node.name.strip():
                fail(f"an unnamed {node.getRoleName()} in {window_node.name!r}")
            yield node.name


alerts = []


def on_event(event):
    # Every state and name change is asked for, so that the client's cache
    # follows the program; a notification that shows is what a reader speaks.
    if (event.type == "object:state-changed:showing" and event.detail1 == 1
            and event.source.getRole() == pyatspi.ROLE_NOTIFICATION):
        alerts.append(event.source.name)


EVENTS = ("object:state-changed", "object:property-change")


def check_native_wayland(app):
    # Started with QT_QPA_PLATFORM=wayland and no DISPLAY, it can only be a
    # Wayland client; the platform plugin it loaded says so outright.
    with open(f"/proc/{app.get_process_id()}/maps") as maps:
        if "libqwayland" not in maps.read():
            fail("the program runs without Qt's Wayland plugin")


def main():
    driver = Keys() if "keys" in sys.argv[1:] else Actions()
    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    app = wait_until(program, "the program on the accessibility bus")
    if "wayland" in sys.argv[1:]:
        check_native_wayland(app)
    menu = wait_until(lambda: window(app, "Ecoutel"), "the menu")
    if menu.getRole() != pyatspi.ROLE_FRAME:
        fail(f"the menu's role is {menu.getRoleName()}")
    list(names_of_controls(menu))

    driver.start(menu)
    driver.tick(menu, "Afficher note")
    wait_until(lambda: control(menu, "Afficher note", pyatspi.ROLE_CHECK_BOX).getState()
               .contains(pyatspi.STATE_CHECKED), "\"Afficher note\" ticked")
    driver.open(menu, "Deux notes avec octave")
    screen = wait_until(lambda: window(app, "Deux notes avec octave"), "the exercise screen")
    if screen.getRole() != pyatspi.ROLE_DIALOG:
        fail(f"the exercise screen's role is {screen.getRoleName()}")
    shown = set(names_of_controls(screen))
    for hidden in ("La de référence", "Précédent", "Suivant"):
        if hidden in shown:
            fail(f"the hidden {hidden!r} is exposed")
    for counter in ("Essais\u00a0: 0", "Bonnes réponses\u00a0: 0"):
        control(screen, counter, pyatspi.ROLE_LABEL)

    expected = []
    letters = {"a": "La", "d": "Ré"}
    for answer_right in (True, False):
        driver.play(screen)
        buttons = {letter: control(screen, name) for letter, name in letters.items()}
        wait_until(lambda: all(b.getState().contains(pyatspi.STATE_ENABLED) for b in buttons.values()),
                   "the answer buttons enabled")
        letter = next((n.name for n in walk(screen) if n.getRole() == pyatspi.ROLE_LABEL and n.name in letters), None)
        if letter is None:
            fail("the letter aid shows no letter")
        answer = letter if answer_right else ("d" if letter == "a" else "a")
        driver.answer(screen, answer, letters[answer])
        expected.append("Bonne réponse, 1 sur 1" if answer_right else "Mauvaise réponse, 1 sur 2")
        wait_until(lambda: len(alerts) == len(expected), "the verdict's notification")
        if alerts != expected:
            fail(f"the screen reader was told {alerts}, not {expected}")
    control(screen, "Essais\u00a0: 2", pyatspi.ROLE_LABEL)
    control(screen, "Bonnes réponses\u00a0: 1", pyatspi.ROLE_LABEL)

    driver.back(screen)
    wait_until(lambda: window(app, "Deux notes avec octave") is None, "the exercise screen closed")
    driver.finish(menu)
    pyatspi.Registry.deregisterEventListener(on_event, *EVENTS)
    print(f"screen reader ({type(driver).__name__.lower()}): roles, names, hidden controls and verdict notifications as expected")


main()
