// One scenario: its own world, the launchers it starts, and a clean slate afterwards whatever
// happened. What the launcher wrote to standard error is shown when the scenario fails.
import path from 'node:path';
import { Launcher } from './launcher.mjs';
import { buildWorld, readText, removeWorld } from './world.mjs';

// BODY gets { world, open, onEnd }: open() starts a launcher of the world under WebDriver;
// onEnd(fn) adds a step to the clean-up, for processes the scenario starts itself.
export async function inWorld(t, options, body) {
  const world = buildWorld(options);
  const cleanups = [];
  const open = async () => {
    const launcher = await Launcher.open(world);
    cleanups.push(() => launcher.end());
    return launcher;
  };
  try {
    await body({ world, open, onEnd: (fn) => cleanups.push(fn) });
  } catch (error) {
    const errors = readText(path.join(world.root, 'launcher.err'));
    if (errors) t.diagnostic(`launcher's standard error:\n${errors}`);
    throw error;
  } finally {
    for (const cleanup of cleanups.reverse()) await cleanup();
    // A helper process of the web engine may outlive the launcher for a while; run.sh removes
    // whatever is left with its work folder.
    try {
      removeWorld(world);
    } catch (error) {
      t.diagnostic(`world left for run.sh to remove: ${error.message}`);
    }
  }
}
