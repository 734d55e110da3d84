// The replay viewer's JavaScript side (vorkat-viewer only): hands the program the recording the
// page fetched (watch.js) and tells the page about the game it plays.
mergeInto(LibraryManager.library, {
  // The program's state once it ended, for the page (the bench's `state` as an object).
  $VW__postset: 'Module["watchState"] = function() {' +
                '  return JSON.parse(UTF8ToString(_vorkat_web_watch_state()));' +
                '};',
  $VW: {},

  vorkat_web_watch_size__deps: ['$VW'],
  vorkat_web_watch_size: function() {
    var bytes = Module['recording'];
    return bytes instanceof Uint8Array ? bytes.length : -1;
  },

  vorkat_web_watch_copy: function(to) {
    HEAPU8.set(Module['recording'], to);
  },

  vorkat_web_watch_begins: function(name, points, lines) {
    if (Module['watchBegins']) Module['watchBegins'](UTF8ToString(name), points, lines);
  },
});
