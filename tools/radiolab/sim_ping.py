"""Ping behaviour of a simulated unit: sequences it never answers, sequences it answers late, and a
count of the pings it heard, so a test can check the numbers the program shows against a known
pattern.

Per-unit keys (config or `set`):
    ping_drop        list of sequence numbers never answered
    ping_drop_every  N > 0: every sequence with sequence % N == N - 1 is not answered either
    ping_late        list of sequence numbers answered late
    ping_late_ms     how late (default 3000 ms)
The control verb `pings <unit>` reports what the unit heard, answered, dropped and sent late, and
the last request's bytes.
"""

import struct

PING_KEYS = ('ping_drop', 'ping_drop_every', 'ping_late', 'ping_late_ms')
DEFAULT_LATE_MS = 3000
HANDLE_OFFSET = 20      # the ping session
SEQUENCE_OFFSET = 24
MAC_OFFSET = 28         # the answering adapter's MAC
FILLER_OFFSET = 34
FLAG_OFFSET = 12        # the header's flag word: 1 marks a production-test ping


class PingConfigError(ValueError):
    pass


def _int(value):
    if isinstance(value, bool):
        raise PingConfigError('%r is not a number' % (value,))
    if isinstance(value, str):
        return int(value, 0)
    if isinstance(value, int):
        return value
    raise PingConfigError('%r is not a number' % (value,))


def check(field, value):
    """The value a ping key takes, or PingConfigError."""
    if field in ('ping_drop', 'ping_late'):
        if value is None:
            return []
        if not isinstance(value, list):
            raise PingConfigError('%s takes a list of sequence numbers' % field)
        return [_int(v) & 0xFFFFFFFF for v in value]
    number = _int(value if value is not None else 0)
    if number < 0:
        raise PingConfigError('%s must not be negative' % field)
    return number


def check_config(data, error=PingConfigError):
    """Checks the ping keys of a unit's config in place; a bad value raises `error`."""
    for field in PING_KEYS:
        if field in data:
            try:
                data[field] = check(field, data[field])
            except ValueError as e:
                raise error('%s: %s' % (field, e)) from None


def _state(unit):
    state = getattr(unit, 'ping_state', None)
    if state is None:
        state = {'heard': 0, 'answered': 0, 'dropped': 0, 'late': 0, 'session': None,
                 'last_sequence': None, 'last_request': None}
        unit.ping_state = state
    return state


def describe(unit):
    return dict(_state(unit))


def is_dropped(data, sequence):
    every = data.get('ping_drop_every', 0)
    if every and sequence % every == every - 1:
        return True
    return sequence in data.get('ping_drop', [])


def shape_reply(sim, unit, data, source, reply):
    """Applies the unit's ping pattern to the reply the unit would send: None when it is dropped or
    held back to be sent late (scheduled here)."""
    if reply is None or len(data) < MAC_OFFSET:
        return reply
    state = _state(unit)
    session, sequence = struct.unpack_from('<II', data, HANDLE_OFFSET)
    state['heard'] += 1
    state['session'] = session
    state['last_sequence'] = sequence
    state['last_request'] = data.hex()
    if is_dropped(unit.data, sequence):
        state['dropped'] += 1
        return None
    if sequence in unit.data.get('ping_late', []):
        state['late'] += 1
        delay = unit.data.get('ping_late_ms', DEFAULT_LATE_MS) / 1000.0
        dest = (source[0], sim.reply_port)
        sim.after(delay, lambda: sim.send(unit, reply, dest))
        return None
    state['answered'] += 1
    return reply
