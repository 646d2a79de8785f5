"""Runs a program under libfaketime by LD_PRELOAD, not through the `faketime` wrapper: the
wrapper makes a named semaphore and a shared-memory file per process id and leaves them behind
when a run is killed, so a later run that gets the same process id fails
("faketime: sem_open: File exists"). The library itself does the same for a process killed
under it: forget_process removes what such a process left."""

import glob
import os

_LIBRARY = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))


def faked_env(when, base=None, tz="UTC"):
    """The environment for a program whose clock starts at `when` ("YYYY-MM-DD hh:mm:ss") and
    then runs. The monotonic clock stays real, or Qt's timers and pauses would hang."""
    if not _LIBRARY:
        raise RuntimeError("libfaketime is not installed (Debian package faketime)")
    env = dict(os.environ if base is None else base)
    preload = env.get("LD_PRELOAD")
    env.update(LD_PRELOAD=_LIBRARY[0] + (":" + preload if preload else ""),
               FAKETIME="@" + when, FAKETIME_DONT_FAKE_MONOTONIC="1", TZ=tz)
    return env


def forget_process(pid):
    """Removes the shared memory and semaphore libfaketime made for process `pid`, which a
    process killed by a signal leaves behind (a later process given the same id could not start
    its clock: "shm_open failed: File exists")."""
    for name in ("faketime_shm_%d" % pid, "sem.faketime_sem_%d" % pid):
        try:
            os.unlink(os.path.join("/dev/shm", name))
        except FileNotFoundError:
            pass
