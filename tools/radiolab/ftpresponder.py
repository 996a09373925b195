"""A small FTP responder for the radio lab: it plays a unit's FTP server that fails in one chosen way,
where a real server (vsftpd) cannot be made to. Active mode only, as the program speaks it.

  radiosim.py ftp --serve IP:MODE [--serve IP:MODE ...] [--port 21] [--ready-file F] [--record F]

Modes:
  ok          stores the upload and confirms it with 226
  fail426     takes the upload and ends it with "426 Failure writing network stream."
  close150    answers the store with 150, takes the data and closes the control connection without
              a final reply (what a unit that stops answering looks like, without waiting it out)
  refuse      refuses the login with 530
  slow        as ok, but holds each upload for a second before it confirms it, so that sessions
              that run side by side overlap visibly in the record

Every command received is appended to the record file as a JSON line (the password as "****"), and
so is the start and the end of every session ({"server", "session": "start"|"end", "time"}, seconds
of the monotonic clock).
"""

import argparse
import json
import os
import socket
import sys
import threading
import time

MODES = ('ok', 'fail426', 'close150', 'refuse', 'slow')
MAX_LINE = 1024           # longer command lines are dropped with the connection
MAX_UPLOAD = 64 << 20     # more than any image
IDLE_SECONDS = 30         # a silent client is dropped
SLOW_SECONDS = 1.0        # how long 'slow' holds an upload


class Responder:
    def __init__(self, record_path):
        self.record_path = record_path
        self.lock = threading.Lock()

    def record(self, entry):
        if not self.record_path:
            return
        with self.lock, open(self.record_path, 'a') as f:
            f.write(json.dumps(entry) + '\n')

    def serve(self, conn, peer, address, mode):
        conn.settimeout(IDLE_SECONDS)
        f = conn.makefile('rwb', buffering=0)
        data_to = None

        def reply(line):
            f.write((line + '\r\n').encode())

        self.record({'server': address, 'session': 'start', 'time': time.monotonic()})
        try:
            reply('220 radiolab FTP responder')
            while True:
                raw = f.readline(MAX_LINE)
                if not raw or not raw.endswith(b'\n'):
                    return
                line = raw.decode('latin-1').rstrip('\r\n')
                verb, _, arg = line.partition(' ')
                verb = verb.upper()
                self.record({'server': address, 'mode': mode, 'peer': peer[0],
                             'command': verb, 'arg': '****' if verb == 'PASS' else arg})
                if verb == 'USER':
                    reply('331 Please specify the password.')
                elif verb == 'PASS':
                    if mode == 'refuse':
                        reply('530 Login incorrect.')
                        return
                    reply('230 Login successful.')
                elif verb == 'PWD':
                    reply('257 "/" is the current directory')
                elif verb == 'TYPE':
                    reply('200 Switching to Binary mode.')
                elif verb == 'PORT':
                    parts = arg.split(',')
                    if len(parts) != 6 or '.'.join(parts[:4]) != peer[0]:
                        # Data connections go back to the client only, never elsewhere.
                        reply('500 Illegal PORT command.')
                        continue
                    data_to = ('.'.join(parts[:4]), int(parts[4]) * 256 + int(parts[5]))
                    reply('200 PORT command successful.')
                elif verb == 'STOR':
                    if data_to is None:
                        reply('425 Use PORT first.')
                        continue
                    reply('150 Ok to send data.')
                    size = self.receive(data_to, address)
                    data_to = None
                    self.record({'server': address, 'mode': mode, 'stored': arg, 'size': size})
                    if mode == 'close150':
                        return
                    if mode == 'fail426':
                        reply('426 Failure writing network stream.')
                    elif mode == 'slow':
                        time.sleep(SLOW_SECONDS)
                        reply('226 Transfer complete.')
                    else:
                        reply('226 Transfer complete.')
                elif verb == 'QUIT':
                    reply('221 Goodbye.')
                    return
                else:
                    reply('502 Command not implemented.')
        except (OSError, ValueError):
            return
        finally:
            self.record({'server': address, 'session': 'end', 'time': time.monotonic()})
            try:
                f.close()
                conn.close()
            except OSError:
                pass

    def receive(self, data_to, address):
        size = 0
        with socket.create_connection(data_to, timeout=IDLE_SECONDS, source_address=(address, 0)) as data:
            while size <= MAX_UPLOAD:
                chunk = data.recv(65536)
                if not chunk:
                    break
                size += len(chunk)
        return size


def ftp_main(argv, in_lab_netns):
    parser = argparse.ArgumentParser(prog='radiosim.py ftp', description='FTP responder of the radio lab.')
    parser.add_argument('--serve', action='append', required=True, metavar='IP:MODE',
                        help='an address to listen on and how to fail there (%s)' % ', '.join(MODES))
    parser.add_argument('--port', type=int, default=21)
    parser.add_argument('--ready-file')
    parser.add_argument('--record')
    args = parser.parse_args(argv)
    if not in_lab_netns():
        sys.stderr.write('radiosim ftp: runs only inside a radio lab namespace\n')
        return 2
    responder = Responder(args.record)
    listeners = []
    for item in args.serve:
        address, _, mode = item.rpartition(':')
        if mode not in MODES:
            parser.error('unknown mode %r' % mode)
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((address, args.port))
        s.listen(8)
        listeners.append((s, address, mode))

    def accept_loop(s, address, mode):
        while True:
            try:
                conn, peer = s.accept()
            except OSError:
                return
            threading.Thread(target=responder.serve, args=(conn, peer, address, mode), daemon=True).start()

    for s, address, mode in listeners:
        threading.Thread(target=accept_loop, args=(s, address, mode), daemon=True).start()
    if args.ready_file:
        with open(args.ready_file, 'w') as f:
            f.write('%d\n' % os.getpid())
    print('radiosim ftp: %d responders ready' % len(listeners), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    return 0
