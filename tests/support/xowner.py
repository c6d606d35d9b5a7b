#!/usr/bin/env python3
"""A clipboard owner that misbehaves, for end-to-end tests: it takes a
selection and prints "owned" once it holds it, then
  silent  never answers a request;
  stall   answers UTF8_STRING with the start of a long transfer (INCR) and
          never sends a piece;
  flood   answers UTF8_STRING with a long transfer of MiB mebibytes (lines of
          "x"), a piece each time the requestor takes the last, as long as it
          takes them.
Through libX11 with ctypes, so that it needs nothing beyond the X libraries.
Usage: xowner.py silent|stall|flood CLIPBOARD|PRIMARY [MiB]"""

import ctypes
import sys

X = ctypes.CDLL("libX11.so.6")
ulong = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XCreateSimpleWindow.restype = ulong
X.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ulong, ulong]
X.XInternAtom.restype = ulong
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ulong, ulong, ulong]
X.XGetSelectionOwner.restype = ulong
X.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ulong]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X.XChangeProperty.argtypes = [ctypes.c_void_p, ulong, ulong, ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_void_p, ctypes.c_int]
X.XSendEvent.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
X.XSelectInput.argtypes = [ctypes.c_void_p, ulong, ctypes.c_long]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
X.XSetErrorHandler.argtypes = [ERROR_HANDLER]

PROPERTY_NOTIFY, SELECTION_REQUEST, SELECTION_NOTIFY = 28, 30, 31
PROP_MODE_REPLACE = 0
PROPERTY_DELETE = 1
PROPERTY_CHANGE_MASK = 1 << 22
XA_ATOM = 4
PIECE = 256 * 1024


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ulong), ("requestor", ulong), ("selection", ulong),
                ("target", ulong), ("property", ulong), ("time", ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ulong), ("selection", ulong), ("target", ulong),
                ("property", ulong), ("time", ulong)]


class PropertyNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ulong), ("atom", ulong), ("time", ulong),
                ("state", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", SelectionRequest), ("property", PropertyNotify),
                ("pad", ulong * 24)]


# A requestor that gives up takes its window with it: the pieces still sent to it fail, and are let go.
ignore_errors = ERROR_HANDLER(lambda display, error: 0)


def main(mode, selection_name, mib=0):
    d = X.XOpenDisplay(None)
    w = X.XCreateSimpleWindow(d, X.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
    selection = X.XInternAtom(d, selection_name.encode(), 0)
    targets, utf8, incr = (X.XInternAtom(d, n, 0) for n in (b"TARGETS", b"UTF8_STRING", b"INCR"))
    X.XSetSelectionOwner(d, selection, w, 0)
    assert X.XGetSelectionOwner(d, selection) == w
    X.XFlush(d)
    print("owned", flush=True)
    if mode == "silent":
        sys.stdin.read()  # the requests wait in the server, unread
        return
    X.XSetErrorHandler(ignore_errors)
    piece = ctypes.create_string_buffer((b"x" * 63 + b"\n") * (PIECE // 64), PIECE)
    flooding = {}  # (requestor, property): the pieces still to send, the empty last one included
    event = Event()
    while True:
        X.XNextEvent(d, ctypes.byref(event))
        if event.type == PROPERTY_NOTIFY:
            p = event.property
            left = flooding.get((p.window, p.atom))
            if p.state == PROPERTY_DELETE and left is not None:
                left -= 1
                size = PIECE if left > 0 else 0
                X.XChangeProperty(d, p.window, p.atom, utf8, 8, PROP_MODE_REPLACE, piece, size)
                X.XFlush(d)
                if left > 0:
                    flooding[(p.window, p.atom)] = left
                else:
                    del flooding[(p.window, p.atom)]
            continue
        if event.type != SELECTION_REQUEST:
            continue
        r = event.request
        reply = SelectionNotify(type=SELECTION_NOTIFY, send_event=1, display=d, requestor=r.requestor,
                                selection=r.selection, target=r.target, property=r.property, time=r.time)
        if r.target == targets:
            offered = (ulong * 2)(targets, utf8)
            X.XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PROP_MODE_REPLACE, offered, 2)
        elif r.target == utf8:
            total = mib * 1024 * 1024 if mode == "flood" else 1 << 30
            size = (ctypes.c_long * 1)(total)
            if mode == "flood":
                # Told of the requestor's deletions, each the sign for the next piece.
                X.XSelectInput(d, r.requestor, PROPERTY_CHANGE_MASK)
                flooding[(r.requestor, r.property)] = total // PIECE + 1
            X.XChangeProperty(d, r.requestor, r.property, incr, 32, PROP_MODE_REPLACE, size, 1)
        else:
            reply.property = 0
        X.XSendEvent(d, r.requestor, 0, 0, ctypes.byref(reply))
        X.XFlush(d)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 0)
