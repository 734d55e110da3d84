// The browser backend's JavaScript side: keys, clicks, focus, the canvas, the stored folder and
// the one sleep of the program (Asyncify); the sound is in vorkat_sound.js.
//
// Page events never call into the program: they queue what happened and, when the program
// sleeps, wake it from a zero-delay timeout; the program then takes the events in its wait.

mergeInto(LibraryManager.library, {
  $VK__deps: ['$FS', '$IDBFS'],
  $VK: {
    canvas: null,
    context: null,
    displayWidth: 0,   // the canvas's size on the page in device pixels
    displayHeight: 0,
    events: 0,
    keys: [],      // codes of the pressed keys, oldest first
    holders: [],   // for each of them the physical key that holds it
    releases: [],  // physical keys let go
    keyIds: {},    // a small number for each physical key (KeyboardEvent.code) seen
    nextKeyId: 1,
    started: false,
    ended: false,
    away: false,
    seed: 0,
    stateWaiters: [],
    wake: null,
    wakeTimer: 0,
    wakeQueued: false,
    locks: {},
    // Figures for the tests and the benchmark (window.vorkat).
    // `dropped`: samples that never played (late, or more than could wait); `skipped`: silence
    // left out to catch up after the output came late.
    stats: {frames: 0, firstFrameMs: -1, wakes: 0, underruns: 0, dropped: 0, skipped: 0, played: 0,
            chunks: 0, persistAsked: false, persisted: false},

    // Keys of the game besides the printable characters: Enter, Esc, Backspace and Tab as their
    // characters, the cursor block and F1, F10, F11 as extended scan codes (negative). F2..F9,
    // F12 and every Ctrl, Alt or Meta combination stay with the browser.
    namedKeys: {
      'Enter': 13, 'Escape': 27, 'Backspace': 8, 'Tab': 9,
      'ArrowUp': -72, 'ArrowDown': -80, 'ArrowLeft': -75, 'ArrowRight': -77,
      'Home': -71, 'End': -79, 'PageUp': -73, 'PageDown': -81, 'Insert': -82, 'Delete': -83,
      'F1': -59, 'F10': -68, 'F11': -133
    },
    // The numeric keypad sends its characters whatever the Num Lock state, as on the desktop.
    keypadKeys: {
      'Numpad0': 48, 'Numpad1': 49, 'Numpad2': 50, 'Numpad3': 51, 'Numpad4': 52,
      'Numpad5': 53, 'Numpad6': 54, 'Numpad7': 55, 'Numpad8': 56, 'Numpad9': 57,
      'NumpadDecimal': 46, 'NumpadAdd': 43, 'NumpadSubtract': 45, 'NumpadMultiply': 42,
      'NumpadDivide': 47, 'NumpadEnter': 13
    },
    // Keys that would scroll the page.
    scrollKeys: {' ': 1, 'ArrowUp': 1, 'ArrowDown': 1, 'ArrowLeft': 1, 'ArrowRight': 1,
                 'PageUp': 1, 'PageDown': 1, 'Home': 1, 'End': 1},

    // Wakes the sleeping program from a fresh task, never from inside the event handler.
    wakeSoon: function() {
      if (VK.wakeQueued || !VK.wake) return;
      VK.wakeQueued = true;
      setTimeout(function() {
        VK.wakeQueued = false;
        if (VK.wake) VK.wake();
      }, 0);
    },
    post: function(bits) {
      VK.events |= bits;
      VK.wakeSoon();
    },

    keyCode: function(e) {
      if (e.code in VK.keypadKeys) return VK.keypadKeys[e.code];
      if (e.key in VK.namedKeys) return VK.namedKeys[e.key];
      var chars = Array.from(e.key || '');
      if (chars.length === 1) return chars[0].codePointAt(0);
      return 0;
    },
    onCanvasKey: function(e) {
      if (VK.ended) return;
      if (e.altKey && !e.ctrlKey && (e.key === 'Enter' || e.code === 'NumpadEnter')) {
        e.preventDefault();  // Alt+Enter: fullscreen, as on the desktop
        if (!e.repeat && VK.toggleFullscreen) VK.toggleFullscreen();
        return;
      }
      // Ctrl+key (but AltGr, which is Ctrl+Alt on some systems), Alt+key and Meta+key belong to
      // the browser.
      if (e.metaKey || (e.ctrlKey !== e.altKey)) return;
      var code = VK.keyCode(e);
      if (code === 0) return;
      e.preventDefault();
      e.stopPropagation();
      if (!VK.started) {
        VK.start();  // this key only starts the game
        return;
      }
      // The browser's own key repeat is ignored: the program repeats held keys itself.
      if (e.repeat) return;
      if (VK.keys.length < 64) {
        VK.keys.push(code);
        VK.holders.push(VK.keyId(e));
      }
      VK.post(1);
    },
    onCanvasKeyUp: function(e) {
      if (VK.ended || !VK.started) return;
      if (VK.releases.length < 64) VK.releases.push(VK.keyId(e));
      VK.post(1);
    },
    keyId: function(e) {
      var name = e.code || e.key || '';
      if (!(name in VK.keyIds)) VK.keyIds[name] = VK.nextKeyId++;
      return VK.keyIds[name];
    },
    onPageKey: function(e) {
      if (VK.ended || e.target === VK.canvas) return;
      if (!VK.started && !e.ctrlKey && !e.altKey && !e.metaKey && VK.keyCode(e) !== 0 &&
          !(e.target && e.target.closest && e.target.closest('button, a, input'))) {
        e.preventDefault();
        VK.start();
        return;
      }
      var onControl = e.target && e.target.closest && e.target.closest('button, a, input');
      if (!onControl && VK.scrollKeys[e.key]) e.preventDefault();  // the page never scrolls
    },

    // The first click or key: the program's clock starts, sound may play.
    start: function() {
      if (VK.started || VK.ended) return;
      VK.started = true;
      var overlay = document.getElementById('overlay');
      if (overlay) overlay.hidden = true;
      VK.canvas.focus({preventScroll: true});
      VK.startAudio();
      VK.post(2);
    },

    updateAway: function() {
      var away = document.hidden || !document.hasFocus() || !VK.hasGameFocus();
      if (away !== VK.away) {
        VK.away = away;
        VK.post(16);
      }
    },

    // The canvas has the keys, or the text field that takes a typed line from the device's own
    // keyboard while the program reads one.
    hasGameFocus: function() {
      var active = document.activeElement;
      return active === VK.canvas ||
             (VK.lineEntry && active !== null && active.id === 'name-field');
    },

    // ---- Keys from the page's own controls (the touch pad, the text field) ----
    lineEntry: false,
    // A control `name` goes down like a key with `code` (as keyCode gives it); it repeats while
    // held, as a held key does, until pressUp(name). Before the program runs it does nothing.
    pressDown: function(name, code) {
      if (VK.ended || !VK.started) return;
      if (!VK.hasGameFocus()) VK.canvas.focus({preventScroll: true});
      if (VK.keys.length < 64) {
        VK.keys.push(code);
        VK.holders.push(VK.keyId({code: 'control:' + name}));
      }
      VK.post(1);
    },
    pressUp: function(name) {
      if (VK.ended || !VK.started) return;
      if (VK.releases.length < 64) VK.releases.push(VK.keyId({code: 'control:' + name}));
      VK.post(1);
    },
    // Characters typed into the text field: each waits for room in the program's key queue.
    typeKeys: function(codes) {
      if (VK.ended || !VK.started) return;
      codes.forEach(function(code) {
        if (VK.keys.length < 1024) {
          VK.keys.push(code);
          VK.holders.push(-1);
        }
      });
      VK.post(1);
    },

    // ---- The stored folder ----
    // A file is written whole beside its place under a temporary name (".NAME.tmp") and then
    // renamed over it. Such a file is never stored nor loaded: the store holds each file only
    // complete, so that a reload at any moment finds the old table or the new one.
    keepOnlyWholeFiles: function() {
      var reconcile = IDBFS.reconcile;
      IDBFS.reconcile = function(src, dst, callback) {
        var entries = {};
        Object.keys(src.entries).forEach(function(path) {
          if (!/\/\.[^\/]*\.tmp$/.test(path)) entries[path] = src.entries[path];
        });
        return reconcile(Object.assign({}, src, {entries: entries}), dst, callback);
      };
    },
    // Once the table holds an entry, the browser is asked (once a page) to keep the page's
    // storage even when space runs short.
    persistAsked: false,
    askToPersist: function(path) {
      if (VK.persistAsked || !navigator.storage || !navigator.storage.persist) return;
      var lines;
      try {
        lines = FS.readFile(path, {encoding: 'utf8'}).split('\n');
      } catch (e) {
        return;  // no table yet
      }
      var entry = lines.some(function(line, i) { return i % 2 === 0 && line.trim() !== ''; });
      if (!entry) return;
      VK.persistAsked = true;
      VK.stats.persistAsked = true;
      navigator.storage.persisted().then(function(persisted) {
        return persisted || navigator.storage.persist();
      }).then(function(persisted) {
        VK.stats.persisted = persisted;
      }).catch(function() {});
    },

    // Listeners of this run of the program, taken away when it ends (the page may run another).
    listeners: [],
    observers: [],
    listen: function(target, type, handler) {
      target.addEventListener(type, handler);
      VK.listeners.push([target, type, handler]);
    },
    stopListening: function() {
      VK.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2]); });
      VK.listeners = [];
      VK.observers.forEach(function(o) { o.disconnect(); });
      VK.observers = [];
    },

    // ---- Picture ----
    // Follows the canvas's size on the page in device pixels, where the program draws its
    // picture 1:1 when the native picture does not fit it by whole factors.
    watchDisplaySize: function(canvas) {
      var report = function(width, height) {
        width = Math.round(width);
        height = Math.round(height);
        if (width === VK.displayWidth && height === VK.displayHeight) return;
        VK.displayWidth = width;
        VK.displayHeight = height;
        VK.post(32);
      };
      var observer = new ResizeObserver(function(entries) {
        var entry = entries[entries.length - 1];
        var ratio = window.devicePixelRatio || 1;
        var width = entry.contentRect.width * ratio, height = entry.contentRect.height * ratio;
        // The browser's own device-pixel box is exact, but where it disagrees with the CSS box
        // by more than its rounding, the ratio is emulated (developer tools) and the CSS box
        // times the ratio is what the page shows.
        var box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1) {
          width = box.inlineSize;
          height = box.blockSize;
        }
        report(width, height);
      });
      VK.observers.push(observer);
      try {
        observer.observe(canvas, {box: 'device-pixel-content-box'});
      } catch (e) {
        observer.observe(canvas);
      }
    },
    frame: function() {
      VK.stats.frames++;
      if (VK.stats.firstFrameMs < 0) VK.stats.firstFrameMs = performance.now();
    }
  },

  vorkat_web_init__deps: ['$VK'],
  vorkat_web_init: function() {
    VK.keepOnlyWholeFiles();
    FS.mkdir('/vorkat');
    FS.mount(IDBFS, {}, '/vorkat');
    FS.chdir('/vorkat');

    var canvas = document.getElementById('screen');
    VK.canvas = canvas;
    // A desynchronized canvas reaches the screen without a frame of the page's own: about half
    // the browser's cost of an update.
    VK.context = canvas.getContext('2d', {alpha: false, desynchronized: true});
    VK.watchDisplaySize(canvas);
    VK.listen(canvas, 'keydown', VK.onCanvasKey);
    VK.listen(canvas, 'keyup', VK.onCanvasKeyUp);
    VK.listen(document, 'keydown', VK.onPageKey);
    VK.listen(canvas, 'mousedown', function() { VK.start(); });
    var overlay = document.getElementById('overlay');
    if (overlay) {
      overlay.hidden = !!Module['startNow'];
      VK.listen(overlay, 'mousedown', function(e) {
        e.preventDefault();
        VK.start();
      });
    }
    ['focus', 'blur'].forEach(function(name) {
      VK.listen(canvas, name, VK.updateAway);
      VK.listen(window, name, VK.updateAway);
    });
    VK.listen(document, 'visibilitychange', VK.updateAway);
    VK.listen(document, 'focusin', VK.updateAway);  // the text field, and back

    // For the tests and the benchmark.
    var api = window.vorkat || (window.vorkat = {});
    api.stats = VK.stats;
    api.started = function() { return VK.started; };
    api.ended = function() { return VK.ended; };
    api.state = function() {
      return new Promise(function(resolve) {
        VK.stateWaiters.push(resolve);
        VK.post(8);
      });
    };
    api.seed = function(n) {
      VK.seed = n;
      VK.post(4);
    };
    // A run the page starts after the one before ended ("Play again", itself a click) starts at
    // once.
    if (Module['startNow']) VK.start();
    VK.toggleFullscreen = api.toggleFullscreen || null;
    api.start = VK.start;
    api.pressDown = VK.pressDown;
    api.pressUp = VK.pressUp;
    api.typeKeys = VK.typeKeys;
    api.lineEntry = function() { return VK.lineEntry; };
    // Only the test page has the hooks (web_test_hooks.cpp); the shipped page has none.
    if (typeof _vorkat_web_test_source === 'function') {
      // `rgb` (base64 RGB bytes, `width` x `height`) scaled as the canvas is scaled to `outWidth`
      // x `outHeight`, as base64 RGB bytes.
      api.scaledForTest = function(rgb, width, height, outWidth, outHeight) {
        var bytes = atob(rgb);
        var at = _vorkat_web_test_source(width * height) >> 2;
        for (var i = 0; i < width * height; i++) {
          HEAPU32[at + i] = bytes.charCodeAt(3 * i) | bytes.charCodeAt(3 * i + 1) << 8 |
                            bytes.charCodeAt(3 * i + 2) << 16 | 0xff000000;
        }
        var out = _vorkat_web_test_scale(width, height, outWidth, outHeight) >> 2;
        var text = '';
        for (var j = 0; j < outWidth * outHeight; j++) {
          var p = HEAPU32[out + j];
          text += String.fromCharCode(p & 255, (p >> 8) & 255, (p >> 16) & 255);
        }
        return btoa(text);
      };
    }
  },

  vorkat_web_seconds_since_midnight: function() {
    var d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
  },

  vorkat_web_poll__deps: ['$VK'],
  vorkat_web_poll: function() {
    var events = VK.events;
    VK.events = 0;
    if (VK.started) events |= 2;
    return events;
  },

  vorkat_web_next_key__deps: ['$VK'],
  vorkat_web_next_key: function() {
    VK.holder = VK.holders.length ? VK.holders.shift() : 0;
    return VK.keys.length ? VK.keys.shift() : 0;
  },

  vorkat_web_key_holder__deps: ['$VK'],
  vorkat_web_key_holder: function() {
    return VK.holder || 0;
  },

  vorkat_web_next_release__deps: ['$VK'],
  vorkat_web_next_release: function() {
    return VK.releases.length ? VK.releases.shift() : 0;
  },

  vorkat_web_page_away__deps: ['$VK'],
  vorkat_web_page_away: function() {
    return VK.away ? 1 : 0;
  },

  vorkat_web_take_seed__deps: ['$VK'],
  vorkat_web_take_seed: function() {
    return VK.seed;
  },

  vorkat_web_publish_state__deps: ['$VK'],
  vorkat_web_publish_state: function(json) {
    var state = JSON.parse(UTF8ToString(json));
    var waiters = VK.stateWaiters;
    VK.stateWaiters = [];
    waiters.forEach(function(resolve) { resolve(state); });
  },

  vorkat_web_sleep__deps: ['$VK'],
  vorkat_web_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      VK.wake = function() {
        if (VK.wakeTimer) clearTimeout(VK.wakeTimer);
        VK.wakeTimer = 0;
        VK.wake = null;
        VK.stats.wakes++;
        wakeUp();
      };
      if (VK.events) {
        VK.wakeSoon();  // something came while the program ran
      } else if (ms >= 0) {
        VK.wakeTimer = setTimeout(VK.wake, Math.min(ms, 2147483647));
      }
    });
  },

  vorkat_web_line_entry__deps: ['$VK'],
  vorkat_web_line_entry: function(active) {
    VK.lineEntry = !!active;
    // The page's controls (touch_controls.js) show or hide the text field.
    document.dispatchEvent(new CustomEvent('vorkat-line-entry', {detail: VK.lineEntry}));
  },

  vorkat_web_ended__deps: ['$VK'],
  vorkat_web_ended: function(status) {
    VK.ended = true;
    VK.wake = null;
    if (VK.wakeTimer) clearTimeout(VK.wakeTimer);
    VK.stopListening();
    var message = document.getElementById('status');
    if (message) {
      var error = window.vorkat && window.vorkat.lastError;
      message.textContent = status === 0 ? '' : 'The game stopped' + (error ? ': ' + error : '');
      message.hidden = status === 0;
    }
    var audio = VK.audio;
    if (audio.context) audio.context.close();
    // The page offers to play again (a new run of the program).
    document.dispatchEvent(new CustomEvent('vorkat-ended', {detail: status}));
  },

  vorkat_web_paused__deps: ['$VK'],
  vorkat_web_paused: function(statusLine, title) {
    if (VK.ended) return;
    var message = document.getElementById('status');
    if (message) {
      message.textContent = statusLine ? UTF8ToString(statusLine) : '';
      message.hidden = !statusLine;
    }
    document.title = UTF8ToString(title);
  },

  vorkat_web_display_width__deps: ['$VK'],
  vorkat_web_display_width: function() {
    return VK.displayWidth;
  },

  vorkat_web_display_height__deps: ['$VK'],
  vorkat_web_display_height: function() {
    return VK.displayHeight;
  },

  vorkat_web_present__deps: ['$VK'],
  vorkat_web_present: function(rgba, width, height, rects, count) {
    var canvas = VK.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                              width, height);
    if (count === 0) {
      VK.context.putImageData(image, 0, 0);
    } else {
      for (var i = 0; i < count; i++) {
        var r = (rects >> 2) + 4 * i;
        VK.context.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2],
                                HEAP32[r + 3]);
      }
    }
    VK.frame();
  },

  vorkat_web_begin_file_update__deps: ['$VK'],
  vorkat_web_begin_file_update: function(name) {
    var key = 'vorkat:' + UTF8ToString(name);
    return Asyncify.handleSleep(function(wakeUp) {
      var reload = function() {
        FS.syncfs(true, function(err) {
          if (err) console.warn('vorkat: cannot load the stored files:', err);
          wakeUp();
        });
      };
      if (!navigator.locks) {
        reload();  // no Web Locks (not a secure context): one tab at a time is up to the player
        return;
      }
      navigator.locks.request(key, function() {
        reload();
        return new Promise(function(release) { VK.locks[key] = release; });
      }).catch(function(err) {
        console.warn('vorkat: no lock on the stored files:', err);
        reload();
      });
    });
  },

  vorkat_web_end_file_update__deps: ['$VK'],
  vorkat_web_end_file_update: function(name) {
    var path = UTF8ToString(name);
    var key = 'vorkat:' + path;
    return Asyncify.handleSleep(function(wakeUp) {
      FS.syncfs(false, function(err) {
        if (err) console.warn('vorkat: cannot save the stored files:', err);
        if (!err) VK.askToPersist(path);
        var release = VK.locks[key];
        delete VK.locks[key];
        if (release) release();
        wakeUp();
      });
    });
  }
});
