// The launcher as a player has it once the package is installed: `valdoro` from PATH opens its
// window, finds the client package that was installed beside the program, deploys it over the
// player's game folder and starts the game. Removing the package afterwards leaves that game
// folder and the settings file exactly as they were.
//
// Run through tests/e2e/run.sh with the installed program (VALDORO_E2E_LAUNCHER) on PATH as
// `valdoro`; VALDORO_PACKAGE_REMOVE, when set, is the shell command that removes the package.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { READY } from '../e2e/launcher.mjs';
import { pollUntil } from '../e2e/poll.mjs';
import { inWorld } from '../e2e/scenario.mjs';
import { makeGameFolder, readText, runnerCall, saveGamePath, snapshot, STOCK_DLL } from '../e2e/world.mjs';
import { waitForWindows } from '../e2e/x11.mjs';

const PROGRAM = process.env.VALDORO_E2E_LAUNCHER;
const INSTALLED_PACKAGE = path.join(path.dirname(PROGRAM ?? ''), 'game');
// PREFIX/lib/valdoro/valdoro → PREFIX/share/applications
const DESKTOP_ENTRY = path.join(path.dirname(PROGRAM ?? ''), '..', '..', 'share', 'applications', 'com.valdoro.launcher.desktop');
const REMOVE = process.env.VALDORO_PACKAGE_REMOVE;

// The files below FOLDER, as paths relative to it.
function filesBelow(folder) {
  return fs.readdirSync(folder, { recursive: true })
    .filter((name) => fs.statSync(path.join(folder, name)).isFile())
    .sort();
}

test('installed: valdoro from PATH deploys the installed client package; removal keeps the player\'s files',
  { timeout: 120_000 }, (t) => inWorld(t, { pack: false, builtInGame: false, fromPath: true }, async ({ world, open }) => {
    const packageFiles = filesBelow(INSTALLED_PACKAGE);
    assert.ok(packageFiles.includes('samp.dll'), `the installed client package holds samp.dll: ${packageFiles}`);
    const game = makeGameFolder(path.join(world.root, 'Games', 'GTA San Andreas'));
    saveGamePath(world, game);

    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: game });
    await launcher.screenshot('installed-ready');

    // The desktop shows the window under the menu entry's name and icon only when the entry's
    // StartupWMClass is the window's class.
    const [window] = await waitForWindows(launcher.pid, 1);
    const windowClass = execFileSync('xprop', ['-id', window, 'WM_CLASS'], { encoding: 'utf8' });
    const entryClass = readText(DESKTOP_ENTRY).match(/^StartupWMClass=(.*)$/m)?.[1];
    assert.match(windowClass, new RegExp(`"${entryClass}"`), `the entry's StartupWMClass=${entryClass} is the window's class`);
    await launcher.click('play');
    const exit = await launcher.waitForExit(15_000);
    assert.equal(exit.status, 0, 'the launcher exits with status 0 after the launch');

    for (const file of packageFiles) {
      assert.deepEqual(fs.readFileSync(path.join(game, file)), fs.readFileSync(path.join(INSTALLED_PACKAGE, file)),
        `${file} deployed from ${INSTALLED_PACKAGE}`);
    }
    assert.equal(readText(path.join(game, 'samp.dll.valdoro-backup')), STOCK_DLL, 'the stock samp.dll is kept');
    const call = await pollUntil('the runner to be started', () => runnerCall(world));
    assert.equal(call.cwd, game, 'the game starts in its folder');

    if (!REMOVE) return t.diagnostic('no removal command given: removal not checked');
    const gameBefore = snapshot(game);
    const settingsBefore = snapshot(path.dirname(world.settings));
    execFileSync('sh', ['-c', REMOVE], { stdio: ['ignore', 'ignore', 'inherit'], timeout: 60_000 });
    assert.equal(fs.existsSync(PROGRAM), false, `${PROGRAM} is removed with the package`);
    assert.equal(fs.existsSync(INSTALLED_PACKAGE), false, `${INSTALLED_PACKAGE} is removed with the package`);
    assert.deepEqual(snapshot(game), gameBefore, 'the game folder is untouched by the removal');
    assert.deepEqual(snapshot(path.dirname(world.settings)), settingsBefore, 'the settings file is untouched by the removal');
  }));
