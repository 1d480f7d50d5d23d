// The launcher's window as a process: the close button ends it with status 0, and a second start
// is a second, independent window.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { isRunning, newLauncherPid, READY, stopProcess, waitForExit } from './launcher.mjs';
import { pollUntil } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { readText } from './world.mjs';
import { capture, clickIn, moveTo, waitForPaint, waitForWindows, windowsOf } from './x11.mjs';

// Runs in the page: the middle of the close button, in the window's own coordinates.
function closeButtonCentre() {
  const box = document.getElementById('close').getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
}

test('the close button ends the launcher with status 0', { timeout: 60_000 }, (t) => inWorld(t, {}, async ({ world, open }) => {
  const launcher = await open();
  await launcher.expectPage({ ...READY, folder: world.game });
  await launcher.screenshot('window-before-close');
  await launcher.clickClosing('close');
  const exit = await launcher.waitForExit(10_000);
  assert.equal(exit.status, 0);
}));

// Two close requests before the main loop turns again, as when the close button is pressed twice
// quickly: the window goes once, and nothing touches it after it is gone.
test('two close requests at once end the launcher once, with status 0', { timeout: 60_000 }, (t) => inWorld(t, {}, async ({ world, open }) => {
  const launcher = await open();
  await launcher.expectPage({ ...READY, folder: world.game });
  await launcher.run(() => {
    const current = window.__VALDORO__.currentWindow();
    current.close();
    current.close();
  }).catch(() => {});
  const exit = await launcher.waitForExit(10_000);
  assert.equal(exit.status, 0);
  const errors = readText(path.join(world.root, 'launcher.err')) ?? '';
  assert.doesNotMatch(errors, /CRITICAL|WARNING|valdoro:/, errors);
}));

test('two launchers at once: two windows, each closed on its own', { timeout: 90_000 }, (t) => inWorld(t, {}, async ({ world, open, onEnd }) => {
  const first = await open();
  await first.expectPage({ ...READY, folder: world.game });

  // The second one as a player starts it: the same program, no WebDriver.
  const child = spawn(world.start, [], { stdio: 'ignore' });
  child.on('error', () => {});
  const second = await newLauncherPid(world, [first.pid]);
  onEnd(() => stopProcess(second));
  const [firstWindow] = await waitForWindows(first.pid, 1);
  const [secondWindow] = await waitForWindows(second, 1);
  assert.notEqual(secondWindow, firstWindow);
  // Both open the centre of the screen; the second is moved aside so the picture shows both.
  await moveTo(secondWindow, 230, 190);
  if (!(await waitForPaint(secondWindow))) t.diagnostic('the second window had not painted its page for the picture');
  await capture('root', 'window-two-launchers');

  // A real click on the second window's close button; the layout is the same in both. Nothing
  // tells from outside when its page has loaded, so the click is repeated until it takes.
  const { x, y } = await first.run(closeButtonCentre);
  const exit = await pollUntil('the second launcher to close on a click', async () => {
    await clickIn(secondWindow, x, y);
    return waitForExit(world, second, 1000).catch(() => null);
  }, Boolean, { timeoutMs: 20_000 });
  assert.equal(exit.status, 0, 'the second launcher exits with status 0');
  assert.ok(isRunning(first.pid), 'the first launcher goes on');
  assert.deepEqual(await windowsOf(first.pid), [firstWindow]);
  await first.expectPage(READY);

  await first.clickClosing('close');
  assert.equal((await first.waitForExit(10_000)).status, 0, 'the first launcher exits with status 0');
}));
