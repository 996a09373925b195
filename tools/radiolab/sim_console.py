"""The simulated units' serial console, reached over telnet (TCP port 23 of each unit address).

A console prints a stamped line every `interval` seconds: the unit's 32-bit microsecond counter as
ten digits, then the unit's name, a line number and the PC's wall-clock time when it was written
("pc=<seconds since 1970>"), so a test can compare the time a logger mapped to the line with the
time it was really written. It keeps its last lines as a backlog. The logger's session handshake:
  the startup escape  "\\033/QVVezazez_Init_Session <n> /"
  is answered with    "Elapsed Seconds [<10 digits>] BackLOG: <lines>" and the echo
                      "/* QVVezazez_Init_Session <n> */"
  a lone escape then  (replays the backlog and) ends it with
                      "<stamp> MoN_Query_Backlog Seconds [<the same 10 digits>]"
Behaviour is set per unit in the lab config ("console": {...}) and changed with
`radiosim.py ctl <sock> console <unit|*> <verb> [value]`:
  silent <secs>      print nothing (no lines, no answers) for that long (0: speak again)
  drop               close the unit's open console connections
  refuse on|off      accept and close every new connection at once
  noecho on|off      leave the startup escape unanswered
  reboot             print a reboot banner (52 '=' and "CPU ReStart - Init Started"), counter anew
  jump <secs>        move the unit's counter by that many seconds (negative: back)
  interval <secs>    the time between two lines
  long <bytes>       print one stamped line of exactly that many bytes before its line feed
                     ("<stamp> <unit> long line <bytes> xxx...")
  backlogjumps <n>   answer a logger's backlog request with n lines stamped 400 s apart ahead of
                     the counter (a clock that jumped), a line at the counter, then the end
  dropbacklog on|off answer a logger's backlog request by closing the connection instead of ending
                     the backlog (replaying it first when the backlog is replayed on the escape)
  negotiate on|off   a telnet server that opens every connection with option negotiation (DO
                     terminal type and speed, WILL echo and suppress go-ahead) and puts a telnet
                     NOP into every fifth console line; the client's answers are counted
  status             what the console saw: connections, escapes, check characters, lines,
                     the telnet answers received ("answers": [verb, option] pairs)
"""

import selectors
import socket
import time

CONSOLE_PORT = 23
BACKLOG_KEEP = 40          # lines a unit keeps for the next logger
COUNTER_WRAP = 1 << 32     # the unit's microsecond counter is 32 bits
REBOOT_RULE = '=' * 52
JUMP_STEP_US = 400 * 1000000   # a step of the unit's counter that a logger takes for a jump
RECV_CHUNK = 4096
ESCAPE = b'\x1b'
ESCAPE_PREFIX = b'\x1b/QVVezazez_Init_Session '
IAC, DONT, DO, WONT, WILL, NOP = 255, 254, 253, 252, 251, 241
OPT_ECHO, OPT_SGA, OPT_TTYPE, OPT_TSPEED = 1, 3, 24, 32
NEGOTIATION_OPENING = bytes([IAC, DO, OPT_TTYPE, IAC, DO, OPT_TSPEED, IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA])


class Console:
    """One unit's console: its counter, its backlog and its open connections."""

    def __init__(self, unit, cfg):
        cfg = cfg if isinstance(cfg, dict) else {}
        self.unit = unit
        self.interval = float(cfg.get('interval', 1.0))
        self.counter_base = int(cfg.get('counter_start', 1000000))   # counter at the epoch below
        self.epoch = time.monotonic()
        self.offset_us = 0
        self.refuse = bool(cfg.get('refuse', False))
        self.noecho = bool(cfg.get('noecho', False))
        self.replay_on_escape = cfg.get('replay') == 'escape'
        self.negotiate = bool(cfg.get('negotiate', False))
        self.drop_backlog = bool(cfg.get('dropbacklog', False))
        self.backlog_jumps = int(cfg.get('backlogjumps', 0))
        self.silent_until = 0.0
        self.lines = 0
        self.backlog = []
        self.conns = {}
        self.listener = None
        self.stats = {'connections': 0, 'accepted': [], 'escapes': 0, 'check_chars': 0, 'lines': 0,
                      'backlog_requests': 0, 'answers': []}

    def counter(self):
        elapsed_us = int((time.monotonic() - self.epoch) * 1e6)
        return (self.counter_base + elapsed_us + self.offset_us) % COUNTER_WRAP

    def elapsed_seconds(self):
        return int(time.monotonic() - self.epoch) + 1

    def silent(self):
        return time.monotonic() < self.silent_until

    def stamped(self, text):
        return '%010d %s\n' % (self.counter(), text)


class ConsoleService:
    """The consoles of every unit whose config asks for one, served from the simulator's loop."""

    def __init__(self, sim):
        self.sim = sim
        self.consoles = {}
        for unit in sim.units:
            cfg = getattr(unit, 'console_cfg', None)
            if cfg:
                self.consoles[unit.name] = Console(unit, cfg)

    def setup(self):
        for console in self.consoles.values():
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.setsockopt(socket.IPPROTO_IP, 15, 1)   # IP_FREEBIND: the address may come later
            s.bind((console.unit.ip, CONSOLE_PORT))
            s.listen(64)
            s.setblocking(False)
            console.listener = s
            self.sim.sel.register(s, selectors.EVENT_READ, (self.on_accept, console))
        if self.consoles:
            self.sim.after(0.2, self.tick)

    # -- connections -----------------------------------------------------------------------------
    def on_accept(self, sock, console):
        try:
            conn, _ = sock.accept()
        except OSError:
            return
        console.stats['connections'] += 1
        console.stats['accepted'].append(round(time.time(), 3))
        if console.refuse:
            conn.close()
            return
        conn.setblocking(False)
        state = {'buf': b'', 'session': None, 'escape_at': 0}
        console.conns[conn] = state
        self.sim.sel.register(conn, selectors.EVENT_READ, (self.on_data, console))
        if console.negotiate:
            self.send_bytes(console, conn, NEGOTIATION_OPENING)
        if not console.replay_on_escape:
            self.send(console, conn, ''.join(console.backlog))

    def close_conn(self, console, conn):
        if conn in console.conns:
            del console.conns[conn]
            try:
                self.sim.sel.unregister(conn)
            except (KeyError, ValueError):
                pass
            conn.close()

    def send(self, console, conn, text):
        self.send_bytes(console, conn, text.encode())

    def send_bytes(self, console, conn, data):
        try:
            conn.sendall(data)
        except OSError:
            self.close_conn(console, conn)

    def on_data(self, conn, console):
        try:
            chunk = conn.recv(RECV_CHUNK)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b''
        if not chunk:
            self.close_conn(console, conn)
            return
        state = console.conns.get(conn)
        if state is None:
            return
        state['buf'] += chunk
        self.serve(console, conn, state)

    def serve(self, console, conn, state):
        buf = state['buf']
        while buf:
            if buf[0] == IAC:
                if len(buf) < 2:
                    break                        # the rest of the command is still on its way
                if buf[1] in (WILL, WONT, DO, DONT):
                    if len(buf) < 3:
                        break
                    console.stats['answers'].append([buf[1], buf[2]])
                    buf = buf[3:]
                else:
                    buf = buf[2:]
                continue
            if buf.startswith(ESCAPE_PREFIX):
                end = buf.find(b'/', len(ESCAPE_PREFIX))
                if end < 0:
                    break                        # the rest of the escape is still on its way
                number = buf[len(ESCAPE_PREFIX):end].strip()
                buf = buf[end + 1:]
                console.stats['escapes'] += 1
                if console.silent() or console.noecho or not number.isdigit():
                    continue
                state['session'] = int(number)
                state['escape_at'] = console.counter()
                state['elapsed'] = console.elapsed_seconds()
                self.send(console, conn, 'Elapsed Seconds [%010d] BackLOG: %d\n' % (
                    state['elapsed'], len(console.backlog)))
                self.send(console, conn, '/* QVVezazez_Init_Session %d */\n' % state['session'])
                continue
            if buf.startswith(ESCAPE):
                if state['session'] is None and len(buf) < len(ESCAPE_PREFIX) and ESCAPE_PREFIX.startswith(buf):
                    break                        # perhaps the start of a startup escape
                buf = buf[1:]
                if state['session'] is not None and not console.silent():
                    console.stats['backlog_requests'] += 1
                    replay = ''.join(console.backlog) if console.replay_on_escape else ''
                    if console.drop_backlog:
                        self.send(console, conn, replay)
                        self.close_conn(console, conn)
                        return
                    if console.backlog_jumps > 0:
                        for k in range(1, console.backlog_jumps + 1):
                            replay += '%010d %s backlog jump %d\n' % (
                                (console.counter() + k * JUMP_STEP_US) % COUNTER_WRAP, console.unit.name, k)
                        replay += console.stamped('%s after the jumps' % console.unit.name)
                    end_at = state['escape_at'] if console.replay_on_escape else console.counter()
                    replay += '%010d MoN_Query_Backlog Seconds [%010d]\n' % (end_at, state['elapsed'])
                    state['session'] = None
                    self.send(console, conn, replay)
                continue
            if buf[:1] == b' ':
                console.stats['check_chars'] += 1
            buf = buf[1:]
        state['buf'] = buf

    # -- the console's own output ----------------------------------------------------------------
    def print_line(self, console, text):
        self.print_line_as_is(console, console.stamped(text))

    def print_line_as_is(self, console, line):
        console.backlog.append(line)
        del console.backlog[:-BACKLOG_KEEP]
        console.stats['lines'] += 1
        data = line.encode()
        if console.negotiate and console.stats['lines'] % 5 == 0:
            # A telnet command in the middle of a line: it is no console text.
            data = data[:11] + bytes([IAC, NOP]) + data[11:]
        for conn in list(console.conns):
            self.send_bytes(console, conn, data)

    def tick(self):
        now = time.monotonic()
        for console in self.consoles.values():
            due = getattr(console, 'next_line', 0.0)
            if now < due or console.silent():
                continue
            console.lines += 1
            self.print_line(console, '%s console line %d pc=%.6f' % (console.unit.name, console.lines, time.time()))
            console.next_line = now + console.interval
        self.sim.after(0.05, self.tick)

    # -- control ---------------------------------------------------------------------------------
    def command(self, args):
        key, verb = args[0], args[1]
        value = args[2] if len(args) > 2 else None
        names = list(self.consoles) if key in ('*', 'all') else [self.sim.find_unit(key).name]
        result = {}
        for name in names:
            console = self.consoles.get(name)
            if console is None:
                raise ValueError('unit %s has no console' % name)
            if verb == 'silent':
                console.silent_until = time.monotonic() + float(value or 0)
            elif verb == 'drop':
                for conn in list(console.conns):
                    self.close_conn(console, conn)
            elif verb == 'refuse':
                console.refuse = value == 'on'
            elif verb == 'noecho':
                console.noecho = value == 'on'
            elif verb == 'reboot':
                self.print_line(console, REBOOT_RULE)
                console.epoch = time.monotonic()
                console.counter_base = 0
                console.offset_us = 0
                self.print_line(console, 'CPU ReStart - Init Started')
            elif verb == 'jump':
                console.offset_us += int(float(value) * 1e6)
            elif verb == 'interval':
                console.interval = float(value)
            elif verb == 'negotiate':
                console.negotiate = value == 'on'
            elif verb == 'long':
                size = int(value)
                head = console.stamped('%s long line %d ' % (console.unit.name, size))[:-1]
                if size < len(head):
                    raise ValueError('a long line has at least %d bytes' % len(head))
                self.print_line_as_is(console, head + 'x' * (size - len(head)) + '\n')
            elif verb == 'dropbacklog':
                console.drop_backlog = value == 'on'
            elif verb == 'backlogjumps':
                console.backlog_jumps = int(value or 0)
            elif verb != 'status':
                raise ValueError('unknown console verb %r' % verb)
            result[name] = dict(console.stats, open=len(console.conns))
        return result
