"""A production-test bench in the simulated lab: repeaters that follow their master's channel, and
readings (RSSI, noise floor, chain levels) in the address replies that depend on the channel.

Unit configuration keys:
  follow_channel  name of the master whose channel changes this unit takes
  channel_fields  {"<channel>": {field: value}}: info fields (such as "rssi") on that channel
Address-table rows may hold "per_channel": {"<channel>": {"tlv15": .., "tlv16": .., "tlv59": ..}},
merged into the row while the reporting unit is on that channel. A master that ignores the change
is configured with "ignore_types": [15].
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
