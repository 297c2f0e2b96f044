package android.opengl;
import android.content.Context;
import android.view.SurfaceHolder;
import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;
public class GLSurfaceView extends android.view.SurfaceView implements SurfaceHolder.Callback {
    public static final int RENDERMODE_WHEN_DIRTY = 0;
    public static final int RENDERMODE_CONTINUOUSLY = 1;
    public static final int DEBUG_CHECK_GL_ERROR = 1;
    public static final int DEBUG_LOG_GL_CALLS = 2;
    public GLSurfaceView(Context context) { super(context); throw new RuntimeException("Stub!"); }
    public GLSurfaceView(Context context, android.util.AttributeSet attrs) { super(context); throw new RuntimeException("Stub!"); }
    public void setEGLContextClientVersion(int version) { throw new RuntimeException("Stub!"); }
    public void setEGLConfigChooser(boolean needDepth) { throw new RuntimeException("Stub!"); }
    public void setEGLConfigChooser(int redSize, int greenSize, int blueSize, int alphaSize, int depthSize, int stencilSize) { throw new RuntimeException("Stub!"); }
    public void setPreserveEGLContextOnPause(boolean preserveOnPause) { throw new RuntimeException("Stub!"); }
    public boolean getPreserveEGLContextOnPause() { throw new RuntimeException("Stub!"); }
    public void setDebugFlags(int debugFlags) { throw new RuntimeException("Stub!"); }
    public void setRenderer(Renderer renderer) { throw new RuntimeException("Stub!"); }
    public void setRenderMode(int renderMode) { throw new RuntimeException("Stub!"); }
    public int getRenderMode() { throw new RuntimeException("Stub!"); }
    public void requestRender() { throw new RuntimeException("Stub!"); }
    public void onPause() { throw new RuntimeException("Stub!"); }
    public void onResume() { throw new RuntimeException("Stub!"); }
    public void queueEvent(Runnable r) { throw new RuntimeException("Stub!"); }
    public void surfaceCreated(SurfaceHolder holder) { throw new RuntimeException("Stub!"); }
    public void surfaceChanged(SurfaceHolder holder, int format, int w, int h) { throw new RuntimeException("Stub!"); }
    public void surfaceDestroyed(SurfaceHolder holder) { throw new RuntimeException("Stub!"); }
    protected void onAttachedToWindow() { throw new RuntimeException("Stub!"); }
    protected void onDetachedFromWindow() { throw new RuntimeException("Stub!"); }
    public interface Renderer {
        void onSurfaceCreated(GL10 gl, EGLConfig config);
        void onSurfaceChanged(GL10 gl, int width, int height);
        void onDrawFrame(GL10 gl);
    }
}
