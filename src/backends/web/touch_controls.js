// The page's touch controls: a pad of the game's and the menus' keys, shown on touch screens and
// hidden once a keyboard is used (the gamepad code may hide it too), and a text field that
// raises the device's own keyboard while the program reads a typed line (the name for the
// highscore table).
//
// A button goes down and up like a key (window.vorkat.pressDown / pressUp), so that a held
// button repeats at the program's own pace; several fingers may hold several buttons.
(function() {
  'use strict';

  // Key codes as the page hands keys to the program: characters, or extended scan codes negated.
  var kLeft = -75, kRight = -77, kUp = -72, kDown = -80, kF1 = -59;
  var kEnter = 13, kEsc = 27, kBackspace = 8;

  // [name, key code, label, what it does] of each button, in the two clusters of the pad.
  var kMoveButtons = [
    ['up', kUp, '\u25b2', 'rotate / up'],
    ['left', kLeft, '\u25c0', 'left'],
    ['right', kRight, '\u25b6', 'right'],
    ['down', kDown, '\u25bc', 'drop a row / down'],
  ];
  var kActionButtons = [
    ['enter', kEnter, 'OK', 'choose'],
    ['escape', kEsc, 'Esc', 'end the game / back'],
    ['drop', 48, 'Drop', 'fast drop'],
    ['acid', 32, 'Acid', 'acid rain'],
    ['pause', 112, 'Pause', 'pause'],
    ['info', kF1, 'Info', 'info page'],
  ];
  var kVibrate_ms = 12;

  var body = document.body;
  var pad = null;
  var field = null;
  var held = {};  // button name -> the pointers holding it

  function api() {
    return window.vorkat || {};
  }

  var kClickText = 'Click or press a key to play', kTapText = 'Tap to play';

  function show(on) {
    body.classList.toggle('touch', on);
    var overlay = document.getElementById('overlay');
    if (overlay && overlay.textContent === (on ? kClickText : kTapText)) {
      overlay.textContent = on ? kTapText : kClickText;
    }
    updateField();
  }

  function makeButton(buttonDef) {
    var button = document.createElement('div');
    button.className = 'pad-key pad-' + buttonDef[0];
    button.setAttribute('role', 'button');
    button.setAttribute('aria-label', buttonDef[3]);
    button.dataset.name = buttonDef[0];
    button.dataset.code = String(buttonDef[1]);
    var label = document.createElement('span');
    label.textContent = buttonDef[2];
    var hint = document.createElement('small');
    hint.textContent = buttonDef[3];
    button.append(label, hint);
    return button;
  }

  function cluster(id, buttonDefs) {
    var box = document.createElement('div');
    box.id = id;
    box.className = 'pad-cluster';
    buttonDefs.forEach(function(buttonDef) { box.appendChild(makeButton(buttonDef)); });
    return box;
  }

  function buttonOf(e) {
    return e.target && e.target.closest ? e.target.closest('.pad-key') : null;
  }

  function onDown(e) {
    var button = buttonOf(e);
    if (!button) return;
    e.preventDefault();  // no focus change, no text selection, no mouse events after it
    if (e.pointerType === 'touch') show(true);
    if (button.setPointerCapture) {
      try {
        button.setPointerCapture(e.pointerId);
      } catch (err) {
        // the pointer is gone already
      }
    }
    var name = button.dataset.name;
    var pointers = held[name] || (held[name] = {});
    var first = Object.keys(pointers).length === 0;
    pointers[e.pointerId] = true;
    button.classList.add('down');
    var vorkat = api();
    if (!vorkat.started || !vorkat.started()) return;  // the first tap starts the page (onUp)
    if (first) {
      if (navigator.vibrate) navigator.vibrate(kVibrate_ms);
      vorkat.pressDown('pad-' + name, Number(button.dataset.code));
    }
  }

  function onUp(e) {
    var button = buttonOf(e);
    if (!button) return;
    e.preventDefault();
    var name = button.dataset.name;
    var pointers = held[name];
    if (!pointers || !pointers[e.pointerId]) return;
    delete pointers[e.pointerId];
    if (Object.keys(pointers).length > 0) return;
    button.classList.remove('down');
    var vorkat = api();
    if (vorkat.started && !vorkat.started()) {
      // Browsers let a page play sound only from the end of a tap: the first one starts it.
      if (e.type === 'pointerup' && vorkat.start) vorkat.start();
      return;
    }
    if (vorkat.pressUp) vorkat.pressUp('pad-' + name);
  }

  function buildPad() {
    pad = document.createElement('div');
    pad.id = 'pad';
    pad.append(cluster('pad-move', kMoveButtons), cluster('pad-act', kActionButtons));
    var stage = document.getElementById('stage');
    stage.parentNode.insertBefore(pad, stage.nextSibling);
    pad.addEventListener('pointerdown', onDown);
    pad.addEventListener('pointerup', onUp);
    pad.addEventListener('pointercancel', onUp);
    pad.addEventListener('lostpointercapture', onUp);
    // A long press must not open a menu or start a selection; a touch must not scroll or zoom.
    pad.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    pad.addEventListener('touchstart', function(e) { e.preventDefault(); }, {passive: false});
  }

  // ---- The text field for a typed line ----
  var sent = '';  // what the program has been sent of the field's text since the line began

  function updateField() {
    var vorkat = api();
    var on = body.classList.contains('touch') && !!vorkat.lineEntry && vorkat.lineEntry();
    if (on === !field.hidden) return;
    field.form.hidden = !on;
    field.hidden = !on;
    if (on) {
      field.value = '';
      sent = '';
      field.focus({preventScroll: true});  // raises the device's keyboard
    } else {
      field.blur();
      var canvas = document.getElementById('screen');
      if (canvas) canvas.focus({preventScroll: true});
    }
  }

  // Sends the change of the field's text as keys: a Backspace for each character taken off the
  // end of what was sent, then the characters added.
  function onInput() {
    var now = Array.from(field.value.replace(/[\r\n]/g, ''));
    var before = Array.from(sent);
    var same = 0;
    while (same < now.length && same < before.length && now[same] === before[same]) same++;
    var codes = [];
    for (var i = before.length; i > same; i--) codes.push(kBackspace);
    for (var j = same; j < now.length; j++) codes.push(now[j].codePointAt(0));
    sent = now.join('');
    if (codes.length && api().typeKeys) api().typeKeys(codes);
  }

  function onEnter(e) {
    e.preventDefault();
    onInput();
    if (api().typeKeys) api().typeKeys([kEnter]);
    field.value = '';  // a refused entry ("Redo from start") is typed again from empty
    sent = '';
  }

  function buildField() {
    var form = document.createElement('form');
    form.id = 'name-entry';
    form.hidden = true;
    form.setAttribute('autocomplete', 'off');
    var label = document.createElement('label');
    label.textContent = 'Name: ';
    field = document.createElement('input');
    field.id = 'name-field';
    field.type = 'text';
    field.hidden = true;
    field.setAttribute('autocomplete', 'off');
    field.setAttribute('autocapitalize', 'words');
    field.setAttribute('spellcheck', 'false');
    field.setAttribute('enterkeyhint', 'done');
    field.maxLength = 255;
    label.appendChild(field);
    form.appendChild(label);
    form.addEventListener('submit', onEnter);
    field.addEventListener('input', onInput);
    field.addEventListener('keydown', function(e) {
      if (e.key === 'Enter') onEnter(e);
    });
    var stage = document.getElementById('stage');
    stage.appendChild(form);
    document.addEventListener('vorkat-line-entry', updateField);
  }

  buildPad();
  buildField();

  // Shown on a touch screen; a touch anywhere shows it, a key of a keyboard (not one typed into
  // the text field) hides it, and so may the page's gamepad code (window.vorkatTouch.show).
  // (A "gamepadconnected" listener is not added here: it alone keeps the browser polling for
  // gamepads, at about a per cent of a core.)
  var coarse = window.matchMedia && window.matchMedia('(pointer: coarse)');
  show(!!(coarse && coarse.matches));
  document.addEventListener('pointerdown', function(e) {
    if (e.pointerType === 'touch') show(true);
  }, true);
  document.addEventListener('keydown', function(e) {
    if (e.target !== field && e.isTrusted && e.key !== 'Unidentified') show(false);
  }, true);
  window.vorkatTouch = {show: show};
})();
