// A player's machine in a temporary folder X, built afresh for every scenario:
//   X/launcher/valdoro             a copy of the launcher, so the package search starts in X/launcher
//                                  (none when the world uses the launcher as installed, from PATH)
//   X/launcher/start-launcher.sh   what WebDriver starts: sets the world's environment, runs the
//                                  launcher and records how it ended
//   X/clientupdate/game/           the client package (optional)
//   X/clearclientgtasa/GTA San Andreas/   the built-in game copy (optional)
//   X/config/                      XDG_CONFIG_HOME, where the settings file lives
//   X/wine                         the stand-in Wine runner: records its call instead of starting a game
//   X/data/applications/, X/config/mimeapps.list   with urlHandler: the desktop's https handler,
//                                  which records the URL it is given in X/url-call
//   X/wine64/                      a Wine installation without its 32-bit half (wine: 'no-32-bit')
//   X/wine-prefix/                 WINEPREFIX for the real Wine (wine: 'real')
//   X/home/.wine/                  the player's Wine prefix (optional; WINEPREFIX is unset)
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const LAUNCHER = process.env.VALDORO_E2E_LAUNCHER;
// run.sh makes one folder for the whole run and removes it at the end, with anything left in it.
const WORK = process.env.VALDORO_E2E_WORK || os.tmpdir();

export const GAME_NAME = path.join('clearclientgtasa', 'GTA San Andreas');
export const STOCK_DLL = 'stock samp.dll of the installed game\n';

// The package mirrors the game folder; a nested folder shows that whole trees are deployed.
export const PACKAGE_FILES = {
  'samp.exe': 'client from the package\n',
  'samp.dll': 'samp.dll from the package, longer than the stock one\n',
  'cleo/valdoro.cs': 'script two folders down\n',
};

// The stand-in for Wine: the working folder and every argument, NUL-separated, written under
// another name and renamed into place, so the test never reads half a record.
const RUNNER = `#!/bin/sh
record="$(dirname "$0")/runner-call"
{ printf '%s\\0' "$(pwd)"; for arg in "$@"; do printf '%s\\0' "$arg"; done; } >"$record.partial"
mv "$record.partial" "$record"
`;

// Runs the launcher as the world's player and writes "status nanoseconds" to X/exit-PID when it
// ends. Not exec: the shell has to outlive the launcher to see its status, and it starts it in
// the background to learn the pid that names the record. No session bus and no portal, so the
// folder picker is GTK's own dialog; GSettings in a file of the world, so the dialog opens in
// the current folder (not "Recent", where a typed path cannot be confirmed).
function wrapper(world, server, wine) {
  const serverLine = server === undefined ? 'unset VALDORO_SERVER' : `export VALDORO_SERVER=${shellQuote(server)}`;
  // What the game is started through: the stand-in; no Wine anywhere on the launcher's PATH;
  // a Wine installation that has only its 64-bit half; or the machine's own Wine (from PATH)
  // in a prefix of the world, with the stand-in game's record in the world as Windows names it;
  // or a program of the test's choice.
  const runnerLines = path.isAbsolute(wine) ? `export VALDORO_WINE=${shellQuote(wine)}\nunset WINEPREFIX` : {
    'stand-in': `export VALDORO_WINE=${shellQuote(world.runner)}\nunset WINEPREFIX`,
    none: 'unset VALDORO_WINE WINEPREFIX',
    'no-32-bit': `export VALDORO_WINE=${shellQuote(path.join(world.root, 'wine64', 'bin', 'wine'))}\nunset WINEPREFIX`,
    real: `unset VALDORO_WINE\nexport WINEPREFIX=${shellQuote(world.realWinePrefix)} WINEDEBUG=-all` +
      ` WINEDLLOVERRIDES=winemenubuilder.exe=d VALDORO_TEST_LAUNCH_RECORD=${shellQuote(windowsPath(world.gameRecord))}`,
  }[wine];
  const launcherPath = wine === 'none' ? `PATH=${shellQuote(path.join(world.root, 'bin'))} ` : '';
  return `#!/bin/bash
export HOME=${shellQuote(world.home)}
export XDG_CONFIG_HOME=${shellQuote(world.config)}
export XDG_DATA_HOME=${shellQuote(path.join(world.root, 'data'))}
export XDG_CACHE_HOME=${shellQuote(path.join(world.root, 'cache'))}
${runnerLines}
${serverLine}
export GTK_USE_PORTAL=0 GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS
cd ${shellQuote(world.root)}
${launcherPath}${shellQuote(world.command)} "$@" 2>>${shellQuote(path.join(world.root, 'launcher.err'))} &
pid=$!
status=0
wait "$pid" || status=$?
record=${shellQuote(path.join(world.root, 'exit-'))}$pid
printf '%s %s\\n' "$status" "$(date +%s%N)" >"$record.partial"
mv "$record.partial" "$record"
exit "$status"
`;
}

// A path of this machine as Wine's drive Z: names it.
export function windowsPath(file) {
  return `Z:${file.replaceAll('/', '\\')}`;
}

function shellQuote(text) {
  return `'${String(text).replaceAll("'", `'\\''`)}'`;
}

function writeFiles(folder, files) {
  for (const [name, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), content);
  }
}

// options:
//   pack: false            no client package anywhere
//   packageExtras          more entries for the package: { name: content } or { name: { link } }
//   builtInGame: false     no built-in game copy beside the package
//   server                 VALDORO_SERVER for the launcher (unset when absent)
//   wine                   what starts the game (see wrapper): 'stand-in' (the default), 'none',
//                          'no-32-bit', 'real', or the path of a program to run as VALDORO_WINE
//   binary                 the launcher program to copy in instead of VALDORO_E2E_LAUNCHER
//   urlHandler: true       a desktop handler for https links that records what it opens
//   fromPath: true         the launcher as a package installs it: no copy; the world starts
//                          `valdoro` from PATH, which runs the program VALDORO_E2E_LAUNCHER names
export function buildWorld({
  pack = true, packageExtras = {}, builtInGame = true, server, fromPath = false, wine = 'stand-in',
  binary = LAUNCHER, urlHandler = false,
} = {}) {
  if (!binary) throw new Error('VALDORO_E2E_LAUNCHER names no launcher binary (run through run.sh)');
  const root = fs.realpathSync(fs.mkdtempSync(path.join(WORK, 'world-')));
  const world = {
    root,
    launcherFolder: path.join(root, 'launcher'),
    launcher: fromPath ? LAUNCHER : path.join(root, 'launcher', 'valdoro'),
    command: fromPath ? 'valdoro' : path.join(root, 'launcher', 'valdoro'),
    start: path.join(root, 'launcher', 'start-launcher.sh'),
    packageFolder: path.join(root, 'clientupdate', 'game'),
    game: path.join(root, GAME_NAME),
    config: path.join(root, 'config'),
    settings: path.join(root, 'config', 'Valdoro', 'launcher.json'),
    home: path.join(root, 'home'),
    winePrefix: path.join(root, 'home', '.wine'),
    runner: path.join(root, 'wine'),
    urlCall: path.join(root, 'url-call'),
    realWinePrefix: path.join(root, 'wine-prefix'),
    gameRecord: path.join(root, 'game-record'),
  };
  fs.mkdirSync(world.launcherFolder);
  if (!fromPath) {
    fs.copyFileSync(binary, world.launcher);
    fs.chmodSync(world.launcher, 0o755);
  }
  fs.writeFileSync(world.start, wrapper(world, server, wine), { mode: 0o755 });
  fs.writeFileSync(world.runner, RUNNER, { mode: 0o755 });
  fs.mkdirSync(path.join(root, 'bin'));
  if (wine === 'no-32-bit') {
    // Debian's wine64 without wine32: the 64-bit libraries, and of the 32-bit ones only what the
    // 64-bit package brings along. Its runner would record a call as the stand-in does.
    writeFiles(path.join(root, 'wine64'), {
      'lib/x86_64-linux-gnu/wine/x86_64-windows/ntdll.dll': 'MZ',
      'lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll': 'MZ',
    });
    fs.mkdirSync(path.join(root, 'wine64', 'bin'));
    fs.writeFileSync(path.join(root, 'wine64', 'bin', 'wine'), RUNNER, { mode: 0o755 });
  }
  fs.mkdirSync(world.home);
  writeFiles(world.config, {
    'glib-2.0/settings/keyfile': "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n",
  });

  if (pack) {
    writeFiles(world.packageFolder, PACKAGE_FILES);
    for (const [name, content] of Object.entries(packageExtras)) {
      if (content.link) fs.symlinkSync(content.link, path.join(world.packageFolder, name));
      else writeFiles(world.packageFolder, { [name]: content });
    }
  }
  if (builtInGame) makeGameFolder(world.game);
  if (urlHandler) {
    const handler = path.join(root, 'open-url');
    fs.writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$@" >${shellQuote(world.urlCall)}.partial && mv ${shellQuote(world.urlCall)}.partial ${shellQuote(world.urlCall)}\n`, { mode: 0o755 });
    writeFiles(path.join(root, 'data', 'applications'), {
      'record-url.desktop': `[Desktop Entry]\nType=Application\nName=Record URL\nExec=${handler} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`,
    });
    writeFiles(world.config, { 'mimeapps.list': '[Default Applications]\nx-scheme-handler/https=record-url.desktop\n' });
  }
  return world;
}

// An installed game as the player has it before the first deployment.
export function makeGameFolder(folder) {
  writeFiles(folder, { 'gta_sa.exe': 'game\n', 'samp.dll': STOCK_DLL, 'models/player.img': 'player model\n' });
  return folder;
}

// The world's Wine prefix as Wine 8 leaves it: drives C: (drive_c) and Z: (the root), and a
// user.reg whose key HKEY_CURRENT_USER\Software\SAMP holds SAMP_LINES, written as Wine writes.
export function makeWinePrefix(world, sampLines) {
  fs.mkdirSync(path.join(world.winePrefix, 'drive_c'), { recursive: true });
  fs.mkdirSync(path.join(world.winePrefix, 'dosdevices'));
  fs.symlinkSync('../drive_c', path.join(world.winePrefix, 'dosdevices', 'c:'));
  fs.symlinkSync('/', path.join(world.winePrefix, 'dosdevices', 'z:'));
  writeFiles(world.winePrefix, {
    'user.reg': String.raw`WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Environment] 1797388330
#time=1dd8d05a70f1c7a
"TEMP"="C:\\users\\player\\Temp"
"TMP"="C:\\users\\player\\Temp"

[Software\\SAMP] 1797388333
#time=1dd8d05a886d43a
${sampLines}

[Software\\Wine\\AppDefaults] 1797388327
#time=1dd8d05a4d8cd5c
`,
  });
}

// The settings file as the launcher writes it after a launch from FOLDER.
export function saveGamePath(world, folder) {
  writeFiles(world.config, { 'Valdoro/launcher.json': JSON.stringify({ gamePath: folder }) });
}

// The web engine's helper processes may still be writing their caches for a moment after the
// launcher has gone, hence the retries.
export function removeWorld(world) {
  fs.rmSync(world.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

export function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

// What the stand-in runner was started with: its working folder and its arguments; null when it
// was never started.
export function runnerCall(world) {
  const record = readText(path.join(world.root, 'runner-call'));
  if (record === null) return null;
  const [cwd, ...args] = record.split('\0').slice(0, -1);
  return { cwd, args };
}

// How the launcher process PID of this world ended, once its wrapper has seen it end.
export function exitRecord(world, pid) {
  const text = readText(path.join(world.root, `exit-${pid}`));
  if (text === null) return null;
  const [status, nanoseconds] = text.trim().split(' ');
  return { status: Number(status), at: Number(BigInt(nanoseconds) / 1_000_000n) };
}

// Every entry below FOLDER with its kind, mode, size, modification time and content hash:
// equal snapshots mean nothing was written, created, removed or touched.
export function snapshot(folder) {
  const entries = {};
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      const stat = fs.lstatSync(full);
      const key = path.relative(folder, full);
      entries[key] = `${stat.mode.toString(8)} ${stat.size} ${stat.mtimeMs}`;
      if (stat.isDirectory()) walk(full);
      else if (stat.isFile()) entries[key] += ' ' + crypto.createHash('sha256').update(fs.readFileSync(full)).digest('hex');
    }
  };
  if (fs.existsSync(folder)) walk(folder);
  return entries;
}
