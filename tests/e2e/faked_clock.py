"""Runs a program under libfaketime by LD_PRELOAD, not through the `faketime` wrapper: the
wrapper makes a named semaphore and a shared-memory file per process id and leaves them behind
when a run is killed, so a later run that gets the same process id fails
("faketime: sem_open: File exists")."""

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
