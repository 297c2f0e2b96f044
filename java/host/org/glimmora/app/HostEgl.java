// The desktop host's stand-in for what GLSurfaceView does with EGL: a GLES 2 context on a
// pbuffer of the screen's size, made current on the calling thread (host only).
package org.glimmora.app;

final class HostEgl {
    private HostEgl() {}

    // A handle (0 when no context could be made).
    static native long nativeCreate(int width, int height);
    static native void nativeSwap(long handle);
    static native void nativeDestroy(long handle);
}
