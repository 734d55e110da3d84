// The page's gamepads (the Gamepad API, standard mapping): while a pad is connected its buttons
// and left stick are read once per animation frame, and what changed is queued for the program
// as pad events (web_gamepad.h), which wake it as keys do.

mergeInto(LibraryManager.library, {
  $VKPad__deps: ['$VK'],
  $VKPad: {
    // The standard mapping's button of each of the program's pad buttons, in the order of
    // platform::PadButton: up, down, left, right, A, B, X, Y, Start, Back (Select).
    buttons: [12, 13, 14, 15, 0, 1, 2, 3, 9, 8],
    kMaxPads: 8,
    seen: {},      // Gamepad.index -> {slot, pressed: [...], x, y}
    polls: 0,      // how often the pads were read (for the tests)
    events: [],    // encoded pad events, oldest first
    polling: false,
    kPadsBit: 1024,  // what vorkat_web_poll reports when pad events wait

    // kind: 1 down, 2 up, 3 stick (x, y in -1..1), 4 gone.
    queue: function(kind, slot, payload) {
      if (VKPad.events.length < 256) VKPad.events.push((kind << 24) | (slot << 21) | payload);
    },
    stickPayload: function(x, y) {
      var q = function(v) {
        v = Math.max(-1, Math.min(1, Number.isFinite(v) ? v : 0));
        return Math.round(v * 500) + 500;
      };
      return (q(x) << 10) | q(y);
    },
    freeSlot: function() {
      var used = {};
      Object.keys(VKPad.seen).forEach(function(k) { used[VKPad.seen[k].slot] = true; });
      for (var slot = 0; slot < VKPad.kMaxPads; slot++) if (!used[slot]) return slot;
      return -1;
    },
    pressed: function(button) {
      return !!button && (button.pressed || button.value > 0.5);
    },

    watch: function() {
      if (VKPad.polling || VK.ended) return;
      VKPad.polling = true;
      requestAnimationFrame(VKPad.poll);
    },
    poll: function() {
      VKPad.polling = false;
      if (VK.ended) return;
      VKPad.polls++;
      var list = [];
      try {
        list = (navigator.getGamepads && navigator.getGamepads()) || [];
      } catch (e) {
        list = [];  // not allowed here (a permissions policy)
      }
      // Only a page that has the focus takes a pad's buttons, as it takes the keys; a press then
      // brings the focus back to the picture.
      var listening = !document.hidden && document.hasFocus();
      var present = {};
      var posted = false;
      for (var i = 0; i < list.length; i++) {
        var pad = list[i];
        if (!pad || pad.connected === false) continue;
        present[pad.index] = true;
        var known = VKPad.seen[pad.index];
        if (!known) {
          var slot = VKPad.freeSlot();
          if (slot < 0) continue;
          known = VKPad.seen[pad.index] = {slot: slot, pressed: [], x: 0, y: 0, fresh: true};
          // The page's list of keys shows the pad's buttons once a pad is there.
          var help = document.getElementById('pad-keys');
          if (help) help.hidden = false;
        }
        for (var b = 0; b < VKPad.buttons.length; b++) {
          var now = VKPad.pressed(pad.buttons && pad.buttons[VKPad.buttons[b]]);
          var was = !!known.pressed[b];
          known.pressed[b] = now;
          // Buttons already held when the pad is first seen count from their next press.
          if (now === was || known.fresh || !listening) continue;
          if (now && window.vorkatTouch) window.vorkatTouch.show(false);  // a pad in use, no touch
          if (!VK.started) {
            if (now) VK.start();  // this button only starts the game
            continue;
          }
          VKPad.queue(now ? 1 : 2, known.slot, b);
          posted = true;
        }
        var x = (pad.axes && pad.axes[0]) || 0, y = (pad.axes && pad.axes[1]) || 0;
        if (listening && VK.started && !known.fresh &&
            (Math.abs(x - known.x) >= 0.01 || Math.abs(y - known.y) >= 0.01)) {
          known.x = x;
          known.y = y;
          VKPad.queue(3, known.slot, VKPad.stickPayload(x, y));
          posted = true;
        } else if (known.fresh) {
          known.x = x;
          known.y = y;
        }
        known.fresh = false;
      }
      Object.keys(VKPad.seen).forEach(function(index) {
        if (present[index]) return;
        VKPad.queue(4, VKPad.seen[index].slot, 0);
        delete VKPad.seen[index];
        posted = true;
      });
      if (posted) {
        if (document.activeElement !== VK.canvas && listening) VK.canvas.focus({preventScroll: true});
        VK.post(VKPad.kPadsBit);
      }
      if (Object.keys(VKPad.seen).length > 0) VKPad.watch();
    }
  },

  vorkat_web_pad_init__deps: ['$VKPad'],
  vorkat_web_pad_init: function() {
    window.addEventListener('gamepadconnected', VKPad.watch);
    window.addEventListener('gamepaddisconnected', VKPad.watch);
    // A pad's button is no user activation: a page it started may not sound yet. The first key,
    // click or touch then lets the waiting output start.
    var wake = function() {
      var audio = VK.audio;
      if (audio.ready && audio.active && audio.context.state === 'suspended') audio.context.resume();
    };
    ['keydown', 'mousedown', 'touchstart'].forEach(function(name) {
      document.addEventListener(name, wake, true);
    });
    var api = window.vorkat || (window.vorkat = {});
    api.padPolls = function() { return VKPad.polls; };
    // A pad the browser knew of before the page loaded.
    try {
      var list = (navigator.getGamepads && navigator.getGamepads()) || [];
      for (var i = 0; i < list.length; i++) if (list[i]) VKPad.watch();
    } catch (e) {
      // no pads here
    }
  },

  vorkat_web_next_pad_event__deps: ['$VKPad'],
  vorkat_web_next_pad_event: function() {
    return VKPad.events.length ? VKPad.events.shift() : 0;
  }
});
