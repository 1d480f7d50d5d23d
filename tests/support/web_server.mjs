// The tests' web server (web_server.sh, which lists the fault paths) for the Node.js suites:
//   const server = await WebServer.start({ root, tls: true });
//   server.url('objects/ab/…'), server.url('manifest.json', 'status/500'), server.tlsUrl(…)
//   await server.requests()  →  [{ line, range, status, bodyBytes, connection }]
//   await server.stop();
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'web_server.sh');

function run(...args) {
  return new Promise((resolve, reject) => {
    execFile('bash', [script, ...args], { timeout: 30000 }, (error, stdout, stderr) =>
      error ? reject(new Error(`web_server.sh ${args[0]}: ${stderr || error.message}`)) : resolve(stdout));
  });
}

export class WebServer {
  // Serves the folder `root` (made by the caller); `tls` adds the https ports and the test CA.
  static async start({ root, tls = false }) {
    const folder = await mkdtemp(path.join(tmpdir(), 'valdoro-web-'));
    await run('start', folder, root, ...(tls ? ['--tls'] : []));
    const read = async (name) => (await readFile(path.join(folder, name), 'utf8')).trim();
    const server = new WebServer(folder, Number(await read('port')));
    if (tls) {
      server.tlsPort = Number(await read('tls_port'));
      server.untrustedPort = Number(await read('untrusted_port'));
      server.caFile = path.join(folder, 'ca.pem');
    }
    return server;
  }

  constructor(folder, port) {
    this.folder = folder;
    this.port = port;
  }

  // `fault`: a fault path's prefix without slashes at either end ('cut/4096', 'stall').
  url(name = '', fault = '') {
    return `http://127.0.0.1:${this.port}/${fault ? `${fault}/` : ''}${name}`;
  }

  tlsUrl(name = '') {
    return `https://127.0.0.1:${this.tlsPort}/${name}`;
  }

  untrustedUrl(name = '') {
    return `https://127.0.0.1:${this.untrustedPort}/${name}`;
  }

  // The requests answered so far, oldest first; with `atLeast`, as soon as that many are in the
  // log (nginx writes a request's line just after its last byte, so a client may be faster), or
  // after 5 s with what there is.
  async requests(atLeast = 0) {
    const deadline = Date.now() + 5000;
    for (;;) {
      const log = await readFile(path.join(this.folder, 'access.log'), 'utf8');
      const requests = log.split('\n').filter(Boolean).map((entry) => {
        const [line, range, status, bodyBytes, connection] = entry.split('\t');
        return { line, range: range === '-' ? '' : range, status: Number(status), bodyBytes: Number(bodyBytes), connection };
      });
      if (requests.length >= atLeast || Date.now() >= deadline) return requests;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  async stop() {
    await run('stop', this.folder);
    await rm(this.folder, { recursive: true, force: true });
  }
}
