// The page's side of sharing games (browser build): share.js on the page holds the address
// and the player's choice; the program only hands it each finished game.
mergeInto(LibraryManager.library, {
  vorkat_web_share_configured: function() {
    return window.vorkatShare && window.vorkatShare.url ? 1 : 0;
  },

  vorkat_web_share_game: function(text, length, why) {
    if (!window.vorkatShare) return;
    if (length <= 0) {
      window.vorkatShare.gameFinished(null, UTF8ToString(why));
      return;
    }
    // A recording is ASCII text: one byte, one character.
    var bytes = HEAPU8.subarray(text, text + length);
    var chars = [];
    for (var i = 0; i < bytes.length; i += 8192) {
      chars.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 8192)));
    }
    window.vorkatShare.gameFinished(chars.join(''), '');
  },
});
