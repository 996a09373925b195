#!/usr/bin/env python3
"""Watches a running program in the radio lab at scale or under a flood, for the discovery
benchmark and the flood tests.

    scale_monitor.py --pid PID --status-log FILE --program-out FILE --seconds S
                     [--good-prefix unit] [--units N] [--ctl SOCK]
                     [--settle S] [--flood-at T --flood-cmd ARGS... (last)]
                     [--max-good-misses N] [--max-rss-growth-mb MB] [--max-log-gap S]
                     [--max-cpu-after-flood PCT] [--max-cpu-during-flood PCT] [--min-connected N]
                     [--error-record GLOB] [--max-error-record-growth-mb MB] [--max-kernel-drop-pct PCT]
                     [--cpu-settle S --max-cpu-over-idle PCT]

For S seconds it reads every write of the JSON status log (one per response window): how many units
are listed, how many of the good ones (names starting with the prefix) are listed, and how many of
those were counted missed although every good unit answers every round. It samples the program's
memory and processor time, counts the "Discovered the device" lines of its output (the time every
unit reached the model), and reads the UDP counters of the program's network namespace
(/proc/PID/net/snmp: what the kernel dropped for a full receive buffer) and the drops of its
port-800 socket. With --flood-cmd, the flood command starts T seconds in; the memory and the size
of the error record (--error-record, a glob) then are the baselines of their growth, and the
processor time before it is the program's idle level, which it must be back at --cpu-settle
seconds after the flood ended. Prints one line per window and a summary as JSON on the last line; exits 1
when a --max-* bound is broken (the reason on standard error), 0 otherwise.
"""
import argparse
import glob
import json
import os
import socket
import subprocess
import sys
import time

CLK_TCK = os.sysconf('SC_CLK_TCK')
DISCOVERED = b'Discovered the device '


def proc_status(pid):
    """VmRSS and VmHWM in KiB."""
    out = {}
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            key, _, value = line.partition(':')
            if key in ('VmRSS', 'VmHWM'):
                out[key] = int(value.split()[0])
    return out


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rpartition(')')[2].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK     # utime + stime


def udp_counters(pid):
    """The Udp line of the program's namespace as {name: value}."""
    with open('/proc/%d/net/snmp' % pid) as f:
        rows = [line.split() for line in f if line.startswith('Udp:')]
    return {k: int(v) for k, v in zip(rows[0][1:], rows[1][1:])}


def socket_drops(pid, port=800):
    """Drops counted on the namespace's UDP sockets bound to the port (last column of net/udp)."""
    total = 0
    with open('/proc/%d/net/udp' % pid) as f:
        next(f)
        for line in f:
            cols = line.split()
            if int(cols[1].split(':')[1], 16) == port:
                total += int(cols[-1])
    return total


def sim_stats(path):
    if not path:
        return None
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(path)
            s.sendall(b'stats\n')
            data = b''
            while not data.endswith(b'\n'):
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data)['result']
    except (OSError, ValueError, KeyError):
        return None


def files_size(pattern):
    """Bytes in the files the glob names (0 for none)."""
    total = 0
    for path in glob.glob(pattern or ''):
        try:
            total += os.path.getsize(path)
        except OSError:
            pass
    return total


def read_log(path):
    with open(path, 'rb') as f:
        return json.loads(f.read())


class Monitor:
    def __init__(self, args):
        self.args = args
        self.start = time.time()
        self.windows = []
        self.discovered = 0
        self.out_pos = 0
        self.all_discovered_at = None
        self.all_listed_at = None
        self.rss_peak = 0
        self.samples = []          # (t, rss KiB, cpu s)
        self.flood = None
        self.flood_started = self.flood_ended = None
        self.rss_at_flood = None
        self.record_at_flood = None
        self.last_id = None

    def t(self):
        return time.time() - self.start

    def read_output(self):
        try:
            with open(self.args.program_out, 'rb') as f:
                f.seek(self.out_pos)
                data = f.read()
        except OSError:
            return
        cut = data.rfind(b'\n') + 1        # whole lines only
        self.discovered += data[:cut].count(DISCOVERED)
        self.out_pos += cut
        if self.args.units and self.all_discovered_at is None and self.discovered >= self.args.units:
            self.all_discovered_at = self.t()

    def read_status_log(self):
        try:
            st = os.stat(self.args.status_log)
        except FileNotFoundError:
            return
        file_id = (st.st_ino, st.st_mtime_ns, st.st_size)
        if file_id == self.last_id:
            return
        try:
            log = read_log(self.args.status_log)
        except (OSError, ValueError):
            return      # caught while being written: read again at the next look
        self.last_id = file_id
        units = log.get('DeviceList', [])
        good = [u for u in units if str(u.get('name', '')).startswith(self.args.good_prefix)]
        missed = [u for u in good if u.get('misses', 0) > 0]
        w = {'t': round(self.t(), 2), 'log_time': log.get('LogTime'), 'listed': len(units),
             'good_listed': len(good), 'good_missed': len(missed),
             'max_good_misses': max([u.get('misses', 0) for u in good] or [0])}
        self.windows.append(w)
        if self.args.units and self.all_listed_at is None and len(good) >= self.args.units:
            self.all_listed_at = w['t']
        line = 'window %d at %6.2f s: listed %d, good listed %d, good missed %d (most misses %d)' % (
            len(self.windows), w['t'], w['listed'], w['good_listed'], w['good_missed'], w['max_good_misses'])
        if self.flood is not None and self.flood_ended is None:
            line += ' [flood]'
        print(line, flush=True)

    def sample(self):
        try:
            status = proc_status(self.args.pid)
            cpu = cpu_seconds(self.args.pid)
        except (OSError, IndexError, ValueError):
            return False
        self.rss_peak = max(self.rss_peak, status.get('VmHWM', 0))
        self.samples.append((self.t(), status.get('VmRSS', 0), cpu))
        return True

    def cpu_between(self, t0, t1):
        inside = [s for s in self.samples if t0 <= s[0] <= t1]
        if len(inside) < 2 or inside[-1][0] <= inside[0][0]:
            return None
        return round(100.0 * (inside[-1][2] - inside[0][2]) / (inside[-1][0] - inside[0][0]), 1)

    def run(self):
        a = self.args
        udp0 = udp_counters(a.pid)
        drops0 = socket_drops(a.pid)
        self.sample()
        cpu0 = self.samples[-1][2]
        end = self.start + a.seconds
        alive = True
        while time.time() < end:
            if a.flood_cmd and self.flood is None and self.t() >= a.flood_at:
                self.rss_at_flood = self.samples[-1][1]
                self.record_at_flood = files_size(a.error_record)
                self.flood_started = self.t()
                self.flood = subprocess.Popen(a.flood_cmd, stdout=subprocess.PIPE, text=True)
            if self.flood is not None and self.flood_ended is None and self.flood.poll() is not None:
                self.flood_ended = self.t()
            self.read_output()
            self.read_status_log()
            if not self.sample():
                alive = False
                break
            time.sleep(0.1)
        flood_result = None
        if self.flood is not None:
            out, _ = self.flood.communicate(timeout=max(5.0, a.seconds))
            if self.flood_ended is None:
                self.flood_ended = self.t()
            try:
                flood_result = json.loads(out.strip().splitlines()[-1])
            except (ValueError, IndexError):
                flood_result = out
        self.read_output()
        try:
            udp1 = udp_counters(a.pid)
            drops1 = socket_drops(a.pid)
        except OSError:
            udp1, drops1 = udp0, drops0
        cpu1 = self.samples[-1][2]
        received = udp1.get('InDatagrams', 0) - udp0.get('InDatagrams', 0)
        settled = [w for w in self.windows if w['t'] >= a.settle]
        gaps = [round(b['t'] - a_['t'], 2) for a_, b in zip(self.windows, self.windows[1:])]
        summary = {
            'alive': alive,
            'seconds': round(self.t(), 1),
            'windows': len(self.windows),
            'discovered_lines': self.discovered,
            'all_discovered_at_s': self.all_discovered_at,
            'all_listed_at_s': self.all_listed_at,
            'good_missed_per_window': [w['good_missed'] for w in self.windows],
            'good_missed_after_settle_max': max([w['good_missed'] for w in settled] or [0]),
            'listed_last': self.windows[-1]['listed'] if self.windows else 0,
            'udp_in_datagrams': received,
            'udp_rcvbuf_errors': udp1.get('RcvbufErrors', 0) - udp0.get('RcvbufErrors', 0),
            'udp_in_errors': udp1.get('InErrors', 0) - udp0.get('InErrors', 0),
            'socket_drops': drops1 - drops0,
            'cpu_s': round(cpu1 - cpu0, 2),
            'cpu_us_per_datagram': round(1e6 * (cpu1 - cpu0) / received, 1) if received else None,
            'rss_peak_mb': round(self.rss_peak / 1024, 1),
            'rss_last_mb': round(self.samples[-1][1] / 1024, 1),
            'log_gap_max_s': max(gaps or [0]),
        }
        if self.flood is not None:
            during = [s[1] for s in self.samples if s[0] >= self.flood_started]
            sent = flood_result.get('sent', 0) if isinstance(flood_result, dict) else 0
            idle = self.cpu_between(1.0, self.flood_started)
            settled_cpu = self.cpu_between(self.flood_ended + a.cpu_settle, self.t())
            summary.update({
                'flood': flood_result,
                'flood_from_s': round(self.flood_started, 1), 'flood_to_s': round(self.flood_ended, 1),
                'rss_at_flood_mb': round(self.rss_at_flood / 1024, 1),
                'rss_growth_mb': round((max(during or [0]) - self.rss_at_flood) / 1024, 1),
                'cpu_pct_during_flood': self.cpu_between(self.flood_started, self.flood_ended),
                'cpu_pct_after_flood': self.cpu_between(self.flood_ended + 2, self.t()),
                'cpu_pct_idle_before_flood': idle,
                'cpu_pct_settled_after_flood': settled_cpu,
                'cpu_settle_s': a.cpu_settle,
                'kernel_drop_pct_of_flood': round(100.0 * summary['udp_rcvbuf_errors'] / sent, 2) if sent else None,
                'error_record_growth_mb': round((files_size(a.error_record) - self.record_at_flood) / 1e6, 3),
                'error_record_files': sorted(glob.glob(a.error_record)) if a.error_record else [],
                'good_missed_during_flood_max': max(
                    [w['good_missed'] for w in self.windows if w['t'] >= self.flood_started] or [0]),
                'log_gap_during_flood_max_s': max(
                    [g for g, w in zip(gaps, self.windows[1:]) if w['t'] >= self.flood_started] or [0]),
            })
        stats = sim_stats(a.ctl)
        if stats:
            summary['sim'] = stats
            if stats.get('first_broadcast'):
                # Times above count from the monitor's start; this is where the first round began.
                summary['first_broadcast_at_s'] = round(stats['first_broadcast'] - self.start, 2)
        return summary


def check_bounds(args, s):
    broken = []
    if not s['alive']:
        broken.append('the program ended during the run')
    if not s['windows']:
        broken.append('no status log was written')
    if args.max_good_misses is not None and s['good_missed_after_settle_max'] > args.max_good_misses:
        broken.append('good units counted missed after %s s: %s per window' % (args.settle, s['good_missed_per_window']))
    if args.max_rss_growth_mb is not None and s.get('rss_growth_mb', 0) > args.max_rss_growth_mb:
        broken.append('memory grew %s MB under the flood (bound %s MB)' % (s['rss_growth_mb'], args.max_rss_growth_mb))
    if args.max_log_gap is not None and s['log_gap_max_s'] > args.max_log_gap:
        broken.append('the status log went %s s without a write (bound %s s)' % (s['log_gap_max_s'], args.max_log_gap))
    if args.max_cpu_after_flood is not None and (s.get('cpu_pct_after_flood') or 0) > args.max_cpu_after_flood:
        broken.append('%s%% processor time after the flood ended (bound %s%%)' % (
            s['cpu_pct_after_flood'], args.max_cpu_after_flood))
    if args.min_listed is not None and s['listed_last'] < args.min_listed:
        broken.append('only %d units listed at the end' % s['listed_last'])
    if args.max_cpu_during_flood is not None and (s.get('cpu_pct_during_flood') or 0) > args.max_cpu_during_flood:
        broken.append('%s%% processor time during the flood (bound %s%%)' % (
            s['cpu_pct_during_flood'], args.max_cpu_during_flood))
    if args.max_error_record_growth_mb is not None and not s.get('error_record_files'):
        # A glob that matches nothing measures nothing: a record written elsewhere would pass.
        broken.append('no error record file matches %s, so its growth was not measured' % args.error_record)
    elif args.max_error_record_growth_mb is not None and \
            s.get('error_record_growth_mb', 0) > args.max_error_record_growth_mb:
        broken.append('the error record grew %s MB under the flood (bound %s MB)' % (
            s['error_record_growth_mb'], args.max_error_record_growth_mb))
    if args.max_kernel_drop_pct is not None:
        pct = s.get('kernel_drop_pct_of_flood')
        if pct is None or pct > args.max_kernel_drop_pct:
            broken.append('the kernel dropped %s%% of the flood (%s datagrams; bound %s%%)' % (
                pct, s['udp_rcvbuf_errors'], args.max_kernel_drop_pct))
    if args.max_cpu_over_idle is not None:
        idle, after = s.get('cpu_pct_idle_before_flood'), s.get('cpu_pct_settled_after_flood')
        if idle is None or after is None or after > idle + args.max_cpu_over_idle:
            broken.append('%s%% processor time from %s s after the flood on, %s%% before it (bound: %s points more)' % (
                after, args.cpu_settle, idle, args.max_cpu_over_idle))
    if args.min_connected is not None:
        connected = s['flood'].get('connected', 0) if isinstance(s.get('flood'), dict) else 0
        if connected < args.min_connected:
            broken.append('%d of the connections were accepted (at least %d expected): %s' % (
                connected, args.min_connected, s.get('flood')))
    return broken


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--pid', type=int, required=True)
    p.add_argument('--status-log', required=True)
    p.add_argument('--program-out', required=True)
    p.add_argument('--seconds', type=float, required=True)
    p.add_argument('--good-prefix', default='unit')
    p.add_argument('--units', type=int, default=0, help='good units expected in the model')
    p.add_argument('--ctl', help="the simulator's control socket, for its counters")
    p.add_argument('--settle', type=float, default=0.0, help='misses before this second are not checked')
    p.add_argument('--flood-at', type=float, default=0.0)
    p.add_argument('--max-good-misses', type=int)
    p.add_argument('--max-rss-growth-mb', type=float)
    p.add_argument('--max-log-gap', type=float)
    p.add_argument('--max-cpu-after-flood', type=float)
    p.add_argument('--min-listed', type=int)
    p.add_argument('--max-cpu-during-flood', type=float)
    p.add_argument('--min-connected', type=int, help='connections of an idle-tcp flood that must complete')
    p.add_argument('--error-record', help="glob of the program's error record files")
    p.add_argument('--max-error-record-growth-mb', type=float)
    p.add_argument('--max-kernel-drop-pct', type=float, help='of the datagrams the flood sent')
    p.add_argument('--cpu-settle', type=float, default=5.0,
                   help='seconds after the flood from which the processor time must be back at its idle level')
    p.add_argument('--max-cpu-over-idle', type=float, help='percentage points above the idle level')
    # Everything after --flood-cmd is the flood's command line, "--" and all.
    flood_cmd = None
    if '--flood-cmd' in argv:
        at = argv.index('--flood-cmd')
        argv, flood_cmd = argv[:at], argv[at + 1:]
    args = p.parse_args(argv)
    args.flood_cmd = flood_cmd
    summary = Monitor(args).run()
    print(json.dumps(summary), flush=True)
    broken = check_bounds(args, summary)
    for reason in broken:
        sys.stderr.write('scale_monitor: %s\n' % reason)
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
