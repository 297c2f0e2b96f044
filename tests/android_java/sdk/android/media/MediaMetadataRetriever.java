package android.media;
import java.io.FileDescriptor;
public class MediaMetadataRetriever {
    public static final int METADATA_KEY_DURATION = 9;
    public MediaMetadataRetriever() { throw new RuntimeException("Stub!"); }
    public void setDataSource(String path) throws IllegalArgumentException { throw new RuntimeException("Stub!"); }
    public void setDataSource(FileDescriptor fd) throws IllegalArgumentException { throw new RuntimeException("Stub!"); }
    public void setDataSource(FileDescriptor fd, long offset, long length) throws IllegalArgumentException { throw new RuntimeException("Stub!"); }
    public String extractMetadata(int keyCode) { throw new RuntimeException("Stub!"); }
    /** Levels 21 to 28 declare no exception here (29 adds IOException). */
    public void release() { throw new RuntimeException("Stub!"); }
}
