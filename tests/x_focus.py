#!/usr/bin/env python3
"""The X input focus as a test sets and sees it, through libX11 (no X tools needed).

  x_focus.py hold PART SECONDS FILE   for SECONDS, gives the input focus to
      the shown top-level window whose title holds PART whenever there is one
      and it has not the focus, and writes the title of each window that holds
      the focus to FILE, one a line as it changes
"""
import ctypes
import ctypes.util
import sys
import time

x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]
x.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class Attributes(ctypes.Structure):
    # Only map_state is read; the rest keeps the layout of XWindowAttributes.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Attributes)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("x_focus: no X display")
# A window may be destroyed between listing it and asking about it (F3 closes
# the debug window): Xlib's default handler would end this process on the
# BadWindow error, so errors are ignored and the next pass looks again.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda _display, _event: 0)
x.XSetErrorHandler.restype = ctypes.c_void_p
x.XSetErrorHandler.argtypes = [ErrorHandler]
x.XSetErrorHandler(ignore_errors)
NET_WM_NAME = x.XInternAtom(display, b"_NET_WM_NAME", 0)
UTF8_STRING = x.XInternAtom(display, b"UTF8_STRING", 0)


def title(window):
    kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, NET_WM_NAME, 0, 1024, 0, UTF8_STRING, ctypes.byref(kind), ctypes.byref(fmt),
                            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return ""
    text = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
    x.XFree(data)
    return text


def shown_windows():
    root, parent, children, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x.XQueryTree(display, x.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                        ctypes.byref(children), ctypes.byref(n)):
        return []
    out = []
    for i in range(n.value):
        a = Attributes()
        if x.XGetWindowAttributes(display, children[i], ctypes.byref(a)) and a.map_state == 2:
            out.append(children[i])
    if children:
        x.XFree(children)
    return out


def focused():
    window, revert = Window(), ctypes.c_int()
    x.XGetInputFocus(display, ctypes.byref(window), ctypes.byref(revert))
    return title(window.value) if window.value > 1 else "(none)"


def main():
    if len(sys.argv) != 5 or sys.argv[1] != "hold":
        sys.exit(__doc__)
    part, end = sys.argv[2], time.monotonic() + float(sys.argv[3])
    last = None
    with open(sys.argv[4], "w", encoding="utf-8") as out:
        while time.monotonic() < end:
            for window in shown_windows():
                if part in title(window):
                    if focused() != title(window):
                        x.XSetInputFocus(display, window, 1, 0)  # RevertToPointerRoot, CurrentTime
                        x.XSync(display, 0)
                    break
            now = focused()
            if now != last:
                out.write(now + "\n")
                out.flush()
                last = now
            time.sleep(0.05)


main()
