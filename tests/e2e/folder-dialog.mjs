// The folder picker that "Изменить папку…" opens: GTK's own dialog, driven from the keyboard as
// a player would (Ctrl+L, the path, Enter; or Escape).
import { pollUntil } from './poll.mjs';
import { capture, focus, key, type, windowsOf } from './x11.mjs';

// Opens the picker from the settings panel (which must be open) and either types FOLDER and
// confirms it, or cancels with Escape when FOLDER is null. SHOT names a picture of the screen
// taken just before the choice is confirmed.
// Note: GTK 3 answers Enter on a typed folder that has subfolders with one of those subfolders
// (a game folder with models/ comes back as .../models), so the folders typed here hold files only.
export async function chooseFolder(launcher, folder, shot) {
  const [main] = await windowsOf(launcher.pid);
  await launcher.click('change');
  const windows = await pollUntil('the folder picker to open', () => windowsOf(launcher.pid),
    (w) => w.length === 2, { everyMs: 100 });
  const dialog = windows.find((w) => w !== main);
  await focus(dialog);
  if (folder !== null) {
    await key('ctrl+l');
    await type(folder);
  }
  if (shot) await capture('root', shot);
  await key(folder === null ? 'Escape' : 'Return');
  await pollUntil('the folder picker to close', () => windowsOf(launcher.pid), (w) => w.length === 1,
    { everyMs: 100 });
}
