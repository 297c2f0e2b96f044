// Desktop twin of the app's GL view, for running the Android platform code on the desktop JVM:
// the same natives, with a GL thread of its own that makes an EGL context on itself as
// GLSurfaceView does (here on a pbuffer of the screen's size), runs the events queued for it
// before anything else, loses the context on pause and makes a new one on resume. Touches and
// the back key are handed to the natives on a thread standing in for the UI thread.
package org.glimmora.app;

import java.util.ArrayDeque;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

public final class GlimmoraView {
    static native void nativeInit(Object assets, String filesDir, String language);
    static native void nativeTouch(int action, int pointerId, float xPixels, float yPixels);
    static native boolean nativeBackKey();

    // One frame of the virtual clock: 1/60 s in nanoseconds, counted exactly over many frames.
    private static final long FRAMES_PER_SECOND = 60;

    private final int width;
    private final int height;
    private final float density;
    private final GlimmoraRenderer renderer = new GlimmoraRenderer();
    private final ExecutorService ui = Executors.newSingleThreadExecutor(r -> new Thread(r, "glimmora-ui"));
    private final Thread glThread;

    // Guarded by `this`: the GL thread's orders and state.
    private final ArrayDeque<Runnable> events = new ArrayDeque<>();
    private boolean wantContext;
    private boolean hasContext;
    private boolean quit;
    private boolean continuous;
    private long framesWanted;
    private long framesDrawn;
    private String failure;

    // GL thread only.
    private long context;

    // `assets`: what the native asset manager reads (on the desktop, the asset folder's path).
    public GlimmoraView(Object assets, String filesDir, String language, int width, int height, float density) {
        this.width = width;
        this.height = height;
        this.density = density;
        onUiThread(() -> nativeInit(assets, filesDir, language));
        glThread = new Thread(this::guardedRun, "glimmora-gl");
        glThread.start();
    }

    // As GLSurfaceView.onResume in the activity's onResume, then the foreground queued.
    public void onResume() {
        synchronized (this) {
            wantContext = true;
            notifyAll();
        }
        queueEvent(GlimmoraRenderer::nativeResume);
    }

    // The background is queued first, so that it runs while the context still lives; then the
    // context goes, as GLSurfaceView.onPause takes it. Returns once it is gone.
    public void onPause() {
        queueEvent(GlimmoraRenderer::nativePause);
        synchronized (this) {
            wantContext = false;
            notifyAll();
            while (hasContext && failure == null) waitHere();
        }
    }

    // As the activity's onDestroy: the engine shuts down on the GL thread, which then ends.
    public void destroy() {
        queueEvent(GlimmoraRenderer::nativeDestroy);
        synchronized (this) {
            wantContext = false;
            quit = true;
            notifyAll();
        }
        joinQuietly(glThread);
        ui.shutdown();
    }

    public synchronized void queueEvent(Runnable r) {
        events.add(r);
        notifyAll();
    }

    // Runs `r` on the GL thread between two frames and returns once it has run.
    public void runOnGlThread(Runnable r) {
        final boolean[] done = {false};
        queueEvent(() -> {
            try {
                r.run();
            } finally {
                synchronized (GlimmoraView.this) {
                    done[0] = true;
                    GlimmoraView.this.notifyAll();
                }
            }
        });
        synchronized (this) {
            while (!done[0] && failure == null) waitHere();
        }
        checkFailure();
    }

    // Returns once a resumed view has its context (the GL thread runs queued events before it
    // makes one, as GLSurfaceView does: work that draws must wait for it).
    public void awaitContext() {
        synchronized (this) {
            while (wantContext && !hasContext && failure == null) waitHere();
        }
        checkFailure();
    }

    // Draws `count` frames on the virtual clock and returns once they are drawn (a paused view
    // draws none: its clock goes on, as time does while an app is away).
    public void drawFrames(long count) {
        synchronized (this) {
            if (!wantContext) {
                framesDrawn += count;
                return;
            }
            final long target = framesDrawn + framesWanted + count;
            framesWanted += count;
            notifyAll();
            while (framesDrawn < target && failure == null) waitHere();
        }
        checkFailure();
    }

    // GL thread: the handle of its EGL context (0 while it has none).
    long contextHandle() {
        return context;
    }

    // The frames drawn so far (the virtual clock's position).
    public synchronized long framesDrawn() {
        return framesDrawn;
    }

    // Moves the virtual clock on by `count` frames drawn by someone else on the GL thread.
    public synchronized void skipFrames(long count) {
        framesDrawn += count;
    }

    // Frames on the real clock, one after the other, until turned off (as RENDERMODE_CONTINUOUSLY).
    public synchronized void setContinuous(boolean on) {
        continuous = on;
        notifyAll();
    }

    // ---- The UI thread ----

    public void touch(int action, int pointerId, float xPixels, float yPixels) {
        ui.execute(() -> nativeTouch(action, pointerId, xPixels, yPixels));
    }

    public void backKey() {
        ui.execute(GlimmoraView::nativeBackKey);
    }

    // Returns once the UI thread has handed on everything given to it so far.
    public void syncUi() {
        onUiThread(() -> { });
    }

    public void onUiThread(Runnable r) {
        try {
            ui.submit(r).get();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException("interrupted", e);
        } catch (ExecutionException e) {
            throw new IllegalStateException("the UI thread failed", e.getCause());
        }
    }

    // ---- The GL thread ----

    private void guardedRun() {
        try {
            while (true) {
                Runnable event = null;
                boolean make = false, release = false, draw = false;
                synchronized (this) {
                    while (true) {
                        if (!events.isEmpty()) {
                            event = events.poll();
                            break;
                        }
                        if (quit && !hasContext) return;
                        if ((wantContext && !quit) && !hasContext) {
                            make = true;
                            break;
                        }
                        if ((!wantContext || quit) && hasContext) {
                            release = true;
                            break;
                        }
                        if (hasContext && (framesWanted > 0 || continuous)) {
                            draw = true;
                            break;
                        }
                        waitHere();
                    }
                }
                if (event != null) {
                    event.run();
                } else if (make) {
                    context = HostEgl.nativeCreate(width, height);
                    if (context == 0) throw new IllegalStateException("no EGL context could be made");
                    synchronized (this) {
                        hasContext = true;
                        notifyAll();
                    }
                    renderer.onSurfaceCreated();
                    renderer.onSurfaceChanged(width, height, density);
                } else if (release) {
                    HostEgl.nativeDestroy(context);
                    context = 0;
                    synchronized (this) {
                        hasContext = false;
                        notifyAll();
                    }
                } else if (draw) {
                    final long frame;
                    synchronized (this) {
                        frame = framesDrawn;
                    }
                    renderer.onDrawFrame(continuous ? System.nanoTime() : frame * 1_000_000_000L / FRAMES_PER_SECOND);
                    HostEgl.nativeSwap(context);
                    synchronized (this) {
                        if (framesWanted > 0) framesWanted--;
                        framesDrawn++;
                        notifyAll();
                    }
                }
            }
        } catch (RuntimeException | Error e) {
            synchronized (this) {
                failure = e.toString();
                notifyAll();
            }
            throw e;
        }
    }

    private void waitHere() {
        try {
            wait();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException("interrupted", e);
        }
    }

    private synchronized void checkFailure() {
        if (failure != null) throw new IllegalStateException("the GL thread failed: " + failure);
    }

    private static void joinQuietly(Thread t) {
        try {
            t.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
