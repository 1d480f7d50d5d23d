// Changing the game folder in the system's folder picker: a folder without the game is refused
// with a message, cancelling changes nothing, a game folder is taken and remembered.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { chooseFolder } from './folder-dialog.mjs';
import { GREEN, isRunning, READY, RED } from './launcher.mjs';
import { pollUntil, sleep } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { readText } from './world.mjs';
import { focus, key, windowsOf } from './x11.mjs';

test('the folder picker: a folder without the game, cancel, a game folder', { timeout: 120_000 },
  (t) => inWorld(t, {}, async ({ world, open }) => {
    const notAGame = path.join(world.root, 'Downloads');
    fs.mkdirSync(notAGame);
    // Files only: GTK's dialog answers a typed folder that has subfolders with its first
    // subfolder instead (see the note in folder-dialog.mjs).
    const chosen = path.join(world.root, 'Games', 'GTA San Andreas');
    fs.mkdirSync(chosen, { recursive: true });
    fs.writeFileSync(path.join(chosen, 'gta_sa.exe'), 'game\n');

    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    await launcher.openSettings();

    // The message replaces the status text only; figure, bar, button and folder stay.
    const refused = { figure: '100%', text: 'В выбранной папке нет gta_sa.exe', colour: RED, bar: 1,
      play: 'enabled', folder: world.game, panel: 'open' };
    await chooseFolder(launcher, notAGame, 'folder-dialog-typed-path');
    await launcher.expectPage(refused);
    assert.equal(readText(world.settings), null, 'a refused folder is not saved');

    await chooseFolder(launcher, null);
    await launcher.expectPage(refused);
    assert.equal(readText(world.settings), null, 'cancelling saves nothing');

    await chooseFolder(launcher, chosen);
    await launcher.expectPage({ figure: '100%', text: 'Папка обновлена', colour: GREEN, bar: 1,
      play: 'enabled', folder: chosen, panel: 'open' });
    assert.deepEqual(JSON.parse(readText(world.settings)), { gamePath: chosen });
    await launcher.screenshot('folder-dialog-game-folder-chosen');
  }));

// While the picker runs its own loop, a later call waits for its turn; when the page goes away
// meanwhile (a reload), the answers for its calls go to a page that is no more, and the launcher
// goes on with the new one.
test('calls wait while the picker is open, and a page reloaded meanwhile leaves the launcher well',
  { timeout: 120_000 }, (t) => inWorld(t, {}, async ({ world, open }) => {
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    await launcher.openSettings();
    const [main] = await windowsOf(launcher.pid);
    await launcher.click('change');
    const windows = await pollUntil('the folder picker to open', () => windowsOf(launcher.pid),
      (w) => w.length === 2, { everyMs: 100 });
    const dialog = windows.find((w) => w !== main);

    await launcher.run(() => {
      window.__later = 'waiting';
      window.__VALDORO__.invoke('window.title').then((title) => { window.__later = `resolved ${title}`; });
    });
    await sleep(1000);
    assert.equal(await launcher.run(() => window.__later), 'waiting', 'no call is answered while the picker is open');

    await launcher.run(() => { setTimeout(() => location.reload(), 0); });
    await sleep(1000);
    await focus(dialog);
    await key('Escape');
    await pollUntil('the folder picker to close', () => windowsOf(launcher.pid), (w) => w.length === 1,
      { everyMs: 100 });

    // The panel was open before: closed, it shows the page is a new one.
    await launcher.expectPage({ ...READY, folder: world.game, panel: 'closed' });
    assert.deepEqual(await launcher.invoke('window.title'), { resolved: 'Valdoro' }, 'the new page is served');
    assert.ok(isRunning(launcher.pid));
    const errors = readText(path.join(world.root, 'launcher.err')) ?? '';
    assert.doesNotMatch(errors, /CRITICAL|WARNING|valdoro:/, errors);
  }));
