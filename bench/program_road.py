#!/usr/bin/env python3
"""Drives zova itself in a terminal (tmux) the way a user would, and times
what the user waits for: Copy Sectors of a whole disk to a file (with or
without a copy log) and the recovery of one folder of a volume.

    program_road.py copy ZOVA DISK[,faults=F] OUTDIR [--log] [--runs N]
    program_road.py recover ZOVA IMAGE OUTDIR FOLDER [--runs N]

Each run starts a fresh zova (its own tmux server), walks the dialogs and
prints one line per run: "seconds=S" and what the final window reports.
The clock runs from the key that starts the work to the first screen that
shows its result, read every few milliseconds.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

POLL_S = 0.005
STEP_TIMEOUT_S = 30
WORK_TIMEOUT_S = 600
# The settings of every run: no question on a read error (the copy goes on,
# as "Ignore all" makes it), so that a run needs nobody at the keyboard.
SETTINGS = "queryioerrors=0\n"
# A large copy without a log asks for one first.
ASK_LOG = "Do you wish to create a log file?"


class Session:
    def __init__(self, command, folder, cols=100, rows=30):
        self.socket = "i89-road-%d" % os.getpid()
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", str(cols),
                        "-y", str(rows), "cd '%s' && exec %s" % (folder, command)], check=True)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)

    def rows(self):
        out = subprocess.run(["tmux", "-L", self.socket, "capture-pane", "-p", "-t", "0"], capture_output=True,
                             text=True).stdout
        return out.split("\n")

    def shows(self, text):
        return any(text in row for row in self.rows())

    def wait(self, text, timeout=STEP_TIMEOUT_S):
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            if self.shows(text):
                return
            time.sleep(POLL_S)
        raise RuntimeError("no %r on the screen:\n%s" % (text, "\n".join(self.rows())))

    def wait_any(self, *texts):
        until = time.monotonic() + STEP_TIMEOUT_S
        while time.monotonic() < until:
            if any(self.shows(t) for t in texts):
                return
            time.sleep(POLL_S)
        raise RuntimeError("none of %r on the screen:\n%s" % (texts, "\n".join(self.rows())))

    def keys(self, *keys):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", "-t", "0"] + list(keys), check=True)

    def text(self, text):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", "-t", "0", "-l", text], check=True)

    def click(self, text, dx=1):
        """A left click dx cells right of where text first shows."""
        for y, row in enumerate(self.rows()):
            x = row.find(text)
            if x >= 0:
                at = "%d;%d" % (x + dx + 1, y + 1)
                self.text("\x1b[<0;%sM\x1b[<0;%sm" % (at, at))
                time.sleep(0.05)
                return
        raise RuntimeError("no %r to click:\n%s" % (text, "\n".join(self.rows())))

    def line(self, label):
        for row in self.rows():
            at = row.find(label)
            if at >= 0:
                text = row[at:]
                for frame in "│║[]":
                    text = text.replace(frame, " ")
                return " ".join(text.split())
        return ""

    def timed(self, start_keys, done_text):
        t0 = time.monotonic()
        self.keys(*start_keys)
        self.wait(done_text, WORK_TIMEOUT_S)
        return time.monotonic() - t0


def start(zova, args, folder):
    with open(os.path.join(folder, "zova.ini"), "w") as f:
        f.write(SETTINGS)
    s = Session("'%s' %s" % (zova, args), folder)
    s.wait("Select Language")
    s.keys("Enter")
    s.wait("Disk  Tools  Windows  Editor  Help")
    return s


def copy_run(zova, disk, out_dir, log):
    """Copy Sectors: the first BIOS disk, whole, to the default file on C:."""
    for name in os.listdir(out_dir):
        if name.endswith(".bin") or name.endswith(".log"):
            os.remove(os.path.join(out_dir, name))
    s = start(zova, "--disk '%s' --drive 'C=%s'" % (disk, out_dir), out_dir)
    try:
        s.keys("C-M-w")
        s.wait("Source and Destination")
        s.click("Device...")
        s.wait("Select Disk / Task")
        s.keys("Enter")  # BIOS Services
        s.wait("Drive 0x80")
        s.click("Drive 0x80")
        s.keys("Enter")
        s.wait("Number of Sectors:  ")
        s.click("File...                 ")
        s.wait("Write to File")
        s.click("Save ")
        s.wait("C:\\hdd80")
        if log:
            s.click("Parameters")
            s.wait("Log File:")
            s.click("[ ] Log File:")
            s.wait("File name:")
            s.keys("C-a")
            s.text("C:\\copy.log")
            s.click("Save ")
            s.wait("[x] Log File:")
        s.click("OK  ")
        s.wait_any("Do you wish to write", ASK_LOG)
        if s.shows(ASK_LOG):
            s.click("No ")
            s.wait("Do you wish to write")
        seconds = s.timed(["Enter"], "Successfully read:")
        report = "; ".join(s.line(label) for label in ("Successfully read:", "Read errors:", "Left:"))
        return seconds, report
    finally:
        s.close()


def recover_run(zova, image, out_dir, folder):
    """The recovery of one folder of the first volume into D:\\."""
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    home = tempfile.mkdtemp(prefix="zova-road-")
    s = start(zova, "--disk '%s' --drive 'D=%s'" % (image, out_dir), home)
    try:
        s.keys("C-d")
        s.wait("Select Disk / Task")
        s.keys("Enter")
        s.wait("Drive 0x80")
        s.keys("Tab", "Enter")
        s.wait("[Open Volume]")
        until = time.monotonic() + STEP_TIMEOUT_S
        while not s.shows("$Root") and time.monotonic() < until:
            s.keys("Down")
            s.keys("Enter")
            time.sleep(0.5)
        s.wait("$Root")
        s.wait(" %s " % folder)
        row = [r for r in s.rows() if "[folder]" in r and " %s " % folder in r]
        s.click("] %s " % folder, 3) if row else None
        time.sleep(0.7)  # past a double click
        s.keys("C-u")
        s.wait("Recover to a directory on another disk:")
        if not s.shows("\\%s\"" % folder):
            raise RuntimeError("the recovery is not of the folder:\n%s" % "\n".join(s.rows()))
        s.click("Recover to a directory on another disk:", 45)
        s.text("D:\\")
        s.keys("Enter")
        s.wait("different disk")
        seconds = s.timed(["y"], "Total files recovered:")
        report = "; ".join(s.line(label) for label in ("Total files recovered:", "Total volume recovered:"))
        return seconds, report
    finally:
        s.close()
        shutil.rmtree(home, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("what", choices=["copy", "recover"])
    p.add_argument("zova")
    p.add_argument("disk")
    p.add_argument("out")
    p.add_argument("folder", nargs="?")
    p.add_argument("--log", action="store_true")
    p.add_argument("--runs", type=int, default=1)
    a = p.parse_args()
    for _ in range(a.runs):
        if a.what == "copy":
            seconds, report = copy_run(a.zova, a.disk, a.out, a.log)
        else:
            seconds, report = recover_run(a.zova, a.disk, a.out, a.folder)
        print("seconds=%.3f %s" % (seconds, report), flush=True)


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as e:
        print(e, file=sys.stderr)
        sys.exit(1)
