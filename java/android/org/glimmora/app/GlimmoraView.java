// The game's GL view: a GLSurfaceView with an OpenGL ES 2.0 context that is not kept on pause
// (the engine keeps its canvases on the CPU and makes its GL objects again on a new context).
// Touches and the back key are handed to the native side on the UI thread, which queues them for
// the GL thread in order; pause and resume reach the GL thread through the view's event queue.
package org.glimmora.app;

import android.content.Context;
import android.content.res.AssetManager;
import android.opengl.GLSurfaceView;
import android.view.MotionEvent;

public class GlimmoraView extends GLSurfaceView {
    // Once, from the activity's onCreate, before the view is attached.
    static native void nativeInit(AssetManager assets, String filesDir, String language);
    static native void nativeTouch(int action, int pointerId, float xPixels, float yPixels);
    // The back key; true: handled.
    static native boolean nativeBackKey();

    public GlimmoraView(Context context) {
        super(context);
        GlimmoraAudio.init(context);
        setEGLContextClientVersion(2);
        setEGLConfigChooser(8, 8, 8, 8, 0, 0);
        setPreserveEGLContextOnPause(false);
        setRenderer(new GlimmoraRenderer(context.getResources().getDisplayMetrics().density));
        setRenderMode(RENDERMODE_CONTINUOUSLY);
        setFocusableInTouchMode(true);
    }

    @Override
    public boolean onTouchEvent(MotionEvent event) {
        final int action = event.getActionMasked();
        if (action == MotionEvent.ACTION_MOVE) {
            // A move carries every finger down; the native side follows the first.
            for (int i = 0; i < event.getPointerCount(); i++) {
                nativeTouch(action, event.getPointerId(i), event.getX(i), event.getY(i));
            }
        } else {
            final int i = event.getActionIndex();
            nativeTouch(action, event.getPointerId(i), event.getX(i), event.getY(i));
        }
        return true;
    }

    // The background goes to the GL thread first: GLSurfaceView runs the queued events before it
    // pauses, so the canvases are read back while the context still lives.
    @Override
    public void onPause() {
        queueEvent(new Runnable() {
            @Override
            public void run() {
                GlimmoraRenderer.nativePause();
            }
        });
        super.onPause();
    }

    @Override
    public void onResume() {
        super.onResume();
        queueEvent(new Runnable() {
            @Override
            public void run() {
                GlimmoraRenderer.nativeResume();
            }
        });
    }
}
