// The demo page: the demo movie, or the one named by ?movie=URL; a movie of the
// visitor's own from the file button or dropped on the page; the player's keys from
// anywhere on the page.
//
// ?movie=URL&trace=1 plays the movie once and writes into <pre id="zarn-trace"> the
// lines the desktop player's ZARNPLAY_TRACE file gets ("movie NAME", "frame N CRC" for
// each frame played, "exit CODE"), and into <pre id="zarn-sound-trace"> "sound BYTES
// CRC" for the sound it played (the CRC-32 of its 16-bit PCM); &fast=1 plays it as fast
// as it decodes, without sound. Headless, `chromium --headless --dump-dom` shows them.
// &track=ID plays the track with that id, &renderer=webgl or 2d chooses the drawing; without
// trace=1, &autoplay=1 starts playing at once (where the browser lets a page start sound)
// and &checksums=1 has the player work out each frame's checksum (player.frameCrc).
import './zarn-player.js';

const params = new URLSearchParams(location.search);
const player = document.getElementById('player');
const movie = params.get('movie') || 'demo.zrn';
const tracing = params.get('trace') === '1';

for (const name of ['renderer', 'track']) {
  if (params.get(name) !== null) player.setAttribute(name, params.get(name));
}
if (tracing) {
  const trace = document.getElementById('zarn-trace');
  const soundTrace = document.getElementById('zarn-sound-trace');
  const line = (text) => trace.append(`${text}\n`);
  if (params.get('fast') === '1') player.setAttribute('fast', '');
  player.setAttribute('checksums', '');
  player.setAttribute('autoplay', '');
  player.addEventListener('loadedmetadata', () => line(`movie ${movie}`));
  player.addEventListener('frame', (e) => line(`frame ${e.detail.frame} ${e.detail.crc.toString(16).padStart(8, '0')}`));
  player.addEventListener('ended', (e) => {
    soundTrace.append(`sound ${e.detail.soundBytes} ${e.detail.soundCrc.toString(16).padStart(8, '0')}\n`);
    line('exit 0');
  }, { once: true });
  player.addEventListener('error', () => line('exit 1'), { once: true });
} else {
  player.setAttribute('loop', '');
  if (params.get('checksums') === '1') player.setAttribute('checksums', '');
  if (params.get('autoplay') === '1') player.setAttribute('autoplay', '');
}
player.load(movie, movie);

document.getElementById('file').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) player.load(file, file.name);
  e.target.value = '';
});

let dragDepth = 0;
document.addEventListener('dragenter', (e) => {
  e.preventDefault();
  if (++dragDepth === 1) document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => {
  if (--dragDepth === 0) document.body.classList.remove('dragging');
});
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  e.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  document.body.classList.remove('dragging');
  const file = e.dataTransfer.files && e.dataTransfer.files[0];
  if (file) player.load(file, file.name);
});

// Keys pressed with nothing else focused go to the player.
document.addEventListener('keydown', (e) => {
  if (e.target === document.body || e.target === document.documentElement) player.handleKey(e);
});
