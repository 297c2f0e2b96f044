package android.app;
import android.content.DialogInterface;
import android.view.Window;
public class Dialog implements DialogInterface {
    public Dialog(android.content.Context context) { throw new RuntimeException("Stub!"); }
    public void show() { throw new RuntimeException("Stub!"); }
    public void dismiss() { throw new RuntimeException("Stub!"); }
    public void cancel() { throw new RuntimeException("Stub!"); }
    public boolean isShowing() { throw new RuntimeException("Stub!"); }
    public Window getWindow() { throw new RuntimeException("Stub!"); }
    public void setCancelable(boolean flag) { throw new RuntimeException("Stub!"); }
    public void setCanceledOnTouchOutside(boolean cancel) { throw new RuntimeException("Stub!"); }
    public void setOnCancelListener(DialogInterface.OnCancelListener listener) { throw new RuntimeException("Stub!"); }
    public void setOnDismissListener(DialogInterface.OnDismissListener listener) { throw new RuntimeException("Stub!"); }
}
