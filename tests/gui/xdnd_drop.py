#!/usr/bin/env python3
"""Drags files onto the window under a screen point: an XDND source, as a file
manager has, that offers the files as text/uri-list, moves over the target in a
few steps, and drops them (or leaves without dropping). The target is the
innermost XDND-aware window under the point, which inside a host is the
plug-in's own.

  xdnd_drop.py [options] X Y FILE...

  --hold-until PATH   after the target has accepted the hovering files, print
                      "hovering" and wait until PATH exists before going on
  --leave             end by leaving the window instead of dropping
  --toplevel          pick the top-level window under the point instead, as
                      desktop drag sources do (following its XdndProxy)

Exits 0 when the target has accepted and (for a drop) finished; 1 with a reason
otherwise. Needs python3-xlib and $DISPLAY."""
import argparse
import os
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol

OUR_VERSION = 5
ANSWER_SECONDS = 5


def fail(message):
    print("xdnd_drop: " + message, file=sys.stderr)
    sys.exit(1)


class Source:
    def __init__(self, files):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.atom = lambda name: self.d.intern_atom(name)
        self.uri_list = self.atom("text/uri-list")
        self.payload = "".join("file://" + urllib.parse.quote(os.path.abspath(f)) + "\r\n" for f in files).encode()
        # The source window is never shown; it owns the selection and gets the answers.
        self.window = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
        self.window.change_property(self.atom("XdndTypeList"), Xatom.ATOM, 32, [self.uri_list])
        self.window.set_selection_owner(self.atom("XdndSelection"), X.CurrentTime)
        self.d.sync()
        self.accepted = False
        self.answered = False
        self.finished = False
        self.target = None
        self.version = OUR_VERSION

    def aware_version(self, window):
        prop = window.get_full_property(self.atom("XdndAware"), Xatom.ATOM)
        return int(prop.value[0]) if prop is not None and len(prop.value) > 0 else None

    def find_target(self, x, y, toplevel):
        """The XDND-aware window under the point: the top-level one (following its
        XdndProxy) or the innermost one."""
        window, found = self.root, None
        while True:
            child = window.translate_coords(self.root, x, y).child
            if not child or int(getattr(child, "id", child)) == X.NONE:
                break
            window = child
            if self.aware_version(window) is not None:
                found = window
                if toplevel:
                    break
        if found is None:
            fail("no XDND-aware window at %d,%d" % (x, y))
        proxy = found.get_full_property(self.atom("XdndProxy"), Xatom.WINDOW)
        if toplevel and proxy is not None and len(proxy.value) > 0:
            found = self.d.create_resource_object("window", int(proxy.value[0]))
        return found

    def send(self, name, data):
        event = protocol.event.ClientMessage(window=self.target, client_type=self.atom(name),
                                             data=(32, [self.window.id] + data))
        self.target.send_event(event, event_mask=0)
        self.d.flush()

    def answer_selection_request(self, event):
        reply_property = event.property
        if event.target == self.uri_list and reply_property != X.NONE:
            event.requestor.change_property(reply_property, self.uri_list, 8, self.payload)
            self.answered = True
        else:
            reply_property = X.NONE
        notify = protocol.event.SelectionNotify(time=event.time, requestor=event.requestor,
                                                selection=event.selection, target=event.target,
                                                property=reply_property)
        event.requestor.send_event(notify, event_mask=0)
        self.d.flush()

    def pump(self, seconds, until):
        """Handles events for up to the given seconds, until until() holds."""
        deadline = time.monotonic() + seconds
        while not until() and time.monotonic() < deadline:
            while self.d.pending_events():
                event = self.d.next_event()
                if event.type == X.SelectionRequest:
                    self.answer_selection_request(event)
                elif event.type == X.ClientMessage:
                    name = self.d.get_atom_name(event.client_type)
                    values = event.data[1]
                    if name == "XdndStatus":
                        self.accepted = bool(values[1] & 1)
                    elif name == "XdndFinished":
                        self.finished = True
            if not until():
                time.sleep(0.01)
        return until()

    def hover(self, x, y, toplevel):
        self.target = self.find_target(x, y, toplevel)
        self.version = min(OUR_VERSION, self.aware_version(self.target) or OUR_VERSION)
        self.root.warp_pointer(x, y)
        self.send("XdndEnter", [self.version << 24, self.uri_list, 0, 0])
        # A drag moves: each position is a new one. The target reads the files
        # after a position and shows that it takes them at a later one, so the
        # moves go on for a while after it has read them.
        deadline = time.monotonic() + ANSWER_SECONDS
        step, moves_after_answer = 0, 0
        while not (self.accepted and moves_after_answer >= 3) and time.monotonic() < deadline:
            px, py = x - 10 + 2 * (step % 10), y
            self.root.warp_pointer(px, py)
            self.send("XdndPosition", [0, (px << 16) | py, X.CurrentTime, self.atom("XdndActionCopy")])
            self.pump(0.1, lambda: False)
            step += 1
            moves_after_answer += 1 if self.answered else 0
        if not self.accepted:
            fail("the window 0x%x did not accept the files" % self.target.id)
        if not self.answered:
            fail("the window 0x%x never asked for the files" % self.target.id)

    def drop(self):
        self.send("XdndDrop", [0, X.CurrentTime, 0, 0])
        if not self.pump(ANSWER_SECONDS, lambda: self.finished):
            fail("the window 0x%x did not finish the drop" % self.target.id)

    def leave(self):
        self.send("XdndLeave", [0, 0, 0, 0])
        self.pump(0.2, lambda: False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hold-until")
    parser.add_argument("--leave", action="store_true")
    parser.add_argument("--toplevel", action="store_true")
    parser.add_argument("x", type=int)
    parser.add_argument("y", type=int)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    source = Source(args.files)
    source.hover(args.x, args.y, args.toplevel)
    if args.hold_until:
        print("hovering", flush=True)
        # Keeps answering while held, as a real source does.
        if not source.pump(20, lambda: os.path.exists(args.hold_until)):
            fail("nobody released the hold")
    if args.leave:
        source.leave()
    else:
        source.drop()


main()
