// "Проверить файлы" through the real window: a byte changed in a deployed file is found and
// repaired without starting the game, and closing the window during a check stops it at once
// with nothing half-written.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { GREEN, READY } from './launcher.mjs';
import { inWorld } from './scenario.mjs';
import { closeDuringWork, hash, temporaries } from './stopped-work.mjs';
import { readText, runnerCall } from './world.mjs';

const MIB = 1048576;
const PROGRESS = /^Проверяю файлы… (\d+) из (\d+) МБ$/;

// The game folder as a play leaves it: every package file in place.
function deployed(world) {
  fs.cpSync(world.packageFolder, world.game, { recursive: true });
}

// The same bytes but one, at `at`.
function changeByte(file, at) {
  const fd = fs.openSync(file, 'r+');
  const byte = Buffer.alloc(1);
  fs.readSync(fd, byte, 0, 1, at);
  byte[0] ^= 0xff;
  fs.writeSync(fd, byte, 0, 1, at);
  fs.closeSync(fd);
}

const DONE = (text) => ({ figure: '100%', text, colour: GREEN, bar: 1, play: 'enabled' });

test('a changed byte is found and repaired, and the game is not started', { timeout: 120_000 }, (t) =>
  inWorld(t, {}, async ({ world, open }) => {
    deployed(world);
    const script = path.join(world.game, 'cleo/valdoro.cs');
    changeByte(script, 3);
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });

    await launcher.openSettings();
    await launcher.click('verify');
    await launcher.expectPage(DONE('Исправлено файлов: 1'), 30_000);
    await launcher.screenshot('verify-repaired');
    assert.equal(hash(script), hash(path.join(world.packageFolder, 'cleo/valdoro.cs')));
    assert.deepEqual(temporaries(world.game), []);

    await launcher.click('verify');
    await launcher.expectPage(DONE('Файлы в порядке'), 30_000);
    assert.equal(runnerCall(world), null, 'the game is not started');
    assert.equal(readText(world.settings), null, 'nothing is saved');
    const texts = (await launcher.statusTimes()).map(([text]) => text);
    assert.ok(texts.some((text) => PROGRESS.test(text)), `progress shown: ${texts.join(' | ')}`);
  }));

test('closing the window during a check stops it at once with nothing half-written', { timeout: 180_000 }, (t) =>
  inWorld(t, { packageExtras: { 'models/big.img': Buffer.alloc(640 * MIB, 'valdoro ') } }, async ({ world, open }) => {
    const big = 'models/big.img';
    deployed(world);
    changeByte(path.join(world.game, big), 0);
    const before = hash(path.join(world.game, big));
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    await launcher.openSettings();
    await launcher.click('verify');
    await closeDuringWork(t, launcher, PROGRESS);
    assert.deepEqual(temporaries(world.game), [], 'no temporary file is left');
    const after = hash(path.join(world.game, big));
    assert.ok(after === before || after === hash(path.join(world.packageFolder, big)),
      'the damaged file is as it was or whole, never half-written');
    assert.equal(runnerCall(world), null, 'the game is not started');
  }));
