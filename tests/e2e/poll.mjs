// Every wait in this suite goes through here, so every wait has a deadline.
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls `probe` until `done(result)` holds, and returns that result. At the deadline it throws,
// naming what was awaited and the last result seen, so a failure says what was there instead.
export async function pollUntil(what, probe, done = Boolean, { timeoutMs = 10_000, everyMs = 50 } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (done(last)) return last;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}; last seen: ${JSON.stringify(last)}`);
    await sleep(everyMs);
  }
}

// A promise that gives up after `ms`: a launcher stuck in a modal loop must fail the test, not
// hang it.
export function withDeadline(promise, ms, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}
