// The harness page's script: asks the launcher (glimmora-web) for the run (arguments, working
// folder, environment, the asset pack), starts the game module with the host's file system
// (library_hostfs.js) and reports its exit status. With --jvm it also supplies the bridge
// object: a stand-in of the desktop activity, which records each call as the desktop one does
// and answers the reward video and the rating dialog after a short pause unless the stand-ins
// are on.
(function() {
  'use strict';
  var token = location.hash.slice(1);
  var base = location.origin;

  // Synchronous, so that nothing of the run is left unsaid when the page is closed.
  function tell(path, body) {
    var xhr = new XMLHttpRequest();
    xhr.open('POST', base + path, false);
    xhr.setRequestHeader('x-glimmora-token', token);
    xhr.send(body === undefined ? null : String(body));
  }

  var ended = false;
  function end(status, why) {
    if (ended) return;
    ended = true;
    if (why) tell('/problem', why);
    tell('/exit', status);
  }
  window.addEventListener('error', function(e) {
    if (!(e.error && e.error.name === 'ExitStatus')) end(1, 'the harness page failed: ' + e.message);
  });
  window.addEventListener('unhandledrejection', function(e) {
    end(1, 'the harness page failed: ' + e.reason);
  });

  function get(path) {
    return fetch(base + path, {headers: {'x-glimmora-token': token}}).then(function(r) {
      if (!r.ok) throw new Error(path + ': ' + r.status);
      return r;
    });
  }

  // The desktop activity's pause before it answers.
  var ANSWER_PAUSE_MS = 300;

  function makeActivity(standIns) {
    var answers = [];
    var bannerShown = false;
    function report(line) { Module.ccall('glimmora_harness_host_log', null, ['string'], [line]); }
    function record(method, detail) { report(detail ? method + ' ' + detail : method); }
    function answerLater(line, callback) {
      answers.push({due: performance.now() + ANSWER_PAUSE_MS, line: line, callback: callback});
    }
    Module['activityAnswers'] = function() {
      var now = performance.now();
      var due = answers.filter(function(a) { return a.due <= now; });
      answers = answers.filter(function(a) { return a.due > now; });
      due.forEach(function(a) {
        Module.ccall('glimmora_harness_answer', null, ['string', 'string'], [a.line, a.callback]);
      });
    };
    return {
      show_RectAngle_BannerAd: function(position) { record('show_RectAngle_BannerAd', String(position)); bannerShown = true; },
      hide_RectAngle_BannerAd: function() { record('hide_RectAngle_BannerAd', bannerShown ? 'was shown' : 'was hidden'); bannerShown = false; },
      showFullAd: function() { record('showFullAd', ''); },
      callRewardedVideo: function() {
        record('callRewardedVideo', '');
        if (!standIns) answerLater('reward video watched', 'callCppMethod');
      },
      SET_GAME_ANALITICS_METHOD: function(eventName) { record('SET_GAME_ANALITICS_METHOD', eventName); },
      showRatingBarDialog: function() {
        record('showRatingBarDialog', '');
        if (!standIns) answerLater('rating dialog answered', 'AppRated');
      },
      moreGames: function() { record('moreGames', ''); },
      shareApp: function() { record('shareApp', ''); },
      extiDialog: function() {
        record('extiDialog', '');
        // Headless, nothing quits on the activity's exit request; the stand-ins ask the player.
        if (!standIns) report('exit requested; this host does not quit on it');
      },
    };
  }

  // Everything the start needs is asked for at once; the game's code compiles while the run and
  // the asset pack arrive.
  var compiled = WebAssembly.compileStreaming(fetch(base + '/glimmora-harness.wasm'));
  var pack = get('/assets').then(function(r) { return r.arrayBuffer(); });
  Promise.all([get('/run').then(function(r) { return r.json(); }), pack]).then(function(got) {
    var run = got[0];
    var packs = run.assets.map(function(p) { p.bytes = new Uint8Array(got[1], p.offset, p.length); return p; });
    window.Module = {
      arguments: run.args,
      host: {base: base, token: token, cwd: run.cwd, env: run.env, assets: packs},
      instantiateWasm: function(imports, ready) {
        compiled.then(function(m) { return WebAssembly.instantiate(m, imports); })
          .then(function(instance) { ready(instance); })
          .catch(function(e) { end(1, 'the game\'s code could not be started: ' + e); });
        return {};
      },
      // The game's own output goes through its file streams; these carry the runtime's.
      print: function(text) { tell('/problem', text); },
      printErr: function(text) { tell('/problem', text); },
      startActivity: function(standIns) { Module['bridge'] = makeActivity(standIns); },
      onExit: function(status) { end(status); },
      onAbort: function(what) { end(134, 'the game aborted: ' + what); },
    };
    var script = document.createElement('script');
    script.src = 'glimmora-harness.js';
    script.onerror = function() { end(1, 'glimmora-harness.js could not be loaded'); };
    document.body.appendChild(script);
  }).catch(function(e) { end(1, 'the harness page could not start: ' + e); });
})();
