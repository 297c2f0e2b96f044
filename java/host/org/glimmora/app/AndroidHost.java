// The desktop host of the Android platform: loads the library the app would (built for the
// desktop), drives it through the twin GL view as Android drives the real one, and plays the
// autoplay or one of the sessions the host's tests look at. Host only; never shipped.
//
//   java -cp CLASSES org.glimmora.app.AndroidHost --library LIB --assets DIR --files DIR
//        [--screen WxH] [--language xx] [--seed N] [--record FILE]
//        (--autoplay DIR [--pause-mid-stroke [--pause-shots DIR]]
//         | --session rate|store|back|touches|pause|bench)
package org.glimmora.app;

import java.io.File;

public final class AndroidHost {
    private static native boolean nativeSetup(int seed, String activityClass);
    private static native int nativeAutoplay(String dir, boolean roundTrip, int width, int height, String pauseShots);
    private static native void nativeRunTask(long task);
    private static native String nativeStoreValue(String key);
    private static native String nativeTakeTouches();
    private static native long nativeBenchFrames(int count, long firstFrame, long context);
    private static native float[] nativeNodeCentre(String name, int width, int height);
    private static native void nativeRecord(String file);

    private static int screenWidth, screenHeight;

    private static GlimmoraView view;

    private AndroidHost() {}

    public static void main(String[] args) {
        String library = null, assets = null, files = null, autoplay = null, session = null, pauseShots = "";
        String record = null;
        String language = "en";
        int width = 768, height = 1024, seed = 1;
        boolean pauseMidStroke = false;
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("--pause-mid-stroke")) {
                pauseMidStroke = true;
                continue;
            }
            if (i + 1 >= args.length) usage(a + " needs a value");
            String v = args[++i];
            switch (a) {
                case "--library": library = v; break;
                case "--assets": assets = v; break;
                case "--files": files = v; break;
                case "--autoplay": autoplay = v; break;
                case "--session": session = v; break;
                case "--pause-shots": pauseShots = v; break;
                case "--record": record = v; break;
                case "--language": language = v; break;
                case "--seed": seed = parseInt(a, v); break;
                case "--screen": {
                    String[] wh = v.split("x");
                    if (wh.length != 2) usage("--screen takes WxH");
                    width = parseInt(a, wh[0]);
                    height = parseInt(a, wh[1]);
                    break;
                }
                default: usage("unknown option " + a);
            }
        }
        if (library == null || assets == null || files == null) usage("--library, --assets and --files are needed");
        if ((autoplay == null) == (session == null)) usage("give one of --autoplay DIR and --session NAME");
        if (!new File(files).isDirectory()) usage("--files: " + files + " is not a folder");

        System.load(new File(library).getAbsolutePath());  // JNI_OnLoad binds the view and renderer
        if (!nativeSetup(seed, "org/glimmora/app/AppActivity")) System.err.println("android host: no activity class");
        // The session as a harness script, for glimmora --replay (the autoplay's milestones are
        // its marks).
        if (record != null) nativeRecord(new File(record).getAbsolutePath());
        screenWidth = width;
        screenHeight = height;
        view = new GlimmoraView(new File(assets).getAbsolutePath(), files, language, width, height, 2.0f);
        view.onResume();
        int status;
        try {
            if (autoplay != null) {
                new File(autoplay).mkdirs();
                if (!pauseShots.isEmpty()) new File(pauseShots).mkdirs();
                status = nativeAutoplay(autoplay, pauseMidStroke, width, height, pauseShots);
            } else {
                status = session(session);
            }
        } finally {
            view.onPause();
            view.destroy();
        }
        System.exit(status);
    }

    // ---- Sessions for the host's tests: facts on standard output, one "name: value" a line ----

    private static int session(String name) throws IllegalStateException {
        frames(60);
        switch (name) {
            case "rate":  // the activity's rating answer from the UI thread, then the app leaves
                view.onUiThread(AppActivity::AppRated);
                frames(2);
                view.onPause();
                return 0;
            case "store":  // what the engine's store holds after the launch
                view.runOnGlThread(() -> System.out.println("Rate_Once: " + nativeStoreValue("Rate_Once").trim()));
                return 0;
            case "back": {  // the back key on the main screen
                frames(60);
                System.out.println("before: " + String.join(",", AppActivity.journal()));
                view.backKey();
                frames(30);
                System.out.println("after: " + String.join(",", AppActivity.journal()));
                return 0;
            }
            case "touches":  // a burst from the UI thread while the GL thread draws on its own
                return touchBurst();
            case "bench":  // figures for bench/bench_android_host.py
                return bench();
            case "pause": {  // a pause and a resume: what the audio heard
                view.onPause();
                view.onResume();
                frames(2);
                System.out.println("audio: " + String.join(",", GlimmoraAudio.journal()));
                return 0;
            }
            default:
                usage("unknown session " + name);
                return 2;
        }
    }

    // One finger draws a line of 200 moves; a second finger comes and goes in the middle (it is
    // not followed). Frames keep coming on the real clock meanwhile.
    private static int touchBurst() {
        nativeTakeTouchesOnGl();
        view.setContinuous(true);
        view.touch(0, 7, 10, 500);
        for (int i = 1; i <= 200; i++) {
            view.touch(2, 7, 10 + i, 500);
            if (i == 100) view.touch(5, 8, 600, 100);
            if (i > 100 && i < 110) view.touch(2, 8, 600 + i, 100);
            if (i == 110) view.touch(6, 8, 700, 100);
        }
        view.touch(1, 7, 210, 500);
        view.syncUi();
        view.setContinuous(false);
        frames(2);
        view.runOnGlThread(() -> System.out.print(nativeTakeTouches()));
        return 0;
    }

    // Frame times through JNI (the Java GL thread calling nativeDrawFrame) against the same
    // frames called from C++ on the same thread, and what a pause and a resume cost, on the main
    // screen and in the play area (whose canvases are read back and uploaded again).
    private static int bench() {
        final int n = 300;
        for (String where : new String[] {"main", "play"}) {
            if (where.equals("play")) {
                final float[][] play = new float[1][];
                view.runOnGlThread(() -> play[0] = nativeNodeCentre("Play_Item", screenWidth, screenHeight));
                if (play[0] == null) {
                    System.err.println("android host: no Play button to tap");
                    return 1;
                }
                view.touch(0, 0, play[0][0], play[0][1]);
                frames(1);
                view.touch(1, 0, play[0][0], play[0][1]);
                frames(600);  // the loading and the opening
            }
            long t0 = System.nanoTime();
            frames(n);
            long jni = System.nanoTime() - t0;
            final long[] direct = new long[1];
            final long first = view.framesDrawn();
            view.runOnGlThread(() -> direct[0] = nativeBenchFrames(n, first, view.contextHandle()));
            view.skipFrames(n);
            // The background on the GL thread first (canvases read back, the store's writes
            // finished), then the context let go, as GLSurfaceView's onPause does the two.
            t0 = System.nanoTime();
            view.runOnGlThread(GlimmoraRenderer::nativePause);
            long background = System.nanoTime() - t0;
            t0 = System.nanoTime();
            view.onPause();
            long paused = System.nanoTime() - t0;
            t0 = System.nanoTime();
            view.onResume();
            frames(1);
            long resumed = System.nanoTime() - t0;
            frames(60);
            System.out.printf("%s frame ms jni: %.3f%n", where, jni / 1e6 / n);
            System.out.printf("%s frame ms native: %.3f%n", where, direct[0] / 1e6 / n);
            System.out.printf("%s background ms: %.3f%n", where, background / 1e6);
            System.out.printf("%s pause ms: %.3f%n", where, paused / 1e6);
            System.out.printf("%s resume and first frame ms: %.3f%n", where, resumed / 1e6);
        }
        return 0;
    }

    private static void nativeTakeTouchesOnGl() {
        view.runOnGlThread(AndroidHost::nativeTakeTouches);
    }

    // ---- What the autoplay's device calls (from the thread running the player) ----

    static void frames(int n) {
        view.syncUi();
        view.drawFrames(n);
    }

    static void touch(int action, float x, float y) {
        view.touch(action, 0, x, y);
    }

    static void pause() {
        view.onPause();
    }

    static void resume() {
        view.onResume();
    }

    // The player's work on the GL thread (its screenshots draw): after the context is there.
    static void runTask(long task) {
        view.awaitContext();
        view.runOnGlThread(() -> nativeRunTask(task));
    }

    // As the activity answers: from its UI thread.
    static void activityCallback(String name) {
        Runnable call;
        switch (name) {
            case "AppRated": call = AppActivity::AppRated; break;
            case "callCppMethod": call = AppActivity::callCppMethod; break;
            case "TimerStart": call = AppActivity::TimerStart; break;
            case "KeybackCalled": call = AppActivity::KeybackCalled; break;
            case "LevelScreenCalled": call = AppActivity::LevelScreenCalled; break;
            case "NextLevelCalled": call = AppActivity::NextLevelCalled; break;
            default: throw new IllegalArgumentException("no activity callback " + name);
        }
        view.onUiThread(call);
    }

    private static int parseInt(String option, String v) {
        try {
            return Integer.parseInt(v);
        } catch (NumberFormatException e) {
            usage(option + ": not a number: " + v);
            return 0;
        }
    }

    private static void usage(String why) {
        System.err.println("android host: " + why);
        System.exit(2);
    }
}
