// The display as a player meets it: windows found by process and title, keys typed and clicks
// made through the X server (xdotool), pictures taken from the screen (ImageMagick).
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { OUT_DIR } from './launcher.mjs';
import { pollUntil } from './poll.mjs';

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
