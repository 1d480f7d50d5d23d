// The display as a player meets it: windows found by process and title, keys typed and clicks
// made through the X server (xdotool), pictures taken from the screen (ImageMagick).
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { OUT_DIR } from './launcher.mjs';
import { pollUntil, sleep } from './poll.mjs';

const run = promisify(execFile);
const TOOL_MS = 10_000;

async function xdotool(...args) {
  const { stdout } = await run('xdotool', args, { timeout: TOOL_MS });
  return stdout.trim();
}

// The visible windows titled "Valdoro" that process PID has mapped, in stacking order. The
// folder picker carries the application's name as well, having no caption of its own.
export async function windowsOf(pid) {
  try {
    // --all: without it xdotool takes any one of the conditions, the title alone included.
    const found = await xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^Valdoro$');
    return found.split('\n').filter(Boolean);
  } catch (error) {
    if (error.code === 1) return []; // xdotool's "nothing found"
    throw error;
  }
}

export async function waitForWindows(pid, count, timeoutMs = 10_000) {
  return pollUntil(`${count} window(s) of process ${pid}`, () => windowsOf(pid), (w) => w.length === count,
    { timeoutMs, everyMs: 100 });
}

// Gives WINDOW the keyboard the way a window manager would when it is clicked.
export async function focus(window) {
  await xdotool('windowfocus', '--sync', window);
}

// Asks the window manager to show WINDOW and give it the keyboard, as a task bar does on a click.
export async function activate(window) {
  await xdotool('windowactivate', '--sync', window);
}

export async function key(...keys) {
  await xdotool('key', '--clearmodifiers', ...keys);
}

export async function type(text) {
  await xdotool('type', '--delay', '20', text);
}

// A real click of the left button at X, Y inside WINDOW.
export async function clickIn(window, x, y) {
  await xdotool('windowraise', window);
  await xdotool('mousemove', '--window', window, String(x), String(y));
  await xdotool('click', '1');
}

export async function moveTo(window, x, y) {
  await xdotool('windowmove', '--sync', window, String(x), String(y));
}

// A right click at X, Y inside WINDOW, as a player opens a context menu.
export async function rightClickIn(window, x, y) {
  await xdotool('mousemove', '--window', window, String(x), String(y));
  await xdotool('click', '3');
}

// Presses the left button at FROM inside WINDOW, moves the pointer in steps by DX, DY, and lets
// go once MOVED (polled) holds or TIMEOUT_MS have passed. The window is moved, if at all, by
// whoever took over the press (the window manager or GDK), from the pointer's motion alone.
export async function dragIn(window, from, dx, dy, moved, timeoutMs = 5000) {
  await xdotool('mousemove', '--window', window, String(from.x), String(from.y));
  await xdotool('mousedown', '1');
  try {
    for (let step = 1; step <= 10; step++) {
      await sleep(50);
      await xdotool('mousemove_relative', '--', String(dx / 10), String(dy / 10));
    }
    return await pollUntil('the window to follow the pointer', moved, Boolean, { timeoutMs, everyMs: 100 })
      .catch(() => false);
  } finally {
    await xdotool('mouseup', '1');
  }
}

// Where WINDOW is on the screen and how it is shown, as the X server tells it.
export async function geometry(window) {
  const { stdout } = await run('xwininfo', ['-id', window], { timeout: TOOL_MS });
  const field = (name) => stdout.match(new RegExp(`${name}:\\s*(.*)`))[1].trim();
  return {
    x: Number(field('Absolute upper-left X')),
    y: Number(field('Absolute upper-left Y')),
    width: Number(field('Width')),
    height: Number(field('Height')),
    mapState: field('Map State'),
  };
}

// The state the window manager gives WINDOW in its WM_STATE property (Normal, Iconic,
// Withdrawn), or null where no window manager has set one.
export async function wmState(window) {
  const { stdout } = await run('xprop', ['-id', window, 'WM_STATE'], { timeout: TOOL_MS });
  return stdout.match(/window state: (\w+)/)?.[1] ?? null;
}

// Every window right below the root that the X server shows, with its name: a pop-up menu is
// one of them, being a window of its own.
export async function shownTopLevels() {
  const { stdout } = await run('xwininfo', ['-root', '-children'], { timeout: TOOL_MS });
  const shown = [];
  for (const [, id, name] of stdout.matchAll(/^\s+(0x[0-9a-f]+) (\(has no name\)|"[^"]*")/gm)) {
    const { mapState, width, height } = await geometry(id).catch(() => ({}));
    if (mapState === 'IsViewable') shown.push(`${id} ${name} ${width}x${height}`);
  }
  return shown;
}

// What the screen shows of WINDOW (or of the whole screen for "root"), as out/NAME.png.
export async function capture(window, name) {
  fs.mkdirSync(OUT_DIR, { recursive: true });
  const file = path.join(OUT_DIR, `${name}.png`);
  await run('import', ['-window', window, file], { timeout: TOOL_MS });
  return file;
}

// The screen shows a window's page some time after the page has drawn it, the longer on a busy
// machine: waits until pictures of WINDOW show a painted page (many colours, where a window
// without its page is one flat colour) twice in a row the same. Gives whether that happened.
export async function waitForPaint(window, timeoutMs = 15_000) {
  const file = path.join(OUT_DIR, `.paint-${window}.png`);
  fs.mkdirSync(OUT_DIR, { recursive: true });
  let previous = null;
  const painted = async () => {
    await run('import', ['-window', window, file], { timeout: TOOL_MS });
    const { stdout } = await run('identify', ['-format', '%k %#', file], { timeout: TOOL_MS });
    const [colours, pixels] = stdout.split(' ');
    const settled = Number(colours) > 1000 && pixels === previous;
    previous = pixels;
    return settled;
  };
  try {
    return await pollUntil(`window ${window} to show its page`, painted, Boolean, { timeoutMs, everyMs: 250 });
  } catch {
    return false;
  } finally {
    fs.rmSync(file, { force: true });
  }
}

// A window manager on the display for one scenario, as a player's desktop has one: without it
// nothing iconifies a window, and GDK moves a dragged window itself instead of asking the manager.
// Openbox with its stock settings; gives a function that stops it again, which hands its windows
// back to the root.
export async function startWindowManager() {
  const manager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  const ended = new Promise((resolve) => manager.once('exit', resolve));
  manager.once('error', () => {});
  const managing = async () => {
    const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { timeout: TOOL_MS });
    return /window id/.test(stdout);
  };
  const stop = async () => {
    manager.kill('SIGTERM');
    const stopped = await Promise.race([ended.then(() => true), sleep(5000).then(() => false)]);
    if (!stopped) manager.kill('SIGKILL');
  };
  try {
    await pollUntil('the window manager to take the display', managing, Boolean, { timeoutMs: 10_000, everyMs: 100 });
  } catch (error) {
    await stop();
    throw error;
  }
  return stop;
}
