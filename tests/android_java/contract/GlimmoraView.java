// Stand-in, for the compile check only, of the GL view as the Java <-> native contract fixes it;
// used only while java/android/ has no GlimmoraView of its own.
package org.glimmora.app;

import android.content.Context;
import android.content.res.AssetManager;
import android.opengl.GLSurfaceView;

class GlimmoraView extends GLSurfaceView {
    GlimmoraView(Context context) {
        super(context);
    }

    static native void nativeInit(AssetManager assets, String filesDir, String language);
    static native void nativeTouch(int action, int pointerId, float xPixels, float yPixels);
    static native boolean nativeBackKey();
}
