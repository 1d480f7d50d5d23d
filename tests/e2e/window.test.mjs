// The launcher's window as a process: the close button ends it with status 0, a second start is a
// second, independent window, the title bar drags it and the minimise button iconifies it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { centreOf, isRunning, newLauncherPid, READY, stopProcess, waitForExit } from './launcher.mjs';
import { pollUntil } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { readText } from './world.mjs';
import {
  activate, capture, clickIn, dragIn, geometry, moveTo, startWindowManager, waitForPaint, waitForWindows, windowsOf, wmState,
} from './x11.mjs';

// Runs in the page: the middle of the title bar's free stretch between the tabs and the window
// buttons, in the window's own coordinates, and whether the page marks that spot as draggable
// (its drag region, not one of the controls on it).
function titleBarSpot() {
  const bar = document.querySelector('.titlebar').getBoundingClientRect();
  const tabs = document.querySelector('.tabs').getBoundingClientRect();
  const buttons = document.querySelector('.winbtns').getBoundingClientRect();
  const x = Math.round((tabs.right + buttons.left) / 2);
  const y = Math.round(bar.top + bar.height / 2);
  const element = document.elementFromPoint(x, y);
  return { x, y, draggable: element.closest('.drag') !== null && element.closest('.nodrag') === null };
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
  const { x, y } = await first.run(centreOf, '#close');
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

// Without a window manager GDK moves the window itself while the button is held; with one, the
// manager does, asked by GDK. Either way the window follows the pointer by exactly as far.
for (const manager of [false, true]) {
  test(`a drag on the title bar moves the window, ${manager ? 'with' : 'without'} a window manager`,
    { timeout: 60_000 }, (t) => inWorld(t, {}, async ({ world, open, onEnd }) => {
      if (manager) onEnd(await startWindowManager());
      const launcher = await open();
      await launcher.expectPage({ ...READY, folder: world.game });
      const [window] = await waitForWindows(launcher.pid, 1);
      const spot = await launcher.run(titleBarSpot);
      assert.ok(spot.draggable, `the title bar's spot ${spot.x}, ${spot.y} is a drag region`);
      const before = await geometry(window);

      const by = { x: -90, y: 70 };
      const target = { x: before.x + by.x, y: before.y + by.y };
      const position = async () => {
        const { x, y } = await geometry(window);
        return { x, y };
      };
      const isAt = (where) => async () => JSON.stringify(await position()) === JSON.stringify(where);
      await dragIn(window, spot, by.x, by.y, isAt(target));
      assert.deepEqual(await position(), target, `moved from ${before.x}, ${before.y}`);
      await capture('root', `window-dragged-${manager ? 'by-the-window-manager' : 'by-gdk'}`);

      // A press on a control of the title bar is a click, not a drag. A window that follows the
      // pointer has done so by the end of the steps; a second more is for a slow machine.
      const gear = await launcher.run(centreOf, '#gear');
      await dragIn(window, gear, 60, 40, async () => !(await isAt(target)()), 1000);
      assert.deepEqual(await position(), target, 'a drag that starts on a button moves nothing');
    }));
}

test('the minimise button iconifies the window; activating it brings the page back', { timeout: 60_000 },
  (t) => inWorld(t, {}, async ({ world, open, onEnd }) => {
    onEnd(await startWindowManager());
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    const [window] = await waitForWindows(launcher.pid, 1);
    assert.equal(await wmState(window), 'Normal');

    const { x, y } = await launcher.run(centreOf, '#min');
    await clickIn(window, x, y);
    const shown = async () => ({ state: await wmState(window), map: (await geometry(window)).mapState });
    await pollUntil('the window to be iconified', shown, (s) => s.state === 'Iconic' && s.map === 'IsUnMapped');
    assert.ok(isRunning(launcher.pid), 'minimising does not end the launcher');

    // As a task bar does it: the window manager is asked to activate the window. Its id is the
    // one found before: a search for the launcher's shown windows finds none while it is
    // iconified (unmapped), and xdotool takes a missing id for window 0, which X refuses with
    // BadWindow. With the id kept, a plain map request (xdotool windowmap) brings it back too.
    await activate(window);
    await pollUntil('the window to be shown again', shown, (s) => s.state === 'Normal' && s.map === 'IsViewable');
    assert.ok(await waitForPaint(window), 'the page is painted again');
    await launcher.expectPage(READY);
    await capture('root', 'window-restored-after-minimise');
  }));
