// The page's shared-table control: shown only when the page names a server (<meta
// name="vorkat-share" content="URL">), off until the player turns it on (remembered in
// localStorage); each finished game is then POSTed in the background and one status line says
// what the server answered.
(function() {
  'use strict';
  var kStoredChoice = 'vorkat-share-games';
  var meta = document.querySelector('meta[name="vorkat-share"]');
  var address = meta ? (meta.getAttribute('content') || '').trim() : '';
  if (!address) return;
  var base;
  try {
    base = new URL(address, window.location.href);
  } catch (e) {
    base = null;
  }
  if (!base || (base.protocol !== 'http:' && base.protocol !== 'https:') || base.username ||
      base.password || base.search || base.hash) {
    console.warn('vorkat: the shared table\'s address is not http(s)://HOST[:PORT][/PATH]: ' +
                 address);
    return;
  }
  var root = base.href.replace(/\/+$/, '');

  function storedChoice() {
    try {
      return window.localStorage.getItem(kStoredChoice) === 'on';
    } catch (e) {
      return false;  // storage refused: the choice lasts for this visit only
    }
  }
  function storeChoice(on) {
    try {
      window.localStorage.setItem(kStoredChoice, on ? 'on' : 'off');
    } catch (e) {
      // as above
    }
  }

  var box = document.createElement('div');
  box.id = 'share';
  var label = document.createElement('label');
  var toggle = document.createElement('input');
  toggle.type = 'checkbox';
  toggle.id = 'share-toggle';
  toggle.checked = storedChoice();
  label.appendChild(toggle);
  label.appendChild(document.createTextNode(' Send my finished games to the shared table'));
  var link = document.createElement('a');
  link.id = 'share-table';
  link.href = root + '/';
  link.target = '_blank';
  link.rel = 'noopener';
  link.textContent = 'Shared table';
  link.style.color = '#fff';
  link.style.marginLeft = '1em';
  var status = document.createElement('span');
  status.id = 'share-status';
  status.setAttribute('role', 'status');
  status.style.marginLeft = '1em';
  box.appendChild(label);
  box.appendChild(document.createTextNode(' '));
  box.appendChild(link);
  box.appendChild(document.createTextNode(' '));
  box.appendChild(status);

  // A click on the control must not take the keys from the game for long.
  toggle.addEventListener('change', function() {
    storeChoice(toggle.checked);
    status.textContent = toggle.checked ? 'Your next finished games will be sent.' : '';
    var canvas = document.getElementById('screen');
    if (canvas) canvas.focus({preventScroll: true});
  });

  function place() {
    var bar = document.getElementById('bar');
    (bar || document.body).appendChild(box);
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', place);
  } else {
    place();
  }

  // The one line that says what became of a game (as the window's --share says it).
  function describe(code, answer) {
    if (answer && typeof answer.error === 'string') {
      var detail = typeof answer.detail === 'string' && answer.detail ? ': ' + answer.detail : '';
      return 'Not stored: ' + answer.error + detail + '.';
    }
    if ((code === 200 || code === 201) && answer && answer.id !== undefined &&
        answer.rank !== undefined && answer.points !== undefined) {
      return (code === 201 ? 'Stored' : 'Already stored') + ' as game ' + answer.id + ', rank ' +
             answer.rank + ' with ' + answer.points + ' points.';
    }
    return 'The server answered status ' + code + '.';
  }

  // At most one game on its way at a time; a few more wait, the rest are not sent.
  var kMaxWaiting = 8;
  var waiting = [];
  var sending = false;

  function sendNext() {
    if (sending || waiting.length === 0) return;
    sending = true;
    var recording = waiting.shift();
    status.textContent = 'Sending the game…';
    fetch(root + '/api/games', {
      method: 'POST',
      body: recording,
      headers: {'Content-Type': 'text/plain'},
      credentials: 'omit',
      mode: 'cors',
    }).then(function(response) {
      return response.text().then(function(text) {
        var answer = null;
        try {
          answer = JSON.parse(text);
        } catch (e) {
          answer = null;
        }
        status.textContent = describe(response.status, answer);
      });
    }, function() {
      status.textContent = 'Not sent: the shared table cannot be reached.';
    }).then(function() {
      sending = false;
      sendNext();
    });
  }

  window.vorkatShare = {
    url: root,
    // The program hands over each finished game; only a player who chose to share sends it.
    gameFinished: function(recording, why) {
      if (!toggle.checked) return;
      if (recording === null) {
        status.textContent = 'Not sent: ' + why + '.';
        return;
      }
      if (waiting.length >= kMaxWaiting) {
        status.textContent = 'Not sent: ' + waiting.length + ' games are still waiting.';
        return;
      }
      waiting.push(recording);
      sendNext();
    },
  };
})();
