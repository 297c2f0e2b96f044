// Desktop twin of the app's GLSurfaceView.Renderer: the same natives, called by the twin view's
// GL thread as GLSurfaceView calls its renderer.
package org.glimmora.app;

public final class GlimmoraRenderer {
    static native void nativeSurfaceCreated();
    static native void nativeSurfaceChanged(int widthPixels, int heightPixels, float density);
    static native void nativeDrawFrame(long timeNanos);
    static native void nativePause();
    static native void nativeResume();
    static native void nativeDestroy();

    void onSurfaceCreated() {
        nativeSurfaceCreated();
    }

    void onSurfaceChanged(int width, int height, float density) {
        nativeSurfaceChanged(width, height, density);
    }

    void onDrawFrame(long timeNanos) {
        nativeDrawFrame(timeNanos);
    }
}
