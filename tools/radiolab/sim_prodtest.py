"""A production-test bench in the simulated lab: repeaters that follow their master's channel, and
readings (RSSI, noise floor, chain levels) in the address replies that depend on the channel.

Unit configuration keys:
  follow_channel  name of the master whose channel changes this unit takes
  channel_fields  {"<channel>": {field: value}}: info fields (such as "rssi") on that channel
Address-table rows may hold "per_channel": {"<channel>": {"tlv15": .., "tlv16": .., "tlv59": ..}},
merged into the row while the reporting unit is on that channel. A master that ignores the change
is configured with "ignore_types": [15].

`ctl swap-readings <a> <b>` plays the bench calibration's antenna swap between units a and b: the
readings every other unit reports of a and of b trade places, and so do those a and b report of it.
"""

PRODTEST_KEYS = ('follow_channel', 'channel_fields')


def check_config(data, error):
    fields = data.get('channel_fields', {})
    if not isinstance(fields, dict) or not all(isinstance(v, dict) for v in fields.values()):
        raise error('channel_fields must map channels to field tables')
    if 'follow_channel' in data and not isinstance(data['follow_channel'], str):
        raise error('follow_channel must name a unit')


def _apply_channel_fields(unit, channel):
    for key, value in unit.data.get('channel_fields', {}).get(str(channel), {}).items():
        unit.fields[key] = value


def channel_changed(lab, master, channel):
    """The master moved to `channel`: it and every unit following it take the channel's fields (and
    their next info message is built anew, so it tells the new channel)."""
    _apply_channel_fields(master, channel)
    master.info_cache = None
    for unit in lab.units:
        if unit is not master and unit.data.get('follow_channel') == master.name:
            unit.fields['channel'] = channel
            _apply_channel_fields(unit, channel)
            unit.info_cache = None


def channel_rows(unit, rows, channel):
    """The address rows as the unit reports them on `channel`."""
    out = []
    for row in rows:
        row = dict(row)
        row.update(row.pop('per_channel', {}).get(str(channel), {}))
        out.append(row)
    return out


# What identifies a row's unit rather than what it measures: stays with the row in a swap.
_IDENTITY_KEYS = ('unit', 'mac', 'ip', 'type')


def _rows_of(unit, name):
    return [row for row in unit.data.get('addr_table') or [] if isinstance(row, dict) and row.get('unit') == name]


def _trade(row_a, row_b):
    keep_a = {k: row_a[k] for k in _IDENTITY_KEYS if k in row_a}
    keep_b = {k: row_b[k] for k in _IDENTITY_KEYS if k in row_b}
    readings_a = {k: v for k, v in row_a.items() if k not in _IDENTITY_KEYS}
    readings_b = {k: v for k, v in row_b.items() if k not in _IDENTITY_KEYS}
    row_a.clear()
    row_a.update(keep_a, **readings_b)
    row_b.clear()
    row_b.update(keep_b, **readings_a)


def swap_readings(lab, a, b):
    """Swaps the antenna connections of units `a` and `b`: every other unit's address row for a
    takes the readings of its row for b and back, and a's row for every other unit trades with b's.
    Rows are configured ones ("addr_table" rows naming a unit); returns how many pairs traded."""
    if a is b:
        raise ValueError('a unit cannot swap with itself')
    # Configured tables may be shared through the defaults: each unit gets rows of its own first.
    for unit in lab.units:
        table = unit.data.get('addr_table')
        if isinstance(table, list):
            unit.data['addr_table'] = [dict(row) if isinstance(row, dict) else row for row in table]
    traded = 0
    for other in lab.units:
        if other is a or other is b:
            continue
        for row_a, row_b in zip(_rows_of(other, a.name), _rows_of(other, b.name)):
            _trade(row_a, row_b)
            traded += 1
        for row_a, row_b in zip(_rows_of(a, other.name), _rows_of(b, other.name)):
            _trade(row_a, row_b)
            traded += 1
    return traded
