// Stand-in, for the compile check only, of the GL view's renderer as the Java <-> native contract
// fixes it; used only while java/android/ has no GlimmoraRenderer of its own.
package org.glimmora.app;

import android.opengl.GLSurfaceView;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;

class GlimmoraRenderer implements GLSurfaceView.Renderer {
    static native void nativeSurfaceCreated();
    static native void nativeSurfaceChanged(int widthPixels, int heightPixels, float density);
    static native void nativeDrawFrame(long timeNanos);
    static native void nativePause();
    static native void nativeResume();
    static native void nativeDestroy();

    @Override
    public void onSurfaceCreated(GL10 gl, EGLConfig config) {
        nativeSurfaceCreated();
    }

    @Override
    public void onSurfaceChanged(GL10 gl, int width, int height) {
        nativeSurfaceChanged(width, height, 1f);
    }

    @Override
    public void onDrawFrame(GL10 gl) {
        nativeDrawFrame(System.nanoTime());
    }
}
