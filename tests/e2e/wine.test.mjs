// What starts the game on Linux: a missing Wine or one without its 32-bit half is named before
// anything is copied, and the machine's real Wine starts a 32-bit samp.exe.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { RED, READY } from './launcher.mjs';
import { pollUntil } from './poll.mjs';
import { inWorld } from './scenario.mjs';
import { PACKAGE_FILES, readText, snapshot, windowsPath } from './world.mjs';

const NO_WINE = 'Ошибка: Для запуска игры нужен Wine. Установите его (например, sudo apt install wine) и нажмите «Играть» снова.';
const NO_32_BIT = 'Ошибка: Wine здесь без 32-битной части, а игра 32-битная. Установите пакет wine32 и нажмите «Играть» снова.';
const GAME32 = process.env.VALDORO_E2E_GAME32;

const refusals = [
  { name: 'no Wine on PATH', wine: 'none', text: NO_WINE, shot: 'play-no-wine' },
  { name: 'a Wine without its 32-bit half', wine: 'no-32-bit', text: NO_32_BIT, shot: 'play-no-wine32' },
];

for (const { name, wine, text, shot } of refusals) {
  test(`play refused before any copy: ${name}`, { timeout: 60_000 }, (t) => inWorld(t, { wine }, async ({ world, open }) => {
    const gameBefore = snapshot(world.game);
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    await launcher.click('play');
    await launcher.expectPage({ text, colour: RED, play: 'enabled' });
    await launcher.screenshot(shot);

    assert.deepEqual(snapshot(world.game), gameBefore, 'the game folder is untouched');
    assert.equal(readText(world.settings), null, 'the settings file is not written');
    assert.equal(fs.existsSync(path.join(world.root, 'wine64', 'bin', 'runner-call')), false, 'no runner was started');
  }));
}

// Debian's layout: the 32-bit half is wine32, which `./run test` installs where dpkg can add i386.
function hasWine32() {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Status}', 'wine32:i386'], { encoding: 'utf8' }) === 'install ok installed';
  } catch {
    return false;
  }
}

test('the machine\'s Wine starts the 32-bit samp.exe with the address', {
  timeout: 240_000,
  skip: GAME32 ? false : 'no i686 cross compiler to build the 32-bit stand-in',
}, (t) => inWorld(t, { wine: 'real', packageExtras: { 'samp.exe': fs.readFileSync(GAME32 ?? '/dev/null') } }, async ({ world, open, onEnd }) => {
  // The prefix's wineserver lingers after the game; it goes before the world does.
  onEnd(() => {
    try {
      execFileSync('wineserver', ['-k'], { env: { ...process.env, WINEPREFIX: world.realWinePrefix }, stdio: 'ignore', timeout: 30_000 });
    } catch {
      // None was running.
    }
  });
  const launcher = await open();
  await launcher.expectPage({ ...READY, folder: world.game });
  await launcher.click('play');
  if (!hasWine32()) {
    t.diagnostic('wine32 is not installed here: the launcher has to say so');
    await launcher.expectPage({ text: NO_32_BIT, colour: RED, play: 'enabled' });
    return;
  }
  await launcher.expectPage({ figure: '100%', text: 'Запуск игры…' }, 10_000);
  const exit = await launcher.waitForExit(10_000);
  assert.equal(exit.status, 0);
  assert.equal(readText(path.join(world.game, 'cleo', 'valdoro.cs')), PACKAGE_FILES['cleo/valdoro.cs']);
  // A new prefix is made first: seconds, more on a busy machine.
  const started = Date.now();
  const record = await pollUntil('the 32-bit game to write its record', () => readText(world.gameRecord), Boolean,
    { timeoutMs: 180_000, everyMs: 200 });
  t.diagnostic(`the game wrote its record ${Date.now() - started} ms after the launcher ended`);
  const [cwd, ...args] = record.split('\0').slice(0, -1);
  assert.deepEqual({ cwd, args }, {
    cwd: windowsPath(world.game),
    args: [windowsPath(path.join(world.game, 'samp.exe')), '127.0.0.1:7777', '-c'],
  });
}));
