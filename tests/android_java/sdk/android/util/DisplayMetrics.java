package android.util;
public class DisplayMetrics {
    public float density;
    public int densityDpi;
    public int heightPixels;
    public int widthPixels;
    public float scaledDensity;
    public float xdpi;
    public float ydpi;
    public DisplayMetrics() { throw new RuntimeException("Stub!"); }
}
