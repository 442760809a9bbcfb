#!/usr/bin/env python3
"""The program's resident memory with one clip and with four, and its time from a window close to its end.

    bench/memory_close_meter.py BUILD_DIR [ITEM]... [--fresh] [--media DIR]

ITEM is mem:KIND:CLIPS:RUNS or close:LOAD:RUNS, for example, after
`cmake --build build --target Orvane orvane-service`:

    bench/memory_close_meter.py build mem:720:1:3 mem:720:4:3 mem:long:1:3 mem:long:4:3
    bench/memory_close_meter.py build close:quiet:5 close:busy:5
    bench/memory_close_meter.py build close:busy:5 --fresh      # each close on a first start

It reuses bench/first_play_meter.py's private session (Xvfb, D-Bus, PulseAudio, a keyring and the
local service with one confirmed account) and its way through the window: sign in, "Importer et
monter", the editor's home, the one project written to the projects folder beforehand.

mem: opens a project of CLIPS clips at once (the main track, then up to three overlays of which the
last two are muted), plays it 3 s from Space and reads VmRSS of the program (/proc/PID/status).
KIND 720 is four 20 s 1280x720 clips with sound, long four 40-minute 320x180 files. The first run
of each kind fills the media caches and is shown as a warm-up, not counted.

close: opens the four-clip 720 project, waits, sends WM_DELETE_WINDOW (as a window manager's close
button does) and times the program's end. LOAD busy adds a busy loop on every core for the close.
A close over 0.45 s prints the main thread's state and the program's children at 0.35, 0.7, 1 and
1.5 s. --fresh starts a new session (empty media registry) for every close.

Each figure is printed with the machine's load (uptime); every process started is ended at exit.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_play_meter as fpm  # noqa: E402

OVERLAY_PLACES = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75)]


def make_media(folder):
    os.makedirs(folder, exist_ok=True)
    for i in range(1, 5):
        path = os.path.join(folder, f"clip720_{i}.mp4")
        if not os.path.exists(path):
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=s=1280x720:r=30:d=20", "-f", "lavfi", "-i", f"sine=f={300 + 100 * i}:r=48000:d=20",
                            "-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p",
                            "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-shortest", path + ".part.mp4"], check=True)
            os.rename(path + ".part.mp4", path)
    long_file = fpm.make_media(folder)[2400]
    for i in range(1, 5):
        path = os.path.join(folder, f"long40_{i}.mp4")
        if not os.path.exists(path):
            shutil.copyfile(long_file, path)  # four files: the program's caches go by path


def clip(n, source, duration, width, height, muted, cx=0.5, cy=0.5, scale=1.0):
    return {"id": f"e{n}", "type": "video", "source": source, "nom": os.path.basename(source), "debut": 0,
            "duree": 20, "entree": 0, "dureeSource": duration, "vitesse": 1, "volume": 1, "muet": muted,
            "boucle": False, "fonduEntree": 0, "fonduSortie": 0, "cx": cx, "cy": cy, "echelle": scale,
            "rotation": 0, "opacite": 1, "quartTours": 0, "miroirH": False, "miroirV": False,
            "audioDetache": False, "sourceAAudio": True, "largeurSource": width, "hauteurSource": height,
            "cadenceSource": 30, "texte": None, "animEntree": "aucune", "animSortie": "aucune",
            "transition": "aucune", "dureeTransition": 0.5, "metadonnees": None, "sourceOriginale": None,
            "effetsClic": False, "suivreSouris": False}


def write_project(session, media, kind, count):
    if kind == "720":
        files, duration, width, height = [os.path.join(media, f"clip720_{i}.mp4") for i in range(1, 5)], 20, 1280, 720
    else:
        files, duration, width, height = [os.path.join(media, f"long40_{i}.mp4") for i in range(1, 5)], 2400, 320, 180
    folder = session.projects_dir()
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))

    def track(tid, kind_, element):
        return {"id": tid, "type": kind_, "muette": False, "masquee": False, "verrouillee": False,
                "elements": [element]}

    tracks = [track("principale", "principale", clip(0, files[0], duration, width, height, False))]
    for i in range(1, count):
        cx, cy = OVERLAY_PLACES[i - 1]
        tracks.append(track(f"s{i}", "superposition",
                            clip(i, files[i], duration, width, height, i >= 2, cx, cy, 0.4)))
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S.000000")
    pid = f"memoire{kind}x{count}"
    project = {"version": 1, "id": pid, "nom": f"Mémoire {kind} x{count}", "format": "original",
               "couleurFond": 4278190080, "creeLe": stamp, "modifieLe": stamp, "pistes": tracks,
               "medias": files[:count]}
    with open(os.path.join(folder, pid + ".json"), "w") as f:
        json.dump(project, f, separators=(",", ":"))


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def uptime():
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def window_id(session):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Orvane$"], env=session.env,
                       capture_output=True, text=True)
    for wid in r.stdout.split():
        g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=session.env,
                           capture_output=True, text=True).stdout
        vals = dict(line.split("=", 1) for line in g.split() if "=" in line)
        if int(vals.get("WIDTH", 0)) >= 400:
            return wid
    raise RuntimeError("no window to close")


def states(pid):
    """The main thread's state and the program's children, as /proc shows them."""
    out = []
    try:
        out.append("main " + open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] + " " +
                   open(f"/proc/{pid}/wchan").read().strip())
        kids = []
        for tid in os.listdir(f"/proc/{pid}/task"):
            kids += open(f"/proc/{pid}/task/{tid}/children").read().split()
        for k in kids:
            try:
                st = open(f"/proc/{k}/stat").read().rsplit(")", 1)[1].split()[0]
                cmd = open(f"/proc/{k}/cmdline").read().replace("\0", " ")[:120]
                out.append(f"child {k} {st} {cmd}")
            except OSError:
                out.append(f"child {k} gone")
    except OSError:
        pass
    return "; ".join(out)


def editor(session, media, kind, count):
    write_project(session, media, kind, count)
    prog = fpm.Program(session, "")
    prog.find_window()
    prog.to_recorder()
    prog.to_home()
    prog.open_editor()
    time.sleep(1.0)
    return prog


def memory_run(session, media, kind, count):
    prog = editor(session, media, kind, count)
    try:
        session.x.space()
        time.sleep(3.0)
        return rss_mib(prog.proc.pid), uptime()
    finally:
        prog.quit()


def close_run(session, media, busy):
    prog = editor(session, media, "720", 4)
    load = None
    try:
        if busy:
            load = fpm.Load(sorted(os.sched_getaffinity(0)), 1)
            time.sleep(2.0)
        up = uptime()
        t0 = close_window(session, window_id(session))
        seen = {}
        while prog.proc.poll() is None and fpm.mono() < t0 + 20:
            for mark in (0.35, 0.7, 1.0, 1.5):
                if fpm.mono() - t0 > mark and mark not in seen:
                    seen[mark] = states(prog.proc.pid)
            time.sleep(0.002)
        took = fpm.mono() - t0
        if took > 0.45:
            for mark, text in seen.items():
                fpm.say(f"    at {mark} s: {text}")
        return took, prog.proc.poll(), up
    finally:
        if load:
            load.end()
        prog.quit()


def close_window(session, wid):
    """Sends WM_DELETE_WINDOW through Xlib, as a window manager's close button does; the time it left."""
    lib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = lib.XOpenDisplay(session.env["DISPLAY"].encode())
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(wid)
    ev.xclient.message_type = lib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = lib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    lib.XSendEvent(dpy, int(wid), 0, 0, ctypes.byref(ev))
    lib.XFlush(dpy)
    t = fpm.mono()
    lib.XCloseDisplay(dpy)
    return t


def summary(label, values, unit):
    fpm.say(f"{label}: median {statistics.median(values):.0f} {unit}, worst {max(values):.0f} {unit}, "
            f"all {[round(v) for v in values]} | {uptime()}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("items", nargs="+", help="mem:720|long:CLIPS:RUNS or close:quiet|busy:RUNS")
    ap.add_argument("--fresh", action="store_true", help="a new session (empty media registry) for each close")
    ap.add_argument("--media", default="/tmp/orvane-memory-media")
    args = ap.parse_args()
    make_media(args.media)
    scratch = tempfile.mkdtemp(prefix="orvane-memory-")

    def new_session():
        folder = tempfile.mkdtemp(dir=scratch)
        return fpm.Session(os.path.abspath(args.build), folder)

    session = new_session()
    warmed = set()
    try:
        for item in args.items:
            parts = item.split(":")
            if parts[0] == "mem":
                kind, count, runs = parts[1], int(parts[2]), int(parts[3])
                if kind not in warmed:
                    rss, up = memory_run(session, args.media, kind, 4)
                    fpm.say(f"mem {kind}: warm-up x4 {rss:.0f} MiB, not counted | {up}")
                    warmed.add(kind)
                values = []
                for r in range(runs):
                    rss, up = memory_run(session, args.media, kind, count)
                    values.append(rss)
                    fpm.say(f"mem {kind} x{count} run {r}: VmRSS {rss:.0f} MiB after a 3 s play | {up}")
                summary(f"mem {kind} x{count}", values, "MiB")
            elif parts[0] == "close":
                busy, runs = parts[1] == "busy", int(parts[2])
                values = []
                for r in range(runs):
                    if args.fresh:
                        fpm.stop_all()
                        session = new_session()
                    took, rc, up = close_run(session, args.media, busy)
                    values.append(took * 1000)
                    fpm.say(f"close {parts[1]} run {r}: ended {took * 1000:.0f} ms after WM_DELETE_WINDOW, "
                            f"exit code {rc} | {up}")
                summary(f"close {parts[1]}{' fresh' if args.fresh else ''}", values, "ms")
            else:
                ap.error(f"unknown item {item}")
    finally:
        fpm.stop_all()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
