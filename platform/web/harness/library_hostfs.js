// The host's file system inside the harness page: every file operation of the game is one
// synchronous request to the launcher (glimmora-web), which makes it with the host's own calls
// and answers with the result or the error code. Paths, the working folder, error messages and
// exit statuses are therefore those of the native binary. The asset pack is the exception: the
// launcher sends it whole before the game starts and it is read from memory (it is only read,
// and a request per small read would make every launch slow).
//
// The shape follows Emscripten's own raw Node.js file system (library_noderawfs.js), with the
// host reached over HTTP instead of through Node's fs module.
mergeInto(LibraryManager.library, {
  $HOSTFS__deps: ['$FS', '$ERRNO_CODES', '$PATH', '$ENV', '$mmapAlloc'],
  $HOSTFS__postset: 'addOnPreRun(function() { HOSTFS.install(); });',
  $HOSTFS: {
    VFS: null,        // the in-memory file system's own functions
    localRoots: [],   // absolute folders served from memory (the asset pack)
    decoder: null,

    // One request: `op` with JSON `args` and an optional binary body. Returns {r, data} or
    // throws the host's error as an ErrnoError.
    call: function(op, args, body) {
      var host = Module['host'];
      var xhr = new XMLHttpRequest();
      xhr.open('POST', host.base + '/fs/' + op, false);
      xhr.setRequestHeader('x-glimmora-token', host.token);
      xhr.setRequestHeader('x-glimmora-args', encodeURIComponent(JSON.stringify(args || [])));
      // Bytes come back one a character (synchronous requests cannot ask for an ArrayBuffer).
      xhr.overrideMimeType('text/plain; charset=x-user-defined');
      xhr.send(body || null);
      if (xhr.status !== 200) {
        throw new Error('glimmora-web: the launcher refused ' + op + ' (' + xhr.status + ')');
      }
      var text = xhr.responseText;
      var nl = text.indexOf('\n');
      var head = new Uint8Array(nl);
      for (var i = 0; i < nl; ++i) head[i] = text.charCodeAt(i) & 0xff;
      if (!HOSTFS.decoder) HOSTFS.decoder = new TextDecoder();
      var answer = JSON.parse(HOSTFS.decoder.decode(head));
      if (answer.e) {
        var errno = ERRNO_CODES[answer.e];
        throw new FS.ErrnoError(errno === undefined ? {{{ cDefine('EIO') }}} : errno);
      }
      var data = null;
      if (text.length > nl + 1) {
        data = new Uint8Array(text.length - nl - 1);
        for (var j = 0; j < data.length; ++j) data[j] = text.charCodeAt(nl + 1 + j) & 0xff;
      }
      return {r: answer.r, data: data};
    },

    isLocal: function(path) {
      if (typeof path != 'string') return false;
      var p = PATH.normalize(path);
      for (var i = 0; i < HOSTFS.localRoots.length; ++i) {
        var root = HOSTFS.localRoots[i];
        if (p === root || p.indexOf(root + '/') === 0) return true;
      }
      return false;
    },

    // The flags by name: the host's numbers may differ (they do between processors).
    flagNames: function(flags) {
      var acc = flags & {{{ cDefine('O_ACCMODE') }}};
      var names = [acc === {{{ cDefine('O_WRONLY') }}} ? 'O_WRONLY' : acc === {{{ cDefine('O_RDWR') }}} ? 'O_RDWR' : 'O_RDONLY'];
      var known = {
        'O_CREAT': {{{ cDefine('O_CREAT') }}}, 'O_EXCL': {{{ cDefine('O_EXCL') }}},
        'O_TRUNC': {{{ cDefine('O_TRUNC') }}}, 'O_APPEND': {{{ cDefine('O_APPEND') }}},
        'O_NOFOLLOW': {{{ cDefine('O_NOFOLLOW') }}}, 'O_DIRECTORY': {{{ cDefine('O_DIRECTORY') }}},
        'O_NOCTTY': {{{ cDefine('O_NOCTTY') }}}, 'O_DSYNC': {{{ cDefine('O_DSYNC') }}},
      };
      for (var name in known) if (flags & known[name]) names.push(name);
      return names;
    },

    stat: function(s) {
      return {
        dev: s.dev, ino: s.ino, mode: s.mode, nlink: s.nlink, uid: s.uid, gid: s.gid, rdev: s.rdev,
        size: s.size, blksize: s.blksize, blocks: s.blocks,
        atime: new Date(s.atimeMs), mtime: new Date(s.mtimeMs), ctime: new Date(s.ctimeMs),
      };
    },

    node: function(path, st) {
      return {id: st.ino, mode: st.mode, node_ops: HOSTFS.ops, path: path};
    },

    // Replaces the file system's functions (before it creates the standard streams), keeping the
    // asset pack's folders in memory.
    install: function() {
      var host = Module['host'];
      if (!host) return;
      // The environment is the launcher's (the language comes from LANG), not the browser's.
      ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function(k) { ENV[k] = undefined; });
      for (var k in host.env) ENV[k] = host.env[k];
      var VFS = HOSTFS.VFS = Object.assign({}, FS);
      (host.assets || []).forEach(function(pack) {
        pack.roots.forEach(function(root) {
          HOSTFS.localRoots.push(root);
          FS.mkdirTree(root);
          pack.dirs.forEach(function(d) { FS.mkdirTree(root + '/' + d); });
          pack.files.forEach(function(f) {
            FS.writeFile(root + '/' + f.name, pack.bytes.subarray(f.offset, f.offset + f.size));
          });
        });
        pack.bytes = null;
      });
      var local = HOSTFS.isLocal;
      var ops = HOSTFS.ops = {
        lookup: function(parent, name) { return FS.lookupPath(parent.path + '/' + name).node; },
        lookupPath: function(path, opts) {
          if (local(path)) return VFS.lookupPath(path, opts);
          opts = opts || {};
          if (opts.parent) path = PATH.dirname(path);
          var st = HOSTFS.call('lstat', [path]).r;
          return {path: path, node: HOSTFS.node(path, st)};
        },
        createStandardStreams: function() {
          FS.streams[0] = {fd: 0, nfd: 0, position: 0, path: '', flags: 0, tty: false, seekable: false};
          for (var i = 1; i < 3; i++) {
            FS.streams[i] = {fd: i, nfd: i, position: 0, path: '', flags: 577, tty: false, seekable: false};
          }
        },
        cwd: function() { return host.cwd; },
        chdir: function(path) {
          var st = HOSTFS.call('stat', [path]).r;
          if ((st.mode & {{{ cDefine('S_IFMT') }}}) !== {{{ cDefine('S_IFDIR') }}}) throw new FS.ErrnoError({{{ cDefine('ENOTDIR') }}});
          host.cwd = PATH.normalize(path);
        },
        mknod: function(path, mode) {
          if (local(path)) return VFS.mknod(path, mode);
          if (FS.isDir(mode)) HOSTFS.call('mkdir', [path, mode & 4095]);
          else HOSTFS.call('mknod', [path, mode & 4095]);
        },
        mkdir: function(path, mode) {
          if (local(path)) return VFS.mkdir(path, mode);
          HOSTFS.call('mkdir', [path, mode === undefined ? 511 : mode & 4095]);
        },
        symlink: function(target, path) { HOSTFS.call('symlink', [target, path]); },
        rename: function(from, to) { HOSTFS.call('rename', [from, to]); },
        rmdir: function(path) { HOSTFS.call('rmdir', [path]); },
        readdir: function(path) {
          if (local(path)) return VFS.readdir(path);
          return ['.', '..'].concat(HOSTFS.call('readdir', [path]).r);
        },
        unlink: function(path) { HOSTFS.call('unlink', [path]); },
        readlink: function(path) {
          if (local(path)) return VFS.readlink(path);
          return HOSTFS.call('readlink', [path]).r;
        },
        stat: function(path) {
          if (local(path)) return VFS.stat(path);
          return HOSTFS.stat(HOSTFS.call('stat', [path]).r);
        },
        lstat: function(path) {
          if (local(path)) return VFS.lstat(path);
          return HOSTFS.stat(HOSTFS.call('lstat', [path]).r);
        },
        chmod: function(path, mode) { HOSTFS.call('chmod', [path, mode & 4095]); },
        fchmod: function(fd, mode) { HOSTFS.call('chmod', [FS.getStream(fd).path, mode & 4095]); },
        chown: function() {},
        fchown: function() {},
        truncate: function(path, len) { HOSTFS.call('truncate', [path, len]); },
        ftruncate: function(fd, len) {
          if (len < 0) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
          var stream = FS.getStream(fd);
          if (!stream || stream.nfd === undefined) throw new FS.ErrnoError({{{ cDefine('EBADF') }}});
          HOSTFS.call('ftruncate', [stream.nfd, len]);
        },
        utime: function(path, atime, mtime) { HOSTFS.call('utime', [path, atime, mtime]); },
        open: function(path, flags, mode) {
          if (typeof flags == 'string') flags = VFS.modeStringToFlags(flags);
          if (local(path)) return VFS.open(path, flags, mode);
          var answer = HOSTFS.call('open', [path, HOSTFS.flagNames(flags), mode === undefined ? 438 : mode & 4095]);
          var r = answer.r;
          var fd = FS.nextfd();
          var stream = {fd: fd, nfd: r.nfd, position: 0, path: path, flags: flags,
                        node: HOSTFS.node(path, r.stat), seekable: true};
          // A regular file opened only to be read comes whole with the answer, and the host has
          // already closed it: reads are then served here.
          if (r.whole) {
            stream.nfd = undefined;
            stream.cache = answer.data || new Uint8Array(0);
          }
          FS.streams[fd] = stream;
          return stream;
        },
        close: function(stream) {
          // The standard streams are the launcher's own and stay open.
          if (!stream.stream_ops && stream.nfd !== undefined && stream.nfd > 2) HOSTFS.call('close', [stream.nfd]);
          FS.closeStream(stream.fd);
        },
        llseek: function(stream, offset, whence) {
          if (stream.stream_ops) return VFS.llseek(stream, offset, whence);
          var position = offset;
          if (whence === {{{ cDefine('SEEK_CUR') }}}) {
            position += stream.position;
          } else if (whence === {{{ cDefine('SEEK_END') }}}) {
            position += stream.cache ? stream.cache.length : HOSTFS.call('fstat', [stream.nfd]).r.size;
          } else if (whence !== {{{ cDefine('SEEK_SET') }}}) {
            throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
          }
          if (position < 0) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
          stream.position = position;
          return position;
        },
        read: function(stream, buffer, offset, length, position) {
          if (stream.stream_ops) return VFS.read(stream, buffer, offset, length, position);
          var seeking = typeof position != 'undefined';
          if (!seeking && stream.seekable) position = stream.position;
          var got;
          if (stream.cache) {
            var from = Math.min(position, stream.cache.length);
            got = stream.cache.subarray(from, Math.min(from + length, stream.cache.length));
          } else {
            got = HOSTFS.call('read', [stream.nfd, length, stream.seekable ? position : null]).data || new Uint8Array(0);
          }
          buffer.set(got, offset);
          if (!seeking) stream.position += got.length;
          return got.length;
        },
        write: function(stream, buffer, offset, length, position) {
          if (stream.stream_ops) return VFS.write(stream, buffer, offset, length, position);
          if (stream.cache) throw new FS.ErrnoError({{{ cDefine('EBADF') }}});
          if (stream.flags & {{{ cDefine('O_APPEND') }}}) position = undefined;
          var seeking = typeof position != 'undefined';
          if (!seeking && stream.seekable && !(stream.flags & {{{ cDefine('O_APPEND') }}})) position = stream.position;
          var at = stream.seekable && !(stream.flags & {{{ cDefine('O_APPEND') }}}) ? position : null;
          var n = HOSTFS.call('write', [stream.nfd, at], buffer.slice(offset, offset + length)).r;
          if (!seeking) stream.position += n;
          return n;
        },
        allocate: function() { throw new FS.ErrnoError({{{ cDefine('EOPNOTSUPP') }}}); },
        mmap: function(stream, address, length, position, prot, flags) {
          if (stream.stream_ops) return VFS.mmap(stream, address, length, position, prot, flags);
          if (address !== 0) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
          var ptr = mmapAlloc(length);
          FS.read(stream, HEAP8, ptr, length, position);
          return {ptr: ptr, allocated: true};
        },
        msync: function(stream, buffer, offset, length, mmapFlags) {
          if (stream.stream_ops) return VFS.msync(stream, buffer, offset, length, mmapFlags);
          if (mmapFlags & {{{ cDefine('MAP_PRIVATE') }}}) return 0;
          FS.write(stream, buffer, 0, length, offset);
          return 0;
        },
        munmap: function() { return 0; },
        ioctl: function() { throw new FS.ErrnoError({{{ cDefine('ENOTTY') }}}); },
      };
      for (var key in ops) FS[key] = ops[key];
    },
  },

  // flock() on the host's descriptor of the file (host_flock.cpp); 0 or an errno.
  glm_host_flock__deps: ['$HOSTFS', '$FS'],
  glm_host_flock: function(fd, exclusive, unlock, nonblocking) {
    var stream = FS.getStream(fd);
    if (!stream) return {{{ cDefine('EBADF') }}};
    if (stream.stream_ops || stream.nfd === undefined) return 0;  // memory or whole-read files
    var names = [unlock ? 'unlock' : exclusive ? 'exclusive' : 'shared'];
    if (nonblocking) names.push('nonblock');
    try {
      HOSTFS.call('flock', [stream.nfd, names]);
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
    return 0;
  },

  // Whether the page handed the host's files over (it does under glimmora-web only).
  glm_host_files__deps: ['$HOSTFS'],
  glm_host_files: function() { return HOSTFS.VFS ? 1 : 0; },

  // fsync reaches the host's disk: the store's writes count on it as they do natively.
  fd_sync__deps: ['$HOSTFS', '$FS'],
  fd_sync__sig: 'ii',
  fd_sync: function(fd) {
    var stream = FS.getStream(fd);
    if (!stream) return {{{ cDefine('EBADF') }}};
    if (stream.stream_ops || stream.nfd === undefined) return 0;
    try {
      HOSTFS.call('fsync', [stream.nfd]);
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
    return 0;
  },
});
