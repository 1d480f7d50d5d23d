// One launcher process of a world, started and driven through WebKitWebDriver the way a player
// uses it: it reads what the page shows, clicks, calls the bridge from the page's own context,
// takes screenshots and watches the process end.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, By } from 'selenium-webdriver';
import { exitRecord } from './world.mjs';
import { pollUntil, withDeadline } from './poll.mjs';
import { capture, waitForWindows } from './x11.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const OUT_DIR = process.env.VALDORO_E2E_OUT || path.join(HERE, 'out');
const WEBDRIVER = process.env.VALDORO_E2E_WEBDRIVER;

// Figures the page's style sheet gives the status text.
export const GREEN = 'rgb(123, 211, 154)';
export const RED = 'rgb(229, 104, 107)';

export const NO_FOLDER = {
  figure: '0%', text: 'Укажите папку GTA: San Andreas (⚙ настройки)', colour: RED, bar: 0, play: 'disabled',
};
export const READY = { figure: '100%', text: 'Готов к запуску', colour: GREEN, bar: 1, play: 'enabled' };

const COMMAND_MS = 15_000;

// Runs in the page: the status block, the play button and the folder box as they are shown.
function readPage() {
  const el = (id) => document.getElementById(id);
  const fill = el('bari').getBoundingClientRect().width / el('bari').parentElement.clientWidth;
  return {
    figure: el('pct').textContent,
    text: el('txt').textContent,
    colour: getComputedStyle(el('txt')).color,
    bar: Math.round(fill * 100) / 100,
    play: el('play').disabled ? 'disabled' : 'enabled',
    folder: el('path').textContent,
    panel: el('panel').classList.contains('open') ? 'open' : 'closed',
  };
}

// Runs in the page: the middle of the element SELECTOR, in the window's own coordinates, for a
// real click there.
export function centreOf(selector) {
  const box = document.querySelector(selector).getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
}

// Runs in the page: one bridge call, reported as how it settled and with what value.
function callBridge(cmd, args, withArgs, done) {
  const call = withArgs ? window.__VALDORO__.invoke(cmd, args) : window.__VALDORO__.invoke(cmd);
  call.then((value) => done({ resolved: value }), (reason) => done({ rejected: reason }));
}

// Runs in the page: a window operation of the bridge's window handle.
function callWindow(operation, argument, done) {
  window.__VALDORO__.currentWindow()[operation](argument)
    .then((value) => done({ resolved: value }), (reason) => done({ rejected: reason }));
}

// Runs in the page: keeps the moment each status text appears, in the machine's clock.
function recordStatusTimes() {
  window.__statusTimes = [];
  const txt = document.getElementById('txt');
  new MutationObserver(() => window.__statusTimes.push([txt.textContent, Date.now()]))
    .observe(txt, { childList: true, characterData: true, subtree: true });
}

// The processes whose program is this world's launcher copy, by pid.
function launcherPids(world) {
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === world.launcher) pids.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return pids;
}

// Waits for the one launcher of WORLD that is not in KNOWN to appear.
export async function newLauncherPid(world, known = []) {
  const fresh = await pollUntil('the launcher process', () => launcherPids(world).filter((p) => !known.includes(p)),
    (pids) => pids.length > 0, { timeoutMs: 20_000 });
  assert.equal(fresh.length, 1, `one new launcher process expected, found ${fresh}`);
  return fresh[0];
}

export function isRunning(pid) {
  try {
    // A zombie still answers kill(0); its state letter tells it apart.
    return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// Waits for the process PID of WORLD to end and gives its exit record { status, at }.
export function waitForExit(world, pid, timeoutMs = 10_000) {
  return pollUntil(`launcher ${pid} to exit`, () => exitRecord(world, pid), Boolean, { timeoutMs });
}

// Ends PID if it is still running: SIGTERM, then SIGKILL after a grace period.
export async function stopProcess(pid) {
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    if (!isRunning(pid)) return;
    try {
      process.kill(pid, signal);
    } catch {
      return;
    }
    await pollUntil(`process ${pid} to end after ${signal}`, () => isRunning(pid), (running) => !running,
      { timeoutMs: 3000 }).catch(() => {});
  }
}

export class Launcher {
  static async open(world) {
    if (!WEBDRIVER) throw new Error('VALDORO_E2E_WEBDRIVER names no WebDriver (run through run.sh)');
    const known = launcherPids(world);
    const driver = await withDeadline(new Builder().usingServer(WEBDRIVER).withCapabilities({
      browserName: 'Valdoro',
      'webkitgtk:browserOptions': { binary: world.start, args: ['--automation'] },
    }).build(), 30_000, 'starting a WebDriver session');
    const launcher = new Launcher(world, driver, await newLauncherPid(world, known));
    await launcher.run(recordStatusTimes);
    return launcher;
  }

  constructor(world, driver, pid) {
    this.world = world;
    this.driver = driver;
    this.pid = pid;
  }

  run(script, ...args) {
    return withDeadline(this.driver.executeScript(script, ...args), COMMAND_MS, 'a script in the page');
  }

  runAsync(script, ...args) {
    return withDeadline(this.driver.executeAsyncScript(script, ...args), COMMAND_MS, 'an async script in the page');
  }

  page() {
    return this.run(readPage);
  }

  // Waits until the page shows the expected status text (a string, or a pattern for texts that
  // carry the system's wording) with its bar at rest, then compares every field of EXPECTED
  // (figure, text, colour, bar, play, folder, panel) with what is shown.
  async expectPage(expected, timeoutMs = 10_000) {
    const { text, ...rest } = expected;
    const textShown = (p) => (text instanceof RegExp ? text.test(p.text) : p.text === text);
    const shown = await pollUntil(`the page to show "${text}"`, () => this.page(),
      (p) => textShown(p) && (rest.bar === undefined || p.bar === rest.bar), { timeoutMs })
      .catch(() => this.page());
    if (text instanceof RegExp) assert.match(shown.text, text);
    else assert.equal(shown.text, text);
    assert.deepEqual(Object.fromEntries(Object.keys(rest).map((key) => [key, shown[key]])), rest,
      `the page around "${shown.text}"`);
    return shown;
  }

  // The moment (machine clock, ms) each status text appeared since the session began.
  statusTimes() {
    return this.run(() => window.__statusTimes);
  }

  async click(id) {
    const element = await withDeadline(this.driver.findElement(By.id(id)), COMMAND_MS, `finding #${id}`);
    await withDeadline(element.click(), COMMAND_MS, `clicking #${id}`);
  }

  // A click that closes the window: its answer may never come, since the window takes the
  // session with it. Whether it worked shows in how the process ends.
  async clickClosing(id) {
    await this.click(id).catch(() => {});
  }

  // The settings panel slides in; the change-folder link takes clicks once it has arrived.
  async openSettings() {
    await this.click('gear');
    const resting = () => this.run(() => {
      const panel = document.getElementById('panel');
      return panel.classList.contains('open') && panel.getAnimations().length === 0;
    });
    await pollUntil('the settings panel to open', resting);
  }

  invoke(cmd, ...args) {
    return this.runAsync(callBridge, cmd, args[0] ?? null, args.length > 0);
  }

  windowCall(operation, argument = null) {
    return this.runAsync(callWindow, operation, argument);
  }

  // Two animation frames first, so the picture holds what the page last drew. The picture is
  // the window as the screen shows it: WebKitWebDriver's own screenshot waits for a composited
  // frame, which never comes since the launcher paints without compositing.
  async screenshot(name) {
    await this.runAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
    const [window] = await waitForWindows(this.pid, 1);
    return capture(window, name);
  }

  waitForExit(timeoutMs) {
    return waitForExit(this.world, this.pid, timeoutMs);
  }

  // Ends the session and makes sure the process is gone. The session may already be over (the
  // window closed by the page), so a failing quit is expected here, not an error.
  async end() {
    await withDeadline(this.driver.quit(), COMMAND_MS, 'ending the WebDriver session').catch(() => {});
    await waitForExit(this.world, this.pid, 5000).catch(() => stopProcess(this.pid));
  }
}
