"""An assistive technology in miniature: registers for the text and caret
events of every application and counts them, until it is ended."""
import signal
import sys

import pyatspi

counts = {}


def on_event(event):
    counts[event.type] = counts.get(event.type, 0) + 1


def stop(*_):
    pyatspi.Registry.stop()


signal.signal(signal.SIGTERM, stop)
pyatspi.Registry.registerEventListener(on_event, "object:text-changed", "object:text-caret-moved",
                                       "object:text-selection-changed")
print("listening", flush=True)
pyatspi.Registry.start()
print("listener:", ", ".join(f"{k} {v}" for k, v in sorted(counts.items())), file=sys.stderr)
