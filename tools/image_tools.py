"""What the image-making scripts of tools/ share: running a tool, giving up
when one cannot run here, and an exFAT mounted through exfat-fuse."""
import contextlib
import os
import subprocess
import sys


def unavailable(why):
    """Exit status 2: a tool is missing or cannot run here."""
    print(why, file=sys.stderr)
    sys.exit(2)


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, **kw)
    if r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
    return r.stdout.decode(errors="replace")


@contextlib.contextmanager
def exfat_mounted(vol, work):
    """The exFAT image vol mounted at work/mnt through a loop device, for
    as long as the block runs; unmounted and detached after it."""
    mount = os.path.join(work, "mnt")
    os.makedirs(mount, exist_ok=True)
    try:
        loop = run(["losetup", "-f", "--show", vol]).strip()
    except RuntimeError as e:
        unavailable("no loop device: %s" % e)
    try:
        try:
            run(["mount.exfat-fuse", loop, mount])
        except RuntimeError as e:
            unavailable("exfat-fuse cannot mount: %s" % e)
        try:
            yield mount
        finally:
            run(["umount", mount])
    finally:
        run(["losetup", "-d", loop])
