#!/usr/bin/python3
"""watermark serve-stamp on a loopback port, driven over HTTP.

Documents come back stamped with the reader's name, the time and the page
(read back with pdftotext; a picture compared with what watermark stamp
makes of it); hostile requests are refused the standard way (413 before a
huge body is read, 404 for names that are paths); a worker lost to a
document costs that request alone; a definition replaced on disk is used
at once and a broken one leaves the old in use; the token is required
when set and never logged, nor is the reader's name; SIGTERM lets the
request in flight finish.

Run by CTest: stamp_service_test.py --command BUILD/tools/watermark/watermark
[--sanitized]. Needs qpdf, pdftotext and pdftoppm (poppler-utils).
"""

import argparse
import http.client
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

COMMAND = None
SANITIZED = False
# Whether the build lets test documents fail their workers
# (WM_STAMP_WORKER_FAULTS).
FAULTS = True
# Seconds a request may take; a sanitizer's build is slower.
WAIT_S = 120

READER = 'Zyxwvut Reader'
WHEN = '2026-12-13T10:30:00'

DEFINITION = """[version]
number=2
[resolution]
dpi=72
[style]
wmprintfirst=false
[document]
numtext=1
numimage=0
text1={mark} by {{username}} at {{time}} page {{page}} of {{pages}}
textunittype1=abspixel
textxbasetype1=left
textybasetype1=bottom
textbasexy1=20, 10
font1=Arial
size1=10
color1=230, 0, 0
[image]
numtext=1
numimage=0
text1={mark} by {{username}}
textunittype1=abspixel
textxbasetype1=center
textybasetype1=center
textbasexy1=0, 0
font1=Arial
size1=12
color1=230, 0, 0
"""


def write_definition(folder, name, mark):
    """Writes NAME.ini as an editor saves: a new file renamed over it."""
    path = os.path.join(folder, name + '.ini')
    with open(path + '.new', 'w') as f:
        f.write(DEFINITION.format(mark=mark))
    os.replace(path + '.new', path)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=WAIT_S)


def pdf_text(data):
    with tempfile.NamedTemporaryFile(suffix='.pdf') as f:
        f.write(data)
        f.flush()
        return subprocess.run(['pdftotext', '-layout', f.name, '-'],
                              check=True, capture_output=True,
                              timeout=WAIT_S).stdout.decode()


def form(parts):
    """A multipart/form-data body of (name, content type, bytes) parts;
    (body, its Content-Type)."""
    boundary = 'x-boundary-5f1c'
    body = b''
    for name, content_type, data in parts:
        body += (b'--' + boundary.encode() + b'\r\n'
                 b'Content-Disposition: form-data; name="' + name.encode() +
                 b'"' + (b'; filename="doc"' if name == 'document' else b'') +
                 b'\r\nContent-Type: ' + content_type.encode() + b'\r\n\r\n' +
                 data + b'\r\n')
    body += b'--' + boundary.encode() + b'--\r\n'
    return body, 'multipart/form-data; boundary=' + boundary


class Service:
    """One serve-stamp process on 127.0.0.1, a free port, until stop()."""

    def __init__(self, definitions, *args, env=None):
        self.log_file = tempfile.TemporaryFile()
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.process = subprocess.Popen(
            [COMMAND, 'serve-stamp', '--definitions', definitions,
             '--listen', '127.0.0.1:0'] + list(args),
            stdout=subprocess.PIPE, stderr=self.log_file, env=full_env)
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT_S)
        line = self.process.stdout.readline().decode() if ready else ''
        if not line.startswith('listening on http://127.0.0.1:'):
            self.process.kill()
            raise RuntimeError('the service did not start: ' + line +
                               self.log())
        self.port = int(line.strip().rsplit(':', 1)[1])

    def request(self, method, path, body=None, headers=None):
        """(status, headers as a dict in lower case, body)."""
        connection = http.client.HTTPConnection('127.0.0.1', self.port,
                                                timeout=WAIT_S)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return (response.status,
                    {k.lower(): v for k, v in response.getheaders()},
                    response.read())
        finally:
            connection.close()

    def stamp(self, name, body, content_type='application/pdf', query=None,
              headers=None):
        path = '/stamp/' + name
        if query:
            path += '?' + urllib.parse.urlencode(query)
        all_headers = {'Content-Type': content_type}
        all_headers.update(headers or {})
        return self.request('POST', path, body, all_headers)

    def log(self):
        self.log_file.seek(0)
        return self.log_file.read().decode(errors='replace')

    def stop(self):
        """Sends SIGTERM and returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=WAIT_S)
        finally:
            self.process.stdout.close()

    def close(self):
        self.log_file.close()


class Fixture:
    """A folder of definitions and documents, made once."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix='serve-stamp-test-')
        self.definitions = os.path.join(self.folder, 'definitions')
        os.mkdir(self.definitions)
        write_definition(self.definitions, 'reader', 'STAMPED')
        one = os.path.join(self.folder, 'one.pdf')
        run(COMMAND, 'render', '-o', one)
        three = os.path.join(self.folder, 'three.pdf')
        run('qpdf', '--empty', '--pages', one, one, one, '--', three)
        with open(three, 'rb') as f:
            self.pdf = f.read()
        run('pdftoppm', '-jpeg', '-r', '30', '-singlefile', one,
            os.path.join(self.folder, 'photo'))
        self.photo = os.path.join(self.folder, 'photo.jpg')
        with open(self.photo, 'rb') as f:
            self.jpeg = f.read()

    def fault(self, kind):
        """A document that makes its worker crash, hang or blow up."""
        return b'%PDF-1.4\n%WM-TEST-FAULT:' + kind.encode() + b'\n' + self.pdf

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


FIXTURE = None


def setUpModule():
    global FIXTURE
    FIXTURE = Fixture()


def tearDownModule():
    FIXTURE.remove()


class StampServiceTest(unittest.TestCase):
    """One service with two workers, faults enabled, 1 MiB bodies."""

    @classmethod
    def setUpClass(cls):
        cls.timeout = 20 if SANITIZED else 4
        cls.service = Service(FIXTURE.definitions, '--workers', '2',
                              '--max-body', '1',
                              '--timeout', str(cls.timeout),
                              env={'WM_STAMP_WORKER_FAULTS': '1'})

    @classmethod
    def tearDownClass(cls):
        status = cls.service.stop()
        log = cls.service.log()
        cls.service.close()
        if status != 0:
            raise AssertionError('exit status %d\n%s' % (status, log))
        # The reader's variables never reach the log.
        if 'Zyxwvut' in log:
            raise AssertionError('the reader is logged:\n' + log)

    def test_pdf_stamped_with_reader_time_and_pages(self):
        status, headers, body = self.service.stamp(
            'reader', FIXTURE.pdf, query={'user': READER, 'time': WHEN})
        self.assertEqual(200, status, body[:300])
        self.assertEqual('application/pdf', headers['content-type'])
        self.assertIn('x-request-id', headers)
        lines = [line.strip() for line in pdf_text(body).splitlines()
                 if 'STAMPED' in line]
        self.assertEqual(
            ['STAMPED by %s at 10:30AM page %d of 3' % (READER, page)
             for page in (1, 2, 3)], lines)

    def test_jpeg_stamped_as_stamp_stamps_it(self):
        status, headers, body = self.service.stamp(
            'reader', FIXTURE.jpeg, 'image/jpeg',
            query={'user': READER, 'time': WHEN, 'file': 'photo.jpg'})
        self.assertEqual(200, status, body[:300])
        self.assertEqual('image/jpeg', headers['content-type'])
        expected = os.path.join(FIXTURE.folder, 'expected.jpg')
        run(COMMAND, 'stamp', os.path.join(FIXTURE.definitions, 'reader.ini'),
            FIXTURE.photo, '--user', READER, '--time', WHEN, '-o', expected)
        with open(expected, 'rb') as f:
            self.assertEqual(f.read(), body)
        self.assertNotEqual(FIXTURE.jpeg, body)

    def test_names_that_are_not_definitions_are_404(self):
        for name in ['../etc/passwd', '..%2Fetc%2Fpasswd',
                     '%2e%2e%2f%2e%2e%2fetc%2fpasswd', 'unknown', '',
                     'reader.ini', 'http:%2F%2Fexample.com',
                     'a' * 65, '..', 'reader/']:
            with self.subTest(name=name):
                status, headers, body = self.service.request(
                    'POST', '/stamp/' + name, FIXTURE.pdf,
                    {'Content-Type': 'application/pdf'})
                self.assertEqual(404, status, body)
                self.assertEqual('application/json', headers['content-type'])
                self.assertEqual(b'\n', body[-1:])
                self.assertNotIn(b'\n', body[:-1])

    def test_bad_requests_answered_in_one_json_line(self):
        cases = [
            # (body, type, query, status, in the message)
            (b'%PDF-1.4\nnothing more', 'application/pdf', {}, 422, b''),
            (b'GIF89a', 'application/pdf', {}, 422, b''),
            (FIXTURE.jpeg, 'application/pdf', {}, 422, b'image/jpeg'),
            (FIXTURE.pdf, 'text/plain', {}, 415, b''),
            (b'', 'application/pdf', {}, 400, b'no document'),
            (FIXTURE.pdf, 'application/pdf', {'time': 'yesterday'}, 400,
             b'time'),
            (FIXTURE.pdf, 'application/pdf', {'property': 'novalue'}, 400,
             b'NAME=VALUE'),
        ]
        for body, content_type, query, want, said in cases:
            with self.subTest(body=body[:20], type=content_type, query=query):
                status, headers, answer = self.service.stamp(
                    'reader', body, content_type, query=query)
                self.assertEqual(want, status, answer)
                self.assertEqual('application/json', headers['content-type'])
                self.assertIn(b'"status": %d' % want, answer)
                self.assertIn(said, answer)

    def test_form_with_the_document_and_json_variables(self):
        variables = ('{"user": "%s", "time": "%s", "property": {"a": "b"}, '
                     '"keep-signatures": false}' % (READER, WHEN)).encode()
        body, content_type = form([('variables', 'application/json',
                                    variables),
                                   ('document', 'application/pdf',
                                    FIXTURE.pdf)])
        status, headers, answer = self.service.stamp('reader', body,
                                                     content_type)
        self.assertEqual(200, status, answer[:300])
        self.assertEqual('application/pdf', headers['content-type'])
        self.assertIn('STAMPED by %s at 10:30AM page 3 of 3' % READER,
                      pdf_text(answer))
        cases = [
            ([('variables', 'application/json', variables)], 400,
             b"no part 'document'"),
            ([('document', 'text/plain', FIXTURE.pdf)], 415, b''),
            ([('variables', 'application/json', b'{"user": '),
              ('document', 'application/pdf', FIXTURE.pdf)], 400,
             b'not JSON'),
            ([('variables', 'application/json', b'{"reader": "x"}'),
              ('document', 'application/pdf', FIXTURE.pdf)], 400,
             b'not a reader variable'),
            ([('variables', 'application/json', b'{"user": 7}'),
              ('document', 'application/pdf', FIXTURE.pdf)], 400,
             b'not a string'),
            ([('part%d' % i, 'text/plain', b'x') for i in range(20)], 400,
             b'parts'),
        ]
        for parts, want, said in cases:
            with self.subTest(parts=[p[:2] for p in parts][:3]):
                body, content_type = form(parts)
                status, _, answer = self.service.stamp('reader', body,
                                                       content_type)
                self.assertEqual(want, status, answer)
                self.assertIn(said, answer)

    def test_announced_huge_body_is_answered_413_before_it_is_sent(self):
        with socket.create_connection(('127.0.0.1', self.service.port),
                                      timeout=WAIT_S) as s:
            s.sendall(b'POST /stamp/reader HTTP/1.1\r\nHost: x\r\n'
                      b'Content-Type: application/pdf\r\n'
                      b'Content-Length: 2147483648\r\n\r\n' + b'%PDF' * 1024)
            answer = s.recv(4096)
        self.assertTrue(answer.startswith(b'HTTP/1.1 413'), answer)
        self.assertIn(b'{"error": ', answer)

    def test_chunked_body_is_not_read_past_the_limit(self):
        sent = 0
        answer = b''
        with socket.create_connection(('127.0.0.1', self.service.port),
                                      timeout=WAIT_S) as s:
            s.sendall(b'POST /stamp/reader HTTP/1.1\r\nHost: x\r\n'
                      b'Content-Type: application/pdf\r\n'
                      b'Transfer-Encoding: chunked\r\n\r\n')
            chunk = b'10000\r\n' + b'x' * 0x10000 + b'\r\n'
            try:
                while sent < 64 << 20:
                    s.sendall(chunk)
                    sent += 0x10000
                answer = s.recv(4096)
            except (ConnectionResetError, BrokenPipeError):
                pass
        # The server stopped reading at its limit (1 MiB and a little
        # more); what was sent past that filled the sockets' buffers.
        self.assertLess(sent, 64 << 20)
        self.assertTrue(answer == b'' or answer.startswith(b'HTTP/1.1 413'),
                        answer)

    def test_lost_worker_costs_only_its_request(self):
        if not FAULTS:
            self.skipTest('built without WM_STAMP_WORKER_FAULTS')
        kinds = ['crash', 'hang'] + ([] if SANITIZED else ['memory'])
        for kind in kinds:
            with self.subTest(kind=kind):
                started = time.monotonic()
                status, _, body = self.service.stamp('reader',
                                                     FIXTURE.fault(kind))
                self.assertEqual(500, status, body)
                if kind == 'hang':
                    self.assertIn(b'longer than', body)
                    self.assertGreaterEqual(time.monotonic() - started,
                                            self.timeout - 1)
                else:
                    self.assertIn(b'signal', body)
                # Every worker stamps again, the replaced one too.
                for _ in range(3):
                    status, _, body = self.service.stamp('reader', FIXTURE.pdf)
                    self.assertEqual(200, status, body[:300])
                    self.assertIn('STAMPED', pdf_text(body))

    def test_definition_replaced_on_disk_is_used_at_once(self):
        folder = FIXTURE.definitions

        def mark():
            status, _, body = self.service.stamp('live', FIXTURE.pdf)
            self.assertEqual(200, status, body[:300])
            return pdf_text(body)

        write_definition(folder, 'live', 'FIRST')
        self.assertIn('FIRST', mark())
        write_definition(folder, 'live', 'SECOND')
        self.assertIn('SECOND', mark())
        # Broken versions leave SECOND in use, and the log says why.
        for broken in [b'\x00\x01\x02 not text', b'[unrelated]\nkey=value\n']:
            with self.subTest(broken=broken):
                with open(os.path.join(folder, 'live.ini.new'), 'wb') as f:
                    f.write(broken)
                os.replace(os.path.join(folder, 'live.ini.new'),
                           os.path.join(folder, 'live.ini'))
                self.assertIn('SECOND', mark())
        self.assertIn('live.ini: not used: ', self.service.log())
        write_definition(folder, 'live', 'THIRD')
        self.assertIn('THIRD', mark())
        os.remove(os.path.join(folder, 'live.ini'))
        status, _, _ = self.service.stamp('live', FIXTURE.pdf)
        self.assertEqual(404, status)

    def test_health_and_metrics(self):
        self.service.stamp('reader', FIXTURE.pdf)
        status, _, body = self.service.request('GET', '/health')
        self.assertEqual(200, status)
        self.assertIn(b'"ready"', body)
        status, headers, body = self.service.request('GET', '/metrics')
        self.assertEqual(200, status)
        self.assertTrue(headers['content-type'].startswith('text/plain'))
        text = body.decode()
        for line_start in ['watermark_stamp_requests_total{status="200"} ',
                           'watermark_stamp_request_duration_seconds_bucket'
                           '{le="+Inf"} ',
                           'watermark_stamp_received_bytes_total ',
                           'watermark_stamp_sent_bytes_total ',
                           'watermark_stamp_workers_busy ',
                           'watermark_stamp_definitions_loaded ']:
            with self.subTest(metric=line_start):
                self.assertRegex(text, '(?m)^' + line_start.replace(
                    '{', r'\{').replace('+', r'\+') + r'[0-9.e+]+$')


class TokenTest(unittest.TestCase):

    def test_token_required_and_never_logged(self):
        secret = 'tok-3f9a1c7e5b'
        token_file = os.path.join(FIXTURE.folder, 'token')
        with open(token_file, 'w') as f:
            f.write(secret + '\n')
        service = Service(FIXTURE.definitions, '--workers', '1',
                          '--token-file', token_file)
        try:
            cases = [({}, 401), ({'Authorization': 'Bearer wrong'}, 401),
                     ({'Authorization': 'Bearer ' + secret + 'x'}, 401),
                     ({'Authorization': 'Basic ' + secret}, 401),
                     ({'Authorization': 'Bearer ' + secret}, 200)]
            for headers, want in cases:
                with self.subTest(headers=headers):
                    status, answer_headers, body = service.stamp(
                        'reader', FIXTURE.pdf, headers=headers)
                    self.assertEqual(want, status, body[:200])
                    if want == 401:
                        self.assertEqual('Bearer',
                                         answer_headers['www-authenticate'])
            self.assertEqual(401, service.request('GET', '/metrics')[0])
            # Probes need no token.
            self.assertEqual(200, service.request('GET', '/health')[0])
        finally:
            self.assertEqual(0, service.stop())
        self.assertNotIn(secret, service.log())
        service.close()


class StopTest(unittest.TestCase):
    """One worker, no queue, each job 2 s long."""

    def test_full_queue_503_and_sigterm_finishes_the_request_in_flight(self):
        if not FAULTS:
            self.skipTest('built without WM_STAMP_WORKER_FAULTS')
        service = Service(FIXTURE.definitions, '--workers', '1', '--queue',
                          '0', env={'WM_STAMP_WORKER_FAULTS': '1',
                                    'WM_STAMP_WORKER_DELAY_MS': '2000'})
        result = {}

        def in_flight():
            result['answer'] = service.stamp(
                'reader', FIXTURE.pdf, query={'user': READER, 'time': WHEN})

        thread = threading.Thread(target=in_flight)
        try:
            thread.start()
            time.sleep(0.7)
            status, headers, body = service.stamp('reader', FIXTURE.pdf)
            self.assertEqual(503, status, body)
            self.assertIn('retry-after', headers)
            service.process.send_signal(signal.SIGTERM)
            thread.join(WAIT_S)
            status, _, body = result['answer']
            self.assertEqual(200, status, body[:300])
            self.assertIn('STAMPED by %s' % READER, pdf_text(body))
            self.assertEqual(0, service.process.wait(WAIT_S))
            with self.assertRaises(OSError):
                socket.create_connection(('127.0.0.1', service.port),
                                         timeout=5).close()
        finally:
            service.stop()
            thread.join(WAIT_S)
        self.assertIn('stopped', service.log())
        self.assertNotIn('unfinished', service.log())
        service.close()


def main():
    global COMMAND, SANITIZED, FAULTS
    parser = argparse.ArgumentParser()
    parser.add_argument('--command', required=True)
    parser.add_argument('--sanitized', action='store_true')
    parser.add_argument('--no-faults', action='store_true')
    args, rest = parser.parse_known_args()
    COMMAND = os.path.abspath(args.command)
    SANITIZED = args.sanitized
    FAULTS = not args.no_faults
    for tool in ('qpdf', 'pdftotext', 'pdftoppm'):
        if shutil.which(tool) is None:
            print(tool + ' is missing: skipped')
            return 77
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False,
                            verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
