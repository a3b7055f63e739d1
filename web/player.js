// The music player: libopenmpt inside chiptune3's AudioWorklet processor,
// loaded from bytes the page fetched itself (so that its 1.8 MB count in the
// start screen's progress), and a clock that tells how far into the module
// the listener is: the position of the block of samples being heard, from
// the audio output's own timestamp.
//
// The worklet reports each block it renders; the copy loaded here also says
// at which context time the block was rendered, which ties the module's
// position to the output's clock.
const processorName = 'libopenmpt-processor';

function moduleUrl(text) {
  return URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
}

function withTimeout(promise, ms, why) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(why)), ms);
  })]).finally(() => clearTimeout(timer));
}

export class MusicPlayer {
  // `sources`: the texts of chiptune3.worklet.js and libopenmpt.worklet.js;
  // `probe`: module bytes it must accept before it counts as ready.
  static async create(context, sources, probe) {
    const library = moduleUrl(sources.libopenmpt);
    const patched = sources.chiptune
      .replace(/from\s+['"]\.\/libopenmpt\.worklet\.js['"]/, `from '${library}'`)
      .replace("cmd: 'pos',", "cmd: 'pos', time: currentTime, frames: left.length,");
    const processor = moduleUrl(patched);
    try {
      await withTimeout(context.audioWorklet.addModule(processor), 30000, 'its worklet did not load');
    } finally {
      URL.revokeObjectURL(processor);
    }
    const player = new MusicPlayer(context);
    if (probe)
      await player.probe(probe);
    return player;
  }

  constructor(context) {
    this.context = context;
    this.node = new AudioWorkletNode(context, processorName,
                                     { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    this.gain = context.createGain();
    this.node.connect(this.gain);
    // player -> gain -> analyser -> speakers; the analyser lets anyone look
    // at what is played.
    this.analyser = context.createAnalyser();
    this.analyser.fftSize = 2048;
    this.gain.connect(this.analyser);
    this.analyser.connect(context.destination);
    this.node.port.onmessage = event => this.message(event.data);
    this.node.port.postMessage({ cmd: 'config', val: { repeatCount: -1, stereoSeparation: 100, interpolationFilter: 0 } });
    this.waiters = [];
    this.muted = false;
    this.resetClock();
  }

  resetClock() {
    this.accepted = false; // the module of the current play has been taken
    this.blocks = null; // {time, position, frames} of the latest block rendered
    this.startTime = null; // context time of the current play's first block
    this.lastClock = 0;
  }

  message(data) {
    switch (data.cmd) {
    case 'meta':
      // A module taken: its blocks count from here.
      this.accepted = true;
      this.blocks = null;
      this.startTime = null;
      break;
    case 'pos':
      if (!this.accepted || typeof data.time !== 'number')
        break;
      if (this.blocks === null) {
        this.startTime = data.time;
        this.blocks = { time: data.time, position: 0, frames: data.frames };
      } else {
        const b = this.blocks;
        this.blocks = { time: data.time, position: b.position + b.frames / this.context.sampleRate, frames: data.frames };
      }
      break;
    case 'err':
      this.accepted = false;
      break;
    }
    for (const waiter of this.waiters.splice(0))
      waiter(data);
  }

  // Resolves with the first message for which `test` is true, or rejects
  // after `ms`.
  waitFor(test, ms, why) {
    return withTimeout(new Promise(resolve => {
      const check = data => (test(data) ? resolve(data) : this.waiters.push(check));
      this.waiters.push(check);
    }), ms, why);
  }

  // The processor's library compiles on its own after the module has
  // loaded: a module it could not take yet is sent again until it answers.
  async send(bytes) {
    this.accepted = false;
    const post = () => this.node.port.postMessage({ cmd: 'play', val: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) });
    post();
    const retry = setInterval(post, 250);
    try {
      return await this.waitFor(data => data.cmd === 'meta' || data.cmd === 'err', 15000, 'it did not answer');
    } finally {
      clearInterval(retry);
    }
  }

  // Has the processor take the music once, in silence (where the browser
  // lets the context run before any click, the blocks rendered before the
  // stop arrives would be heard).
  // The gain stays at 0 until the first play.
  async probe(bytes) {
    this.gain.gain.value = 0;
    const answer = await this.send(bytes);
    this.node.port.postMessage({ cmd: 'stop' });
    if (answer.cmd === 'err')
      throw new Error('it refused the music');
  }

  // Plays `bytes` from (order, row); resolves true once its first samples
  // are being heard, false when the player refuses them or stays silent for
  // two seconds.
  async play(bytes, loop, order, row) {
    this.resetClock();
    this.gain.gain.value = this.muted ? 0 : 1;
    this.node.port.postMessage({ cmd: 'repeatCount', val: loop ? -1 : 0 });
    try {
      const answer = await this.send(bytes);
      if (answer.cmd === 'err')
        return false;
      if (order || row)
        this.node.port.postMessage({ cmd: 'setOrderRow', val: { o: order, r: row } });
      await this.waitFor(() => this.startTime !== null, 2000, 'silent');
      const deadline = performance.now() + 2000;
      while (this.heardTime() < this.startTime) {
        if (performance.now() > deadline)
          return false;
        await new Promise(resolve => setTimeout(resolve, 2));
      }
      return true;
    } catch (error) {
      return false;
    }
  }

  stop() {
    this.node.port.postMessage({ cmd: 'stop' });
    this.resetClock();
  }
  pause() { this.node.port.postMessage({ cmd: 'pause' }); }
  unpause() { this.node.port.postMessage({ cmd: 'unpause' }); }

  setMuted(muted) {
    this.muted = muted;
    this.gain.gain.value = muted ? 0 : 1;
  }

  // The context time of the sample the listener hears now: the output's
  // timestamp carried forward to this moment, but never past what has been
  // rendered (an output that stalls, as in a frozen tab, holds the clock).
  heardTime() {
    const context = this.context;
    const stamp = context.getOutputTimestamp?.();
    let heard;
    if (stamp && stamp.performanceTime > 0)
      heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    else
      heard = context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
    return Math.min(heard, context.currentTime);
  }

  // Seconds into the module as heard, plus `ahead` (the picture drawn now is
  // seen a frame later), never going back; null before the first block of a
  // play. What has not been rendered cannot be heard: the position stops at
  // the end of the latest block.
  clock(ahead = 0) {
    const b = this.blocks;
    if (b === null)
      return null;
    const position = Math.min(b.position + (this.heardTime() - b.time), b.position + b.frames / this.context.sampleRate);
    this.lastClock = Math.max(this.lastClock, position + ahead);
    return this.lastClock;
  }
}
