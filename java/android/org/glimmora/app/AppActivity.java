// The app's activity on Android: hosts the game's GL view, answers the static methods the game
// calls over JNI, and calls the game back through its native callbacks.
//
// The game calls the nine static methods on its GL thread; everything they show runs on the UI
// thread, and every answer to the game is queued back onto the GL thread, where the engine runs.
package org.glimmora.app;

import android.app.Activity;
import android.app.AlertDialog;
import android.content.ActivityNotFoundException;
import android.content.Intent;
import android.net.Uri;
import android.os.Bundle;
import android.os.Handler;
import android.os.Looper;
import android.util.Log;
import android.view.View;
import android.view.WindowManager;

import java.util.Locale;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;

public final class AppActivity extends Activity {
    static final String TAG = "glimmora";
    // How long onDestroy waits for the GL thread to shut the engine down before doing it itself.
    private static final long DESTROY_WAIT_MS = 2000;

    // ==== The studio's own services =============================================================
    // Fill in the marked methods below with the app's advertising, analytics and rating code.
    // Until they are filled in, the game is answered as if no such service were there: no banner,
    // no full-screen advertisement, and no reward video, so nothing is unlocked (an item unlocks
    // only when a video was watched to its end). Rating, More games and Share work as written.

    /** The page More games opens (after the parental gate). */
    static final String MORE_GAMES_URL = "https://www.example.com/glimmora/more-games";
    /** The text Share hands to the chooser (after the parental gate). */
    static final String SHARE_TEXT = "Glimmora, a beauty and dress-up game: https://www.example.com/glimmora";

    /** STUDIO: show the rectangular banner; the game always passes position 1. */
    private void studioShowBanner(int position) {
        Log.d(TAG, "banner " + position + ": no advertising service is filled in");
    }

    /** STUDIO: hide the banner (the game also calls this when none is shown). */
    private void studioHideBanner() {
    }

    /** STUDIO: show a full-screen advertisement. */
    private void studioShowFullScreenAd() {
        Log.d(TAG, "full-screen advertisement: no advertising service is filled in");
    }

    /**
     * STUDIO: show the reward video. Run {@code watched} on the UI thread only when the player
     * watched it to its end: that unlocks the dress-up item they picked. Closing the video early,
     * a video that fails to load, or no service at all: never run it.
     */
    private void studioShowRewardVideo(Runnable watched) {
        Log.i(TAG, "reward video: no advertising service is filled in, nothing is unlocked");
    }

    /** STUDIO: send an analytics event; the name is passed on unchanged. */
    private void studioAnalyticsEvent(String eventName) {
        Log.d(TAG, "analytics event " + eventName);
    }

    /**
     * STUDIO: the rating dialog. Run {@code rated} on the UI thread once the player went on to
     * rate the app; the game then stops asking. As written: a small dialog, then, past the
     * parental gate, the app's page in the store app.
     */
    private void studioAskForRating(final Runnable rated) {
        new AlertDialog.Builder(this)
                .setMessage("Do you like the game? Please rate it.")
                .setPositiveButton("Rate", (dialog, which) -> ParentalGate.ask(this, () -> {
                    Uri page = Uri.parse("market://details?id=" + getPackageName());
                    if (startOutside(new Intent(Intent.ACTION_VIEW, page))) rated.run();
                }))
                .setNegativeButton("Not now", null)
                .show();
    }
    // ==== End of the studio's services ==========================================================

    private static final Handler ui = new Handler(Looper.getMainLooper());
    // The activity that is showing; the static methods act on it. Set and cleared on the UI thread.
    private static volatile AppActivity current;

    static {
        System.loadLibrary("glimmora");
    }

    private GlimmoraView view;

    // Native callbacks of the game (bound by the JNI naming rule). Called on the GL thread.
    public static native void AppRated();
    public static native void callCppMethod();
    public static native void TimerStart();
    public static native void KeybackCalled();
    public static native void LevelScreenCalled();
    public static native void NextLevelCalled();

    // ---- Lifecycle ----

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        getWindow().addFlags(WindowManager.LayoutParams.FLAG_FULLSCREEN
                | WindowManager.LayoutParams.FLAG_KEEP_SCREEN_ON);
        current = this;
        GlimmoraView.nativeInit(getAssets(), getFilesDir().getAbsolutePath(), deviceLanguage());
        view = new GlimmoraView(this);
        setContentView(view);
    }

    @Override
    protected void onPause() {
        super.onPause();
        view.onPause();
    }

    @Override
    protected void onResume() {
        super.onResume();
        view.onResume();
    }

    @Override
    protected void onDestroy() {
        shutDownEngine();
        if (current == this) current = null;
        super.onDestroy();
    }

    @Override
    public void onWindowFocusChanged(boolean hasFocus) {
        super.onWindowFocusChanged(hasFocus);
        if (hasFocus) {
            // Full screen, with the system bars only on a swipe from the edge.
            getWindow().getDecorView().setSystemUiVisibility(View.SYSTEM_UI_FLAG_IMMERSIVE_STICKY
                    | View.SYSTEM_UI_FLAG_FULLSCREEN | View.SYSTEM_UI_FLAG_HIDE_NAVIGATION
                    | View.SYSTEM_UI_FLAG_LAYOUT_STABLE | View.SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN
                    | View.SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION);
        }
    }

    // The game answers the back key itself (the exit dialog comes back through extiDialog).
    @Override
    public void onBackPressed() {
        if (!GlimmoraView.nativeBackKey()) super.onBackPressed();
    }

    // The engine shuts down on the GL thread while it runs (the store is flushed there); if that
    // thread is already gone, here. Exactly once either way.
    private void shutDownEngine() {
        final AtomicBoolean claimed = new AtomicBoolean();
        final CountDownLatch done = new CountDownLatch(1);
        view.queueEvent(() -> {
            if (claimed.compareAndSet(false, true)) GlimmoraRenderer.nativeDestroy();
            done.countDown();
        });
        boolean ran = false;
        try {
            ran = done.await(DESTROY_WAIT_MS, TimeUnit.MILLISECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        if (!ran && claimed.compareAndSet(false, true)) GlimmoraRenderer.nativeDestroy();
    }

    // ---- Services the native side calls (any thread) ----

    /** The device's language as a two-letter code ("en" when there is none). */
    static String deviceLanguage() {
        return languageCode(Locale.getDefault().getLanguage());
    }

    // Java still reports three languages by their withdrawn codes.
    static String languageCode(String language) {
        String code = language == null ? "" : language.toLowerCase(Locale.ROOT);
        if (code.equals("iw")) return "he";
        if (code.equals("in")) return "id";
        if (code.equals("ji")) return "yi";
        return code.length() == 2 ? code : "en";
    }

    /** Opens a web address in the browser, past the parental gate; anything but http(s) is refused. */
    static void openUrl(String url) {
        final Uri uri = url == null ? null : Uri.parse(url);
        final String scheme = uri == null || uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
        if (!scheme.equals("http") && !scheme.equals("https")) {
            Log.w(TAG, "open URL refused (only http and https addresses)");
            return;
        }
        onUi(a -> a.leaveThroughGate(new Intent(Intent.ACTION_VIEW, uri)));
    }

    // ---- Operations the game calls (on its GL thread) ----

    public static void show_RectAngle_BannerAd(final int position) {
        onUi(a -> a.studioShowBanner(position));
    }

    public static void hide_RectAngle_BannerAd() {
        onUi(a -> a.studioHideBanner());
    }

    public static void showFullAd() {
        onUi(a -> a.studioShowFullScreenAd());
    }

    public static void callRewardedVideo() {
        onUi(a -> a.studioShowRewardVideo(() -> a.toGame(AppActivity::callCppMethod)));
    }

    public static void SET_GAME_ANALITICS_METHOD(final String eventName) {
        onUi(a -> a.studioAnalyticsEvent(eventName));
    }

    public static void showRatingBarDialog() {
        onUi(a -> a.studioAskForRating(() -> a.toGame(AppActivity::AppRated)));
    }

    public static void moreGames() {
        onUi(a -> a.leaveThroughGate(new Intent(Intent.ACTION_VIEW, Uri.parse(MORE_GAMES_URL))));
    }

    public static void shareApp() {
        onUi(a -> {
            Intent send = new Intent(Intent.ACTION_SEND);
            send.setType("text/plain");
            send.putExtra(Intent.EXTRA_TEXT, SHARE_TEXT);
            a.leaveThroughGate(Intent.createChooser(send, null));
        });
    }

    public static void extiDialog() {
        onUi(a -> new AlertDialog.Builder(a)
                .setMessage("Leave the game?")
                .setPositiveButton("Leave", (dialog, which) -> a.finish())
                .setNegativeButton("Stay", null)
                .show());
    }

    // ---- Helpers ----

    private interface UiAction {
        void run(AppActivity activity);
    }

    // Runs on the UI thread against the showing activity; dropped when none is showing.
    private static void onUi(final UiAction action) {
        ui.post(() -> {
            AppActivity a = current;
            if (a != null && !a.isFinishing()) action.run(a);
        });
    }

    // Queues an answer onto the GL thread, where the game's store is written.
    private void toGame(Runnable answer) {
        view.queueEvent(answer);
    }

    // Every link out of the game (web pages, the store, share) passes the parental gate first.
    private void leaveThroughGate(final Intent intent) {
        ParentalGate.ask(this, () -> startOutside(intent));
    }

    private boolean startOutside(Intent intent) {
        try {
            startActivity(intent);
            return true;
        } catch (ActivityNotFoundException e) {
            Log.w(TAG, "no app on this device opens " + intent);
            return false;
        }
    }
}
