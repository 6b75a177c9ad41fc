"""Folders for sessions of VSMODEM.COM in DOSBox: the launcher, the stand-in
game VSIEGE.COM with its plan, and a configuration file; and the stand-in's
log read back. Used by the session tests and the resident-size benchmark."""
import os

import dostest

DEFAULT_SETTINGS = {
    "modem_init": "ATS0=0 Q0 V1", "modem_dial": "ATDT", "modem_answer": "ATA", "modem_autoanswer": "ATS0=1",
    "modem_connect": "CONNECT", "modem_timeout": "60", "hwhandshake": "OFF", "mission": "Duel mode",
    "com_speed": "9600", "com_channel": "COM1  port 3F8  IRQ 4", "phone_number": "",
}

# Key scripts: the welcome screen, then the form.
WELCOME = "ENTER\n"
START_SESSION = "F10\n"                # from any row of the form
DIAL = "ENTER\n"                       # the session list's first line
AUTO_ANSWER = "DOWN ENTER\n"
MANUAL_ANSWER = "DOWN DOWN ENTER\n"
PICK_DIRECTORY_ENTRY_1 = "UP UP ENTER ESC\n"  # the telephone row, the directory, leave on entry 1
LEAVE = "ESC\n"
# Dial, play, press a key after the game, and leave the launcher.
DIAL_PLAY_AND_LEAVE = WELCOME + START_SESSION + DIAL + "ENTER\n" + LEAVE


def config_text(settings=None, directory=()):
    """vsmodem.cfg with the defaults changed by `settings`; `directory` is
    up to eight (name, number) pairs."""
    values = dict(DEFAULT_SETTINGS, **(settings or {}))
    lines = [f"{key}={values[key]}" for key in DEFAULT_SETTINGS]
    entries = list(directory) + [("", "")] * (8 - len(directory))
    for n, (name, number) in enumerate(entries, 1):
        lines += [f"phone_name_{n}={name}", f"phone_number_{n}={number}"]
    return "".join(line + "\r\n" for line in lines)


def plan_text(send="", expect="", carrier=False, exit_code=0, limit=546, resident=False, guards=False,
              dump=False, mode=None, irq_hook=False):
    lines = [f"limit {limit}", f"exit {exit_code}"]
    if mode is not None:
        lines.append(f"mode {mode}")
    if resident:
        lines.append("resident 1")
    if irq_hook:
        lines.append("irq 0")  # the IRQ's vector at a handler of its own
    if guards:
        lines.append("guards 1")
    if dump:
        lines.append("dump 1")
    if send:
        lines.append(f"send {send}")
    if expect:
        lines.append(f"expect {expect}")
    if carrier:
        lines.append(f"carrier {int(carrier)}")
    return "".join(line + "\r\n" for line in lines)


def session_folder(settings=None, directory=(), plan=None, game_folder=""):
    """A new folder with VSMODEM.COM, its configuration and the stand-in game
    (in `game_folder` below it when given, else beside the launcher); the
    plan file, when given, beside the launcher (the game's current folder)."""
    build = dostest.dos_build()
    folder = dostest.folder_with(os.path.join(build, "VSMODEM.COM"))
    game_dir = os.path.join(folder, game_folder) if game_folder else folder
    os.makedirs(game_dir, exist_ok=True)
    with open(os.path.join(build, "VSIEGE.COM"), "rb") as src, open(os.path.join(game_dir, "VSIEGE.COM"), "wb") as dst:
        dst.write(src.read())
    with open(os.path.join(folder, "VSMODEM.CFG"), "w", newline="") as f:
        f.write(config_text(settings, directory))
    if plan is not None:
        with open(os.path.join(folder, "VSIEGE.INI"), "w", newline="") as f:
            f.write(plan)
    return folder


def no_carrier_folder(plan):
    """A session folder whose call goes straight to the game: it dials a
    loopback port nobody listens on, and "NO CARRIER" is its connect
    response, so the modem's own answer counts as the connection."""
    return session_folder(settings={"phone_number": "127.0.0.1:7999", "modem_connect": "NO CARRIER"}, plan=plan)


def game_log(folder):
    """The stand-in's VSIEGE.LOG as {key: value}, or None when the game did not run."""
    return dostest.read_pairs(folder, "VSIEGE.LOG")
