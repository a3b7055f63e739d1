// The page around the intro: makes the demo, shows the click-to-play
// screen, starts one instance of the WebAssembly intro per play, and gives it
// (as Module.heron) the canvas, the keyboard, the music player and the
// message box. index.html?capture=FPS&until=MS plays without sound on the
// intro's virtual clock, as fast as it can, and leaves the result in
// window.heronCapture.
import createHeron from './intro.js';
import { ChiptuneJsPlayer } from './chiptune3/chiptune3.js';
import { curveFile, curveUrl, generateDemo } from './demo_generator.js';

const params = new URLSearchParams(location.search);
const captureFps = Math.max(0, parseInt(params.get('capture') ?? '0', 10) || 0);
const captureUntil = Math.max(0, parseInt(params.get('until') ?? '0', 10) || 0);
const capturing = captureFps > 0;

const $ = id => document.getElementById(id);
const canvas = $('screen');
const screen2d = canvas.getContext('2d', { alpha: false });

// The page's state, for people and tests: loading, ready, running, ended.
function setState(state) {
  window.heronState = state;
  document.body.dataset.state = state;
}
setState('loading');
window.heronMessages = [];
if (capturing)
  window.heronCapture = { done: false, frames: 0, time: 0, drawMs: 0 };

// ---- the demo files -------------------------------------------------------

// The demo is made here, by the generator in a Web Worker, from the one file
// the site carries for it: the picture-run curve.
async function fetchDemo() {
  const response = await fetch(curveUrl);
  if (!response.ok)
    throw new Error(`demo/${curveFile}: HTTP ${response.status}`);
  return generateDemo(new Uint8Array(await response.arrayBuffer()));
}

// ---- sound: one chiptune3 player on the page's audio context --------------

const audio = { context: null, player: null, analyser: null, waiting: null };
window.heronAudio = audio;

// Must run inside the click that starts the intro: browsers start audio only
// after a gesture.
async function prepareAudio() {
  if (audio.player) {
    await audio.context.resume();
    return;
  }
  const context = new AudioContext();
  audio.context = context;
  const resumed = context.resume();
  const player = new ChiptuneJsPlayer({ context, repeatCount: -1 });
  await new Promise((resolve, reject) => {
    player.onInitialized(resolve);
    setTimeout(() => reject(new Error('the music player did not start')), 10000);
  });
  // player -> analyser -> speakers; the analyser lets a test (or anyone)
  // look at what is played.
  audio.analyser = context.createAnalyser();
  audio.analyser.fftSize = 2048;
  player.gain.connect(audio.analyser);
  audio.analyser.connect(context.destination);
  player.onProgress(() => audio.waiting?.heard());
  player.onError(() => audio.waiting?.refused());
  audio.player = player;
  await resumed;
}

// Plays `bytes` and resolves true once its first samples are audible (the
// output latency passed), false when the player refuses them or stays silent
// for two seconds.
function audioPlay(bytes, loop, order, row) {
  const { player, context } = audio;
  if (!player)
    return Promise.resolve(false);
  player.setRepeatCount(loop ? -1 : 0);
  return new Promise(resolve => {
    let settled = false;
    const finish = result => {
      if (settled)
        return;
      settled = true;
      clearInterval(retry);
      clearTimeout(timeout);
      audio.waiting = null;
      resolve(result);
    };
    audio.waiting = {
      heard() {
        audio.waiting = null;
        clearInterval(retry);
        const latency = (context.outputLatency || 0) + (context.baseLatency || 0);
        setTimeout(() => finish(true), latency * 1000);
      },
      refused() { finish(false); },
    };
    const send = () => {
      player.play(bytes.buffer.slice(0));
      if (order || row)
        player.setOrderRow(order, row);
    };
    send();
    // The worklet's own library may still be starting: a play it could not
    // take is sent again.
    const retry = setInterval(send, 250);
    const timeout = setTimeout(() => finish(false), 2000);
  });
}

// ---- keyboard and full screen ---------------------------------------------

let keys = [];
let keyWaiters = [];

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

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
    return;
  }
  $('stage').requestFullscreen().then(() => {
    // Escape then reaches the page (a long press still leaves full screen).
    navigator.keyboard?.lock?.(['Escape']).catch(() => {});
  }).catch(() => {});
}

document.addEventListener('keydown', event => {
  if (window.heronState !== 'running' || !$('message').hidden)
    return;
  if (event.code === 'KeyF' || (event.key === 'Enter' && event.altKey)) {
    toggleFullscreen();
    event.preventDefault();
  }
  if (event.key === 'Escape')
    event.preventDefault();
  const packed = consoleCode(event) | (event.altKey << 16) | (event.shiftKey << 17) | (event.ctrlKey << 18);
  const waiter = keyWaiters.shift();
  if (waiter)
    waiter(packed);
  else
    keys.push(packed);
});
canvas.addEventListener('dblclick', toggleFullscreen);

// ---- the message box --------------------------------------------------------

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

// ---- one play ---------------------------------------------------------------

// Lets the browser take its turn: the next animation frame in normal play,
// a message round trip (no 4 ms timer clamp) in capture mode.
const channel = new MessageChannel();
const turnWaiters = [];
channel.port1.onmessage = () => turnWaiters.shift()?.();
function nextTurn() {
  if (capturing)
    return new Promise(resolve => { turnWaiters.push(resolve); channel.port2.postMessage(0); });
  return new Promise(resolve => requestAnimationFrame(() => resolve()));
}

let image = null;
let drawMs = 0;
let resumedAt = null;

const bridge = {
  open(title, width, height) {
    canvas.width = width;
    canvas.height = height;
    document.title = title;
    image = screen2d.createImageData(width, height);
    return true;
  },
  // Time between one presented frame and the next is the engine's drawing.
  async present(pixels, width, height) {
    const now = performance.now();
    if (resumedAt !== null)
      drawMs += now - resumedAt;
    image.data.set(pixels);
    screen2d.putImageData(image, 0, 0);
    await nextTurn();
    resumedAt = performance.now();
  },
  captured(frames, time) {
    Object.assign(window.heronCapture, { frames, time, drawMs });
  },
  nextKey() { return keys.length ? keys.shift() : -1; },
  waitKey() { return new Promise(resolve => keyWaiters.push(resolve)); },
  audioAvailable() { return !capturing && audio.player !== null; },
  audioResume() { audio.context?.resume(); },
  audioSuspend() { audio.context?.suspend(); },
  audioPlay,
  audioPause() { audio.player?.pause(); },
  audioUnpause() { audio.player?.unpause(); },
  audioStop() { audio.player?.stop(); },
  messageBox,
};

let demo = null;

async function play() {
  $('start').hidden = true;
  $('ended').hidden = true;
  $('credits').hidden = true;
  keys = [];
  keyWaiters = [];
  drawMs = 0;
  resumedAt = null;
  setState('running');
  let aborted;
  const abort = new Promise(resolve => { aborted = resolve; });
  const instance = await createHeron({
    heron: bridge,
    print: text => console.log(text),
    printErr: text => console.error(text),
    // A trap in the module (never an engine failure: those end in the
    // message box) stops this play.
    onAbort: what => { messageBox(String(what), 'Error').then(aborted); },
  });
  instance.FS.mkdir('/demo');
  for (const [name, bytes] of demo)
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
  $('credits').hidden = capturing;
}

async function startFromClick() {
  $('play').disabled = true;
  $('again').disabled = true;
  try {
    await prepareAudio();
  } catch (error) {
    // Without an audio output the intro still plays, in silence.
    console.error(error);
  }
  $('again').disabled = false;
  await play();
}

$('play').addEventListener('click', startFromClick);
$('again').addEventListener('click', startFromClick);

fetchDemo().then(files => {
  demo = files;
  if (capturing) {
    play();
    return;
  }
  setState('ready');
  $('play').textContent = 'Click to play';
  $('play').disabled = false;
  $('start').hidden = false;
  $('credits').hidden = false;
}).catch(error => {
  setState('ended');
  messageBox(String(error.message ?? error), 'Exception');
});
