"""The network namespace the simulator runs in: whether it is a lab namespace, its interfaces, and
the Linux socket options the Python module may not name. A simulator outside a lab namespace serves
and sends to loopback only."""

import ipaddress
import json
import os
import socket
import subprocess

# Linux socket options the Python module may not name.
IP_PKTINFO = getattr(socket, 'IP_PKTINFO', 8)
IP_FREEBIND = getattr(socket, 'IP_FREEBIND', 15)
SO_BINDTODEVICE = getattr(socket, 'SO_BINDTODEVICE', 25)

LOOPBACK_NET = ipaddress.ip_network('127.0.0.0/8')


def in_lab_netns():
    """True inside a named network namespace (as lab.sh makes them) that has no default route."""
    try:
        named = subprocess.run(['ip', 'netns', 'identify', str(os.getpid())], capture_output=True,
                               text=True).stdout.strip()
        default = subprocess.run(['ip', '-4', 'route', 'show', 'default'], capture_output=True,
                                 text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return False
    return bool(named) and not default


def local_interfaces():
    """[(ifname, ifindex, IPv4Interface)] of this namespace."""
    out = subprocess.run(['ip', '-j', '-4', 'addr', 'show'], check=True, capture_output=True,
                         text=True).stdout
    result = []
    for link in json.loads(out or '[]'):
        for addr in link.get('addr_info', []):
            if addr.get('family') == 'inet':
                result.append((link['ifname'], link['ifindex'],
                               ipaddress.IPv4Interface('%s/%d' % (addr['local'], addr['prefixlen']))))
    return result
