// The page's replay viewer, loaded only for index.html?watch=ID: fetches game ID from the page's
// own shared table (the address in its vorkat-share meta element, never one from the link),
// then loads the viewer (vorkat-viewer.js) and plays the game in the picture at its own pace.
// The status line says whose game plays and how it ended; "Play" then opens the game itself.
// Esc stops the watch; on a touch screen (the page shows its touch pad) a "Stop" button beside
// the status line does what Esc does.
(function() {
  'use strict';
  // What a stored game can weigh (the shared table takes at most 256 KiB).
  var kMaxRecordingBytes = 256 * 1024;
  var overlay = document.getElementById('overlay');
  var status = document.getElementById('status');
  var play = document.getElementById('again');
  var api = window.vorkat;
  // For the tests: what the page knows of the game it plays, and how it ended.
  api.watch = {id: '', name: '', points: null, lines: null, ended: false, error: '', result: null};
  document.body.classList.add('watching');

  // The Stop button presses Esc as the touch pad presses its keys (a watch ignores every other
  // key); before the game plays, the press also starts it, so that it ends at once.
  var stop = document.createElement('button');
  stop.id = 'stop';
  stop.type = 'button';
  stop.textContent = 'Stop';
  stop.hidden = true;
  status.parentNode.insertBefore(stop, status.nextSibling);
  stop.addEventListener('mousedown', function(e) { e.preventDefault(); });
  stop.addEventListener('click', function() {
    if (!api.started || !api.pressDown) return;
    if (!api.started()) api.start();
    api.pressDown('stop', 27);
    api.pressUp('stop');
  });
  function touchScreen() {
    return document.body.classList.contains('touch');
  }

  function say(text) {
    status.textContent = text;
    status.hidden = !text;
  }
  // The end of the visit: what happened, and the way to the game itself.
  function finish(text, error) {
    api.watch.ended = true;
    api.watch.error = error || '';
    say(text);
    stop.hidden = true;
    overlay.hidden = true;
    play.textContent = 'Play';
    play.hidden = false;
  }
  play.addEventListener('mousedown', function(e) { e.preventDefault(); });
  play.addEventListener('click', function() {
    window.location.assign(window.location.pathname);  // the page without ?watch
  });
  function cannotWatch(why) {
    finish('This game cannot be watched: ' + why + '.', why);
  }

  var id = new URLSearchParams(window.location.search).get('watch') || '';
  api.watch.id = id;
  // A game's number, and nothing else, goes into the address.
  if (!/^[0-9]{1,18}$/.test(id)) {
    cannotWatch('"' + id.slice(0, 40) + '" is not the number of a game');
    return;
  }
  var root = window.vorkatShare && window.vorkatShare.url;
  if (!root) {
    cannotWatch('this page names no shared table');
    return;
  }
  overlay.textContent = 'Loading game ' + id + '…';
  overlay.style.cursor = 'default';

  function fetchGame() {
    return fetch(root + '/api/games/' + id, {credentials: 'omit', mode: 'cors'}).then(
      function(response) {
        if (response.status === 404) throw new Error('the shared table has no game ' + id);
        if (!response.ok) throw new Error('the shared table answered status ' + response.status);
        return response.arrayBuffer();
      }, function() {
        throw new Error('the shared table cannot be reached');
      }).then(function(buffer) {
        if (buffer.byteLength > kMaxRecordingBytes) throw new Error('the recording is too large');
        return new Uint8Array(buffer);
      });
  }

  function loadViewer() {
    if (window.createVorkatViewer) return Promise.resolve();
    return new Promise(function(resolve, reject) {
      var script = document.createElement('script');
      script.src = 'vorkat-viewer.js';
      script.onload = resolve;
      script.onerror = function() { reject(new Error('the viewer could not be loaded')); };
      document.body.appendChild(script);
    });
  }

  // The recording's own words (its last two lines, "result" and "end"), for what the status
  // line says while it plays.
  var watched = null;
  function begins(name, points, lines) {
    watched = {name: name || 'anonymous', points: points, lines: lines};
    api.watch.name = watched.name;
    api.watch.points = points;
    api.watch.lines = lines;
  }
  function count(n, what) {
    return n + ' ' + what + (n === 1 ? '' : 's');
  }
  function watchingLine() {
    return watched ? 'Watching game ' + id + ': ' + watched.name + ', ' +
                     count(watched.points, 'point') +
                     (touchScreen() ? ' (tap Stop to end)' : ' (Esc stops)') :
                     'Watching game ' + id;
  }
  function overlayLine() {
    return (touchScreen() ? 'Tap' : 'Click or press a key') + ' to watch game ' + id;
  }
  // While the game is watched, the line, the overlay and the Stop button follow the pad, which
  // shows on a touch and hides at a key of a keyboard.
  var playing = false;
  function showWatching() {
    if (!playing || api.watch.ended) return;
    say(watchingLine());
    stop.hidden = !touchScreen();
    if (!overlay.hidden) overlay.textContent = overlayLine();
  }
  new MutationObserver(showWatching).observe(document.body,
                                             {attributes: true, attributeFilter: ['class']});

  function run(recording) {
    var module = null;
    var lastError = '';
    var done = false;
    // The program's one line on what went wrong, without its name and trailing stop.
    var reason = function() {
      return lastError.replace(/^vorkat: (the recording(: | cannot be played: ))?/, '')
          .replace(/\.$/, '') || 'it ended unexpectedly';
    };
    // The program ended: through its backend (the game's end, Esc, a replay that went another
    // way), or with an exit where no backend was left to tell (a check at the very end).
    var ended = function(code) {
      if (done) return;
      done = true;
      var state = null;
      try {
        state = module.watchState();
      } catch (e) {
        state = null;
      }
      api.watch.result = state;
      if (code !== 0) {
        cannotWatch(reason());
      } else if (/stopped by Esc/.test(lastError)) {
        finish('Stopped watching game ' + id + '.');
      } else if (state && watched) {
        finish('Game ' + id + ' by ' + watched.name + ' ended with ' +
               count(state.points, 'point') + ' and ' + count(state.lines, 'line') + '.');
      } else {
        finish('Game ' + id + ' ended.');
      }
    };
    document.addEventListener('vorkat-ended', function(e) { ended(e.detail); });
    module = {
      recording: recording,
      watchBegins: function(name, points, lines) {
        begins(name, points, lines);
        overlay.textContent = overlayLine();
        overlay.style.cursor = 'pointer';
        playing = !done;
        showWatching();
      },
      print: function(text) { console.log(text); },
      printErr: function(text) {
        console.warn(text);
        lastError = text;
        api.lastError = text;
      },
      // Every exit passes here, also the first sleep of the program (its main returns 0 while
      // it waits); an ending with 0 has told the page through its backend already.
      quit: function(code, toThrow) {
        if (code !== 0) ended(code);
        throw toThrow;
      },
      onAbort: function() {
        lastError = lastError || 'the viewer stopped';
        ended(1);
      },
    };
    window.createVorkatViewer(module);
  }

  Promise.all([fetchGame(), loadViewer()]).then(function(results) {
    run(results[0]);
  }, function(err) {
    cannotWatch(err.message);
  });
})();
