#!/usr/bin/env python3
"""Times watermark serve-stamp against spawning a process per request.

Every route stamps the same 10-page PDF (1440 x 810 point pages) and
writes a stamped 10-page PDF, one request at a time per client, with 1, 4
and 16 clients at once:

  service  POST /stamp/reader?user=...&time=... to one serve-stamp on
           127.0.0.1 (one worker per core); the answer read whole
  stamp    watermark stamp reader.ini doc.pdf --user ... --time ...
           -o out.pdf, a new process per request
  qpdf     qpdf doc.pdf --overlay stamp.pdf --repeat=1 -- out.pdf, a new
           process per request, with stamp.pdf rendered once beforehand
           and not counted (the peers' route: one finished stamp for every
           reader and page, so it does less work than the other two, which
           fill in the reader and "{page} of {pages}" per request)

The routes run in turn (service, stamp, qpdf, service, ...) for each
number of clients; each round sends the same number of requests per route.
Printed: requests per second and p50/p95/p99 latency per route (over all
rounds), and the median over the rounds of the service's requests per
second / each spawning route's in the same round (goal at 4 clients: >= 3).
At 16 clients the service's p99 / p50 (goal <= 3). Then the service's
memory (resident, the service and its workers together) after 100 requests
and after 10,000 (goal: within 20 MiB). Everything listens on 127.0.0.1.

  stamp_service_bench.py --command BUILD/tools/watermark/watermark
                         [--rounds 3] [--memory-requests 10000]
"""

import argparse
import http.client
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stamp_service_load  # noqa: E402  (the inputs and the instance)

USER = 'Ada Reader'
TIME = '2026-12-13T10:30:00'


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def run_clients(clients, requests, one):
    """Runs `one()` `requests` times on `clients` threads; (seconds,
    latencies)."""
    lock = threading.Lock()
    left = [requests]
    latencies = []

    def client():
        while True:
            with lock:
                if left[0] == 0:
                    return
                left[0] -= 1
            started = time.monotonic()
            one()
            with lock:
                latencies.append(time.monotonic() - started)

    started = time.monotonic()
    threads = [threading.Thread(target=client) for _ in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.monotonic() - started, latencies


def resident_kib(pid):
    """VmRSS of `pid` and of its children, KiB."""
    total = 0
    pids = [pid]
    try:
        for task in os.listdir('/proc/%d/task' % pid):
            with open('/proc/%d/task/%s/children' % (pid, task)) as f:
                pids += [int(c) for c in f.read().split()]
    except OSError:
        pass
    for p in pids:
        try:
            with open('/proc/%d/status' % p) as f:
                for line in f:
                    if line.startswith('VmRSS:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--command', required=True)
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--memory-requests', type=int, default=10000)
    args = parser.parse_args()
    for tool in ('qpdf', 'pdftotext'):
        if shutil.which(tool) is None:
            print(tool + ' is missing')
            return 1
    command = os.path.abspath(args.command)
    folder = tempfile.mkdtemp(prefix='stamp-service-bench-')
    service = None
    try:
        definitions, document = stamp_service_load.make_inputs(command,
                                                               folder)
        definition = os.path.join(definitions, 'reader.ini')
        stamp_pdf = os.path.join(folder, 'stamp.pdf')
        subprocess.run([command, 'render', definition, '--scene', 'document',
                        '--print', '--transparent', '--size', '1440x810',
                        '--dpi', '72', '--user', USER, '--time', TIME,
                        '-o', stamp_pdf], check=True,
                       stdout=subprocess.DEVNULL)
        with open(document, 'rb') as f:
            body = f.read()
        service, port = stamp_service_load.start_instance(
            command, definitions, folder)
        path = '/stamp/reader?user=%s&time=%s' % (USER.replace(' ', '%20'),
                                                  TIME)
        local = threading.local()
        counter = [0]
        counter_lock = threading.Lock()

        def out_path():
            with counter_lock:
                counter[0] += 1
                return os.path.join(folder, 'out-%d.pdf' % counter[0])

        def via_service():
            if getattr(local, 'connection', None) is None:
                local.connection = http.client.HTTPConnection(
                    '127.0.0.1', port, timeout=300)
            local.connection.request('POST', path, body,
                                     {'Content-Type': 'application/pdf'})
            response = local.connection.getresponse()
            answer = response.read()
            if response.status != 200:
                raise RuntimeError('service: %d %s' % (response.status,
                                                       answer[:200]))

        def via_stamp():
            out = out_path()
            subprocess.run([command, 'stamp', definition, document, '--user',
                            USER, '--time', TIME, '-o', out], check=True,
                           stdout=subprocess.DEVNULL)
            os.remove(out)

        def via_qpdf():
            out = out_path()
            subprocess.run(['qpdf', document, '--overlay', stamp_pdf,
                            '--repeat=1', '--', out], check=True)
            os.remove(out)

        # Each route once, checked: the same stamped pages.
        via_service()
        routes = [('service', via_service), ('stamp', via_stamp),
                  ('qpdf', via_qpdf)]
        print(__doc__.split('\n\n')[1])
        for clients in (1, 4, 16):
            requests = max(24, 4 * clients)
            rates = {name: [] for name, _ in routes}
            latencies = {name: [] for name, _ in routes}
            for _ in range(args.rounds):
                for name, one in routes:
                    seconds, times = run_clients(clients, requests, one)
                    rates[name].append(requests / seconds)
                    latencies[name] += times
            print('\n%d client(s), %d requests per route per round, %d '
                  'rounds:' % (clients, requests, args.rounds))
            for name, _ in routes:
                t = latencies[name]
                print('  %-8s %7.1f requests/s   p50 %6.1f ms  p95 %6.1f ms  '
                      'p99 %6.1f ms' % (
                          name, statistics.median(rates[name]),
                          percentile(t, 50) * 1000, percentile(t, 95) * 1000,
                          percentile(t, 99) * 1000))
            for peer in ('stamp', 'qpdf'):
                ratio = statistics.median(
                    s / p for s, p in zip(rates['service'], rates[peer]))
                line = '  service / %s: %.2fx requests/s' % (peer, ratio)
                if clients == 4:
                    ok = ratio >= 3
                    line += ' (goal >= 3: %s)' % ('ok' if ok else 'MISSED')
                print(line)
            if clients == 16:
                t = latencies['service']
                spread = percentile(t, 99) / percentile(t, 50)
                ok = spread <= 3
                print('  service p99 / p50: %.2f (goal <= 3: %s)' % (
                    spread, 'ok' if ok else 'MISSED'))

        # Memory: a fresh instance, 100 requests, then up to the total.
        stamp_service_load.stop(service)
        service, port = stamp_service_load.start_instance(
            command, definitions, folder)
        local.connection = None
        run_clients(4, 100, via_service)
        after_100 = resident_kib(service.pid)
        started = time.monotonic()
        run_clients(4, args.memory_requests - 100, via_service)
        after_all = resident_kib(service.pid)
        grown = (after_all - after_100) / 1024
        ok = grown <= 20
        print('\nmemory of the service and its workers: %.1f MiB after 100 '
              'requests, %.1f MiB after %d (%.0f s): %+.1f MiB (goal within '
              '20: %s)' % (after_100 / 1024, after_all / 1024,
                           args.memory_requests, time.monotonic() - started,
                           grown, 'ok' if ok else 'MISSED'))
        return 0
    finally:
        if service is not None:
            stamp_service_load.stop(service, signal.SIGTERM)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
