// The bridge as the page's own script meets it: what it refuses, with which words, and that a
// refused call touches nothing; what it allows of the window; the pictures from the app origin.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { READY } from './launcher.mjs';
import { inWorld } from './scenario.mjs';
import { readText, runnerCall, snapshot } from './world.mjs';

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui');
const NOT_A_STRING = 'invalid args `gameDir` for command `deploy_and_launch`: invalid type:';

// [what is sent, how it must settle]; each call is made from the page with invoke(cmd, ...args).
const calls = [
  [['no_such_command'], { rejected: 'Command no_such_command not found' }],
  [['Find_game'], { rejected: 'Command Find_game not found' }],
  [['deploy_and_launch'], { rejected: 'command deploy_and_launch missing required key gameDir' }],
  [['deploy_and_launch', {}], { rejected: 'command deploy_and_launch missing required key gameDir' }],
  [['deploy_and_launch', { gameDir: null }], { rejected: `${NOT_A_STRING} null, expected a string` }],
  [['deploy_and_launch', { gameDir: 7 }], { rejected: `${NOT_A_STRING} integer \`7\`, expected a string` }],
];

// Runs in the page: fetches PATH relative to the page and hands back its bytes and type.
function fetchAsset(assetPath, done) {
  fetch(assetPath)
    .then(async (response) => {
      const bytes = new Uint8Array(await response.arrayBuffer());
      let binary = '';
      for (const byte of bytes) binary += String.fromCharCode(byte);
      done({ status: response.status, type: response.headers.get('content-type'), base64: btoa(binary) });
    })
    .catch((error) => done({ error: String(error) }));
}

test('the bridge from the page: refused calls, the window grant, the pictures', { timeout: 60_000 },
  (t) => inWorld(t, {}, async ({ world, open }) => {
    const launcher = await open();
    await launcher.expectPage({ ...READY, folder: world.game });
    const gameBefore = snapshot(world.game);

    for (const [[cmd, ...args], expected] of calls)
      assert.deepEqual(await launcher.invoke(cmd, ...args), expected, `invoke(${JSON.stringify([cmd, ...args]).slice(1, -1)})`);

    assert.deepEqual(snapshot(world.game), gameBefore, 'refused calls leave the game folder as it was');
    assert.equal(readText(world.settings), null, 'refused calls write no settings');
    assert.equal(runnerCall(world), null, 'refused calls start nothing');
    await launcher.expectPage(READY);

    assert.deepEqual(await launcher.windowCall('setSize', { width: 800, height: 500 }),
      { rejected: 'window.set_size is not allowed for window main' });
    assert.deepEqual(await launcher.windowCall('innerSize'), { resolved: { width: 1040, height: 600 } });

    const hero = await launcher.runAsync(fetchAsset, 'assets/hero.png');
    const expected = fs.readFileSync(path.join(UI_DIR, 'assets', 'hero.png'));
    assert.equal(hero.status, 200);
    assert.equal(hero.type, 'image/png');
    const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
    assert.equal(digest(Buffer.from(hero.base64, 'base64')), digest(expected), 'hero.png as it is in ui/assets');

    await launcher.screenshot('bridge-after-refused-calls');
  }));
