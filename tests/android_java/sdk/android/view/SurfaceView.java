package android.view;
import android.content.Context;
public class SurfaceView extends View {
    public SurfaceView(Context context) { super(context); throw new RuntimeException("Stub!"); }
    public SurfaceView(Context context, android.util.AttributeSet attrs) { super(context); throw new RuntimeException("Stub!"); }
    public SurfaceHolder getHolder() { throw new RuntimeException("Stub!"); }
    public void setZOrderOnTop(boolean onTop) { throw new RuntimeException("Stub!"); }
    protected void onAttachedToWindow() { throw new RuntimeException("Stub!"); }
    protected void onDetachedFromWindow() { throw new RuntimeException("Stub!"); }
}
