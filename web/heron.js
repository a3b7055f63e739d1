// The page around the intro. The start screen (title, a Play control and a
// progress bar in bytes) shows at once; behind it the page fetches the
// intro module and the music player, has the demo made (loader.js), and
// enables Play only when all three are there and the player has taken the
// music. Each play starts
// one instance of the WebAssembly intro and gives it (as Module.heron) the
// canvas, the keyboard, the music player with its clock and the message box.
// index.html?capture=FPS&until=MS plays without sound on the intro's virtual
// clock, as fast as it can, and leaves the result in window.heronCapture.
//
// window.heronPage = {state, loadedBytes, totalBytes} tells people and
// automation where the page is: 'loading', 'ready', 'playing', 'ended' or
// 'error'.
import { FileError, Progress, fetchChecked, fetchJson, generatedDemo } from './loader.js';
import { MusicPlayer } from './player.js';
import { createView } from './view.js';

const params = new URLSearchParams(location.search);
const captureFps = Math.max(0, parseInt(params.get('capture') ?? '0', 10) || 0);
const captureUntil = Math.max(0, parseInt(params.get('until') ?? '0', 10) || 0);
const capturing = captureFps > 0;

const $ = id => document.getElementById(id);
const stage = $('stage');
const canvas = $('screen');
const screen2d = canvas.getContext('2d', { alpha: false });
const view = createView(canvas, $('view'));

window.heronPage = { state: 'loading', loadedBytes: 0, totalBytes: 0 };
window.heronMessages = [];
if (capturing)
  window.heronCapture = { done: false, frames: 0, time: 0, drawMs: 0 };

function setState(state) {
  window.heronPage.state = state;
  document.body.dataset.state = state;
  updateControls();
}

// ---- the start screen's progress -------------------------------------------

const megabytes = bytes => (bytes / 1e6).toFixed(1);
const progress = new Progress((loaded, total) => {
  Object.assign(window.heronPage, { loadedBytes: loaded, totalBytes: total });
  $('progress').max = Math.max(total, 1);
  $('progress').value = loaded;
  $('progress-text').textContent = total ? `${megabytes(loaded)} of ${megabytes(total)} MB` : '';
});

// ---- problems the page can do something about ---------------------------------

// Shows `text` with a Retry button (when `retry` is given) and, for the
// sound, a Play without sound button; the page's state is 'error' meanwhile.
function showProblem(text, { retry = null, silent = null } = {}) {
  window.heronMessages.push({ caption: 'Problem', text });
  $('problem-text').textContent = text;
  $('retry').hidden = !retry;
  $('silent').hidden = !silent;
  $('retry').onclick = () => { $('problem').hidden = true; retry(); };
  $('silent').onclick = () => { $('problem').hidden = true; silent(); };
  $('problem').hidden = false;
  $('start').hidden = true;
  setState('error');
  (retry ? $('retry') : $('silent')).focus();
}

// ---- loading ----------------------------------------------------------------

let demoProvider = null;
const loaded = { manifest: null, createHeron: null, playerSources: null, demo: null };

const audio = { context: null, player: null, enabled: !capturing };
// For tests and anyone curious: the audio context, the player, the analyser
// on its output.
window.heronAudio = {
  get context() { return audio.context; },
  get player() { return audio.player; },
  get analyser() { return audio.player?.analyser ?? null; },
};

// A file of the site itself: a relative path of plain names, so that the
// manifest can never send the page (and the code it runs) elsewhere.
const sitePath = /^[A-Za-z0-9][A-Za-z0-9._-]*(\/[A-Za-z0-9][A-Za-z0-9._-]*)*$/;

function checkedPart(part, name) {
  if (!part || typeof part.path !== 'string' || !sitePath.test(part.path) || part.path.includes('..') ||
      !Number.isSafeInteger(part.size) || part.size < 0 || !Number.isSafeInteger(part.crc32))
    throw new FileError('heron.json', `damaged: no valid entry for ${name}`);
  return part;
}

async function loadEngine(part) {
  if (loaded.createHeron)
    return;
  const bytes = await fetchChecked(part.path, part, progress);
  const url = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
  try {
    loaded.createHeron = (await import(url)).default;
  } catch (error) {
    throw new FileError(part.path, `damaged: ${error.message ?? error}`);
  } finally {
    URL.revokeObjectURL(url);
  }
}

async function loadPlayerSources(parts) {
  if (loaded.playerSources)
    return;
  const texts = await Promise.all(parts.map(async part => new TextDecoder().decode(await fetchChecked(part.path, part, progress))));
  loaded.playerSources = { chiptune: texts[0], libopenmpt: texts[1] };
}

async function loadDemo() {
  if (!loaded.demo)
    loaded.demo = await demoProvider.load(progress);
}

// Rejects with the first failure once every part has settled, so that a
// retry finds the others in place.
async function settleAll(promises) {
  const results = await Promise.allSettled(promises);
  const failed = results.find(result => result.status === 'rejected');
  if (failed)
    throw failed.reason;
}

async function load() {
  setState('loading');
  $('start').hidden = false;
  try {
    if (!loaded.manifest) {
      const manifest = await fetchJson('heron.json');
      loaded.manifest = {
        engine: checkedPart(manifest?.engine, 'the intro'),
        player: [0, 1].map(i => checkedPart(manifest?.player?.[i], 'the music player')),
        demo: [0, 1].map(i => checkedPart(manifest?.demo?.[i], 'the demo generator')),
      };
      demoProvider = generatedDemo(loaded.manifest.demo);
    }
    const { engine, player } = loaded.manifest;
    progress.expect(engine.path, engine.size);
    if (!capturing)
      for (const part of player)
        progress.expect(part.path, part.size);
    await demoProvider.plan(progress);
    await settleAll([loadEngine(engine), capturing ? null : loadPlayerSources(player), loadDemo()]);
  } catch (error) {
    console.error(error);
    const what = error instanceof FileError ? `${error.path} could not be loaded (${error.why}).`
                                            : `The page could not load: ${error.message ?? error}.`;
    showProblem(what, { retry: load });
    return;
  }
  if (capturing) {
    play();
    return;
  }
  await preparePlayer();
}

// The player, on an audio context made before any click (it starts
// suspended; the click resumes it), takes the music once before Play is
// enabled, so that a play never waits for it.
async function preparePlayer() {
  setState('loading');
  $('start').hidden = false;
  try {
    if (!audio.player) {
      audio.context ??= new AudioContext();
      const module = loaded.demo.find(([name]) => /^mod_song\.it$/i.test(name))?.[1] ?? null;
      audio.player = await MusicPlayer.create(audio.context, loaded.playerSources, module);
      audio.player.muted = muted; // its gain follows at the first play
    }
  } catch (error) {
    console.error(error);
    // A retry starts on a fresh context: the old one may hold a half-made
    // player.
    audio.player = null;
    audio.context?.close().catch(() => {});
    audio.context = null;
    showProblem(`The music player could not start: ${error.message ?? error}.`,
                { retry: preparePlayer, silent: () => { audio.enabled = false; ready(); } });
    return;
  }
  ready();
}

function ready() {
  setState('ready');
  $('start').hidden = false;
  $('play').textContent = 'Play';
  $('play').disabled = false;
  $('play').focus();
}

// ---- the hint, controls, keyboard and full screen -----------------------------

const touchFirst = () => matchMedia('(pointer: coarse)').matches && !matchMedia('(hover: hover)').matches;
function showHint() {
  $('hint').textContent = touchFirst()
    ? 'Tap Play to start; while it plays, a tap shows the controls: stop, sound, full screen'
    : 'Enter or Space plays \u00b7 M: sound on or off \u00b7 F or a double click: full screen \u00b7 Escape stops';
}
showHint();
matchMedia('(pointer: coarse)').addEventListener('change', showHint);

let muted = false;
function setMuted(value) {
  muted = value;
  audio.player?.setMuted(muted);
  $('mute').setAttribute('aria-pressed', String(muted));
  $('mute').textContent = muted ? 'Sound on' : 'Mute';
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
    return;
  }
  stage.requestFullscreen().then(() => {
    // Escape then reaches the page (a long press still leaves full screen).
    navigator.keyboard?.lock?.(['Escape']).catch(() => {});
  }).catch(() => {});
}

// The controls show on a tap or pointer movement, and go after a while of
// stillness while the intro plays.
const idleMs = 2500;
let idleTimer = 0;
function wake() {
  stage.classList.remove('watching');
  clearTimeout(idleTimer);
  if (window.heronPage.state === 'playing')
    idleTimer = setTimeout(() => stage.classList.add('watching'), idleMs);
}
function updateControls() {
  const state = window.heronPage.state;
  $('controls').hidden = capturing || !['ready', 'playing', 'ended'].includes(state);
  // Before and after a play the start and end screens carry Play.
  $('stop').hidden = state !== 'playing';
  wake();
}
stage.addEventListener('pointermove', wake);
stage.addEventListener('pointerdown', event => {
  // The first tap on a still picture only brings the controls back.
  if (stage.classList.contains('watching') && !event.target.closest('button'))
    event.preventDefault();
  wake();
});

let keys = [];
let keyWaiters = [];
function sendKey(packed) {
  const waiter = keyWaiters.shift();
  if (waiter)
    waiter(packed);
  else
    keys.push(packed);
}
const EscapeKey = 27;

$('stop').addEventListener('click', () => {
  if (window.heronPage.state === 'playing')
    sendKey(EscapeKey);
});
$('mute').addEventListener('click', () => setMuted(!muted));
$('fullscreen').addEventListener('click', toggleFullscreen);

// DOM key codes to the console's codes (upper-case ASCII for letters and
// digits, as the DOM already has them).
const keyCodes = new Map([[13, 0x0A], [46, 0x7F], [45, 0x9B], [188, 0x2C], [189, 0x2D], [190, 0x2E],
  [191, 0x2F], [186, 0x3B], [187, 0x3D], [219, 0x5B], [220, 0x5C], [221, 0x5D], [192, 0xC0], [222, 0xDE]]);
function consoleCode(event) {
  const k = event.keyCode;
  if (keyCodes.has(k))
    return keyCodes.get(k);
  if ([8, 9, 12, 16, 17, 18, 19, 20, 27, 144, 145].includes(k) || (k >= 32 && k <= 40) ||
      (k >= 48 && k <= 57) || (k >= 65 && k <= 90) || (k >= 96 && k <= 123))
    return k;
  return 0;
}

document.addEventListener('keydown', event => {
  if (!$('message').hidden || !$('problem').hidden)
    return; // the dialog's buttons take the keys
  const state = window.heronPage.state;
  const onButton = event.target instanceof HTMLButtonElement;
  const plain = !event.altKey && !event.ctrlKey && !event.metaKey;
  if (event.code === 'KeyM' && plain && !event.repeat) {
    setMuted(!muted);
    event.preventDefault();
  }
  if (state === 'ready' || state === 'ended') {
    // Enter or Space starts (Enter plays again after the end); on a button
    // the button's own activation does it.
    const starts = (event.key === 'Enter' || (event.key === ' ' && state === 'ready')) && plain;
    if (starts && !onButton && !event.repeat) {
      event.preventDefault();
      startFromClick();
    }
    return;
  }
  if (state !== 'playing')
    return;
  wake();
  if (event.code === 'KeyF' || (event.key === 'Enter' && event.altKey)) {
    toggleFullscreen();
    event.preventDefault();
  }
  if (event.key === 'Escape' || (event.key === ' ' && !onButton))
    event.preventDefault();
  sendKey(consoleCode(event) | (event.altKey << 16) | (event.shiftKey << 17) | (event.ctrlKey << 18));
});
$('view').addEventListener('dblclick', toggleFullscreen);

// ---- the message box (the engine's) ---------------------------------------------

function messageBox(text, caption) {
  window.heronMessages.push({ caption, text });
  $('message-caption').textContent = caption;
  $('message-text').textContent = text;
  $('message').hidden = false;
  $('message-ok').focus();
  return new Promise(resolve => {
    $('message-ok').onclick = () => {
      $('message').hidden = true;
      resolve();
    };
  });
}

// ---- one play -----------------------------------------------------------------

// Lets the browser take its turn: the next animation frame in normal play,
// a message round trip (no 4 ms timer clamp) in capture mode.
const channel = new MessageChannel();
const turnWaiters = [];
channel.port1.onmessage = () => turnWaiters.shift()?.();
function nextTurn() {
  if (capturing)
    return new Promise(resolve => { turnWaiters.push(resolve); channel.port2.postMessage(0); });
  return new Promise(resolve => requestAnimationFrame(resolve));
}

let image = null;
// In normal play a frame is presented once per animation frame and shown at
// once. Capture mode presents frames as fast as they are drawn: the scaled
// view is painted once per animation frame from the latest of them, as the
// screen can show no more, instead of twice per frame in software (which
// took more time than the drawing and left the engine's data out of cache).
let viewPaintPending = false;
function paintView() {
  if (!capturing) {
    view.paint();
  } else if (!viewPaintPending) {
    viewPaintPending = true;
    requestAnimationFrame(() => {
      viewPaintPending = false;
      view.paint();
    });
  }
}
let drawMs = 0;
let resumedAt = null;
// The time between animation frames, smoothed: a frame drawn now is seen
// about that much later, so the clock asks for the music heard then.
let frameInterval = 1000 / 60;
let lastFrameAt = null;

const bridge = {
  open(title, width, height) {
    canvas.width = width;
    canvas.height = height;
    document.title = title;
    image = screen2d.createImageData(width, height);
    view.fit();
    return true;
  },
  // Time between one presented frame and the next is the engine's drawing.
  async present(pixels, width, height) {
    const now = performance.now();
    if (resumedAt !== null)
      drawMs += now - resumedAt;
    image.data.set(pixels);
    screen2d.putImageData(image, 0, 0);
    paintView();
    const frameAt = await nextTurn();
    if (!capturing) {
      if (lastFrameAt !== null) {
        const interval = frameAt - lastFrameAt;
        if (interval > 2 && interval < 50)
          frameInterval += (interval - frameInterval) / 8;
      }
      lastFrameAt = frameAt;
    }
    resumedAt = performance.now();
  },
  captured(frames, time) {
    Object.assign(window.heronCapture, { frames, time, drawMs });
  },
  nextKey() { return keys.length ? keys.shift() : -1; },
  waitKey() { return new Promise(resolve => keyWaiters.push(resolve)); },
  audioAvailable() { return !capturing && audio.enabled && audio.player !== null && audio.context.state === 'running'; },
  audioResume() { audio.context?.resume(); },
  audioSuspend() { audio.context?.suspend(); },
  audioPlay(bytes, loop, order, row) { return audio.player ? audio.player.play(bytes, loop, order, row) : Promise.resolve(false); },
  audioPause() { audio.player?.pause(); },
  audioUnpause() { audio.player?.unpause(); },
  audioStop() { audio.player?.stop(); },
  // Microseconds into the music as heard when the frame being drawn will be
  // seen; -1 while no music plays.
  audioClock() {
    const seconds = audio.player?.clock(frameInterval / 1000) ?? null;
    return seconds === null ? -1 : Math.round(seconds * 1e6);
  },
  messageBox,
};

async function play() {
  $('start').hidden = true;
  $('ended').hidden = true;
  keys = [];
  keyWaiters = [];
  drawMs = 0;
  resumedAt = null;
  lastFrameAt = null;
  setState('playing');
  let aborted;
  const abort = new Promise(resolve => { aborted = resolve; });
  const instance = await loaded.createHeron({
    heron: bridge,
    print: text => console.log(text),
    printErr: text => console.error(text),
    // A trap in the module (never an engine failure: those end in the
    // message box) stops this play.
    onAbort: what => { messageBox(String(what), 'Error').then(aborted); },
  });
  instance.FS.mkdir('/demo');
  for (const [name, bytes] of loaded.demo)
    instance.FS.writeFile(`/demo/${name}`, bytes);
  instance.FS.chdir('/demo');
  if (capturing)
    instance._heron_web_capture(captureFps, captureUntil);
  // main, as an asynchronous call: it resolves when main has returned, its
  // frames having yielded to the browser in between.
  await Promise.race([instance.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }), abort]);
  audio.player?.stop();
  if (document.fullscreenElement)
    document.exitFullscreen().catch(() => {});
  if (capturing)
    Object.assign(window.heronCapture, { done: true, drawMs });
  setState('ended');
  $('ended').hidden = capturing;
  if (!capturing)
    $('again').focus();
}

const withTimeout = (promise, ms) => Promise.race([promise, new Promise(resolve => setTimeout(resolve, ms))]);

let starting = false;
async function startFromClick() {
  const state = window.heronPage.state;
  if (starting || !(state === 'ready' || state === 'ended' || state === 'error'))
    return;
  starting = true;
  try {
    if (audio.enabled && audio.player) {
      // Browsers start sound only inside a gesture: this click.
      await withTimeout(audio.context.resume().catch(() => {}), 3000);
      if (audio.context.state !== 'running') {
        showProblem('The sound could not start: the browser keeps the audio output closed.',
                    { retry: startFromClick, silent: () => { audio.enabled = false; startFromClick(); } });
        return;
      }
    }
    await play();
  } finally {
    starting = false;
  }
}

$('play').addEventListener('click', startFromClick);
$('again').addEventListener('click', startFromClick);

if (location.protocol !== 'file:')
  load();
