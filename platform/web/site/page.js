// The page around the game: checks what the browser can do, downloads the wasm and the asset
// pack with a byte-driven bar, starts the module, and answers the bridge's calls with stand-ins
// (banner strip, advertisement and reward-video panels, rating and exit dialogs, links in a new
// tab) unless the hosting page supplied its own object as window.glimmoraBridge. Nothing leaves
// the game (More games, Share, a social link) before a grown-up's check: the page's own (a
// button held for three seconds), or the hosting page's bridge object's parentalGate.
(function() {
  'use strict';
  var query = new URLSearchParams(location.search);
  var autoplay = query.has('autoplay');
  var testing = query.has('test');
  // ?record: the session written down as a harness script (?record-store: with the save's content).
  var recording = query.has('record') || query.has('record-store');
  // Stand-in advertisement length in seconds (tests shorten it).
  var adSeconds = Math.max(0, Math.min(30, Number(query.get('ad') || 3) || 0));
  var config = window.glimmoraPage || {};
  var moreGamesUrl = config.moreGamesUrl || 'https://example.org/more-games';
  var shareUrl = config.shareUrl || location.origin + location.pathname;

  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('canvas');

  function showMessage(title, text) {
    $('loader').classList.add('done');
    $('message-title').textContent = title;
    $('message-text').textContent = text;
    $('message').hidden = false;
    document.title = 'glimmora: ' + title.toLowerCase();
  }

  // --- what the browser must offer ---------------------------------------------------------
  function webglMissing() {
    try {
      var probe = document.createElement('canvas');
      return !(probe.getContext('webgl') || probe.getContext('experimental-webgl'));
    } catch (e) {
      return true;
    }
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showMessage('This browser cannot run the game',
                'It has no WebAssembly. Please open the game in an up-to-date browser.');
    return;
  }
  if (!autoplay && webglMissing()) {
    showMessage('This browser cannot show the game',
                'WebGL is switched off or not available. Please turn on hardware acceleration or use another browser.');
    return;
  }

  // --- held sideways ------------------------------------------------------------------------
  // A phone or tablet (a touch screen with no hover) held sideways: the game pauses under a
  // picture asking for it upright. A desktop window, however wide, keeps its portrait column.
  var sidewaysQuery = window.matchMedia ? matchMedia('(orientation: landscape) and (pointer: coarse) and (hover: none)') : null;
  var sideways = function() { return !autoplay && !!sidewaysQuery && sidewaysQuery.matches; };
  var uprightWaiters = [];
  function showTurn() {
    $('turn').hidden = !sideways();
    if (sideways()) return;
    var w = uprightWaiters;
    uprightWaiters = [];
    w.forEach(function(fn) { fn(); });
  }
  if (sidewaysQuery) {
    if (sidewaysQuery.addEventListener) sidewaysQuery.addEventListener('change', showTurn);
    else if (sidewaysQuery.addListener) sidewaysQuery.addListener(showTurn);
  }
  window.addEventListener('resize', showTurn);
  showTurn();

  // --- the calls the game makes on the activity ---------------------------------------------
  var calls = [];     // every bridge call, for the page's own checks and tests
  var events = [];    // analytics events
  var panelTimer = null;

  function callback(name) {
    if (!window.Module || !Module.calledRun) return false;
    return Module.ccall('glimmora_callback', 'number', ['string'], [name]) === 1;
  }

  function closePanel() {
    if (panelTimer) { clearInterval(panelTimer); panelTimer = null; }
    if (gateLetGo) { gateLetGo(); gateLetGo = null; }
    var gateBar = document.querySelector('#panel .gate-bar');
    if (gateBar) gateBar.remove();
    delete $('panel').dataset.for;
    $('panel').hidden = true;
    $('panel-stars').hidden = true;
    $('panel-buttons').textContent = '';
    canvas.focus();
  }

  function button(label, onClick, secondary) {
    var b = document.createElement('button');
    b.textContent = label;
    if (secondary) b.className = 'secondary';
    b.addEventListener('click', onClick);
    $('panel-buttons').appendChild(b);
    return b;
  }

  function panel(kind, title, text) {
    closePanel();
    $('panel').dataset.kind = kind;
    $('panel-title').textContent = title;
    $('panel-text').textContent = text;
    $('panel').hidden = false;
  }

  // A panel with a countdown; `done` runs when it reaches zero. Closing it earlier (where
  // allowed) cancels `done`.
  function countdown(kind, title, seconds, done, closable) {
    panel(kind, title, '');
    var left = seconds;
    var close = button('Close', closePanel, true);
    close.disabled = !closable;
    var tick = function() {
      if (left > 0) {
        $('panel-text').textContent = 'Ends in ' + left + ' s';
        left -= 1;
        return;
      }
      if (panelTimer) { clearInterval(panelTimer); panelTimer = null; }
      $('panel-text').textContent = 'Thank you for watching!';
      close.disabled = false;
      if (done) done();
    };
    tick();
    if (seconds > 0) panelTimer = setInterval(tick, 1000);
  }

  // --- the grown-up check ------------------------------------------------------------------
  // A button held down for a few seconds without letting go: a young child tapping does not
  // pass it. `answer(passed)` is called once, true only when it was held through.
  var GATE_SECONDS = 3;
  function pageGate(what, answer) {
    panel('gate', 'Ask a grown-up', 'Hold the button for ' + GATE_SECONDS + ' seconds');
    $('panel').dataset.for = what;
    var hold = button('Hold', function() {});
    hold.id = 'gate-hold';
    hold.style.touchAction = 'none';
    var bar = document.createElement('div');
    bar.className = 'gate-bar';
    var filled = document.createElement('div');
    bar.appendChild(filled);
    $('panel-buttons').parentNode.insertBefore(bar, $('panel-buttons').nextSibling);
    var timer = null;
    var letGo = function() {
      if (timer) { clearTimeout(timer); timer = null; }
      filled.style.transition = 'none';
      filled.style.width = '0';
    };
    hold.addEventListener('pointerdown', function(e) {
      e.preventDefault();
      letGo();
      void filled.offsetWidth;  // the bar starts empty
      filled.style.transition = 'width ' + GATE_SECONDS + 's linear';
      filled.style.width = '100%';
      timer = setTimeout(function() { timer = null; closePanel(); answer(true); }, GATE_SECONDS * 1000);
    });
    ['pointerup', 'pointerleave', 'pointercancel'].forEach(function(t) { hold.addEventListener(t, letGo); });
    hold.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    button('Close', function() { letGo(); closePanel(); answer(false); }, true);
    gateLetGo = letGo;
  }
  var gateLetGo = null;

  // Runs `then` once the check is passed. A hosting page's bridge object may bring a check of
  // its own: parentalGate(what, answer), with what "more_games", "share" or "link".
  function gate(what, then) {
    var host = window.glimmoraBridge;
    var check = host && typeof host.parentalGate === 'function' ? host.parentalGate.bind(host) : pageGate;
    var answered = false;
    check(what, function(passed) {
      if (answered) return;
      answered = true;
      if (passed) then();
    });
  }

  var standIns = {
    show_RectAngle_BannerAd: function(position) { $('banner').hidden = false; $('banner').dataset.position = position; },
    hide_RectAngle_BannerAd: function() { $('banner').hidden = true; },
    showFullAd: function() { countdown('ad', 'Advertisement', adSeconds, null, false); },
    // The reward comes only when the video has run to its end.
    callRewardedVideo: function() {
      countdown('reward', 'Reward video', adSeconds, function() { callback('callCppMethod'); }, true);
    },
    SET_GAME_ANALITICS_METHOD: function(name) { events.push(name); console.info('glimmora: analytics ' + name); },
    showRatingBarDialog: function() {
      panel('rating', 'Do you like the game?', 'Tap a star to rate it.');
      var stars = $('panel-stars');
      stars.textContent = '';
      stars.hidden = false;
      [1, 2, 3, 4, 5].forEach(function(n) {
        var s = document.createElement('button');
        s.textContent = '\u2605';
        s.setAttribute('aria-label', n + ' stars');
        s.addEventListener('click', function() { closePanel(); callback('AppRated'); });
        stars.appendChild(s);
      });
      button('Not now', closePanel, true);
    },
    moreGames: function() { window.open(moreGamesUrl, '_blank', 'noopener'); },
    shareApp: function() {
      if (navigator.share) {
        navigator.share({title: 'glimmora', url: shareUrl}).catch(function() {});
        return;
      }
      panel('share', 'Share the game', shareUrl);
      button('Copy link', function() {
        if (navigator.clipboard) navigator.clipboard.writeText(shareUrl).catch(function() {});
        closePanel();
      });
      button('Close', closePanel, true);
    },
    extiDialog: function() {
      panel('exit', 'Leave the game?', '');
      button('Stay', closePanel, true);
      button('Leave', function() {
        closePanel();
        Module.leaving = true;
        if (history.length > 2) history.go(-2);
        else showMessage('Goodbye', 'You can close this tab now.');
      });
    },
  };

  var bridge = window.glimmoraBridge || standIns;
  // Every call is noted before it reaches the bridge object (a page's own object included);
  // the calls that send something out of the game reach it once the grown-up check is passed.
  var GATED = {moreGames: 'more_games', shareApp: 'share'};
  var recorded = {};
  Object.keys(standIns).forEach(function(name) {
    if (typeof bridge[name] !== 'function') return;
    recorded[name] = function() {
      var args = Array.prototype.slice.call(arguments);
      calls.push({method: name, args: args});
      if (GATED[name]) {
        gate(GATED[name], function() { bridge[name].apply(bridge, args); });
        return;
      }
      return bridge[name].apply(bridge, args);
    };
  });
  // The game's web addresses (the social links, already checked as http or https).
  function openUrl(url) {
    gate('link', function() { window.open(url, '_blank', 'noopener'); });
  }

  // --- the page's functions -----------------------------------------------------------------
  var shots = null;
  var log = [];
  window.glimmora = {
    callback: callback,
    calls: function() { return calls.slice(); },
    events: function() { return events.slice(); },
    log: function() { return log.slice(); },
    // The autoplay's milestone screenshots: [{name, png: Uint8Array}], in name order.
    shots: function() {
      if (!shots) return [];
      return shots.map(function(name) { return {name: name, png: Module.FS.readFile('/autoplay/' + name)}; });
    },
    frameStats: function(reset) { return JSON.parse(Module.ccall('glimmora_frame_stats', 'string', ['number'], [reset ? 1 : 0])); },
    timings: {},
    saves: 0,  // writes of the save to IndexedDB that completed
  };
  ['AppRated', 'callCppMethod', 'TimerStart', 'KeybackCalled', 'LevelScreenCalled', 'NextLevelCalled'].forEach(function(n) {
    window.glimmora[n] = function() { return callback(n); };
  });
  if (recording) {
    // The recording so far, closed at the current frame; a mark (F12 does the same); the marks'
    // pictures as [{name, png}].
    window.glimmora.recording = function() { return Module.ccall('glimmora_recording', 'string', [], []); };
    window.glimmora.mark = function() { return Module.ccall('glimmora_recording_mark', 'number', [], []) === 1; };
    window.glimmora.marks = function() {
      var names = Module.ccall('glimmora_recording_marks', 'string', [], []).split('\n').filter(Boolean);
      return names.map(function(n) { return {name: n, png: Module.FS.readFile('/tmp/marks/' + n)}; });
    };
    // Two small controls: a screenshot mark (F12 may belong to the browser's developer tools),
    // and the recording saved as a file, for a bug report.
    var controls = document.createElement('div');
    controls.id = 'recording-controls';
    controls.style.cssText = 'position:fixed;top:4px;right:4px;z-index:10;font:12px sans-serif;opacity:0.8';
    var link = function(id, text, onClick) {
      var a = document.createElement('a');
      a.id = id;
      a.textContent = text;
      a.href = '#';
      a.style.cssText = 'background:#fff;color:#333;padding:2px 6px;border-radius:4px;margin-left:4px';
      a.addEventListener('click', function(e) { e.preventDefault(); onClick(); });
      controls.appendChild(a);
    };
    link('mark-recording', 'Mark', function() { window.glimmora.mark(); });
    link('save-recording', 'Save recording', function() {
      var blob = new Blob([window.glimmora.recording()], {type: 'text/plain'});
      var file = document.createElement('a');
      file.href = URL.createObjectURL(blob);
      file.download = 'glimmora-recording.txt';
      file.click();
      setTimeout(function() { URL.revokeObjectURL(file.href); }, 1000);
    });
    document.body.appendChild(controls);
  }
  if (testing) {
    window.glimmora.node = function(name) { return JSON.parse(Module.ccall('glimmora_node', 'string', ['string'], [name])); };
    window.glimmora.store = function() { return JSON.parse(Module.ccall('glimmora_store_values', 'string', [], [])); };
    window.glimmora.hook = function(line) { return Module.ccall('glimmora_test_hook', 'string', ['string'], [line]); };
    window.glimmora.framePng = function() {
      var path = Module.ccall('glimmora_frame_png', 'string', [], []);
      return path ? Module.FS.readFile(path) : null;
    };
    window.glimmora.canvasPng = function(name) {
      var path = Module.ccall('glimmora_canvas_png', 'string', ['string'], [name]);
      return path ? Module.FS.readFile(path) : null;
    };
  }

  // --- downloads ----------------------------------------------------------------------------
  // The game and the first part of the asset pack (what the main screen and its popups show)
  // come together, with a bar counting their bytes; the game starts once they are in. The rest
  // of the pack follows while the player is on the main screen; should the game need it sooner
  // (Play tapped before it is in), the platform holds the game and the bar comes back for the
  // rest. The autoplay takes the whole pack before it starts.
  var t0 = performance.now();
  var fill = $('loader-fill');
  var note = $('loader-note');
  var MIB = 1048576;
  function progress(done, total, what) {
    var pct = total > 0 ? Math.min(100, Math.floor(done * 100 / total)) : 0;
    fill.style.width = pct + '%';
    $('loader').setAttribute('aria-valuenow', String(pct));
    note.textContent = what + ' ' + (Math.min(done, total) / MIB).toFixed(1) + ' of ' + (total / MIB).toFixed(1) + ' MiB';
  }

  function download(url, onBytes) {
    return fetch(url).then(function(response) {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function(b) { onBytes(b.byteLength); return b; });
      }
      var reader = response.body.getReader();
      var parts = [];
      var got = 0;
      function pump() {
        return reader.read().then(function(r) {
          if (r.done) {
            var all = new Uint8Array(got);
            var at = 0;
            parts.forEach(function(p) { all.set(p, at); at += p.length; });
            return all.buffer;
          }
          parts.push(r.value);
          got += r.value.length;
          onBytes(r.value.length);
          return pump();
        });
      }
      return pump();
    });
  }

  // The game's two files are sent gzipped where the browser can unpack them (a plain static
  // server sends files as they are). A host that unpacked them on the way (Content-Encoding)
  // hands over plain bytes: the gzip magic bytes decide.
  var gzipped = typeof DecompressionStream === 'function';
  var packedName = function(name) { return gzipped ? name + '.gz' : name; };
  function unpack(buffer) {
    var b = new Uint8Array(buffer);
    if (b.length < 2 || b[0] !== 0x1f || b[1] !== 0x8b) return Promise.resolve(buffer);
    return new Response(new Blob([b]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  }

  var assetIndex = null;    // assets.json: each part's [name, offset, size] entries
  var restPending = null;   // path -> true for the rest's files not yet written
  var restWaiters = [];
  var restDone = 0, restTotal = 0, waitShown = false;
  var fsReady = false, restEarly = null;  // the rest may come before the game's file system

  function writeAssets(part, bytes) {
    var all = new Uint8Array(bytes);
    assetIndex[part].forEach(function(e) {
      var path = '/assets/' + e[0];
      Module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      Module.FS.writeFile(path, all.subarray(e[1], e[1] + e[2]));
    });
  }

  function restArrived(bytes) {
    window.glimmora.timings.rest = performance.now() - t0;
    writeAssets('assets-rest.pack', bytes);
    restPending = null;
    var w = restWaiters;
    restWaiters = [];
    w.forEach(function(fn) { fn(); });
  }

  // The rest of the pack, a few tries on a failing line; the game goes on meanwhile.
  function fetchRest(tries) {
    return download('assets-rest.pack', function(n) {
      restDone += n;
      if (waitShown) progress(restDone, restTotal, 'Loading…');
    }).catch(function(e) {
      restDone = 0;
      if (tries > 1) return new Promise(function(r) { setTimeout(r, 2000); }).then(function() { return fetchRest(tries - 1); });
      throw e;
    });
  }

  // ?renderer=cpu|webgl: the CPU reference with its frame uploaded, or the GPU renderer on WebGL
  // (the default).
  var renderer = query.get('renderer') || 'webgl';
  if (renderer !== 'cpu' && renderer !== 'webgl') {
    console.warn('glimmora: unknown renderer "' + renderer + '" (cpu or webgl); using webgl');
    renderer = 'webgl';
  }

  function argumentsFromAddress() {
    var args = ['--renderer', renderer === 'webgl' ? 'gles' : 'cpu'];
    if (autoplay) return args.concat(['--autoplay', '/autoplay']);
    var lang = (query.get('lang') || navigator.language || 'en').slice(0, 2).toLowerCase();
    if (/^[a-z]{2}$/.test(lang)) args.push('--language', lang);
    if (testing) args.push('--test-api');
    if (query.has('seed') && /^\d+$/.test(query.get('seed'))) args.push('--seed', query.get('seed'));
    if (recording) args.push('--record', 'memory');
    if (query.has('record-store')) args.push('--record-store');
    return args;
  }

  function start(js, wasm, main, rest) {
    window.glimmora.timings.downloaded = performance.now() - t0;
    note.textContent = autoplay ? 'Playing the treatment…' : 'Starting…';
    var M = window.Module = window.Module || {};
    var preRun = [].concat(M.preRun || []);
    preRun.unshift(function() {
      fsReady = true;
      writeAssets('assets-main.pack', main);
      if (rest || restEarly) restArrived(rest || restEarly);
    });
    // The game's window is sized from the page when it starts: a page loaded sideways starts
    // once it is turned upright, at the upright size.
    preRun.push(function() {
      if (!sideways()) return;
      M.addRunDependency('glimmora-upright');
      uprightWaiters.push(function() { M.removeRunDependency('glimmora-upright'); });
    });
    Object.assign(M, {
      canvas: canvas,
      sideways: sideways,
      arguments: argumentsFromAddress(),
      wasmBinary: wasm,
      // The rest of the asset pack: still on its way, and a way to hear when it is in.
      assetsPending: function() { return restPending !== null; },
      assetPending: function(path) { return restPending !== null && restPending[path] === true; },
      whenAssetsIn: function(fn) { if (restPending === null) fn(); else restWaiters.push(fn); },
      // The platform holds the game for the rest: the bar comes back, counting it.
      onWaitForAssets: function(waiting) {
        waitShown = waiting;
        if (waiting) {
          $('loader').classList.remove('done');
          progress(restDone, restTotal, 'Loading…');
        } else {
          $('loader').classList.add('done');
          canvas.focus();
        }
      },
      bridge: recorded,
      openUrl: openUrl,
      preRun: preRun,
      print: function(text) { log.push(text); console.log(text); },
      printErr: function(text) { log.push(text); console.warn(text); },
      onFirstFrame: function(drawnBy) {
        window.glimmora.renderer = drawnBy;
        window.glimmora.timings.firstFrame = performance.now() - t0;
        $('loader').classList.add('done');
        canvas.focus();
      },
      onSaved: function(ok) { if (ok) window.glimmora.saves += 1; },
      onStarted: function() { window.glimmora.timings.started = performance.now() - t0; },
      onFailure: function(why) { showMessage('The game could not start', why); },
      onAutoplayDone: function(status) {
        window.glimmora.timings.autoplayDone = performance.now() - t0;
        try {
          shots = Module.FS.readdir('/autoplay').filter(function(n) { return /\.png$/.test(n); }).sort();
        } catch (e) {
          shots = [];
        }
        var stuck = null;
        log.forEach(function(line) { var m = /stuck in task (\d+)/.exec(line); if (m) stuck = m[1]; });
        document.title = status === 0 ? 'glimmora: complete'
                                      : 'glimmora: stuck in task ' + (stuck || '?');
        $('loader').classList.add('done');
      },
      onAbort: function(what) { showMessage('The game stopped', String(what)); },
    });
    var script = document.createElement('script');
    script.src = URL.createObjectURL(new Blob([js], {type: 'text/javascript'}));
    script.onerror = function() { showMessage('The game could not be loaded', 'glimmora.js could not be run.'); };
    document.body.appendChild(script);
  }

  function json(url) {
    return fetch(url).then(function(r) {
      if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
      return r.json();
    });
  }
  var failed = function(e) {
    showMessage('The game could not be loaded', String(e && e.message || e) + '. Check the connection and reload.');
  };
  Promise.all([json('files.json'), json('assets.json')]).then(function(got) {
    var sizes = got[0];
    assetIndex = got[1];
    var jsName = packedName('glimmora.js'), wasmName = packedName('glimmora.wasm');
    var parts = [jsName, wasmName, 'assets-main.pack'];
    restTotal = sizes['assets-rest.pack'];
    restPending = {};
    assetIndex['assets-rest.pack'].forEach(function(e) { restPending['/assets/' + e[0]] = true; });
    // The autoplay counts and waits for the whole pack.
    if (autoplay) parts.push('assets-rest.pack');
    var total = 0, done = 0;
    parts.forEach(function(p) { total += sizes[p]; });
    var count = function(n) { done += n; progress(done, total, 'Loading…'); };
    progress(0, total, 'Loading…');
    var first = Promise.all(parts.map(function(p) { return download(p, count); }));
    return first.then(function(b) {
      return Promise.all([unpack(b[0]), unpack(b[1])]).then(function(game) {
        var js = new TextDecoder().decode(game[0]);
        start(js, game[1], b[2], autoplay ? b[3] : null);
        if (!autoplay) {
          fetchRest(5).then(function(bytes) {
            if (fsReady) restArrived(bytes); else restEarly = bytes;
          }, failed);
        }
      });
    });
  }).catch(failed);
})();
