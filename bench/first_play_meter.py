#!/usr/bin/env python3
"""The editor's first play, measured through the window as a user meets it.

    bench/first_play_meter.py BUILD_DIR [--set LOAD:PLAYS:START]... [--delay 0.3] [--cores LIST]

for example, after `cmake --build build --target Orvane orvane-service`:

    bench/first_play_meter.py build                                  # quiet:3:0 busy:10:0 busy:5:2000
    bench/first_play_meter.py build --set 4x:5:0 --set 4x:3:2000     # four busy loops a core
    bench/first_play_meter.py build --set busy:3:0 --delay 3         # Space 3 s after opening

It starts BUILD_DIR/Orvane in a private session of its own (Xvfb, D-Bus, PulseAudio with a null
sink, a keyring and BUILD_DIR/orvane-service with one confirmed account), and for each play starts
the program afresh, signs in through the window when it asks, goes from the recorder ("Importer et
monter") to the editor's home, opens the one project listed there (a clip of 20 s cut at START
seconds of its file, written to the projects folder beforehand) and presses Space DELAY seconds
after the editor shows. The clip's picture flashes white for 0.1 s at each whole second and is a
grey that says the second between flashes; its sound beeps for the same 0.1 s at
400 + 200 * (second mod 10) Hz, so that both a picture and a beep say which second they are.

The sink's monitor (parec) and a patch of the preview (XGetImage, about 1 kHz) are read on one
clock, CLOCK_MONOTONIC, which also stamps the key (XTest). The meter's own bias, its sound path
against its picture path, is measured first on a pair it makes itself (a beep written to a stream
of its own and a white square painted at the instant the server's latency says the beep plays) and
taken off every offset printed; ffplay of the same clip is shown beside it as a second opinion.

Per play it prints the time from the key to the first sound, the playhead's start (the preview's
first change after the key), each second's beep against its flash (ms, positive: the sound late;
second 0 compares the ends, since its flash is on screen before the key), the beeps lost (a second
whose flash was seen and whose beep never came) or cut (shorter than 85 ms, or starting faded), a
preview that opened black or on another second's picture, then a summary per set: median and worst.
A play whose key came over 50 ms late (the meter or the X server held up) is shown and not counted.

LOAD is quiet, busy (one busy loop per core the program may use) or 4x (four per core); START is
0 (the 20 s clip) or 2000 (a 40-minute file, the clip cut at 2000 s). The first opening of each
file fills the program's media caches and is shown as a warm-up, not counted. --cores pins the
program and its busy loops to a core list (default: every core this process may use). The clips
are made with ffmpeg once into --media (default /tmp/orvane-first-play-media; the 40-minute file
takes about a minute). Each play takes about 10 s. Every process it starts is ended when it exits;
--keep leaves the scratch folder (the program's log) behind.
"""

import argparse
import atexit
import ctypes
import ctypes.util
import json
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from array import array

RATE = 48000
BLOCK = 48  # 1 ms of sound
FLASH_S = 0.1
GREY_STEP = 10 * 255 / 219  # a step of the file's grey, on screen
CAPTURE_AFTER_KEY_S = 6.0  # seconds 0 to 4 and some room for a late start
EMAIL = "mesure@exemple.org"
PASSWORD = "Mesure-Premiere-2026!"

# Places in the window (520 x 800, its top-left corner at 0,0), as the screens lay them out.
REL_RECORD_BUTTON = (260, 744)  # red round button of the recorder
REL_SIGNIN_BUTTON = (260, 411)  # "Se connecter"
REL_EMAIL_FIELD = (260, 235)
REL_PASSWORD_FIELD = (260, 313)
REL_IMPORT_AND_EDIT = (270, 600)  # "Importer et monter"
REL_NEW_PROJECT = (60, 80)  # "Nouveau projet", purple, on the editor's home
REL_FIRST_CARD = (140, 230)  # the first recent project's picture
REL_EMPTY_HOME = (140, 560)
REL_EXPORT_BUTTON = (470, 12)  # purple export button in the editor's top bar
REL_PREVIEW = (260, 248)  # the preview's centre

children = []  # every process started, ended at exit


def mono():
    return time.clock_gettime(time.CLOCK_MONOTONIC)


def say(text):
    print(text, flush=True)


def start(args, meter=False, **kw):
    """Starts a child; all but the meter's own readers run at the ordinary priority, not the meter's."""
    kw.setdefault("stdin", subprocess.DEVNULL)
    if not meter:
        kw["preexec_fn"] = lambda: os.setpriority(os.PRIO_PROCESS, 0, 0)
    p = subprocess.Popen(args, **kw)
    children.append(p)
    return p


def stop(p, grace=3.0):
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(grace)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    if p in children:
        children.remove(p)


def stop_all():
    for p in reversed(list(children)):
        try:
            stop(p, 2.0)
        except Exception:
            pass


# --- X: pixels and keys through Xlib, on the monotonic clock ---------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class X:
    ZPIXMAP = 2
    ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)

    def __init__(self, display):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.tst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.root = lib.XDefaultRootWindow(self.dpy)

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def pixels(self, x, y, w, h):
        """Rows of (r, g, b) read from the screen."""
        img = self.lib.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, self.ZPIXMAP)
        if not img:
            return None
        im = img.contents
        raw = ctypes.string_at(im.data, im.bytes_per_line * h)
        bpl = im.bytes_per_line
        self.lib.XDestroyImage(img)
        return [[(raw[r * bpl + 4 * c + 2], raw[r * bpl + 4 * c + 1], raw[r * bpl + 4 * c]) for c in range(w)]
                for r in range(h)]

    def mean_luma(self, x, y, w, h):
        rows = self.pixels(x, y, w, h)
        if rows is None:
            return None
        total = 0
        for row in rows:
            for r, g, b in row:
                total += 0.299 * r + 0.587 * g + 0.114 * b
        return total / (w * h)

    def space(self):
        """Presses and releases Space; the time the press reached the server."""
        code = self.lib.XKeysymToKeycode(self.dpy, 0x20)
        t0 = mono()
        self.tst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.lib.XSync(self.dpy, 0)
        t1 = mono()
        self.tst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.lib.XSync(self.dpy, 0)
        return (t0 + t1) / 2


def is_purple(p):
    r, g, b = p
    return b > 180 and r > 80 and g < r - 20 and b > r + 20


def is_red(p):
    r, g, b = p
    return r > 200 and g < 110 and b < 110


class PatchWatch(threading.Thread):
    """Reads the mean luma of a square of the screen about a thousand times a second."""

    def __init__(self, display, x, y, size=8):
        super().__init__(daemon=True)
        self.display, self.x, self.y, self.size = display, x, y, size
        self.samples = []  # (time, luma)
        self.halt = threading.Event()

    def run(self):
        x = X(self.display)
        try:
            while not self.halt.is_set():
                t0 = mono()
                v = x.mean_luma(self.x - self.size // 2, self.y - self.size // 2, self.size, self.size)
                t1 = mono()
                if v is not None and t1 - t0 < 0.004:  # a read the machine delayed says little
                    self.samples.append(((t0 + t1) / 2, v))
                time.sleep(0.0008)
        finally:
            x.close()


class MonitorWatch(threading.Thread):
    """Reads the sink's monitor; sample n was played at anchor + n / RATE."""

    def __init__(self, env, sink):
        super().__init__(daemon=True)
        self.proc = start(["parec", f"--device={sink}.monitor", "--rate=48000", "--channels=1", "--format=s16le",
                           "--raw", "--latency-msec=5"], meter=True, stdout=subprocess.PIPE, env=env, bufsize=0)
        self.data = bytearray()
        self.anchor = None

    def run(self):
        fd = self.proc.stdout.fileno()
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            t = mono()
            self.data += chunk
            # The earliest a read could have come after its last sample was played.
            a = t - (len(self.data) // 2) / RATE
            if self.anchor is None or a < self.anchor:
                self.anchor = a

    def finish(self):
        stop(self.proc)
        self.join(2)
        s = array("h")
        s.frombytes(bytes(self.data[: len(self.data) // 2 * 2]))
        return s, self.anchor


# --- analysis ---------------------------------------------------------------------------------

def beeps_of(samples, anchor):
    """Beeps heard: dicts of onset and end (monotonic), duration, second (from the pitch), faded."""
    n = len(samples) // BLOCK
    env = [0] * n
    for b in range(n):
        seg = samples[b * BLOCK:(b + 1) * BLOCK]
        env[b] = max(max(seg), -min(seg))
    peak = max(env) if env else 0
    if peak < 400:
        return [], None
    thr = 0.25 * peak
    beeps = []
    b = 0
    while b < n:
        if env[b] < thr:
            b += 1
            continue
        start_b = b
        last = b
        while b < n and b - last < 20:
            if env[b] >= thr:
                last = b
            b += 1
        beeps.append((start_b, last))
    out = []
    for sb, eb in beeps:
        s0 = sb * BLOCK
        while s0 < (sb + 1) * BLOCK and abs(samples[s0]) < thr:
            s0 += 1
        s1 = (eb + 1) * BLOCK
        dur = (s1 - s0) / RATE
        body = env[sb:eb + 1]
        level = statistics.median(body)
        head = env[sb:sb + 10]
        faded = len(head) > 0 and statistics.mean(head) < 0.5 * level
        mid0, mid1 = s0 + int(0.2 * (s1 - s0)), s0 + int(0.8 * (s1 - s0))
        crossings = sum(1 for i in range(mid0 + 1, mid1) if (samples[i - 1] < 0) != (samples[i] < 0))
        freq = crossings / 2 / max((mid1 - mid0) / RATE, 1e-6)
        second = round((freq - 400) / 200) % 10
        out.append({"on": anchor + s0 / RATE, "end": anchor + s1 / RATE, "dur": dur, "second": second,
                    "freq": freq, "faded": faded})
    first_sound = None
    for b in range(n):
        if env[b] >= 0.05 * peak:
            first_sound = anchor + b * BLOCK / RATE
            break
    return out, first_sound


def flashes_of(series, after):
    """White intervals of the patch from `after` on: (onset or None when already white, end or None)."""
    out = []
    bright = None
    for t, v in series:
        if t < after:
            continue
        now = v > 140
        if bright is None:
            bright = now
            if now:
                out.append([None, None])
            continue
        if now and not bright:
            out.append([t, None])
        elif bright and not now and out:
            out[-1][1] = t
        bright = now
    return out


def analyse(key, series, samples, anchor, bias):
    beeps, first = beeps_of(samples, anchor)
    flashes = flashes_of(series, key - 0.05)
    result = {"first_sound_ms": None if first is None else (first - key) * 1000, "seconds": {}, "lost": [],
              "cut": [], "picture_ms": None, "ahead": False, "early_sound": False}
    if first is not None and first < key - 0.02:
        result["early_sound"] = True
    # Which second each flash is: the grey shown after it (the file's 26 + 10 * (s mod 10), in
    # limited range, is (1 + s mod 10) * 11.6 on screen); -1 for black.
    def second_of_grey(level):
        return min(9, max(-1, round(level / GREY_STEP) - 1))

    def grey(t0, t1):
        vals = [v for t, v in series if t0 <= t <= t1 and v <= 140]
        return statistics.median(vals) if len(vals) >= 5 else None

    opening = [v for t, v in series if key - 0.25 <= t <= key - 0.01]
    if opening:
        level = statistics.median(opening)
        result["opening"] = 0 if level > 140 else second_of_grey(level)
    if not flashes:
        result["note"] = "no flash seen in the preview"
        return result
    pic = {}
    for i, (on, end) in enumerate(flashes):
        if end is None:
            continue
        nxt = flashes[i + 1][0] if i + 1 < len(flashes) and flashes[i + 1][0] is not None else end + 0.9
        level = grey(end + 0.05, min(nxt, end + 0.9) - 0.05)
        if level is None or second_of_grey(level) < 0:
            continue
        pic.setdefault(second_of_grey(level), (on, end))
    if not pic:
        result["note"] = "the preview showed no second whole"
        return result
    # Where the picture started: the flash of second 0 if shown, else the earliest one, back in time.
    starts = []
    for sec, (on, end) in pic.items():
        starts.append((on if on is not None else end - FLASH_S) - sec)
    ref = pic[0][0] if 0 in pic and pic[0][0] is not None else (pic[0][1] - FLASH_S if 0 in pic else min(starts))
    result["picture_ms"] = (ref - key) * 1000
    # The playhead's start as the user sees it: the preview's first change after the key (less the
    # flash's 0.1 s when it opened on second 0's white, which holds that long once it plays).
    if opening and result.get("opening") != -1:  # from black, the first change may be the opening picture
        still = statistics.median(opening)
        for t, v in series:
            if t > key and abs(v - still) > 20:
                result["picture_ms"] = (t - key - (FLASH_S if still > 140 else 0)) * 1000
                break
    by_second = {}
    others = []
    for bp in beeps:
        if bp["second"] in by_second or bp["second"] not in pic:
            others.append(dict(bp, again=bp["second"] in by_second))
        else:
            by_second[bp["second"]] = bp
    end_of_capture = key + CAPTURE_AFTER_KEY_S
    for s, (on, end) in sorted(pic.items()):
        if s > 9:
            break
        base = on if on is not None else end - FLASH_S
        bp = by_second.get(s)
        if bp is None:
            # A beep may come a second late and still be heard: judge only what had time to be.
            if base < end_of_capture - 1.3:
                result["lost"].append(s)
            continue
        if on is not None:
            off = (bp["on"] - on) * 1000 - bias
        elif end is not None:
            off = (bp["end"] - end) * 1000 - bias
        else:
            continue
        result["seconds"][s] = off
        if bp["end"] < end_of_capture - 0.05 and (bp["dur"] < 0.085 or bp["faded"]):
            result["cut"].append((s, bp["dur"] * 1000, bp["faded"]))
    kept = [bp for bp in others if key - 0.02 < bp["on"] and bp["end"] < end_of_capture - 0.3]
    result["others"] = [(bp["second"], (bp["on"] - key) * 1000, bp["freq"], bp["dur"] * 1000) for bp in kept
                        if not bp["again"]]
    result["again"] = [(bp["second"], (bp["on"] - key) * 1000, bp["freq"], bp["dur"] * 1000) for bp in kept
                       if bp["again"]]
    return result


def describe(r):
    fs = "none" if r["first_sound_ms"] is None else f"{r['first_sound_ms']:.0f} ms"
    pm = "?" if r["picture_ms"] is None else f"{r['picture_ms']:+.0f} ms"
    secs = " ".join(f"s{s}:{v:+.0f}" for s, v in sorted(r["seconds"].items()))
    lost = ",".join(f"s{s}" for s in r["lost"]) or "none"
    cut = ",".join(f"s{s}({d:.0f}ms{' faded' if f else ''})" for s, d, f in r["cut"]) or "none"
    extra = f"; {r['note']}" if r.get("note") else ""
    if r.get("opening") == -1:
        extra += "; the preview opened black"
    elif r.get("opening") not in (None, 0):
        extra += f"; the preview opened on another second's picture (s{r['opening']} of ten)"
    if r.get("early_sound"):
        extra += "; sound before the key"
    if r.get("again"):
        extra += "; a second's beep heard again (a fragment or a repeat): " + ", ".join(
            f"s{s} at {t:+.0f} ms ({f:.0f} Hz, {d:.0f} ms)" for s, t, f, d in r["again"])
    if r.get("others"):
        extra += "; beeps whose second's flash was not seen: " + ", ".join(
            f"s{s} at {t:+.0f} ms ({f:.0f} Hz, {d:.0f} ms)" for s, t, f, d in r["others"])
    return (f"key->first sound {fs}; playhead starts {pm}; beep-flash ms {secs or '-'}; lost {lost}; cut {cut}{extra}")


# --- the session --------------------------------------------------------------------------------

class Session:
    def __init__(self, build, scratch):
        self.build, self.scratch = build, scratch
        home = os.path.join(scratch, "home")
        run = os.path.join(scratch, "run")
        os.makedirs(os.path.join(home, "Videos"))
        os.makedirs(run, mode=0o700)
        env = dict(os.environ)
        for k in ("SESSION_MANAGER", "WAYLAND_DISPLAY", "XAUTHORITY", "ORVANE_SERVICE_URL"):
            env.pop(k, None)
        env.update(HOME=home, XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_VIDEOS_DIR=os.path.join(home, "Videos"), XDG_SESSION_TYPE="x11", QT_QPA_PLATFORM="xcb",
                   TMPDIR=scratch)
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "pulse"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_VIDEOS_DIR="$HOME/Videos"\n')
        with open(os.path.join(env["XDG_CONFIG_HOME"], "pulse", "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        # The editor's guided tour would cover the preview at the first opening.
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Orvane"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "Orvane", "Orvane.conf"), "w") as f:
            f.write("[General]\nmontage.decouverte.v1=true\n")
        self.env = env
        logs = open(os.path.join(scratch, "session.log"), "w")
        self.logs = logs

        rfd, wfd = os.pipe()
        start(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
              pass_fds=(wfd,), stdout=logs, stderr=logs)
        os.close(wfd)
        number = b""
        deadline = mono() + 20
        while not number.endswith(b"\n") and mono() < deadline:
            part = os.read(rfd, 16)
            if not part:
                break
            number += part
        os.close(rfd)
        if not number.strip().isdigit():
            raise RuntimeError("Xvfb never reported its display")
        env["DISPLAY"] = ":" + number.decode().strip()

        bus = os.path.join(run, "bus")
        conf = os.path.join(scratch, "session-bus.conf")
        with open(conf, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path={bus}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
""")
        start(["dbus-daemon", f"--config-file={conf}", "--nofork", "--nopidfile", "--nosyslog"], stdout=logs,
              stderr=logs)
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"

        pa = os.path.join(scratch, "pulse.pa")
        sock = os.path.join(run, "pulse-native")
        with open(pa, "w") as f:
            f.write(f""".fail
load-module module-native-protocol-unix socket={sock} auth-anonymous=1
load-module module-null-sink sink_name=orvane_null sink_properties=device.description=Orvane_Null
set-default-sink orvane_null
set-default-source orvane_null.monitor
""")
        start(["pulseaudio", "-n", "-F", pa, "--system=false", "--daemonize=no", "--use-pid-file=no",
               "--exit-idle-time=-1", "--disallow-exit", "--realtime=no", "--high-priority=no", "--no-cpu-limit",
               "--log-target=stderr"], stdout=logs, stderr=logs, env=env)
        env["PULSE_SERVER"] = f"unix:{sock}"
        self.sink = "orvane_null"

        keyrings = os.path.join(env["XDG_DATA_HOME"], "keyrings")
        os.makedirs(keyrings, mode=0o700)
        with open(os.path.join(keyrings, "default"), "w") as f:
            f.write("login")
        with open(os.path.join(keyrings, "login.keyring"), "w") as f:
            f.write("[keyring]\ndisplay-name=login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n")
        for name in ("default", "login.keyring"):
            os.chmod(os.path.join(keyrings, name), 0o600)
        env["GNOME_KEYRING_CONTROL"] = os.path.join(run, "keyring")
        for _ in range(100):
            if subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.GetId"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        start(["gnome-keyring-daemon", "--foreground", "--components=secrets",
               f"--control-directory={env['GNOME_KEYRING_CONTROL']}"], stdout=logs, stderr=logs, env=env)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("pulseaudio did not start")

        # The local stand-in of the web service, with one confirmed account.
        self.service = start([os.path.join(build, "orvane-service"), "--port", "0", "--controle"],
                             stdout=subprocess.PIPE, stderr=logs, env=env, text=True)
        line = self.service.stdout.readline()
        if "listening on" not in line:
            raise RuntimeError(f"orvane-service did not start: {line!r}")
        api = line.split("listening on", 1)[1].strip()
        threading.Thread(target=lambda: [None for _ in self.service.stdout], daemon=True).start()
        env["ORVANE_SERVICE_URL"] = api
        root = api.split("/orvane/api")[0]
        body = json.dumps({"email": EMAIL, "mot_de_passe": PASSWORD, "prenom": "Mia", "nom": "Mesure",
                           "confirme": True}).encode()
        req = urllib.request.Request(root + "/controle/compte", data=body, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            r.read()
        self.x = X(env["DISPLAY"])

    def projects_dir(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "Orvane", "Orvane", "montage", "projets")


def xdo(session, *args):
    subprocess.run(["xdotool", *args], env=session.env, check=False, capture_output=True)


def wait_for(pred, timeout, step=0.005):
    deadline = mono() + timeout
    while mono() < deadline:
        v = pred()
        if v:
            return v
        time.sleep(step)
    return None


class Program:
    """One run of Orvane, as far as its editor."""

    def __init__(self, session, cores):
        self.s = session
        args = [os.path.join(session.build, "Orvane")]
        if cores:
            args = ["taskset", "-c", cores] + args
        self.log = open(os.path.join(session.scratch, "orvane.log"), "a")
        self.proc = start(args, env=session.env, stdout=self.log, stderr=self.log)
        self.origin = None

    def find_window(self, timeout=30):
        def geometry():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Orvane$"], env=self.s.env,
                               capture_output=True, text=True)
            for wid in r.stdout.split():
                g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=self.s.env,
                                   capture_output=True, text=True).stdout
                vals = dict(line.split("=", 1) for line in g.split() if "=" in line)
                if int(vals.get("WIDTH", 0)) >= 400:
                    return int(vals["X"]), int(vals["Y"])
            return None

        self.origin = wait_for(geometry, timeout, 0.1)
        if self.origin is None:
            raise RuntimeError("the program's window never showed")

    def at(self, rel):
        return self.origin[0] + rel[0], self.origin[1] + rel[1]

    def pixel(self, rel):
        x, y = self.at(rel)
        return self.s.x.pixels(x, y, 1, 1)[0][0]

    def click(self, rel):
        x, y = self.at(rel)
        xdo(self.s, "mousemove", str(x), str(y), "click", "1")

    def to_recorder(self, timeout=40):
        def screen():
            if is_red(self.pixel(REL_RECORD_BUTTON)):
                return "recorder"
            if is_purple(self.pixel(REL_SIGNIN_BUTTON)):
                return "signin"
            return None

        where = wait_for(screen, timeout, 0.05)
        if where == "signin":
            self.click(REL_EMAIL_FIELD)
            xdo(self.s, "type", "--delay", "8", EMAIL)
            self.click(REL_PASSWORD_FIELD)
            xdo(self.s, "type", "--delay", "8", PASSWORD)
            xdo(self.s, "key", "Return")
            where = wait_for(lambda: is_red(self.pixel(REL_RECORD_BUTTON)) and "recorder", timeout, 0.05)
        if where != "recorder":
            raise RuntimeError("the recorder screen never showed")

    def to_home(self, timeout=30):
        self.click(REL_IMPORT_AND_EDIT)
        if not wait_for(lambda: is_purple(self.pixel(REL_NEW_PROJECT)), timeout, 0.02):
            raise RuntimeError("the editor's home never showed")

        def card():
            a, b = self.pixel(REL_FIRST_CARD), self.pixel(REL_EMPTY_HOME)
            return sum(abs(p - q) for p, q in zip(a, b)) > 12

        if not wait_for(card, timeout, 0.02):
            raise RuntimeError("the editor's home listed no project")
        time.sleep(0.3)

    def open_editor(self, timeout=30):
        """Clicks the project; the time the editor showed."""
        self.click(REL_FIRST_CARD)
        t = wait_for(lambda: is_purple(self.pixel(REL_EXPORT_BUTTON)) and mono(), timeout, 0.002)
        if not t:
            raise RuntimeError("the editor never showed")
        return t

    def quit(self):
        stop(self.proc, 8.0)
        self.log.close()


def write_project(session, media, start_s, duration_source):
    folder = session.projects_dir()
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    pid = f"mesure{int(start_s)}"
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S.000000")
    element = {"id": "e" + pid, "type": "video", "source": media, "nom": os.path.basename(media), "debut": 0,
               "duree": 20, "entree": start_s, "dureeSource": duration_source, "vitesse": 1, "volume": 1,
               "muet": False, "boucle": False, "fonduEntree": 0, "fonduSortie": 0, "cx": 0.5, "cy": 0.5,
               "echelle": 1, "rotation": 0, "opacite": 1, "quartTours": 0, "miroirH": False, "miroirV": False,
               "audioDetache": False, "sourceAAudio": True, "largeurSource": 320, "hauteurSource": 180,
               "cadenceSource": 30, "texte": None, "animEntree": "aucune", "animSortie": "aucune",
               "transition": "aucune", "dureeTransition": 0.5, "metadonnees": None, "sourceOriginale": None,
               "effetsClic": False, "suivreSouris": False}
    project = {"version": 1, "id": pid, "nom": f"Mesure {int(start_s)} s", "format": "original",
               "couleurFond": 4278190080, "creeLe": stamp, "modifieLe": stamp,
               "pistes": [{"id": "principale", "type": "principale", "muette": False, "masquee": False,
                           "verrouillee": False, "elements": [element]}], "medias": [media]}
    with open(os.path.join(folder, pid + ".json"), "w") as f:
        json.dump(project, f, separators=(",", ":"))


# --- media and load -------------------------------------------------------------------------------

def make_media(folder):
    os.makedirs(folder, exist_ok=True)
    made = {}
    for name, seconds in (("flash_beep_20s_v3.mp4", 20), ("flash_beep_40min_v3.mp4", 2400)):
        path = os.path.join(folder, name)
        made[seconds] = path
        if os.path.exists(path):
            continue
        say(f"meter: making {path} ({seconds} s)")
        tone = "if(lt(mod(t\\,1)\\,0.1)\\,0.7*sin(2*PI*(400+200*mod(floor(t)\\,10))*t)\\,0)"
        # White for the flash; between flashes a grey that says the second (26 + 10 * (s mod 10)).
        # Drawn at 16 x 9 and scaled, so that the expression stays cheap over forty minutes.
        picture = (f"color=c=black:s=16x9:r=30:d={seconds},format=yuv420p,"
                   "geq=lum='if(lt(mod(T\\,1)\\,0.1)\\,235\\,26+10*mod(floor(T+0.001)\\,10))':cb=128:cr=128,"
                   "scale=320:180:flags=neighbor")
        tmp = path + ".part.mp4"
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", picture,
                        "-f", "lavfi", "-i", f"aevalsrc='{tone}|{tone}':s=48000:d={seconds}",
                        "-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", "-b:a", "128k", "-shortest", tmp], check=True)
        os.rename(tmp, path)
    return made


class Load:
    def __init__(self, cores, per_core):
        self.procs = []
        for c in cores:
            for _ in range(per_core):
                self.procs.append(start(["taskset", "-c", str(c), "sh", "-c", "while :; do :; done"]))

    def end(self):
        for p in self.procs:
            stop(p, 1.0)


def core_list(text):
    if not text:
        return sorted(os.sched_getaffinity(0))
    out = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out.extend(range(int(a), int(b) + 1))
        else:
            out.append(int(part))
    return out


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


# --- plays ---------------------------------------------------------------------------------------

def one_play(session, cores_text, delay):
    prog = Program(session, cores_text)
    try:
        prog.find_window()
        prog.to_recorder()
        prog.to_home()
        px, py = prog.at(REL_PREVIEW)
        watch = PatchWatch(session.env["DISPLAY"], px, py)
        mon = MonitorWatch(session.env, session.sink)
        mon.start()
        time.sleep(0.2)
        shown = prog.open_editor()
        watch.start()
        while mono() < shown + delay:
            time.sleep(0.0005)
        key = session.x.space()
        late = (key - shown - delay) * 1000
        while mono() < key + CAPTURE_AFTER_KEY_S:
            time.sleep(0.01)
        watch.halt.set()
        watch.join(2)
        samples, anchor = mon.finish()
        return key, watch.samples, samples, anchor, late
    finally:
        prog.quit()


class PulseBeeper:
    """A playback stream of the meter's own on the session's sink, kept running with silence."""

    class Spec(ctypes.Structure):
        _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    class Attr(ctypes.Structure):
        _fields_ = [(n, ctypes.c_uint32) for n in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

    def __init__(self, server):
        self.lib = ctypes.CDLL(ctypes.util.find_library("pulse-simple") or "libpulse-simple.so.0")
        self.lib.pa_simple_new.restype = ctypes.c_void_p
        self.lib.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                           ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                           ctypes.POINTER(ctypes.c_int)]
        self.lib.pa_simple_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                             ctypes.POINTER(ctypes.c_int)]
        self.lib.pa_simple_get_latency.restype = ctypes.c_uint64
        self.lib.pa_simple_get_latency.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        self.lib.pa_simple_free.argtypes = [ctypes.c_void_p]
        spec = self.Spec(3, RATE, 1)  # PA_SAMPLE_S16LE, mono
        chunk = 2 * RATE // 100  # 10 ms
        attr = self.Attr(0xFFFFFFFF, 5 * chunk, 0xFFFFFFFF, chunk // 2, 0xFFFFFFFF)
        err = ctypes.c_int(0)
        self.s = self.lib.pa_simple_new(server.encode(), b"first-play-meter", 1, None, b"calibration",
                                        ctypes.byref(spec), None, ctypes.byref(attr), ctypes.byref(err))
        if not self.s:
            raise RuntimeError(f"the meter's playback stream could not open (error {err.value})")

    def write(self, data):
        err = ctypes.c_int(0)
        self.lib.pa_simple_write(self.s, data, len(data), ctypes.byref(err))

    def latency(self):
        err = ctypes.c_int(0)
        return self.lib.pa_simple_get_latency(self.s, ctypes.byref(err)) / 1e6

    def close(self):
        self.lib.pa_simple_free(self.s)


def synthetic_pair(session, x, y, seconds=9):
    """The meter's own beeps and flashes: each beep written to its stream, and a white square
    painted at the instant the server says the beep's first sample plays."""
    xl = X(session.env["DISPLAY"])
    lib = xl.lib
    lib.XCreateSimpleWindow.restype = ctypes.c_ulong
    lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    for f in ("XMapRaised", "XClearWindow", "XDestroyWindow"):
        getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    win = lib.XCreateSimpleWindow(xl.dpy, xl.root, x - 40, y - 40, 80, 80, 0, 0x202020, 0x202020)
    lib.XMapRaised(xl.dpy, win)
    lib.XSync(xl.dpy, 0)
    beeper = PulseBeeper(session.env["PULSE_SERVER"])
    silence = bytes(2 * RATE // 200)  # 5 ms

    def tone(second):
        f = 400 + 200 * (second % 10)
        n = int(FLASH_S * RATE)
        return array("h", (int(0.6 * 32767 * math.sin(2 * math.pi * f * i / RATE)) for i in range(n))).tobytes()

    beeps = {k: tone(k) for k in range(1, seconds)}

    def paint(white_at, dark_at):
        for at, colour in ((white_at, 0xFFFFFF), (dark_at, 0x202020)):
            while mono() < at:
                time.sleep(0.0002)
            lib.XSetWindowBackground(xl.dpy, win, colour)
            lib.XClearWindow(xl.dpy, win)
            lib.XSync(xl.dpy, 0)

    painters = []
    try:
        t0 = mono()
        k = 1
        while k < seconds:
            if mono() >= t0 + k:
                at = mono() + beeper.latency()
                # Painted by a thread of its own: the write below blocks while the beep drains.
                th = threading.Thread(target=paint, args=(at, at + FLASH_S))
                th.start()
                painters.append(th)
                beeper.write(beeps[k])
                k += 1
            beeper.write(silence)
        for th in painters:
            th.join()
        for _ in range(40):
            beeper.write(silence)
    finally:
        beeper.close()
        lib.XDestroyWindow(xl.dpy, win)
        lib.XSync(xl.dpy, 0)
        xl.close()


def ffplay_pair(session, clip):
    env = dict(session.env, SDL_AUDIODRIVER="pulseaudio")
    play = start(["ffplay", "-hide_banner", "-loglevel", "error", "-left", "0", "-top", "0", "-x", "320", "-y",
                  "180", "-noborder", "-t", "11", "-autoexit", clip], env=env, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    try:
        play.wait(20)
    except subprocess.TimeoutExpired:
        pass
    stop(play)


def pair_offsets(session, x, y, run):
    """Runs `run` while the monitor and the patch at x, y are read; each flash's beep after it, in ms."""
    mon = MonitorWatch(session.env, session.sink)
    mon.start()
    watch = PatchWatch(session.env["DISPLAY"], x, y)
    watch.start()
    time.sleep(0.3)
    t0 = mono()
    run()
    watch.halt.set()
    watch.join(2)
    samples, anchor = mon.finish()
    beeps, _ = beeps_of(samples, anchor)
    flashes = [f for f in flashes_of(watch.samples, t0) if f[0] is not None]
    offsets = []
    for on, _ in flashes:
        near = [b["on"] - on for b in beeps if abs(b["on"] - on) < 0.4]
        if near:
            offsets.append(min(near, key=abs) * 1000)
    return offsets


def calibrate(session, clip):
    """The meter's sound path against its picture path, on a pair it makes itself: taken off every
    offset. ffplay of the same clip is shown beside it as a second opinion (its own sync included)."""
    own = pair_offsets(session, 160, 90, lambda: synthetic_pair(session, 160, 90))
    theirs = pair_offsets(session, 160, 90, lambda: ffplay_pair(session, clip))[2:]  # its clock settles first
    if theirs:
        say(f"meter: ffplay of the clip, beep after flash (seconds 2 to 10): median {statistics.median(theirs):+.1f} ms, "
            f"{min(theirs):+.1f} to {max(theirs):+.1f} over {len(theirs)}")
    if len(own) < 4:
        say(f"meter: the meter's own pair gave {len(own)} readings: bias taken as 0 ms")
        return 0.0
    bias = statistics.median(own)
    say(f"meter: bias (the meter's own beep after its flash, played at the server's latency): median {bias:+.1f} ms, "
        f"{min(own):+.1f} to {max(own):+.1f} over {len(own)}; taken off every offset below")
    return bias


def summarise(label, results):
    firsts = [r["first_sound_ms"] for r in results if r["first_sound_ms"] is not None]
    firsts_beep = [r["seconds"][0] for r in results if 0 in r["seconds"]]
    later = [v for r in results for k, v in r["seconds"].items() if k > 0]
    pics = [r["picture_ms"] for r in results if r["picture_ms"] is not None]
    lost = sum(1 for r in results if r["lost"])
    cut = sum(1 for r in results if r["cut"])
    ahead = sum(1 for r in results if any(v < -20 for v in r["seconds"].values()))
    behind = sum(1 for r in results if any(v > 40 for v in r["seconds"].values()))

    def mw(xs, worst=max):
        return "-" if not xs else f"median {statistics.median(xs):.0f}, worst {worst(xs):.0f}"

    say(f"summary {label}: {len(results)} plays")
    say(f"  key->first sound ms: {mw(firsts)}; within 100 ms: {sum(1 for v in firsts if v <= 100)} of {len(results)}"
        f"; within 250 ms: {sum(1 for v in firsts if v <= 250)}")
    say(f"  playhead starts after the key (the preview moves), ms: {mw(pics)}")
    say(f"  beep-flash ms, second 0: {mw(firsts_beep, lambda xs: max(xs, key=abs))}; later seconds: "
        f"{mw(later, lambda xs: max(xs, key=abs))}")
    say(f"  plays with a beep over 40 ms late: {behind}, over 20 ms early: {ahead}")
    say(f"  plays with beeps lost: {lost}, with beeps cut: {cut}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build", help="the build directory holding Orvane and orvane-service")
    ap.add_argument("--set", action="append", dest="sets", metavar="LOAD:PLAYS:START",
                    help="quiet|busy|4x, plays, 0|2000 (repeatable)")
    ap.add_argument("--delay", type=float, default=0.3, help="seconds from the editor showing to Space")
    ap.add_argument("--cores", default="", help="core list for the program and its busy loops (taskset form)")
    ap.add_argument("--media", default="/tmp/orvane-first-play-media")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder (logs)")
    args = ap.parse_args()
    sets = []
    for text in args.sets or ["quiet:3:0", "busy:10:0", "busy:5:2000"]:
        load, plays, start_s = text.split(":")
        if load not in ("quiet", "busy", "4x") or start_s not in ("0", "2000"):
            ap.error(f"bad set {text}")
        sets.append((load, int(plays), int(start_s)))
    build = os.path.abspath(args.build)
    for name in ("Orvane", "orvane-service"):
        if not os.access(os.path.join(build, name), os.X_OK):
            ap.error(f"{build}/{name} is missing (cmake --build {args.build} --target Orvane orvane-service)")
    for tool in ("Xvfb", "pulseaudio", "parec", "pactl", "dbus-daemon", "gnome-keyring-daemon", "xdotool", "ffmpeg",
                 "ffplay", "taskset"):
        if not shutil.which(tool):
            ap.error(f"{tool} is missing")
    try:
        os.setpriority(os.PRIO_PROCESS, 0, -5)  # the meter's reads must not wait behind the load
    except OSError:
        pass

    media = make_media(args.media)
    cores = core_list(args.cores)
    began = mono()
    scratch = tempfile.mkdtemp(prefix="orvane-first-play.")
    atexit.register(stop_all)
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: sys.exit(130))
    try:
        session = Session(build, scratch)
        say(f"meter: session on DISPLAY={session.env['DISPLAY']}, program and loops on cores "
            f"{args.cores or 'all'} ({len(cores)}), Space {args.delay:.2f} s after the editor shows")
        bias = calibrate(session, media[20])
        # A first opening fills the media caches (pictures, waveforms) and signs in: not counted.
        warmed = set()
        for load, plays, start_s in sets:
            clip = media[20] if start_s == 0 else media[2400]
            write_project(session, clip, start_s, 20 if start_s == 0 else 2400)
            if start_s not in warmed:
                key, series, samples, anchor, _ = one_play(session, args.cores, args.delay)
                say(f"warm-up (first opening of this file, not counted): "
                    f"{describe(analyse(key, series, samples, anchor, bias))}")
                warmed.add(start_s)
            label = f"{load}, clip at {start_s} s"
            results = []
            not_counted = []
            for i in range(plays):
                per = {"quiet": 0, "busy": 1, "4x": 4}[load]
                busy = Load(cores, per) if per else None
                try:
                    time.sleep(0.5 if busy else 0)
                    la = loadavg()
                    key, series, samples, anchor, late = one_play(session, args.cores, args.delay)
                except RuntimeError as e:
                    say(f"play {i + 1}/{plays} [{label}, load {la}]: failed: {e}; not counted")
                    not_counted.append("failed")
                    continue
                finally:
                    if busy:
                        busy.end()
                r = analyse(key, series, samples, anchor, bias)
                head = f"play {i + 1}/{plays} [{label}, load {la}, key {late:+.0f} ms off its time]"
                if late > 50:
                    # The X server or the meter was held up: the key did not come when it was due.
                    say(f"{head}: the meter could not keep time; not counted: {describe(r)}")
                    not_counted.append("late key")
                    continue
                results.append(r)
                say(f"{head}: {describe(r)}")
            if not_counted:
                say(f"  not counted: {len(not_counted)} ({', '.join(not_counted)})")
            summarise(label, results)
            say(f"  load now: {loadavg()}")
        say(f"meter: done in {mono() - began:.0f} s, load {loadavg()}")
    finally:
        stop_all()
        if args.keep:
            say(f"meter: scratch kept in {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
