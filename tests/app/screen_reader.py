#!/usr/bin/python3
"""What a screen reader sees of the running program, through AT-SPI: the
windows' roles, a French name on every control, the hidden controls left
out, the counters' names, and each verdict spoken as an alert.

Every wait is for an event or a state, with a deadline; nothing sleeps."""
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


def names_of_controls(window_node):
    for node in walk(window_node):
        if node.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX):
            if not node.name.strip():
                fail(f"an unnamed {node.getRoleName()} in {window_node.name!r}")
            yield node.name


alerts = []


def on_event(event):
    # Every state and name change is asked for, so that the client's cache
    # follows the program; an alert that shows is what a reader speaks.
    if (event.type == "object:state-changed:showing" and event.detail1 == 1
            and event.source.getRole() == pyatspi.ROLE_ALERT):
        alerts.append(event.source.name)


EVENTS = ("object:state-changed", "object:property-change")


def main():
    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    app = wait_until(program, "the program on the accessibility bus")
    menu = wait_until(lambda: window(app, "Ecoutel"), "the menu")
    if menu.getRole() != pyatspi.ROLE_FRAME:
        fail(f"the menu's role is {menu.getRoleName()}")
    list(names_of_controls(menu))

    press(control(menu, "Afficher note", pyatspi.ROLE_CHECK_BOX))
    wait_until(lambda: control(menu, "Afficher note", pyatspi.ROLE_CHECK_BOX).getState()
               .contains(pyatspi.STATE_CHECKED), "\"Afficher note\" ticked")
    press(control(menu, "Deux notes avec octave"))
    screen = wait_until(lambda: window(app, "Deux notes avec octave"), "the exercise screen")
    if screen.getRole() != pyatspi.ROLE_DIALOG:
        fail(f"the exercise screen's role is {screen.getRoleName()}")
    shown = set(names_of_controls(screen))
    for hidden in ("La de référence", "Précédent", "Suivant"):
        if hidden in shown:
            fail(f"the hidden {hidden!r} is exposed")
    for counter in ("Essais\u00a0: 0", "Réussites\u00a0: 0"):
        control(screen, counter, pyatspi.ROLE_LABEL)

    expected = []
    letters = {"a": "La", "d": "Ré"}
    for answer_right in (True, False):
        press(control(screen, "Jouer la note"))
        buttons = {letter: control(screen, name) for letter, name in letters.items()}
        wait_until(lambda: all(b.getState().contains(pyatspi.STATE_ENABLED) for b in buttons.values()),
                   "the answer buttons enabled")
        letter = next((n.name for n in walk(screen) if n.getRole() == pyatspi.ROLE_LABEL and n.name in letters), None)
        if letter is None:
            fail("the letter aid shows no letter")
        press(buttons[letter if answer_right else ("d" if letter == "a" else "a")])
        expected.append("Bonne réponse, 1 sur 1" if answer_right else "Mauvaise réponse, 1 sur 2")
        wait_until(lambda: len(alerts) == len(expected), "the verdict's alert")
        if alerts != expected:
            fail(f"the screen reader was told {alerts}, not {expected}")
    control(screen, "Essais\u00a0: 2", pyatspi.ROLE_LABEL)
    control(screen, "Réussites\u00a0: 1", pyatspi.ROLE_LABEL)

    press(control(screen, "Menu"))
    wait_until(lambda: window(app, "Deux notes avec octave") is None, "the exercise screen closed")
    press(control(menu, "Fin"))
    pyatspi.Registry.deregisterEventListener(on_event, *EVENTS)
    print("screen reader: roles, names, hidden controls and verdict alerts as expected")


main()
