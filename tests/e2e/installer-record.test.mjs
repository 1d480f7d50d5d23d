// A player who installed the multiplayer client under Wine: its installer's record in the Wine
// prefix is the only clue to the game, and the launcher starts ready with that folder.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { READY } from './launcher.mjs';
import { inWorld } from './scenario.mjs';
import { makeGameFolder, makeWinePrefix, readText, runnerCall } from './world.mjs';

test('ready at start with the game that the installer recorded in the Wine prefix', { timeout: 60_000 },
  (t) => inWorld(t, { builtInGame: false }, async ({ world, open }) => {
    makeWinePrefix(world, String.raw`"gta_sa_exe"="C:\\\x418\x433\x440\x44b\\GTA San Andreas\\gta_sa.exe"`);
    const game = makeGameFolder(path.join(world.winePrefix, 'drive_c', 'Игры', 'GTA San Andreas'));

    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: game, panel: 'closed' });
    await launcher.openSettings();
    await launcher.expectPage({ ...READY, folder: game, panel: 'open' });
    await launcher.screenshot('start-installer-record');

    assert.equal(readText(world.settings), null, 'the folder found is not saved');
    assert.equal(runnerCall(world), null, 'no game was started');
  }));
