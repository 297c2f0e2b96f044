// Runs before the game starts: the save's folder is mounted on IndexedDB and read in, so the
// store finds the player's save at launch. The autoplay uses no save at all.
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].unshift(function() {
  var args = Module['arguments'] || [];
  if (args.indexOf('--autoplay') >= 0) return;
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('glimmora-save');
  FS.syncfs(true, function(err) {
    if (err) console.error('glimmora: the save could not be read from IndexedDB: ' + err);
    removeRunDependency('glimmora-save');
  });
});
