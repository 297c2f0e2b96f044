package android.content.res;
public class Resources {
    public Resources(AssetManager assets, android.util.DisplayMetrics metrics, Configuration config) { throw new RuntimeException("Stub!"); }
    public android.util.DisplayMetrics getDisplayMetrics() { throw new RuntimeException("Stub!"); }
    public Configuration getConfiguration() { throw new RuntimeException("Stub!"); }
}
