// The GL view's renderer: each call of the GL thread goes to the native side, which is the
// engine's thread from the first surface on.
package org.glimmora.app;

import android.opengl.GLSurfaceView;

import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;

public class GlimmoraRenderer implements GLSurfaceView.Renderer {
    // A new EGL context is current (the first, or one after the last was lost).
    static native void nativeSurfaceCreated();
    static native void nativeSurfaceChanged(int widthPixels, int heightPixels, float density);
    // The engine advances by the time since the last frame in fixed steps, then draws once.
    static native void nativeDrawFrame(long timeNanos);
    static native void nativePause();
    static native void nativeResume();
    static native void nativeDestroy();

    private final float density;

    // `density`: the display's pixels per density-independent pixel.
    public GlimmoraRenderer(float density) {
        this.density = density;
    }

    @Override
    public void onSurfaceCreated(GL10 unused, EGLConfig config) {
        nativeSurfaceCreated();
    }

    @Override
    public void onSurfaceChanged(GL10 unused, int width, int height) {
        nativeSurfaceChanged(width, height, density);
    }

    @Override
    public void onDrawFrame(GL10 unused) {
        nativeDrawFrame(System.nanoTime());
    }
}
