#!/usr/bin/env python3
"""The far end of DOSBox's null-modem wire, for dosrun --peer.

    nullmodem_peer.py echo COUNT RESULT [--port P]   send COUNT bytes, expect them back
    nullmodem_peer.py flood [--port P]               send a counting pattern until the
                                                     connection ends
    nullmodem_peer.py modem RESULT [--port P] [--dial-answer TEXT] [--chatter] [--ring]
                                 [--reply TEXT] [--echo]
                                                     a scripted Hayes modem
    nullmodem_peer.py terminal RESULT [--port P]     a terminal whose user types at it

Echo and flood start sending when the program has sent "G".

As a modem it takes every line the program ends with CR as a command and
answers "OK" (framed CR LF ... CR LF, as modems do), or the dial answer
(--dial-answer, "CONNECT 9600" by default) to a dial command (ATD...); after
a CONNECT it is on line and answers nothing until the program drops DTR,
which hangs it up (a modem's usual setting); it echoes nothing unless
--echo is given (E1: every byte back as it comes, in command mode). With
--reply it answers each line the program sends while on line with TEXT and
a CR, as the far side's game does; with
--chatter it sends a byte every CHATTER_SECONDS while it is on line, as a far
side that goes on talking does; with --ring it sends a "RING" line every
RING_SECONDS while it is not on line, so that bytes arrive while the program
opens its port. When the connection ends (DOSBox exits) or MODEM_SECONDS have
passed, it writes a JSON result to RESULT: every data byte the program sent,
the commands, each status byte with the seconds from the first dial answer to
it (null before), and the seconds from that answer to the end of the
connection (null without a dial), and from that answer to the last data
byte received while on line (null when none came).

As a terminal it types TERMINAL_TEXT every TYPE_SECONDS, with DTR and RTS
up, and writes every data byte the program sent to RESULT (JSON "data") when
the connection ends or MODEM_SECONDS have passed.

It listens on 127.0.0.1 (DOSBox is the client: "nullmodem server:127.0.0.1
port:P"), creates $DOSRUN_PEER_READY once it listens, and speaks DOSBox's
non-transparent wire: a data byte FFh goes as FFh FFh, and FFh followed by
another byte is DOSBox's modem-control status (bit 0 RTS, bit 1 DTR, bit 2
break). In echo mode it writes a JSON result to RESULT: the bytes sent and
received, the first index where they differ, and the status bytes seen; its
exit status is 0 when every byte came back unchanged and in order.
"""
import argparse
import json
import os
import random
import socket
import sys
import threading
import time

ACCEPT_SECONDS = 20
START = ord("G")  # the program's signal to begin
FLOOD_BYTES_PER_SECOND = 16000  # the line carries about 11,520
FLOOD_CHUNK = 512
ECHO_SECONDS = 60
MODEM_SECONDS = 120
STATUS_DTR = 0x02  # in a DOSBox status byte
CHATTER_SECONDS = 0.2
CHATTER_BYTE = b"."
RING_SECONDS = 0.008  # about the line rate of 9600 bps: bytes all the time
RING = b"\r\nRING\r\n"
TYPE_SECONDS = 0.5
TERMINAL_TEXT = b"hello? is anybody there?\r\n"


def listen(port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    ready = os.environ.get("DOSRUN_PEER_READY")
    if ready:
        open(ready, "w").close()
    server.settimeout(ACCEPT_SECONDS)
    conn, _ = server.accept()
    server.close()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return conn


def escape(data):
    return data.replace(b"\xff", b"\xff\xff")


class Decoder:
    """Splits DOSBox's wire into data bytes and status bytes."""

    def __init__(self):
        self.data = bytearray()
        self.status = []
        self.pending_ff = False

    def feed(self, chunk):
        for b in chunk:
            if self.pending_ff:
                self.pending_ff = False
                if b == 0xFF:
                    self.data.append(0xFF)
                else:
                    self.status.append(b)
            elif b == 0xFF:
                self.pending_ff = True
            else:
                self.data.append(b)


def paced_send(conn, data):
    """Send data a little faster than the line carries it, in small steps:
    DOSBox reads its socket for as long as data is waiting there, so a peer
    that never pauses holds the emulation up and bytes are lost."""
    started = time.monotonic()
    for at in range(0, len(data), FLOOD_CHUNK):
        conn.sendall(escape(data[at:at + FLOOD_CHUNK]))
        ahead = (at + FLOOD_CHUNK) / FLOOD_BYTES_PER_SECOND - (time.monotonic() - started)
        if ahead > 0:
            time.sleep(ahead)


def wait_for_start(conn, decoder):
    """Read until the program's "G": it has opened the line (bytes sent
    before that would be cleared by the open)."""
    while START not in decoder.data:
        chunk = conn.recv(256)
        if not chunk:
            return False
        decoder.feed(chunk)
    del decoder.data[:decoder.data.index(START) + 1]
    return True


def echo(opts):
    block = random.Random(8).randbytes(opts.count)
    conn = listen(opts.port)
    decoder = Decoder()
    if not wait_for_start(conn, decoder):
        return 1
    sender = threading.Thread(target=paced_send, args=(conn, block), daemon=True)
    sender.start()
    deadline = time.monotonic() + ECHO_SECONDS
    conn.settimeout(1)
    while len(decoder.data) < opts.count and time.monotonic() < deadline:
        try:
            chunk = conn.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        decoder.feed(chunk)
    # What DOSBox reports as the program closes the line (DTR dropped).
    conn.settimeout(3)
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            decoder.feed(chunk)
    except (socket.timeout, OSError):
        pass
    received = bytes(decoder.data)
    first_difference = next((i for i in range(min(len(block), len(received))) if block[i] != received[i]), -1)
    if first_difference < 0 and len(received) != len(block):
        first_difference = min(len(block), len(received))
    result = {"sent": len(block), "received": len(received), "first_difference": first_difference,
              "status": decoder.status}
    with open(opts.result, "w") as f:
        json.dump(result, f)
    return 0 if first_difference < 0 else 1


def flood(opts):
    conn = listen(opts.port)
    if not wait_for_start(conn, Decoder()):
        return 1
    pattern = bytes(range(256)) * 64
    try:
        while True:
            paced_send(conn, pattern)
    except OSError:
        return 0  # DOSBox has gone


def modem(opts):
    conn = listen(opts.port)
    decoder = Decoder()
    commands, line, status = [], bytearray(), []
    answered_at = None  # the first dial answer
    last_data = None    # the last data byte on line, from the first dial answer
    online = False
    conn.settimeout(RING_SECONDS if opts.ring else CHATTER_SECONDS if opts.chatter else 1)
    deadline = time.monotonic() + MODEM_SECONDS
    taken = 0
    sent_at = 0.0  # the last RING line or chatter byte
    while time.monotonic() < deadline:
        try:
            now = time.monotonic()
            if opts.ring and not online and now - sent_at >= RING_SECONDS:
                conn.sendall(escape(RING))
                sent_at = now
            if opts.chatter and online and now - sent_at >= CHATTER_SECONDS:
                conn.sendall(CHATTER_BYTE)
                sent_at = now
            chunk = conn.recv(4096)
        except socket.timeout:
            continue
        except OSError:
            break
        if not chunk:
            break
        seen = len(decoder.status)
        decoder.feed(chunk)
        now = time.monotonic()
        status += [(b, None if answered_at is None else now - answered_at) for b in decoder.status[seen:]]
        if any(not b & STATUS_DTR for b in decoder.status[seen:]):
            online = False
        if online and len(decoder.data) > taken:
            last_data = now - answered_at
        if opts.echo and not online:
            try:
                conn.sendall(escape(bytes(decoder.data[taken:])))
            except OSError:
                pass
        for b in decoder.data[taken:]:
            if b != 0x0D:
                line.append(b)
                continue
            command = line.decode("latin-1")
            commands.append(command)
            line.clear()
            if online:
                if opts.reply:
                    conn.sendall(escape(opts.reply.encode() + b"\r"))
                continue  # on line: data for the far side, not commands
            dial = command.upper().startswith("ATD")
            try:
                conn.sendall(escape(f"\r\n{opts.dial_answer if dial else 'OK'}\r\n".encode()))
            except OSError:
                pass
            if dial and answered_at is None:
                answered_at = time.monotonic()
            if dial and opts.dial_answer.startswith("CONNECT"):
                online = True
        taken = len(decoder.data)
    ended = None if answered_at is None else time.monotonic() - answered_at
    result = {"data": bytes(decoder.data).decode("latin-1"), "commands": commands, "status": status,
              "ended": ended, "last_data": last_data}
    with open(opts.result, "w") as f:
        json.dump(result, f)
    return 0


def terminal(opts):
    conn = listen(opts.port)
    decoder = Decoder()
    conn.sendall(b"\xff\x03")  # DTR and RTS up
    conn.settimeout(TYPE_SECONDS)
    deadline = time.monotonic() + MODEM_SECONDS
    typed_at = 0.0
    while time.monotonic() < deadline:
        try:
            if time.monotonic() - typed_at >= TYPE_SECONDS:
                conn.sendall(escape(TERMINAL_TEXT))
                typed_at = time.monotonic()
            chunk = conn.recv(4096)
        except socket.timeout:
            continue
        except OSError:
            break
        if not chunk:
            break
        decoder.feed(chunk)
    with open(opts.result, "w") as f:
        json.dump({"data": bytes(decoder.data).decode("latin-1"), "status": decoder.status}, f)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["echo", "flood", "modem", "terminal"])
    parser.add_argument("args", nargs="*", help="echo: COUNT RESULT; modem, terminal: RESULT")
    parser.add_argument("--port", type=int, default=5000)
    parser.add_argument("--dial-answer", default="CONNECT 9600", help="modem: the answer to a dial command")
    parser.add_argument("--chatter", action="store_true", help="modem: keep sending bytes while on line")
    parser.add_argument("--ring", action="store_true", help="modem: RING lines while not on line")
    parser.add_argument("--reply", help="modem: on line, the line that answers each line of the program")
    parser.add_argument("--echo", action="store_true", help="modem: echo what comes in command mode")
    opts = parser.parse_args()
    if opts.mode == "echo":
        opts.count, opts.result = int(opts.args[0]), opts.args[1]
        return echo(opts)
    if opts.mode in ("modem", "terminal"):
        opts.result = opts.args[0]
        return modem(opts) if opts.mode == "modem" else terminal(opts)
    return flood(opts)


if __name__ == "__main__":
    sys.exit(main())
