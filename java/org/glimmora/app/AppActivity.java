// Desktop host of the activity's side of the bridge: the static methods the game calls and the
// native callbacks it answers with, acting as the app's activity would.
package org.glimmora.app;

import java.util.ArrayList;
import java.util.List;

public final class AppActivity {
    // How long the desktop "shows" the reward video and the rating dialog before answering.
    static final long ANSWER_PAUSE_MS = 300;
    private static final int JOURNAL_LIMIT = 512;

    private static final List<String> journal = new ArrayList<>();
    private static boolean bannerShown;

    private AppActivity() {}

    // Native callbacks of the game (bound by the JNI naming rule, or registered by the host).
    public static native void AppRated();
    public static native void callCppMethod();
    public static native void TimerStart();
    public static native void KeybackCalled();
    public static native void LevelScreenCalled();
    public static native void NextLevelCalled();

    // Services of the desktop host process (registered by it when it embeds this VM).
    private static native void hostLog(String line);
    private static native void hostQuit();
    private static native boolean hostShowsStandIns();

    // ---- Operations the game calls ----

    public static void show_RectAngle_BannerAd(int position) {
        record("show_RectAngle_BannerAd", Integer.toString(position));
        bannerShown = true;
    }

    public static void hide_RectAngle_BannerAd() {
        record("hide_RectAngle_BannerAd", bannerShown ? "was shown" : "was hidden");
        bannerShown = false;
    }

    public static void showFullAd() {
        record("showFullAd", "");
    }

    public static void callRewardedVideo() {
        record("callRewardedVideo", "");
        if (hostAnswers()) return;
        answerLater("reward-video", () -> {
            report("reward video watched");
            callCppMethod();
        });
    }

    public static void SET_GAME_ANALITICS_METHOD(String eventName) {
        record("SET_GAME_ANALITICS_METHOD", eventName);
    }

    public static void showRatingBarDialog() {
        record("showRatingBarDialog", "");
        if (hostAnswers()) return;
        answerLater("rating-dialog", () -> {
            report("rating dialog answered");
            AppRated();
        });
    }

    public static void moreGames() {
        record("moreGames", "");
    }

    public static void shareApp() {
        record("shareApp", "");
    }

    public static void extiDialog() {
        record("extiDialog", "");
        if (hostAnswers()) return;
        // No dialog is shown: the player asked to leave.
        try {
            hostQuit();
        } catch (UnsatisfiedLinkError e) {
            report("exit requested, but no host is there to quit");
        }
    }

    // The host shows the video and the dialogs itself and answers with the player's choice.
    private static boolean hostAnswers() {
        try {
            return hostShowsStandIns();
        } catch (UnsatisfiedLinkError e) {
            return false;
        }
    }

    // ---- Journal, for the host and its tests ----

    public static synchronized String[] journal() {
        return journal.toArray(new String[0]);
    }

    public static synchronized void clearJournal() {
        journal.clear();
    }

    private static synchronized void append(String entry) {
        if (journal.size() == JOURNAL_LIMIT) journal.remove(0);
        journal.add(entry);
    }

    private static void record(String method, String detail) {
        String entry = detail.isEmpty() ? method : method + " " + detail;
        append(entry);
        report(entry);
    }

    private static void report(String line) {
        try {
            hostLog(line);
        } catch (UnsatisfiedLinkError e) {
            System.err.println("AppActivity: " + line);
        }
    }

    // Answers from another thread, as the activity's UI thread would, after a short pause.
    private static void answerLater(String name, Runnable answer) {
        Thread t = new Thread(() -> {
            try {
                Thread.sleep(ANSWER_PAUSE_MS);
                answer.run();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            } catch (UnsatisfiedLinkError e) {
                System.err.println("AppActivity: " + name + ": the game's callback is not bound");
            }
        }, name);
        t.setDaemon(true);
        t.start();
    }
}
