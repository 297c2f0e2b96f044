// Desktop twin of the app's audio helper: the same static methods, playing nothing. It keeps a
// journal of the calls (for the host and its tests); one-shot effects count as finished at once,
// loops until stopped, as the engine's silent audio does.
package org.glimmora.app;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

public final class GlimmoraAudio {
    private static final int JOURNAL_LIMIT = 4096;
    private static final List<String> journal = new ArrayList<>();
    private static final Set<Integer> looping = new HashSet<>();
    private static int nextHandle;

    private GlimmoraAudio() {}

    public static synchronized void playMusic(String path, boolean loop) {
        record("playMusic " + path + (loop ? " loop" : ""));
    }

    public static synchronized void pauseMusic() {
        record("pauseMusic");
    }

    public static synchronized void resumeMusic() {
        record("resumeMusic");
    }

    public static synchronized void setMusicVolume(float v) {
        record("setMusicVolume " + v);
    }

    public static synchronized int playEffect(String path, boolean loop, float pitch, float pan, float gain) {
        record("playEffect " + path + (loop ? " loop" : ""));
        int handle = nextHandle++;
        if (loop) looping.add(handle);
        return handle;
    }

    public static synchronized void stopEffect(int handle) {
        record("stopEffect " + handle);
        looping.remove(handle);
    }

    public static synchronized boolean isEffectPlaying(int handle) {
        return looping.contains(handle);
    }

    public static synchronized void setEffectsVolume(float v) {
        record("setEffectsVolume " + v);
    }

    public static synchronized void pauseAll() {
        record("pauseAll");
    }

    public static synchronized void resumeAll() {
        record("resumeAll");
    }

    public static synchronized void release() {
        record("release");
        looping.clear();
    }

    public static synchronized String[] journal() {
        return journal.toArray(new String[0]);
    }

    private static void record(String entry) {
        if (journal.size() == JOURNAL_LIMIT) journal.remove(0);
        journal.add(entry);
    }
}
