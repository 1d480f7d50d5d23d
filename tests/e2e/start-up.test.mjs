// What the launcher shows at start when it finds no game folder, and that looking writes nothing.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { NO_FOLDER } from './launcher.mjs';
import { inWorld } from './scenario.mjs';
import { makeGameFolder, readText, runnerCall, saveGamePath, snapshot } from './world.mjs';
import fs from 'node:fs';

const cases = [
  {
    name: 'nothing anywhere: no package, no built-in game copy, nothing saved',
    shot: 'start-nothing-anywhere',
    world: { pack: false, builtInGame: false },
    prepare: () => {},
  },
  {
    name: 'a saved folder whose gta_sa.exe was removed, and no built-in game copy',
    shot: 'start-saved-folder-lost-its-game',
    world: { builtInGame: false },
    prepare: (world) => {
      const folder = makeGameFolder(path.join(world.root, 'Games', 'GTA San Andreas'));
      saveGamePath(world, folder);
      fs.rmSync(path.join(folder, 'gta_sa.exe'));
    },
  },
];

for (const { name, shot, world: options, prepare } of cases) {
  test(`no folder at start: ${name}`, { timeout: 60_000 }, (t) => inWorld(t, options, async ({ world, open }) => {
    prepare(world);
    const settingsBefore = snapshot(path.dirname(world.settings));
    const settingsText = readText(world.settings);

    const launcher = await open();
    await launcher.expectPage({ ...NO_FOLDER, folder: 'не выбрана', panel: 'closed' });
    await launcher.openSettings();
    await launcher.expectPage({ ...NO_FOLDER, folder: 'не выбрана', panel: 'open' });
    await launcher.screenshot(shot);

    assert.equal(readText(world.settings), settingsText, 'the settings file is left as it was');
    assert.deepEqual(snapshot(path.dirname(world.settings)), settingsBefore);
    assert.equal(runnerCall(world), null, 'no game was started');
  }));
}
