// The web platform's JavaScript side: Web Audio, the IndexedDB save, the bridge to the page's
// object, the canvas fit and the history entry that catches the back button.
mergeInto(LibraryManager.library, {
  $GLM: {
    ctx: null, master: null, musicGain: null, effectsGain: null,
    buffers: {},      // path -> {buffer, waiting: [fn], failed}
    music: null,      // {path, loop, source}
    effects: {},      // handle -> {source, gain, playing, loop}
    nextHandle: 1,
    suspended: false, // the page is hidden
    saving: false, saveAgain: false,
    warned: {},

    // Decodes a file of the in-memory file system once; `then` gets the buffer or null.
    load: function(path, then) {
      var entry = GLM.buffers[path];
      // A sound of the asset pack's second part, not in yet: decoded once it is.
      if (!entry && Module['assetPending'] && Module['assetPending'](path)) {
        Module['whenAssetsIn'](function() { GLM.load(path, then); });
        return;
      }
      if (entry) {
        if (entry.buffer || entry.failed) then(entry.buffer); else entry.waiting.push(then);
        return;
      }
      entry = GLM.buffers[path] = {buffer: null, waiting: [then], failed: false};
      var fail = function(why) {
        entry.failed = true;
        if (!GLM.warned[path]) { GLM.warned[path] = 1; console.warn('glimmora: sound ' + path + ': ' + why); }
        var w = entry.waiting; entry.waiting = [];
        w.forEach(function(fn) { fn(null); });
      };
      var bytes;
      try { bytes = FS.readFile(path); } catch (e) { fail('missing'); return; }
      var copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      GLM.ctx.decodeAudioData(copy, function(buffer) {
        entry.buffer = buffer;
        var w = entry.waiting; entry.waiting = [];
        w.forEach(function(fn) { fn(buffer); });
      }, function() { fail('cannot be decoded'); });
    },

    startMusic: function() {
      var m = GLM.music;
      if (!m || m.source) return;
      GLM.load(m.path, function(buffer) {
        if (!buffer || GLM.music !== m || m.source) return;
        var s = GLM.ctx.createBufferSource();
        s.buffer = buffer;
        s.loop = m.loop;
        s.connect(GLM.musicGain);
        s.start();
        m.source = s;
      });
    },
  },

  glm_audio_init__deps: ['$GLM'],
  glm_audio_init: function() {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) { console.warn('glimmora: no Web Audio: the game runs silent'); return; }
    GLM.ctx = new AC();
    GLM.master = GLM.ctx.createGain();
    GLM.master.connect(GLM.ctx.destination);
    GLM.musicGain = GLM.ctx.createGain();
    GLM.musicGain.connect(GLM.master);
    GLM.effectsGain = GLM.ctx.createGain();
    GLM.effectsGain.connect(GLM.master);
    // Browsers start audio only inside an event that counts as a user activation: a touch's
    // end (not its start), a pointer's release, a click, a key or a mouse press. The first of
    // these resumes the context; the listeners go once it runs.
    var gestures = ['touchend', 'pointerup', 'click', 'keydown', 'pointerdown', 'mousedown'];
    var forget = function() {
      gestures.forEach(function(t) { document.removeEventListener(t, resume, true); });
    };
    var resume = function() {
      if (GLM.suspended) return;
      if (GLM.ctx.state === 'running') { forget(); return; }
      var p = GLM.ctx.resume();
      if (p && p.then) p.then(function() { if (GLM.ctx.state === 'running') forget(); }, function() {});
    };
    gestures.forEach(function(t) { document.addEventListener(t, resume, true); });
    Module['audioContext'] = GLM.ctx;
    // What is playing, for the page's checks.
    Module['audioState'] = function() {
      var playing = 0;
      for (var h in GLM.effects) if (GLM.effects[h].playing) playing++;
      return {state: GLM.ctx.state, time: GLM.ctx.currentTime, effects: playing,
              music: GLM.music && GLM.music.source ? GLM.music.path : null};
    };
  },

  glm_audio_music__deps: ['$GLM'],
  glm_audio_music: function(path, loop) {
    if (!GLM.ctx) return;
    if (GLM.music && GLM.music.source) { try { GLM.music.source.stop(); } catch (e) {} }
    GLM.music = {path: UTF8ToString(path), loop: !!loop, source: null};
    GLM.startMusic();
  },

  glm_audio_music_resume__deps: ['$GLM'],
  glm_audio_music_resume: function() { if (GLM.ctx) GLM.startMusic(); },

  glm_audio_music_volume__deps: ['$GLM'],
  glm_audio_music_volume: function(v) { if (GLM.ctx) GLM.musicGain.gain.value = v; },

  glm_audio_effects_volume__deps: ['$GLM'],
  glm_audio_effects_volume: function(v) { if (GLM.ctx) GLM.effectsGain.gain.value = v; },

  glm_audio_effect__deps: ['$GLM'],
  glm_audio_effect: function(path, loop, pitch, pan, gain) {
    if (!GLM.ctx) return -1;
    var file = UTF8ToString(path);
    var known = GLM.buffers[file];
    if (known && known.failed) return -1;
    var coming = Module['assetPending'] && Module['assetPending'](file);
    if (!known && !coming) { try { FS.stat(file); } catch (e) { GLM.load(file, function() {}); return -1; } }
    var handle = GLM.nextHandle++;
    var fx = GLM.effects[handle] = {source: null, playing: true, loop: !!loop};
    GLM.load(file, function(buffer) {
      if (!fx.playing) return;  // stopped while decoding
      if (!buffer) { fx.playing = false; delete GLM.effects[handle]; return; }
      var s = GLM.ctx.createBufferSource();
      s.buffer = buffer;
      s.loop = fx.loop;
      s.playbackRate.value = pitch > 0 ? pitch : 1;
      var g = GLM.ctx.createGain();
      g.gain.value = gain;
      var out = g;
      if (pan && GLM.ctx.createStereoPanner) {
        var p = GLM.ctx.createStereoPanner();
        p.pan.value = Math.max(-1, Math.min(1, pan));
        g.connect(p);
        out = p;
      }
      out.connect(GLM.effectsGain);
      s.connect(g);
      s.onended = function() { fx.playing = false; delete GLM.effects[handle]; };
      // A suspended context keeps the clock still: a one-shot waits there, as the game expects.
      s.start();
      fx.source = s;
    });
    return handle;
  },

  glm_audio_effect_stop__deps: ['$GLM'],
  glm_audio_effect_stop: function(handle) {
    var fx = GLM.effects[handle];
    if (!fx) return;
    fx.playing = false;
    if (fx.source) { try { fx.source.stop(); } catch (e) {} }
    delete GLM.effects[handle];
  },

  glm_audio_effect_playing__deps: ['$GLM'],
  glm_audio_effect_playing: function(handle) {
    var fx = GLM.effects[handle];
    return fx && fx.playing ? 1 : 0;
  },

  glm_audio_suspend__deps: ['$GLM'],
  glm_audio_suspend: function(suspended) {
    GLM.suspended = !!suspended;
    if (!GLM.ctx) return;
    if (suspended) GLM.ctx.suspend(); else GLM.ctx.resume();
  },

  glm_save_sync__deps: ['$GLM'],
  glm_save_sync: function() {
    if (GLM.saving) { GLM.saveAgain = true; return; }
    GLM.saving = true;
    FS.syncfs(false, function(err) {
      GLM.saving = false;
      if (err) console.error('glimmora: the save could not be written to IndexedDB: ' + err);
      if (GLM.saveAgain) { GLM.saveAgain = false; _glm_save_sync(); return; }
      if (Module['onSaved']) Module['onSaved'](!err);
    });
  },

  glm_bridge_call: function(method, argsJson) {
    var name = UTF8ToString(method);
    var args = JSON.parse(UTF8ToString(argsJson));
    var bridge = Module['bridge'];
    try {
      bridge[name].apply(bridge, args);
    } catch (e) {
      console.error('glimmora: the page bridge\'s ' + name + ' threw: ' + e);
    }
  },

  glm_fit_canvas: function(viewW, viewH, cssWOut, cssHOut) {
    var canvas = Module['canvas'];
    var box = canvas.parentElement || document.body;
    var availW = box.clientWidth || window.innerWidth;
    var availH = box.clientHeight || window.innerHeight;
    // The whole view, aspect kept, centred by the page's layout. Rounded, not floored: the
    // window's height in points is itself rounded, so a page of the window's own shape would
    // otherwise lose a pixel column and show a black strip at its edge.
    var scale = Math.min(availW / viewW, availH / viewH);
    var w = Math.max(1, Math.min(availW, Math.round(viewW * scale)));
    var h = Math.max(1, Math.min(availH, Math.round(viewH * scale)));
    var dpr = window.devicePixelRatio || 1;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    canvas.width = Math.max(1, Math.round(w * dpr));
    canvas.height = Math.max(1, Math.round(h * dpr));
    HEAPF64[cssWOut >> 3] = w;
    HEAPF64[cssHOut >> 3] = h;
  },

  glm_assets_pending: function() { return Module['assetsPending'] && Module['assetsPending']() ? 1 : 0; },

  glm_assets_wait: function(waiting) { if (Module['onWaitForAssets']) Module['onWaitForAssets'](!!waiting); },

  glm_sideways: function() { return Module['sideways'] && Module['sideways']() ? 1 : 0; },

  glm_catch_history_back: function() {
    if (!window.history || !history.pushState) return;
    history.pushState({glimmora: true}, '');
    window.addEventListener('popstate', function() {
      if (Module['leaving']) return;
      _glimmora_back();
      history.pushState({glimmora: true}, '');
    });
  },

  glm_set_title: function(title) { document.title = UTF8ToString(title); },
});
