// Start-up time and memory of the launcher against WebKitGTK's own MiniBrowser, both started by
// WebKitWebDriver on the same display and measured the same way, in alternating rounds:
//   start-up  from just before the new-session request until the page is there: the launcher's
//             status reads "Готов к запуску"; MiniBrowser has loaded ui/index.html from the disk
//             (navigation done, document.readyState "complete")
//   memory    the summed Pss (/proc/PID/smaps_rollup) of the browser process and all its
//             descendants (web process, network process, …): at that moment, and again once
//             the page has drawn two animation frames. At the first moment a composited page
//             (MiniBrowser) may or may not have set up its GL buffers yet, a race worth
//             50–150 MiB here; the second is the page as the player sees it.
// The driver's own share of a session is the same for both. Every round gets fresh HOME and
// XDG folders, so neither finds a cache or a profile of an earlier round.
//
//   node startup_bench.mjs LAUNCHER UI_FOLDER WORK_FOLDER [ROUNDS]
// Needs DISPLAY. Prints one tab-separated row per figure on standard output: what, ours,
// reference, reference name, ratio, goal; progress on standard error.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const READY = 'Готов к запуску';
const REQUEST_MS = 30_000;
const PAGE_MS = 30_000;

const [launcher, uiFolder, work, roundsText = '5'] = process.argv.slice(2);
if (!launcher || !uiFolder || !work) {
  console.error('usage: node startup_bench.mjs LAUNCHER UI_FOLDER WORK_FOLDER [ROUNDS]');
  process.exit(2);
}
const rounds = Math.max(1, Number(roundsText));
const page = pathToFileURL(path.resolve(uiFolder, 'index.html')).href;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, probe, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const result = await probe();
    if (result) return result;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(20);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

// One W3C WebDriver command over plain HTTP; its value, or an error naming the command.
async function command(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_MS),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// A fresh player's machine: a profile of its own and, for the launcher, a copy of it beside its
// package and the game copy it finds by itself.
function makeWorld(root, withLauncher) {
  for (const folder of ['home', 'config', 'data', 'cache']) fs.mkdirSync(path.join(root, folder), { recursive: true });
  if (!withLauncher) return null;
  const copy = path.join(root, 'launcher', 'valdoro');
  fs.mkdirSync(path.dirname(copy));
  fs.copyFileSync(launcher, copy);
  fs.chmodSync(copy, 0o755);
  const game = path.join(root, 'clearclientgtasa', 'GTA San Andreas');
  fs.mkdirSync(game, { recursive: true });
  fs.writeFileSync(path.join(game, 'gta_sa.exe'), 'game\n');
  fs.mkdirSync(path.join(root, 'clientupdate', 'game'), { recursive: true });
  fs.writeFileSync(path.join(root, 'clientupdate', 'game', 'samp.dll'), 'client\n');
  return copy;
}

function worldEnvironment(root) {
  const env = {
    ...process.env,
    HOME: path.join(root, 'home'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    // No accessibility bus and no session bus for either: the same start for both.
    NO_AT_BRIDGE: '1',
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return env;
}

// State letter and parent of a process; null once it is gone.
function statusOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { state, parent: Number(parent) };
  } catch {
    return null;
  }
}

// A zombie has ended; only its parent has not collected it yet.
const ended = (pid) => (statusOf(pid)?.state ?? 'Z') === 'Z';

function descendantsOf(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = statusOf(entry)?.parent;
    if (parent !== undefined) children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
  }
  const found = [];
  const walk = (pid) => (children.get(pid) ?? []).forEach((child) => { found.push(child); walk(child); });
  walk(root);
  return found;
}

function pssKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return 0; // gone meanwhile
  }
}

// Runs in the page: answers once the status shows READY, or after a second with what it shows.
function statusReady(ready, done) {
  const text = document.getElementById('txt');
  if (!text) return done(null);
  if (text.textContent === ready) return done(ready);
  const observer = new MutationObserver(() => {
    if (text.textContent === ready) { observer.disconnect(); done(ready); }
  });
  observer.observe(text, { childList: true, characterData: true, subtree: true });
  setTimeout(() => { observer.disconnect(); done(text.textContent); }, 1000);
}

const subjects = {
  launcher: {
    options: (copy) => ({ binary: copy, args: ['--automation'] }),
    async waitForPage(base, session) {
      let shown = null;
      await until(`the launcher to show "${READY}"`, async () => {
        shown = await command(base, 'POST', `/session/${session}/execute/async`,
          { script: `(${statusReady})(...arguments)`, args: [READY] });
        return shown === READY;
      }, PAGE_MS).catch((error) => { throw new Error(`${error.message}; it shows "${shown}"`); });
    },
  },
  minibrowser: {
    options: () => ({ binary: MINIBROWSER, args: ['--automation'] }),
    async waitForPage(base, session) {
      // Navigation answers once the page has loaded (the default "normal" load strategy).
      await command(base, 'POST', `/session/${session}/url`, { url: page });
      const state = await command(base, 'POST', `/session/${session}/execute/sync`,
        { script: 'return document.readyState', args: [] });
      if (state !== 'complete') throw new Error(`MiniBrowser's page is "${state}" after loading`);
    },
  },
};

// The browser's helper processes outlive it for a moment (writing caches), no longer below the
// driver once the browser has gone; SEEN names those found while it ran.
async function stopTree(driver, seen) {
  const pids = [...new Set([...seen, ...descendantsOf(driver.pid), driver.pid])];
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    for (const pid of pids) {
      try { process.kill(pid, signal); } catch { /* already gone */ }
    }
    const gone = await until('the driver and its browser to end', () => pids.every(ended),
      5000).then(() => true, () => false);
    if (gone) return;
  }
}

async function measure(name, round) {
  const root = path.join(work, `${name}-${round}`);
  const copy = makeWorld(root, name === 'launcher');
  const port = await freePort();
  const log = fs.openSync(path.join(work, `webdriver-${name}-${round}.log`), 'w');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: worldEnvironment(root), stdio: ['ignore', log, log] });
  fs.writeFileSync(path.join(work, 'driver.pid'), `${driver.pid}\n`);
  let browser = [];
  try {
    await until('WebKitWebDriver to listen', () => accepts(port), 10_000);
    const base = `http://127.0.0.1:${port}`;
    const subject = subjects[name];
    const started = performance.now();
    const { sessionId } = await command(base, 'POST', '/session',
      { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': subject.options(copy) } } });
    await subject.waitForPage(base, sessionId);
    const seconds = (performance.now() - started) / 1000;
    browser = descendantsOf(driver.pid);
    const kib = browser.reduce((sum, pid) => sum + pssKiB(pid), 0);
    await command(base, 'POST', `/session/${sessionId}/execute/async`,
      { script: 'requestAnimationFrame(() => requestAnimationFrame(arguments[0]))', args: [] });
    browser = [...new Set([...browser, ...descendantsOf(driver.pid)])];
    const drawnKib = browser.reduce((sum, pid) => sum + pssKiB(pid), 0);
    await command(base, 'DELETE', `/session/${sessionId}`).catch(() => {});
    return { seconds, kib, drawnKib };
  } finally {
    await stopTree(driver, browser);
    fs.closeSync(log);
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const results = { launcher: [], minibrowser: [] };
for (let round = 0; round < rounds; ++round) {
  // Who goes first changes every round, so neither always finds the other's leftovers.
  const order = round % 2 === 0 ? ['launcher', 'minibrowser'] : ['minibrowser', 'launcher'];
  for (const name of order) {
    const result = await measure(name, round);
    results[name].push(result);
    console.error(`round ${round + 1}/${rounds} ${name}: ${result.seconds.toFixed(3)} s, ${mib(result.kib)}, drawn ${mib(result.drawnKib)}`);
  }
}

const figure = (name, key) => median(results[name].map((r) => r[key]));
const row = (what, ours, reference, unit, digits, goal) => [what, `${ours.toFixed(digits)} ${unit}`,
  `${reference.toFixed(digits)} ${unit}`, 'MiniBrowser', `${(ours / reference).toFixed(2)}x`, goal].join('\t');
console.log(row(`start-up to "${READY}"`, figure('launcher', 'seconds'), figure('minibrowser', 'seconds'), 's', 3, '<= 1.0x'));
console.log(row('PSS at that moment', figure('launcher', 'kib') / 1024, figure('minibrowser', 'kib') / 1024, 'MiB', 1, '<= 0.8x'));
console.log(row('PSS, two frames drawn', figure('launcher', 'drawnKib') / 1024, figure('minibrowser', 'drawnKib') / 1024, 'MiB', 1, '<= 0.8x'));
