"""Reading a record file (radiosim.py --record, its ftp responder's --record) while it is written:
the JSON lines written so far, one dict each."""

import json


def read_records(path):
    """The whole records in the file so far.

    The file is read in one go and cut after its last newline. Reading it line by line is not
    enough: a line met half-written at the end is followed, a read later, by its own rest, which
    ends in a newline but is no record."""
    with open(path) as f:
        text = f.read()
    return [json.loads(line) for line in text[:text.rfind('\n') + 1].splitlines() if line.strip()]
