#!/usr/bin/env python3
"""A load test of watermark serve-stamp behind Debian's nginx.

Two instances on loopback ports, behind nginx configured by the project's
own deploy/watermark-stamp-nginx.conf (its upstream and listen lines
pointed at this run's ports); 8 clients post 10-page PDFs, each with a
reader of its own, and halfway through one instance is killed (SIGKILL,
its workers with it). Every request must come back 200 with a stamped PDF
(a sample is read back with pdftotext: the request's reader and "page 10
of 10"). nginx runs as the calling user with its prefix, configuration,
logs and temporary files in a temporary folder; everything listens on
127.0.0.1 and everything started is stopped at the end.

  stamp_service_load.py --command BUILD/tools/watermark/watermark
                        [--requests 2000] [--clients 8]

Exits 0 when no request failed, 1 when any did, 77 when nginx, qpdf or
pdftotext is missing. Prints the requests, the failures and the rate.
"""

import argparse
import http.client
import os
import pwd
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NGINX_CONF = os.path.join(HERE, '..', 'deploy', 'watermark-stamp-nginx.conf')
DEADLINE_S = 1800

DEFINITION = """[version]
number=2
[resolution]
dpi=72
[style]
wmprintfirst=false
[document]
numtext=1
numimage=0
text1=Downloaded by {username} at {time}, page {page} of {pages}
textunittype1=abspixel
textxbasetype1=left
textybasetype1=bottom
textbasexy1=20, 10
font1=Arial
size1=10
color1=230, 0, 0
"""


def make_inputs(command, folder, pages=10):
    """A definition folder and a PDF of `pages` pages; returns both."""
    definitions = os.path.join(folder, 'definitions')
    os.mkdir(definitions)
    with open(os.path.join(definitions, 'reader.ini'), 'w') as f:
        f.write(DEFINITION)
    one = os.path.join(folder, 'one.pdf')
    subprocess.run([command, 'render', '-o', one], check=True,
                   stdout=subprocess.DEVNULL)
    document = os.path.join(folder, 'document.pdf')
    subprocess.run(['qpdf', '--empty', '--pages'] + [one] * pages +
                   ['--', document], check=True)
    return definitions, document


def start_instance(command, definitions, folder, *args):
    """One serve-stamp on 127.0.0.1, a free port; (process, port)."""
    env = dict(os.environ, TMPDIR=folder)
    log = open(os.path.join(folder, 'instance-%d.log' % time.monotonic_ns()),
               'wb')
    process = subprocess.Popen(
        [command, 'serve-stamp', '--definitions', definitions,
         '--listen', '127.0.0.1:0'] + list(args),
        stdout=subprocess.PIPE, stderr=log, env=env)
    ready, _, _ = select.select([process.stdout], [], [], 60)
    line = process.stdout.readline().decode() if ready else ''
    if not line.startswith('listening on http://127.0.0.1:'):
        process.kill()
        raise RuntimeError('an instance did not start: ' + line)
    return process, int(line.strip().rsplit(':', 1)[1])


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def start_nginx(folder, ports):
    """nginx in front of `ports`, as this user; (process, its port)."""
    with open(NGINX_CONF) as f:
        site = f.read()
    servers = ''.join('    server 127.0.0.1:%d max_fails=1 fail_timeout=5s;\n'
                      % port for port in ports)
    site = re.sub(r'(?m)^    server 127\.0\.0\.1:\d+ .*\n', '', site)
    site = site.replace('    least_conn;\n', '    least_conn;\n' + servers)
    port = free_port()
    site = re.sub(r'listen \d+;', 'listen 127.0.0.1:%d;' % port, site)
    prefix = os.path.join(folder, 'nginx')
    os.mkdir(prefix)
    user = ''
    if os.geteuid() == 0:
        # Workers would otherwise switch to nobody, who cannot use the
        # temporary folder.
        user = 'user %s;\n' % pwd.getpwuid(os.geteuid()).pw_name
    conf = os.path.join(prefix, 'nginx.conf')
    with open(conf, 'w') as f:
        f.write(user + 'daemon off;\nworker_processes 1;\n'
                'pid %(p)s/nginx.pid;\nerror_log %(p)s/error.log warn;\n'
                'events { worker_connections 256; }\n'
                'http {\n access_log off;\n'
                ' client_body_temp_path %(p)s/body;\n'
                ' proxy_temp_path %(p)s/proxy;\n'
                ' fastcgi_temp_path %(p)s/fastcgi;\n'
                ' uwsgi_temp_path %(p)s/uwsgi;\n'
                ' scgi_temp_path %(p)s/scgi;\n'
                '%(site)s\n}\n' % {'p': prefix, 'site': site})
    process = subprocess.Popen(['nginx', '-p', prefix, '-c', conf],
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            connection = http.client.HTTPConnection('127.0.0.1', port,
                                                    timeout=5)
            connection.request('GET', '/health')
            if connection.getresponse().status == 200:
                return process, port
        except OSError:
            pass
        time.sleep(0.05)
    process.kill()
    with open(os.path.join(prefix, 'error.log')) as f:
        raise RuntimeError('nginx did not start:\n' + f.read())


def stop(process, sig=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(sig)
    try:
        return process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--command', required=True)
    parser.add_argument('--requests', type=int, default=2000)
    parser.add_argument('--clients', type=int, default=8)
    parser.add_argument('--workers', type=int, default=2)
    args = parser.parse_args()
    for tool in ('nginx', 'qpdf', 'pdftotext'):
        if shutil.which(tool) is None:
            print(tool + ' is missing: skipped')
            return 77
    command = os.path.abspath(args.command)
    folder = tempfile.mkdtemp(prefix='stamp-load-')
    processes = []
    try:
        definitions, document = make_inputs(command, folder)
        with open(document, 'rb') as f:
            body = f.read()
        first = start_instance(command, definitions, folder, '--workers',
                               str(args.workers))
        processes.append(first[0])
        second = start_instance(command, definitions, folder, '--workers',
                                str(args.workers))
        processes.append(second[0])
        nginx, port = start_nginx(folder, [first[1], second[1]])
        processes.append(nginx)

        lock = threading.Lock()
        state = {'next': 0, 'done': 0, 'killed': False}
        failures = []
        samples = []
        started = time.monotonic()

        def client():
            connection = None
            while time.monotonic() - started < DEADLINE_S:
                with lock:
                    i = state['next']
                    if i >= args.requests:
                        return
                    state['next'] += 1
                reader = 'reader-%d' % i
                try:
                    if connection is None:
                        connection = http.client.HTTPConnection(
                            '127.0.0.1', port, timeout=300)
                    connection.request(
                        'POST', '/stamp/reader?user=' + reader, body,
                        {'Content-Type': 'application/pdf'})
                    response = connection.getresponse()
                    answer = response.read()
                    ok = (response.status == 200 and
                          answer.startswith(b'%PDF-'))
                    if not ok:
                        failures.append('%s: %d %s' % (
                            reader, response.status, answer[:200]))
                    elif i % 50 == 0:
                        samples.append((reader, answer))
                except (OSError, http.client.HTTPException) as e:
                    failures.append('%s: %r' % (reader, e))
                    connection = None
                with lock:
                    state['done'] += 1
                    if (not state['killed'] and
                            state['done'] >= args.requests // 2):
                        state['killed'] = True
                        first[0].kill()  # SIGKILL: no goodbye

        threads = [threading.Thread(target=client)
                   for _ in range(args.clients)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.monotonic() - started
        for reader, answer in samples:
            path = os.path.join(folder, 'sample.pdf')
            with open(path, 'wb') as f:
                f.write(answer)
            text = subprocess.run(['pdftotext', path, '-'], check=True,
                                  capture_output=True).stdout.decode()
            if ('Downloaded by %s' % reader not in text or
                    'page 10 of 10' not in text):
                failures.append('%s: not stamped as asked' % reader)
        done = state['done']
        print('%d requests of 10-page PDFs, %d clients, 2 instances behind '
              'nginx, one killed after %d: %d failed, %.1f s, %.1f '
              'requests/s' % (done, args.clients, args.requests // 2,
                              len(failures), elapsed, done / elapsed))
        for failure in failures[:20]:
            print('  ' + failure)
        status = stop(second[0])
        if status != 0:
            failures.append('the surviving instance exited %d' % status)
        return 0 if not failures and done == args.requests else 1
    finally:
        for process in processes:
            stop(process)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
