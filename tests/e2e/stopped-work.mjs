// What the tests of long file work share: the game folder's files as they check them, and a
// close of the window while a big file is being written.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { pollUntil } from './poll.mjs';

export const hash = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

export function temporaries(folder) {
  return fs.readdirSync(folder, { recursive: true }).filter((name) => String(name).includes('.valdoro-tmp-'));
}

// Waits until the status text (PROGRESS, whose first group is the megabytes done) shows a big
// file under way, closes the window, and checks that the launcher ended with status 0. How soon it
// ended is printed, not asserted: on a busy machine any bound is a guess; what the callers check
// afterwards (the big file not whole, nothing saved) shows that the work was stopped, not finished.
export async function closeDuringWork(t, launcher, progress) {
  await pollUntil('the big file to be under way', () => launcher.page(), (p) => {
    const shown = p.text.match(progress);
    return shown && Number(shown[1]) > 0 && Number(shown[1]) < 600;
  }, { timeoutMs: 30_000, everyMs: 10 });
  const closedAt = Date.now();
  await launcher.clickClosing('close');
  const exit = await launcher.waitForExit(10_000);
  t.diagnostic(`the launcher ended ${exit.at - closedAt} ms after the close`);
  assert.equal(exit.status, 0);
}
