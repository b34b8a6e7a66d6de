// The demo's page: "play" and "play fullscreen", the song's audio output, one fresh module and
// canvas per run, fullscreen, Escape, the touch control bar, the end and "play again". Page main
// thread.
'use strict';

const HIDDEN_CHECK_MS = 1000;  // a hidden tab draws no frames; this often it still keeps time
const LOST_WAIT_MS = 5000;     // a lost WebGL context not back this long after the page shows ends the run
const SOUND_CHECK_MS = 1000;   // after "play": a context not running by then asks for a click
const ESCAPE_AFTER_FULLSCREEN_MS = 500;  // an Escape this soon after leaving fullscreen left it
// QUIRK: the context is made in the click itself, before sound.wasm may have arrived to say
// its rate; the engine renders at the demo's 44,100 Hz, checked once the bytes are there.
const SOUND_RATE = 44100;
const CONTROLS_SHOWN_MS = 4000;  // the touch control bar, after the last tap that showed or used it
const HOOK_PARAMETERS = ['autostart', 'seek', 'soundcheck', 'hooks', 'nofullscreen'];
const SHARP_KEY = 'swirlcoil.sharp';  // localStorage: "1" while the sharp picture is chosen
// The display's refresh interval, the adaptive sharp picture's frame budget: the shortest of the
// last REFRESH_SAMPLES animation-frame intervals while no run plays (animation frames are
// stamped at the display's refresh, and on a busy machine many come a refresh or more late);
// 60 Hz until there are REFRESH_LEAST (a run started at once has seen a late one or two).
const REFRESH_SAMPLES = 31;
const REFRESH_LEAST = 8;
const DEFAULT_REFRESH_MS = 1000 / 60;
// The sharpness a run starts with, as the module reads it (platform/web/web_display.cpp).
const SHARPNESS = { classic: 0, adaptive: 1, full: 2 };

const $ = (id) => document.getElementById(id);
const TITLE = document.title;  // the page's own, while it plays; its end says how it ended
// The classic picture's size, as the markup gives the canvas.
const CLASSIC_SIZE = { width: $('canvas').width, height: $('canvas').height };
// A finger rather than a mouse: the page says "tap" and its controls are sized for it.
const TOUCH = window.matchMedia ? matchMedia('(pointer: coarse)').matches : false;

const page = {
  demo: null,          // the running module instance, one per run
  playing: false,
  escape: false,       // Escape seen since the run began
  lost: 0,             // when the WebGL context was lost, or the page shown since; 0: not lost
  frames: 0,           // frames drawn in this run
  sharpness: SHARPNESS.classic,  // of this run
  boxWidth: 0,         // the sharp picture's largest width in this run (the canvas follows the picture)
  refreshSamples: [],  // the last animation-frame intervals while no run played
  wasHidden: false,    // hidden since the last frame drawn
  sharpOverride: null,  // { width, sharpness }: the test hooks' box for the runs, for any window
  context: undefined,  // the AudioContext, made in the first click; null where there is none
  sound: null,         // { context, send(command) } once the song engine is connected
  soundOpening: null,  // the promise of `sound`
  // Fetched at load, so that a click never waits on the network before its audio starts.
  soundBytes: fetch('sound.wasm').then((r) => {
    if (!r.ok) throw new Error(`sound.wasm: HTTP ${r.status}`);
    return r.arrayBuffer();
  }),
  fullscreenLeftAt: -Infinity,
  controlsTimer: 0,    // hides the touch control bar
};
window.demoPage = page;
// Kept from turning into an unhandled rejection; openSound reports the failure.
page.soundBytes.catch(() => {});

function notice(text) {
  $('notice').textContent = text;
  $('notice').hidden = false;
}

function hasWebGL2() {
  try {
    return !!document.createElement('canvas').getContext('webgl2');
  } catch (e) {
    return false;
  }
}

// Element fullscreen, standard or WebKit-prefixed. Some phones have neither (iPhone Safari):
// there the page offers no fullscreen at all rather than controls that do nothing.
const fullscreen = {
  supported() {
    const root = document.documentElement;
    return !!((document.fullscreenEnabled || document.webkitFullscreenEnabled) &&
              (root.requestFullscreen || root.webkitRequestFullscreen));
  },
  element() { return document.fullscreenElement || document.webkitFullscreenElement || null; },
  // The prefixed calls return nothing rather than a promise; a refusal is no error here.
  enter() {
    const root = document.documentElement;
    try {
      Promise.resolve((root.requestFullscreen || root.webkitRequestFullscreen).call(root)).catch(() => {});
    } catch (e) {
      // refused: the demo plays on in the window
    }
  },
  leave() {
    try {
      Promise.resolve((document.exitFullscreen || document.webkitExitFullscreen).call(document)).catch(() => {});
    } catch (e) {
      // already out
    }
  },
};

// The AudioContext, made and resumed synchronously inside the click or key that starts a run:
// WebKit lets a context run only when resume() comes with the user's gesture, and
// requestFullscreen() or any await before it uses that gesture up.
function wakeAudio() {
  if (page.context === undefined) {
    const Context = window.AudioContext || window.webkitAudioContext;
    try {
      // A long output buffer: a busy machine's late audio blocks are then not heard as gaps.
      page.context = Context ? new Context({ sampleRate: SOUND_RATE, latencyHint: 'playback' }) : null;
    } catch (e) {
      page.context = null;
    }
    // A slow output may start after the sound check has asked for a click: the line goes then.
    if (page.context) page.context.addEventListener('statechange', () => {
      if (page.context.state === 'running') $('sound-hint').hidden = true;
    });
  }
  if (page.context) page.context.resume().catch(() => {});
}

// The song engine behind the context: an AudioWorklet, or a script processor where there is
// none. Null, after a one-line notice, where the browser gives the page no audio.
async function openSound() {
  const context = page.context;
  if (!context) {
    notice('No audio output in this browser: playing without sound.');
    return null;
  }
  const bytes = await page.soundBytes;
  const format = await SoundEngine.format(bytes);
  if (format.rate !== context.sampleRate) throw new Error(`the song engine renders at ${format.rate} Hz, the output runs at ${context.sampleRate} Hz`);
  if (context.audioWorklet) {
    await context.audioWorklet.addModule('sound_engine.js');
    const node = new AudioWorkletNode(context, 'demo-sound', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
      processorOptions: { bytes: bytes.slice(0), start: false },
    });
    node.connect(context.destination);
    return { context, send: (command) => node.port.postMessage(command) };
  }
  const engine = await SoundEngine.fromBytesAsync(bytes);
  const node = context.createScriptProcessor(1024, 0, 1);
  node.onaudioprocess = (event) => engine.fill(event.outputBuffer.getChannelData(0));
  node.connect(context.destination);
  return { context, send: (command) => engine.command(command) };
}

function sound() {
  if (!page.soundOpening) {
    page.soundOpening = openSound().catch((e) => {
      console.error(e);
      notice('The audio output could not be started: playing without sound.');
      return null;
    });
  }
  return page.soundOpening;
}

// One line while the browser still holds the audio back; the next click or key resumes it.
function checkSoundSoon() {
  setTimeout(() => {
    if (page.playing && page.context && page.context.state !== 'running') $('sound-hint').hidden = false;
  }, SOUND_CHECK_MS);
}

function soundGesture() {
  if ($('sound-hint').hidden || !page.context) return;
  page.context.resume().then(() => { $('sound-hint').hidden = page.context.state === 'running'; }, () => {});
}

// What the module calls back (platform/web/web_display.cpp).
const hooks = {
  hideCursor() { document.body.classList.add('playing'); },
  escapeRequested() { return page.escape; },
  startMusic() { if (page.sound) page.sound.send('start'); },
  ended(code, why) { endRun(code === 0 ? '' : why, code === 0); },
  sharpness() { return page.sharpness; },
  refreshMs() {
    return page.refreshSamples.length >= REFRESH_LEAST ? Math.min(...page.refreshSamples) : DEFAULT_REFRESH_MS;
  },
  presented: null,  // (scene, picture width) after each frame: set by the test hooks only
};

// The refresh interval, sampled while no run plays.
let lastIdleFrame = 0;
function sampleRefresh(now) {
  if (page.playing) {
    lastIdleFrame = 0;
  } else {
    if (lastIdleFrame) {
      page.refreshSamples.push(now - lastIdleFrame);
      if (page.refreshSamples.length > REFRESH_SAMPLES) page.refreshSamples.shift();
    }
    lastIdleFrame = now;
  }
  requestAnimationFrame(sampleRefresh);
}

// A fresh canvas and module for every run: the demo's state lives for one run only. The
// canvas starts at the classic size (a copy would keep the last run's sharp size).
function freshCanvas() {
  const old = $('canvas');
  const canvas = old.cloneNode(false);
  canvas.width = CLASSIC_SIZE.width;
  canvas.height = CLASSIC_SIZE.height;
  old.replaceWith(canvas);
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();  // else the browser never gives the context back
    if (canvas === $('canvas') && page.demo) page.lost = performance.now();
  });
  // The GPU's side made again, the frames go on at the clock's time.
  canvas.addEventListener('webglcontextrestored', () => {
    if (canvas !== $('canvas') || !page.lost) return;
    page.lost = 0;
    demoCall(() => page.demo._demo_restore());
  });
  return canvas;
}

function makeDemo() {
  const canvas = freshCanvas();
  return createDemo({ canvas, page: hooks, print: console.log, printErr: console.error });
}

// A sharp picture (`sharpness` adaptive or full): the canvas at the width the module has glyphs
// for, the first at least as wide as the box it shows in (`wantedWidth` device pixels); the
// adaptive picture is drawn at that size or a smaller baked one, the canvas's drawing buffer
// following it. Before _demo_start, which makes the GL context at the canvas's size.
function sizeCanvasSharp(demo, wantedWidth, sharpness) {
  const width = demo._demo_sharp_width(Math.round(wantedWidth));
  const canvas = $('canvas');
  canvas.width = width;
  canvas.height = width * 3 / 4;
  page.sharpness = sharpness;
  page.boxWidth = width;
  return width;
}

// The 4:3 box the picture will show in, in device pixels: the screen when fullscreen was asked
// for (it may not have happened yet), else the window.
function pictureBoxWidth(fullscreen) {
  const [w, h] = fullscreen ? [screen.width, screen.height] : [innerWidth, innerHeight];
  return Math.min(w, h * 4 / 3) * (window.devicePixelRatio || 1);
}

function sharpChosen() {
  try {
    return localStorage.getItem(SHARP_KEY) === '1';
  } catch (e) {
    return false;  // storage refused (private mode, file:): the classic picture
  }
}

// Runs `call` on the module; false when the demo ended inside it.
function demoCall(call) {
  try {
    call();
    return true;
  } catch (e) {
    if (e === 'demo-exit') return false;
    throw e;
  }
}

// A frame's time says what frames cost only on a page in view since the frame before.
function frame(time) {
  if (!page.playing) return;
  // Nothing drawn while the context is lost; the clock and the song go on.
  if (page.lost && time - page.lost > LOST_WAIT_MS) return endRun('the picture was lost \u2014 play again', true);
  if (!page.lost) {
    const counts = !page.wasHidden;
    page.wasHidden = document.hidden;
    if (!demoCall(() => page.demo._demo_frame(time, counts))) return;
    page.frames++;
  }
  requestAnimationFrame(frame);
}

// Called from the click or key itself: everything the gesture grants is asked for first.
function startRun(wantFullscreen) {
  wakeAudio();
  if (wantFullscreen && fullscreen.supported() && !fullscreen.element()) fullscreen.enter();
  $('overlay').hidden = true;
  showFullscreenChoices();
  $('canvas').classList.remove('off');
  checkSoundSoon();
  return run(wantFullscreen);
}

async function run(wantFullscreen) {
  page.playing = true;  // from the click on: Escape and the sound check apply
  page.escape = false;
  page.lost = 0;
  page.demo = null;
  document.title = TITLE;
  page.frames = 0;
  page.sharpness = SHARPNESS.classic;
  page.boxWidth = 0;
  page.sound = await sound();
  page.demo = await makeDemo();
  if (!page.playing) return;  // ended (Escape) while it loaded
  const override = page.sharpOverride;
  if (override) {
    sizeCanvasSharp(page.demo, override.width, override.sharpness);
  } else if ($('sharp').checked) {
    sizeCanvasSharp(page.demo, pictureBoxWidth(wantFullscreen || !!fullscreen.element()), SHARPNESS.adaptive);
  }
  // Start-up starts the music (through hooks.startMusic) before the visual clock, as on the desktop.
  if (!demoCall(() => page.demo._demo_start())) return;
  requestAnimationFrame(frame);
}

// The run's end: by the demo itself (code 0, or a failure's reason) or by a lost picture.
function endRun(why, again) {
  page.playing = false;
  page.lost = 0;
  if (page.sound) {
    page.sound.send('stop');
    page.sound.context.suspend();
  }
  $('sound-hint').hidden = true;
  hideControls();
  document.body.classList.remove('playing');
  $('canvas').classList.add('off');  // the picture goes black
  $('message').textContent = why;
  $('choices').hidden = true;
  $('play-again').hidden = !again;
  $('overlay').hidden = false;
  showFullscreenChoices();
  document.title = again ? 'ended' : 'failed';
}

function toggleFullscreen() {
  if (!fullscreen.supported()) return;
  if (fullscreen.element()) fullscreen.leave();
  else fullscreen.enter();
}

// The fullscreen buttons say what they will do; where there is no fullscreen they are not there.
// A touch screen shows one at a time: "play fullscreen" on the start screen, the bar's while
// playing, and the corner's only on the end screen, which has neither.
function showFullscreenChoices() {
  const offered = fullscreen.supported();
  const label = fullscreen.element() ? 'leave fullscreen' : 'enter fullscreen';
  for (const id of ['fullscreen', 'controls-fullscreen']) {
    $(id).textContent = label;
    $(id).title = id === 'fullscreen' ? `${label} (F)` : label;
    $(id).hidden = !offered;
  }
  $('play-fullscreen').hidden = !offered;
  if (TOUCH && ($('overlay').hidden || !$('choices').hidden)) $('fullscreen').hidden = true;
}

// Leaving fullscreen, however it happens, only leaves fullscreen: the demo plays on in the window.
for (const type of ['fullscreenchange', 'webkitfullscreenchange']) {
  document.addEventListener(type, () => {
    if (!fullscreen.element()) page.fullscreenLeftAt = performance.now();
    showFullscreenChoices();
  });
}

// The touch control bar: a tap on the playing picture shows it (or takes it away again); it
// goes by itself CONTROLS_SHOWN_MS after the last tap on it. A mouse and keys never see it.
function showControls() {
  $('controls').hidden = false;
  clearTimeout(page.controlsTimer);
  page.controlsTimer = setTimeout(hideControls, CONTROLS_SHOWN_MS);
}

function hideControls() {
  clearTimeout(page.controlsTimer);
  $('controls').hidden = true;
}

document.addEventListener('pointerup', (event) => {
  if (event.pointerType !== 'touch' || !page.playing || !event.isPrimary) return;
  if ($('controls').contains(event.target)) showControls();  // in use: it stays a while longer
  else if (event.target.closest('button')) return;  // the corner button does its own thing
  else if ($('controls').hidden) showControls();
  else hideControls();
});

// Ending from the bar is Escape in a window: the demo ends at its next frame.
$('end').addEventListener('click', () => {
  if (page.playing) page.escape = true;
  hideControls();
});
$('controls-fullscreen').addEventListener('click', toggleFullscreen);

// "sharp", one choice however it is made: the start screen's box or the bar's button. The
// canvas's size and its glyphs are fixed when a run starts, so a change shows from the next.
function setSharp(on) {
  $('sharp').checked = on;
  $('controls-sharp').setAttribute('aria-pressed', String(on));
  try {
    localStorage.setItem(SHARP_KEY, on ? '1' : '0');
  } catch (e) {
    // not remembered; the choice still holds for this page
  }
}
$('controls-sharp').addEventListener('click', () => setSharp(!$('sharp').checked));

document.addEventListener('keydown', (event) => {
  soundGesture();
  // In fullscreen the browser keeps Escape for leaving it; some pass the key on as well.
  if (event.key === 'Escape' && page.playing && !fullscreen.element() &&
      performance.now() - page.fullscreenLeftAt > ESCAPE_AFTER_FULLSCREEN_MS) page.escape = true;
  if ((event.key === 'f' || event.key === 'F') && !event.repeat) toggleFullscreen();
});
document.addEventListener('click', soundGesture);

// A hidden tab gets no animation frames; the demo still ends (or sees Escape) on time.
setInterval(() => {
  if (page.playing && page.demo && document.hidden && !page.lost) demoCall(() => page.demo._demo_frame(performance.now(), false));
}, HIDDEN_CHECK_MS);
// Phones take the GPU from a page in the background: the wait counts from its being shown.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) page.wasHidden = true;
  if (page.lost && !document.hidden) page.lost = performance.now();
});

$('play').addEventListener('click', () => startRun(false));
$('play-fullscreen').addEventListener('click', () => startRun(true));
$('play-again').addEventListener('click', () => startRun(false));
// The press that begins the click already makes the context: on a loaded machine making it can
// take Firefox longer than the time it allows the click's handler to ask for fullscreen.
for (const id of ['play', 'play-fullscreen', 'play-again']) $(id).addEventListener('pointerdown', wakeAudio);
$('fullscreen').addEventListener('click', toggleFullscreen);
$('sharp').addEventListener('change', () => setSharp($('sharp').checked));

page.startRun = startRun;
page.makeDemo = makeDemo;
page.sizeCanvasSharp = sizeCanvasSharp;
page.SHARPNESS = SHARPNESS;
page.hooks = hooks;
page.showFullscreenChoices = showFullscreenChoices;

function main() {
  requestAnimationFrame(sampleRefresh);
  if (!hasWebGL2()) {
    $('choices').hidden = true;
    $('flashing').hidden = true;
    $('fullscreen').hidden = true;
    $('message').textContent = 'This demo needs WebGL 2, which this browser does not offer.';
    document.title = 'no WebGL 2';
    return;
  }
  if (TOUCH) {
    $('message').textContent = 'tap to play';
    $('sound-hint').textContent = 'tap for sound';
  }
  showFullscreenChoices();
  const sharp = sharpChosen();
  $('sharp').checked = sharp;
  $('controls-sharp').setAttribute('aria-pressed', String(sharp));
  const query = new URLSearchParams(location.search);
  if (HOOK_PARAMETERS.some((name) => query.has(name))) {
    const script = document.createElement('script');
    script.src = 'test_hooks.js';
    document.body.append(script);
  }
}

main();
