"""The simulated units' side of IP assignment.

A unit takes the 59-byte set-IP broadcast addressed to its MAC: it moves to the address, mask and
gateway in it and serves from the new address from then on. Like a radio it announces nothing
unasked: the program learns the new address when it asks the unit for its info there (or at its
next discovery round). A unit whose config has "ignore_setip": true hears the request and keeps
its address. A unit configured at 0.0.0.0 (with "dev" naming its interface) has no address of its
own: it hears broadcasts on that interface and answers from the units side's own address, with
0.0.0.0 in its info message, until a set-IP request gives it one.
"""

import ipaddress
import selectors
import struct
import subprocess

SETIP_LEN = 59
MAC_OFFSET, IP_OFFSET, MASK_OFFSET, GATEWAY_OFFSET = 6, 12, 16, 55
UNPLACED = '0.0.0.0'


def unplaced(unit):
    """A unit without an address of its own."""
    return unit.ip == UNPLACED


def place_unplaced(sim, unit):
    """Finds the interface of a unit at 0.0.0.0 (its 'dev' is required)."""
    for ifname, ifindex, _ in sim.ifaces:
        if ifname == unit.dev:
            unit.ifindex = ifindex
            return
    raise ValueError('unit %s at 0.0.0.0 needs a "dev" present here (got %r)' % (unit.name, unit.dev))


def attach_unplaced(sim):
    """After the wildcard socket exists: the units at 0.0.0.0 answer through it."""
    for unit in sim.units:
        if unplaced(unit):
            unit.sock = sim.wild


def _dotted(data, offset):
    return '.'.join(str(b) for b in data[offset:offset + 4])


def handle_setip(sim, unit, data, source, received):
    if len(data) != SETIP_LEN:
        sim.log('%s: set-IP request of %d bytes from %s ignored' % (unit.name, len(data), source[0]))
        return None
    if bytes(data[MAC_OFFSET:MAC_OFFSET + 6]) != bytes(unit.mac):
        return None     # for another unit
    ip, mask, gateway = _dotted(data, IP_OFFSET), _dotted(data, MASK_OFFSET), _dotted(data, GATEWAY_OFFSET)
    unit.controls.append({'setip': ip, 'mask': mask, 'gateway': gateway, 'from': source[0]})
    if unit.data.get('ignore_setip'):
        sim.log('%s: set-IP to %s ignored (ignore_setip)' % (unit.name, ip))
        return None
    try:
        move_unit(sim, unit, ip, mask, gateway)
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        sim.log('%s: set-IP to %s failed: %s' % (unit.name, ip, e))
    return None


def _close_own_sockets(sim, unit):
    for attr in ('sock', 'listener'):
        s = getattr(unit, attr)
        if s is None or s is sim.wild:
            setattr(unit, attr, None)
            continue
        try:
            sim.sel.unregister(s)
        except (KeyError, ValueError):
            pass
        s.close()
        setattr(unit, attr, None)


def move_unit(sim, unit, ip, mask, gateway):
    """Moves the unit to `ip`/`mask` with `gateway`: address, sockets, info message."""
    new = ipaddress.IPv4Address(ip)
    prefix = ipaddress.IPv4Network('0.0.0.0/%s' % mask).prefixlen
    old = unit.ip
    _close_own_sockets(sim, unit)
    if unit.added_addr:
        subprocess.run(['ip', 'addr', 'del', '%s/%d' % unit.added_addr[:2], 'dev', unit.added_addr[2]],
                       capture_output=True)
        unit.added_addr = None
    if sim.by_ip.get(old) is unit:
        del sim.by_ip[old]
    unit.ip = str(new)
    unit.fields['ip'] = unit.ip
    unit.fields['mask'] = mask
    unit.fields['gateway'] = gateway
    unit.mask_given = True
    unit.info_cache = None
    if not unplaced(unit):
        subprocess.run(['ip', 'addr', 'add', '%s/%d' % (unit.ip, prefix), 'dev', unit.dev],
                       capture_output=True, check=True)
        unit.added_addr = (unit.ip, prefix, unit.dev)
        unit.sock = sim.open_udp(unit.ip)
        sim.sel.register(unit.sock, selectors.EVENT_READ, (sim.on_udp, unit))
        unit.listener = sim.open_tcp(unit.ip)
        sim.sel.register(unit.listener, selectors.EVENT_READ, (sim.on_tcp_accept, unit))
        sim.by_ip[unit.ip] = unit
    else:
        unit.sock = sim.wild
    sim.log('%s: moved from %s to %s/%d gateway %s' % (unit.name, old, unit.ip, prefix, gateway))


def self_test():
    """The request's fields as the program lays them out."""
    data = bytearray(SETIP_LEN)
    struct.pack_into('<I', data, 0, 0x12345678)
    data[4], data[5] = 2, 1
    data[IP_OFFSET:IP_OFFSET + 4] = bytes([10, 213, 1, 77])
    data[MASK_OFFSET:MASK_OFFSET + 4] = bytes([255, 255, 255, 0])
    assert _dotted(data, IP_OFFSET) == '10.213.1.77'
    assert _dotted(data, MASK_OFFSET) == '255.255.255.0'
    assert ipaddress.IPv4Network('0.0.0.0/255.255.255.0').prefixlen == 24


if __name__ == '__main__':
    self_test()
    print('sim_setip: ok')
