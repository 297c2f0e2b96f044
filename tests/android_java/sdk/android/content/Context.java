package android.content;
public abstract class Context {
    public static final String AUDIO_SERVICE = "audio";
    public Context() { throw new RuntimeException("Stub!"); }
    public abstract android.content.res.AssetManager getAssets();
    public abstract android.content.res.Resources getResources();
    public abstract String getPackageName();
    public abstract java.io.File getFilesDir();
    public abstract Context getApplicationContext();
    public abstract void startActivity(Intent intent);
    public abstract Object getSystemService(String name);
    public final String getString(int resId) { throw new RuntimeException("Stub!"); }
}
