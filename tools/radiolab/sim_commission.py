#!/usr/bin/env python3
"""Commissioning behaviour of simulated units.

A unit may start uncommissioned (its info flags carry 0x20000000 instead of 0x40000000) and may take
uploads: an FTP server in the unit's namespace (vsftpd in the lab tests) stores what the program
uploads in the unit's "upload_dir", and the simulator applies every new file there as a radio does:
it reads the image with the lab's image reader (imagefile.py), takes the configuration signature,
the override values (name, address, channel, transmit power) and a firmware version, restarts with
those values and announces itself with an info message after its boot. An upload that carries a
configuration commissions the unit; firmware alone only changes what it runs (its image version
and its software version, taken from the firmware's version text), as a radio's firmware update
does.

apply_upload_and_restart(sim, unit, data) is the one entry for "a unit applies an upload and
restarts"; watch_uploads(sim) polls the units' upload folders.
"""

import ipaddress
import os
import selectors
import struct
import subprocess
import time

import imagefile

FLAG_UNCOMMISSIONED = 0x20000000
FLAG_COMMISSIONED = 0x40000000
NVM_CONFIG_VERSION = 40          # offset of the configuration version in a configuration file
UPLOAD_POLL_S = 0.2
RESTART_QUIET_S = 1.0            # the unit answers nothing while it boots


def software_after_firmware(version_text, current):
    """The software version bytes a unit runs after taking firmware "5.79.1": the text's numbers as
    the leading bytes, each read as it shows in a version byte (79 is 0x79), the unit's hardware
    bytes (the last two) kept. None for a text that is no such version."""
    parts = version_text.split('.')
    if not 1 <= len(parts) <= 4:
        return None
    try:
        leading = [int(p, 16) for p in parts]
    except ValueError:
        return None
    if any(b > 0xFF for b in leading):
        return None
    if isinstance(current, str):
        try:
            current = [int(p, 16) for p in current.split('.')] if '.' in current else list(bytes.fromhex(current))
        except ValueError:
            current = []
    hardware = list(current)[4:6] if current is not None and len(current) == 6 else [0, 0]
    return '.'.join('%02x' % b for b in (leading + [0] * (4 - len(leading)) + hardware))


def flag_word(unit):
    value = unit.fields.get('flags', 0)
    return int(value, 0) if isinstance(value, str) else int(value)


def hex_address(text):
    """The override's IP_ADDRESS value ("c0.a8.01.0a") as a dotted decimal address, or None."""
    parts = text.split('.')
    if len(parts) != 4:
        return None
    try:
        return '.'.join(str(int(p, 16)) for p in parts)
    except ValueError:
        return None


def override_values(pairs):
    """{field: value} of the info message from an override body's KEY value pairs. The channel and
    the power limit are lower-case hexadecimal, as the program writes them; a value that does not
    read is left out, as a unit keeps its own then."""
    values = {}
    for name, value in pairs:
        try:
            if name == 'AP_NAME':
                values['name'] = value
            elif name == 'IP_ADDRESS':
                address = hex_address(value)
                if address is not None:
                    values['ip'] = address
            elif name == 'DS_CHANNEL':
                values['channel'] = int(value, 16) & 0xFF
            elif name == 'TX_POWER_LIMIT':
                values['tx_pwr_lmt'] = int(value, 16) & 0xFF
        except ValueError:
            pass
    return values


def upload_values(data, key=None):
    """What a unit takes from an uploaded image: {field: value} of the info message, or (None,
    reasons) when the image does not check out. Pure: nothing is changed."""
    taken, errors = imagefile.unit_upload(data, key)
    if taken is None:
        return None, errors
    values = {}
    config = taken.get('config')
    if config is not None and len(config) >= NVM_CONFIG_VERSION + 4:
        values['config_signature'] = struct.unpack_from('<I', config, NVM_CONFIG_VERSION)[0]
    values.update(override_values(taken.get('override') or []))
    # A firmware combo carries its own body ahead of any image appended to it; its file name is the
    # firmware's version text.
    header = imagefile.read_header(data)
    if header and header['type'] == imagefile.TYPE_COMBO and header['file_name']:
        parts = imagefile.split_combo(data[imagefile.HEADER_SIZE:])
        if not parts or parts[0]['offset'] > 0:
            values['image_ver'] = header['file_name']
    return values, []


def move_address(sim, unit, new_ip):
    """The unit answers at `new_ip` from now on: the address is added to its interface and its
    sockets are opened there (the old address stays, so a server bound to it keeps running)."""
    iface = next((i for name, _, i in sim.ifaces if name == unit.dev), None)
    prefix = iface.network.prefixlen if iface is not None else 24
    subprocess.run(['ip', 'addr', 'add', '%s/%d' % (new_ip, prefix), 'dev', unit.dev],
                   capture_output=True, check=False)
    for sock in (unit.sock, unit.listener):
        try:
            sim.sel.unregister(sock)
        except (KeyError, ValueError):
            pass
        sock.close()
    sim.by_ip.pop(unit.ip, None)
    unit.ip = new_ip
    unit.fields['ip'] = new_ip
    sim.by_ip[new_ip] = unit
    unit.sock = sim.open_udp(new_ip)
    sim.sel.register(unit.sock, selectors.EVENT_READ, (sim.on_udp, unit))
    unit.listener = sim.open_tcp(new_ip)
    sim.sel.register(unit.listener, selectors.EVENT_READ, (sim.on_tcp_accept, unit))


def announce(sim, unit):
    """The unit's info message to every host of its subnet, as a unit does after a boot."""
    iface = next((i for name, _, i in sim.ifaces if name == unit.dev), None)
    if iface is None:
        return
    sim.send(unit, sim.info_message(unit), (str(iface.network.broadcast_address), sim.reply_port))


def apply_upload_and_restart(sim, unit, data, key=None):
    """Applies one uploaded image: on success the unit restarts commissioned with the image's values
    and announces them after its boot; an image that does not check out changes nothing. Returns the
    values taken (None when refused)."""
    values, errors = upload_values(data, key)
    if values is None:
        sim.log('%s: upload refused: %s' % (unit.name, ', '.join(errors)))
        return None
    new_ip = values.pop('ip', None)
    for field, value in values.items():
        unit.fields[field] = value
    if 'image_ver' in values:
        software = software_after_firmware(values['image_ver'], unit.fields.get('software'))
        if software is not None:
            unit.fields['software'] = software
            values['software'] = software
    if 'config_signature' in values:
        unit.fields['flags'] = (flag_word(unit) & ~FLAG_UNCOMMISSIONED) | FLAG_COMMISSIONED
    if new_ip and new_ip != unit.ip:
        move_address(sim, unit, new_ip)
        values['ip'] = new_ip
    unit.uploads.append({'time': round(time.time(), 6), 'values': dict(values)})
    unit.restart()
    unit.mute_until = time.monotonic() + RESTART_QUIET_S
    for other in sim.units:
        other.info_cache = None
    sim.lab.changed()
    sim.after(RESTART_QUIET_S + 0.05, lambda: announce(sim, unit))
    state = 'uncommissioned' if flag_word(unit) & FLAG_UNCOMMISSIONED else 'commissioned'
    sim.log('%s: applied an upload and restarted %s at %s' % (unit.name, state, unit.ip))
    return values


def watch_uploads(sim):
    """Polls each unit's "upload_dir" and applies every file that is new or was written again;
    a file still being written waits for the next poll."""
    for unit in sim.units:
        folder = getattr(unit, 'upload_dir', None)
        if not folder:
            continue
        try:
            names = sorted(os.listdir(folder))
        except OSError:
            continue
        for name in names:
            path = os.path.join(folder, name)
            try:
                st = os.stat(path)
            except OSError:
                continue
            stamp = (st.st_mtime_ns, st.st_size)
            if unit.seen_uploads.get(name) == stamp or time.time() - st.st_mtime < UPLOAD_POLL_S:
                continue
            unit.seen_uploads[name] = stamp
            with open(path, 'rb') as f:
                apply_upload_and_restart(sim, unit, f.read())
    sim.after(UPLOAD_POLL_S, lambda: watch_uploads(sim))


def setup_unit(unit, cfg):
    """The commissioning keys of a unit entry: "upload_dir", and "uncommissioned": true, which
    starts the unit with the uncommissioned flag instead of the commissioned one."""
    unit.upload_dir = cfg.get('upload_dir')
    unit.uploads = []
    unit.seen_uploads = {}
    if cfg.get('uncommissioned'):
        unit.fields['flags'] = (flag_word(unit) & ~FLAG_COMMISSIONED) | FLAG_UNCOMMISSIONED


def start(sim):
    if any(getattr(u, 'upload_dir', None) for u in sim.units):
        sim.after(UPLOAD_POLL_S, lambda: watch_uploads(sim))
