// The engine's sound on Android: effects through SoundPool, the background track through
// MediaPlayer, both read from the APK's assets (names such as "sounds/pop.mp3"; sound files are
// stored uncompressed in an APK, so they open as file descriptors). Called from the GL thread.
// A sound that cannot be played is one log line and a handle of -1, never an exception.
package org.glimmora.app;

import android.content.Context;
import android.content.res.AssetFileDescriptor;
import android.content.res.AssetManager;
import android.media.AudioAttributes;
import android.media.MediaMetadataRetriever;
import android.media.MediaPlayer;
import android.media.SoundPool;
import android.os.SystemClock;
import android.util.Log;

import java.io.IOException;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Iterator;
import java.util.Map;
import java.util.Set;

public final class GlimmoraAudio {
    private static final String TAG = "GlimmoraAudio";
    private static final int MAX_STREAMS = 8;

    private static final class Effect {
        final int soundId;
        final boolean loop;
        final float pitch, pan, gain;
        int streamId;          // 0 while the sound still loads
        long endsAtMs = Long.MAX_VALUE;

        Effect(int soundId, boolean loop, float pitch, float pan, float gain) {
            this.soundId = soundId;
            this.loop = loop;
            this.pitch = pitch;
            this.pan = pan;
            this.gain = gain;
        }
    }

    private static AssetManager assets;
    private static SoundPool pool;
    private static final Map<String, Integer> soundIds = new HashMap<>();
    private static final Map<Integer, Long> durationsMs = new HashMap<>();
    private static final Set<Integer> loaded = new HashSet<>();
    private static final Map<Integer, Effect> effects = new HashMap<>();
    private static int nextHandle;
    private static float effectsVolume = 1;

    private static MediaPlayer music;
    private static float musicVolume = 1;
    private static boolean musicHeldByPause;

    private GlimmoraAudio() {}

    // From the view, before the engine starts.
    static synchronized void init(Context context) {
        assets = context.getApplicationContext().getAssets();
        if (pool != null) return;
        AudioAttributes attributes = new AudioAttributes.Builder()
                .setUsage(AudioAttributes.USAGE_GAME)
                .setContentType(AudioAttributes.CONTENT_TYPE_SONIFICATION)
                .build();
        pool = new SoundPool.Builder().setMaxStreams(MAX_STREAMS).setAudioAttributes(attributes).build();
        pool.setOnLoadCompleteListener(new SoundPool.OnLoadCompleteListener() {
            @Override
            public void onLoadComplete(SoundPool soundPool, int sampleId, int status) {
                loadComplete(soundPool, sampleId, status);
            }
        });
    }

    // ---- Music ----

    public static synchronized void playMusic(String path, boolean loop) {
        stopMusic();
        if (assets == null) return;
        MediaPlayer player = new MediaPlayer();
        try {
            AssetFileDescriptor fd = assets.openFd(path);
            try {
                player.setDataSource(fd.getFileDescriptor(), fd.getStartOffset(), fd.getLength());
            } finally {
                fd.close();
            }
            player.setLooping(loop);
            player.setVolume(musicVolume, musicVolume);
            player.prepare();
            player.start();
            music = player;
        } catch (IOException | RuntimeException e) {
            Log.w(TAG, "music " + path + " cannot play: " + e);
            player.release();
        }
    }

    public static synchronized void pauseMusic() {
        if (music != null && music.isPlaying()) music.pause();
    }

    public static synchronized void resumeMusic() {
        if (music != null && !music.isPlaying()) music.start();
    }

    public static synchronized void setMusicVolume(float v) {
        musicVolume = clamp(v, 0, 1);
        if (music != null) music.setVolume(musicVolume, musicVolume);
    }

    private static void stopMusic() {
        if (music == null) return;
        music.release();
        music = null;
        musicHeldByPause = false;
    }

    // ---- Effects ----

    public static synchronized int playEffect(String path, boolean loop, float pitch, float pan, float gain) {
        if (pool == null || assets == null) return -1;
        Integer soundId = soundIds.get(path);
        if (soundId == null) {
            try {
                AssetFileDescriptor fd = assets.openFd(path);
                try {
                    soundId = pool.load(fd, 1);
                    durationsMs.put(soundId, durationOf(fd));
                } finally {
                    fd.close();
                }
            } catch (IOException | RuntimeException e) {
                Log.w(TAG, "effect " + path + " cannot load: " + e);
                return -1;
            }
            if (soundId == 0) return -1;
            soundIds.put(path, soundId);
        }
        Effect effect = new Effect(soundId, loop, pitch, pan, gain);
        int handle = nextHandle++;
        if (nextHandle < 0) nextHandle = 0;
        effects.put(handle, effect);
        if (loaded.contains(soundId)) start(effect);
        return handle;
    }

    public static synchronized void stopEffect(int handle) {
        Effect effect = effects.remove(handle);
        if (effect != null && effect.streamId != 0 && pool != null) pool.stop(effect.streamId);
    }

    public static synchronized boolean isEffectPlaying(int handle) {
        Effect effect = effects.get(handle);
        if (effect == null) return false;
        if (effect.streamId != 0 && !effect.loop && SystemClock.uptimeMillis() >= effect.endsAtMs) {
            effects.remove(handle);
            return false;
        }
        return true;
    }

    public static synchronized void setEffectsVolume(float v) {
        effectsVolume = clamp(v, 0, 1);
        if (pool == null) return;
        for (Effect effect : effects.values()) {
            if (effect.streamId != 0) pool.setVolume(effect.streamId, left(effect), right(effect));
        }
    }

    // ---- The app's background and foreground, and the engine's end ----

    public static synchronized void pauseAll() {
        if (pool != null) pool.autoPause();
        if (music != null && music.isPlaying()) {
            music.pause();
            musicHeldByPause = true;
        }
    }

    public static synchronized void resumeAll() {
        if (pool != null) pool.autoResume();
        if (music != null && musicHeldByPause) music.start();
        musicHeldByPause = false;
    }

    public static synchronized void release() {
        stopMusic();
        if (pool != null) pool.release();
        pool = null;
        soundIds.clear();
        durationsMs.clear();
        loaded.clear();
        effects.clear();
    }

    // ---- Internals ----

    private static synchronized void loadComplete(SoundPool soundPool, int soundId, int status) {
        if (soundPool != pool) return;  // released meanwhile
        if (status != 0) {
            Log.w(TAG, "a sound could not be loaded (status " + status + ")");
            for (Iterator<Effect> it = effects.values().iterator(); it.hasNext(); ) {
                if (it.next().soundId == soundId) it.remove();
            }
            return;
        }
        loaded.add(soundId);
        for (Effect effect : effects.values()) {
            if (effect.soundId == soundId && effect.streamId == 0) start(effect);
        }
    }

    private static void start(Effect effect) {
        float rate = clamp(effect.pitch, 0.5f, 2.0f);
        effect.streamId = pool.play(effect.soundId, left(effect), right(effect), 1, effect.loop ? -1 : 0, rate);
        Long duration = durationsMs.get(effect.soundId);
        effect.endsAtMs = effect.loop ? Long.MAX_VALUE
                : SystemClock.uptimeMillis() + (long) ((duration != null ? duration : 0) / rate);
    }

    private static float left(Effect e) {
        return clamp(e.gain, 0, 1) * effectsVolume * (e.pan > 0 ? 1 - clamp(e.pan, 0, 1) : 1);
    }

    private static float right(Effect e) {
        return clamp(e.gain, 0, 1) * effectsVolume * (e.pan < 0 ? 1 + clamp(e.pan, -1, 0) : 1);
    }

    // The sound's length in milliseconds, 0 when it cannot be told.
    private static long durationOf(AssetFileDescriptor fd) {
        MediaMetadataRetriever retriever = new MediaMetadataRetriever();
        try {
            retriever.setDataSource(fd.getFileDescriptor(), fd.getStartOffset(), fd.getLength());
            String ms = retriever.extractMetadata(MediaMetadataRetriever.METADATA_KEY_DURATION);
            return ms != null ? Long.parseLong(ms) : 0;
        } catch (RuntimeException e) {
            return 0;
        } finally {
            retriever.release();
        }
    }

    private static float clamp(float v, float lo, float hi) {
        return v < lo ? lo : (v > hi ? hi : v);
    }
}
