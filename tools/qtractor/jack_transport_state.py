#!/usr/bin/env python3
"""Prints the JACK transport's state and frame once ("Rolling 2616000") and exits.

The client is never activated, so it never joins the process graph: unlike
jack_showtime, which a TERM does not always end, it cannot hold up the server
and with it every other client's cycle. The server is JACK_DEFAULT_SERVER's.
"""

import ctypes
import sys

NO_START_SERVER = 0x01
STATES = {0: "Stopped", 1: "Rolling", 2: "Looping", 3: "Starting", 4: "NetStarting"}


class Position(ctypes.Structure):
    # The head of jack_position_t; the buffer below leaves room for the rest.
    _fields_ = [("unique_1", ctypes.c_uint64), ("usecs", ctypes.c_uint64),
                ("frame_rate", ctypes.c_uint32), ("frame", ctypes.c_uint32)]


def main():
    jack = ctypes.CDLL("libjack.so.0")
    jack.jack_client_open.restype = ctypes.c_void_p
    jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    jack.jack_transport_query.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    jack.jack_client_close.argtypes = [ctypes.c_void_p]
    status = ctypes.c_int()
    client = jack.jack_client_open(b"quillane-transport-state", NO_START_SERVER, ctypes.byref(status))
    if not client:
        sys.exit("no JACK server (status 0x%x)" % status.value)
    buffer = ctypes.create_string_buffer(1024)
    state = jack.jack_transport_query(client, buffer)
    frame = Position.from_buffer(buffer).frame
    jack.jack_client_close(client)
    print(STATES.get(state, "Unknown"), frame)


if __name__ == "__main__":
    main()
