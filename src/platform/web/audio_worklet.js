// The speaker of the browser backend: an audio worklet that plays the samples the program
// renders in its waits. This function's source is loaded into the audio worklet as a module of
// its own (vorkat_library.js), so it must not use anything from outside itself.
//
// The samples arrive in slices of about 10 ms; playing starts once 50 ms are buffered and never
// more than 80 ms are kept (the oldest beyond are dropped). Running dry while playing is an
// underrun: the rest of that block is silent and playing waits for 50 ms again.
function vorkatAudioWorklet() {
  class VorkatSpeaker extends AudioWorkletProcessor {
    constructor() {
      super();
      this.capacity = Math.ceil(sampleRate * 0.08);
      this.prefill = Math.ceil(sampleRate * 0.05);
      this.ring = new Float32Array(this.capacity);
      this.read = 0;
      this.count = 0;
      this.playing = false;
      this.idle = true;
      this.underruns = 0;
      this.dropped = 0;
      this.played = 0;  // samples played from the buffer (reported about once a second)
      this.blocks = 0;
      this.port.onmessage = (m) => this.receive(m.data);
    }

    report() {
      this.port.postMessage(
          {underruns: this.underruns, dropped: this.dropped, played: this.played});
    }

    receive(message) {
      if (message.type === 'start') {
        this.read = 0;
        this.count = 0;
        this.playing = false;
        this.idle = false;
      } else if (message.type === 'idle') {
        this.idle = true;  // the output stops next; running dry now is no underrun
      } else if (message.type === 'samples') {
        const samples = message.samples;
        let from = 0;
        if (samples.length > this.capacity) from = samples.length - this.capacity;
        const over = this.count + (samples.length - from) - this.capacity;
        if (over > 0) {
          this.read = (this.read + over) % this.capacity;
          this.count -= over;
          this.dropped += over;
          this.report();
        }
        let write = (this.read + this.count) % this.capacity;
        for (let i = from; i < samples.length; i++) {
          this.ring[write] = samples[i];
          write = write + 1 === this.capacity ? 0 : write + 1;
        }
        this.count += samples.length - from;
      }
    }

    process(inputs, outputs) {
      const out = outputs[0][0];
      if (!this.playing && this.count >= this.prefill) this.playing = true;
      let i = 0;
      if (this.playing) {
        const n = Math.min(out.length, this.count);
        for (; i < n; i++) {
          out[i] = this.ring[this.read];
          this.read = this.read + 1 === this.capacity ? 0 : this.read + 1;
        }
        this.count -= n;
        this.played += n;
        if (n < out.length) {
          this.playing = false;
          if (!this.idle) {
            this.underruns++;
            this.report();
          }
        }
      }
      for (; i < out.length; i++) out[i] = 0;
      if (++this.blocks % 375 === 0) this.report();
      return true;
    }
  }
  registerProcessor('vorkat-speaker', VorkatSpeaker);
}
