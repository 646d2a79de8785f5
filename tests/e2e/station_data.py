"""The station's data files for end-to-end tests: employee.dat records and tcinit.dat, laid out
byte for byte as the station reads them, the offsets a test checks afterwards and the journal's
events; and the console station and ferrow-admin run on them."""

import glob
import json
import os
import subprocess

from faked_clock import faked_env

RECORD_SIZE = 22283
TCBUF_SIZE = 1161
DAYS = 366
FIRST, LAST, EMPNUMBER, FLAG = 0, 21, 82, 214
STATUS, ZONE, TIMEIN_LOW, TIMEIN_HIGH = 225, 226, 227, 228
TIME, TIMEZONE = 291, 18591

ZONE_NAMES = ["Warehouse", "Shipping", "Receiving", "Assembly", "Packing",
              "Office", "Cleaning", "Driving", "Repair", "Training"]


def text_field(record, offset, capacity, text):
    data = text.encode("cp437")
    assert len(data) <= capacity
    record[offset] = len(data)
    record[offset + 1:offset + 1 + len(data)] = data


def record(number, first, last, zones, filler=0x5A):
    """A clocked-out record; `zones` lists the permitted zones (flag byte 1). Bytes the station
    must not touch are `filler`, pair zones 0 (every slot free)."""
    r = bytearray([filler]) * RECORD_SIZE
    text_field(r, FIRST, 20, first)
    text_field(r, LAST, 20, last)
    text_field(r, EMPNUMBER, 5, number)
    for z in range(1, 11):
        r[FLAG + z - 1] = 1 if z in zones else 0
    r[STATUS:STATUS + 4] = bytes(4)
    r[TIMEZONE:TIMEZONE + 10 * DAYS] = bytes(10 * DAYS)
    return r


def pair_offset(slot, day):
    return TIME + slot * DAYS * 5 + (day - 1) * 5


def pair_zone_offset(slot, day):
    return TIMEZONE + slot * DAYS + (day - 1)


def write(directory, records):
    tc = bytearray(TCBUF_SIZE)
    for z, name in enumerate(ZONE_NAMES, start=1):
        text_field(tc, 21 * z, 20, name)
    with open(os.path.join(directory, "tcinit.dat"), "wb") as f:
        f.write(tc)
    with open(os.path.join(directory, "employee.dat"), "wb") as f:
        for r in records:
            f.write(r)


def read_records(directory):
    with open(os.path.join(directory, "employee.dat"), "rb") as f:
        data = f.read()
    return [bytearray(data[i:i + RECORD_SIZE]) for i in range(0, len(data), RECORD_SIZE)]


def journal_events(directory):
    """Every event of the journal files in `directory`, file by file in name order."""
    events = []
    for name in sorted(glob.glob(os.path.join(directory, "journal", "*.jsonl"))):
        with open(name) as f:
            events += [json.loads(line) for line in f if line.strip()]
    return events


def admin_beside(ferrow):
    """The ferrow-admin built beside the station program `ferrow`."""
    return os.path.join(os.path.dirname(ferrow), "ferrow-admin")


def run_console(ferrow, directory, when, lines, *options):
    """`ferrow --console` on the files in `directory`, its clock starting at `when`, with
    `lines` as its input; off any X display, so that it cannot open a window."""
    env = faked_env(when)
    env.pop("DISPLAY", None)
    return subprocess.run([ferrow, "--console", "--data-dir", directory, *options],
                          input=lines, capture_output=True, text=True, env=env, timeout=30)
