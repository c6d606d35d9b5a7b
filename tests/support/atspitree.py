"""Finding the notepad's accessible objects on the AT-SPI bus, as a screen
reader does (the system's python, where pyatspi lives)."""

import pyatspi


def walk(node):
    """node and everything below it, depth first."""
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def application(pid):
    """The accessible application of process pid, once it shows a window."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        except Exception:
            pass
    return None
