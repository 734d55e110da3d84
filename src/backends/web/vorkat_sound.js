// The browser backend's sound, its JavaScript side: Web Audio plays the program's samples in
// chunks back to back on the audio clock, waits for an output that is slow to start, and lets
// the output rest through silences. Its state and helpers join the page's (VK, in
// vorkat_library.js, which the build reads first).
mergeInto(LibraryManager.library.$VK, {
    // The sound output: chunks of samples played back to back on the audio clock. `end` is the
    // frame (of the audio clock) where the chunks scheduled so far end, 0 when none are.
    // `lag`: how many frames the output plays later than kLatency_s after a start that kept it
    // waiting (it catches up in the silences that follow); `drift`: how much of that lag came
    // from an output clock that fell behind the page's.
    audio: {context: null, ready: false, rate: 0, active: false, end: 0, scheduled: 0,
            pending: [], lag: 0, drift: 0, restTimer: 0},
    kLatency_s: 0.05,  // a sample plays this long after the page's clock reached it
    kMaxAhead_s: 0.08,  // never more scheduled than this; the oldest beyond are dropped
    // ...except while the output's clock falls behind the page's by up to this much (a loaded
    // machine runs the output late): the sound then plays that much later, not cut.
    kMaxDrift_s: 0.15,
    // While the output starts (Firefox takes up to 1.4 s to resume an AudioContext) the sound
    // waits, up to this much; it then plays from the start, late.
    kMaxWait_s: 3,
    kMinClockStep_s: 0.025,
    kRest_s: 10,  // an output with nothing to play is suspended after this long

    startAudio: function() {
      var Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      var audio = VK.audio;
      try {
        audio.context = new Ctx({sampleRate: 48000, latencyHint: 'playback'});
      } catch (e) {
        console.warn('vorkat: no sound:', e);
        return;
      }
      audio.rate = audio.context.sampleRate;
      audio.ready = true;
      // What waited for the output plays as soon as it runs.
      audio.context.addEventListener('statechange', function() {
        if (audio.context.state === 'running' && audio.pending.length) {
          VK.schedule(new Float32Array(0), 0);
        }
      });
      if (!audio.active) audio.context.suspend();
    },
    // Frames of the audio clock that the scheduled chunks have played.
    audioPlayed: function(now) {
      var audio = VK.audio;
      return audio.scheduled - Math.max(0, audio.end - now);
    },
    // Plays `samples` right after the chunks before. The first chunk after a start (or after
    // the output ran dry: an underrun) is placed so that the sample at the page's clock plays
    // kLatency_s after the audio clock's present; `ahead` of the samples lie beyond the page's
    // clock (the program ran ahead), negative when behind. Until the output runs, its clock
    // stands and then jumps as it fills the device's buffer: chunks wait until it runs.
    schedule: function(samples, ahead) {
      var audio = VK.audio;
      var rate = audio.rate;
      if (audio.end === 0 && audio.context.state !== 'running') {
        audio.pending.push(samples.slice());
        // What waits longer than the output may take to start is dropped, the oldest first.
        var waiting = audio.pending.reduce(function(n, p) { return n + p.length; }, 0);
        while (waiting - audio.pending[0].length >= VK.kMaxWait_s * rate) {
          waiting -= audio.pending[0].length;
          VK.stats.dropped += audio.pending.shift().length;
        }
        return;
      }
      var waited = 0;
      if (audio.pending.length) {
        waited = audio.pending.reduce(function(n, p) { return n + p.length; }, 0);
        var all = new Float32Array(waited + samples.length);
        var at = 0;
        audio.pending.forEach(function(p) { all.set(p, at); at += p.length; });
        all.set(samples, at);
        audio.pending = [];
        samples = all;
      }
      var count = samples.length;
      if (count === 0) return;
      var now = Math.round(audio.context.currentTime * rate);
      var first = audio.end;
      if (first === 0 || first < now) {
        if (first !== 0) VK.stats.underruns++;
        first = now + Math.round(VK.kLatency_s * rate) + ahead - count;
        audio.lag = 0;
        audio.drift = 0;
        if (waited > 0 || first < now) {
          // The sound that waited for the start, or came too late to start on time (the page
          // was held up), plays from its beginning, that much late.
          audio.lag = Math.max(0, now + Math.round(VK.kLatency_s * rate) - first);
          first += audio.lag;
        }
      } else if (audio.lag > 0 && VK.silent(samples)) {
        // Late since a start: silence is left out until the output is on time again.
        var cut = Math.min(audio.lag, count);
        audio.lag -= cut;
        audio.drift = Math.min(audio.drift, audio.lag);
        VK.stats.skipped += cut;
        if (cut === count) return;
        samples = samples.subarray(cut);
        count = samples.length;
      }
      // Samples already due are late, and beyond kMaxAhead_s (and the lag) too many wait: the
      // oldest go. The audio clock moves in steps of the device's buffer (baseLatency; Firefox
      // says 0 and steps by about 20 ms), so the level it shows is that much less certain.
      var step = Math.max(audio.context.baseLatency || 0, VK.kMinClockStep_s);
      var most = Math.round((VK.kMaxAhead_s + step) * rate) + audio.lag;
      // Beyond that because the output's clock fell behind: a lag like that of a late start, up
      // to kMaxDrift_s, caught up in the silences that follow.
      var over = first + count - now - most;
      if (over > 0 && audio.drift + over <= Math.round(VK.kMaxDrift_s * rate)) {
        audio.lag += over;
        audio.drift += over;
        most += over;
      }
      var skip = Math.max(0, now - first, first + count - now - most);
      if (skip > 0) {
        VK.stats.dropped += Math.min(skip, count);
        if (skip >= count) return;
        first = Math.max(first, now);
      }
      var buffer = audio.context.createBuffer(1, count - skip, rate);
      buffer.copyToChannel(skip > 0 ? samples.subarray(skip) : samples, 0);
      var source = audio.context.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.context.destination);
      source.start(first / rate);
      audio.end = first + count - skip;
      audio.scheduled += count - skip;
      VK.stats.played = VK.audioPlayed(now);
      VK.stats.chunks++;
    },

    silent: function(samples) {
      for (var i = 0; i < samples.length; i++) if (samples[i] !== 0) return false;
      return true;
    },
});

mergeInto(LibraryManager.library, {
  vorkat_web_audio_rate__deps: ['$VK'],
  vorkat_web_audio_rate: function() {
    return VK.audio.ready ? VK.audio.rate : 0;
  },

  vorkat_web_audio_activate__deps: ['$VK'],
  vorkat_web_audio_activate: function(on) {
    var audio = VK.audio;
    audio.active = !!on;
    if (!audio.ready) return;
    if (audio.end !== 0) {
      // What was scheduled is played (or cut off by the stop): no longer ahead.
      var now = Math.round(audio.context.currentTime * audio.rate);
      VK.stats.played = VK.audioPlayed(now);
      audio.scheduled = VK.stats.played;
      audio.end = 0;
    }
    audio.lag = 0;
    audio.drift = 0;
    if (audio.restTimer) clearTimeout(audio.restTimer);
    audio.restTimer = 0;
    if (on) {
      // Also while it says it runs: a suspend the rest asked for may still be on its way.
      audio.context.resume();
    } else {
      // A running output costs CPU even when silent, but resuming one can take long (over a
      // second in Firefox): through a short silence it keeps running.
      audio.restTimer = setTimeout(function() {
        audio.restTimer = 0;
        if (!audio.active && audio.context.state === 'running') audio.context.suspend();
      }, VK.kRest_s * 1000);
    }
  },

  // The samples are played right after those before (VK.schedule).
  vorkat_web_audio_push__deps: ['$VK'],
  vorkat_web_audio_push: function(samples, count, ahead) {
    var audio = VK.audio;
    if (!audio.ready || !audio.active || count <= 0) return;
    VK.schedule(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), ahead);
  },
});
