package android.media;
public class AudioManager {
    public static final int STREAM_MUSIC = 3;
    AudioManager() { throw new RuntimeException("Stub!"); }
}
